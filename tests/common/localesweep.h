#pragma once
// The locale sweep: a window's main path run under "C" and under German (decimal comma) must send the
// same bytes. Each case builds its window inside `run` (so the window writes its own texts in the
// locale in force), types its numbers as the operator of that locale would (Typed), and returns what it
// observed: the source's log and any value the window stored, written with points.
#include "common/testutil.h"
#include "core/conversions.h"
#include "core/globals.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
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
