#pragma once
// The locale sweep: a window's main path run under "C" and under German (decimal comma) must send the
// same bytes. Each case builds its window inside `run` (so the window writes its own texts in the
// locale in force), types its numbers as the operator of that locale would (Typed), and returns what it
// observed: the source's log and any value the window stored, written with points.
//
// The entry table: every number entry reads a text as it is typed, whatever the locale, by one rule. Each
// case types each text of EntryTexts() as it stands into a window built under the locale of that row.
#include "common/testutil.h"
#include "core/conversions.h"
#include "core/globals.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

struct LocaleCase {
    const char* name;
    std::function<QStringList()> run;
};

// A number as the operator of the present locale types it ("120.5" becomes "120,5" under German).
inline QString Typed(const char* pointText) { return ToLocaleDecimal(QString::fromLatin1(pointText)); }

// Runs every case under both locales; `reset` restores the clean program state before each run, and
// the decimal character of the grids is the locale's, as the start-up sets it.
inline void ExpectSameBytesInBothLocales(const std::vector<LocaleCase>& cases, const std::function<void()>& reset)
{
    auto start = [&reset] {
        reset();
        gDecimalChar = DetectDecimalChar();
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        const QStringList underC = c.run();
        QStringList underGerman;
        {
            GermanLocale german;
            start();
            underGerman = c.run();
        }
        EXPECT_FALSE(underC.isEmpty());
        EXPECT_EQ(underGerman.join(u'\n').toStdString(), underC.join(u'\n').toStdString());
    }
}

// The texts of the entry table, the locale each is typed under, and the number it is taken as (none: the
// entry refuses it). A point typed under a comma locale is the decimal mark, never a grouping mark; the
// other mark before exactly three digits ("1.000" under German, "1,000" under "C") is refused.
struct EntryText {
    const char* text;
    bool german;
    std::optional<double> value;
};
inline const std::vector<EntryText>& EntryTexts()
{
    static const std::vector<EntryText> texts = {
        {"50.5", true, 50.5},          {"50,5", true, 50.5},     {"12.5", true, 12.5},
        {"1.000", true, std::nullopt}, {"1.000,5", true, std::nullopt}, {"1.000.000", true, std::nullopt},
        {"5,0.5", true, std::nullopt}, {"50.5", false, 50.5},    {"50,5", false, 50.5},
        {"12.5", false, 12.5},         {"1,000", false, std::nullopt}, {"1,000.5", false, std::nullopt},
    };
    return texts;
}

// One number entry: `type` types a text into it (in a window of its own, built under the locale in force)
// and returns what that did (the source's log, the messages shown, what the entry shows afterwards,
// written with points); `taken` is what taking a number does, `refused` what the entry's refusal does
// (nothing on the wire); `refusedOf`, when set, stands for `refused` where the refusal names the text typed.
struct EntryCase {
    const char* name;
    std::function<QStringList(const QString& typed)> type;
    std::function<QStringList(double value)> taken;
    std::function<QStringList()> refused;
    std::function<QStringList(const QString& typed)> refusedOf = {};
};

// Runs every case over the entry table; `reset` restores the clean program state before each row, and
// the decimal character of the grids is the locale's, as the start-up sets it.
inline void ExpectEntriesReadAsTyped(const std::vector<EntryCase>& cases, const std::function<void()>& reset)
{
    for (const EntryCase& c : cases) {
        for (const EntryText& t : EntryTexts()) {
            SCOPED_TRACE(std::string(c.name) + (t.german ? ", German: " : ", C: ") + t.text);
            std::optional<GermanLocale> german;
            if (t.german) german.emplace();
            reset();
            gDecimalChar = DetectDecimalChar();
            const QStringList done = c.type(QString::fromLatin1(t.text));
            const QString typed = QString::fromLatin1(t.text);
            const QStringList expected = t.value ? c.taken(*t.value) : c.refusedOf ? c.refusedOf(typed) : c.refused();
            EXPECT_EQ(done.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
        }
    }
}
