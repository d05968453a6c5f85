// A run the operator cut short with the main window's relay Open says so in every window that runs one:
// its status names the opened output, never a completion, a pass or the operator's plain abort, and where
// the window keeps a result for its report or record, the result says no verdict was reached and why.
#include "avionics/firmware/firmware_logic.h"
#include "avionics/ripple/ripple_logic.h"
#include "avionics/switching/switching_logic.h"
#include "avionics/tables/tables_meas.h"
#include "avionics/tables/tables_run.h"
#include "calibration/calcheck_logic.h"
#include "compliance/fluc/fluc_logic.h"
#include "compliance/harmlimits/harmlimits_logic.h"
#include "compliance/iec411/iec11_logic.h"
#include "compliance/iec413/iec413_run.h"
#include "compliance/iec427/iec427_logic.h"
#include "compliance/services/testrun.h"
#include "link/runerrors.h"
#include "transients/macro_logic.h"
#include "transients/rawlist_logic.h"
#include "transients/seq_logic.h"
#include "transients/trans_logic.h"
#include "waveforms/modulation_logic.h"

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

// What a window shows of a run's end: its status (and box), and its report's result when it keeps one.
struct ShownEnd {
    QString status;
    std::optional<QString> result;
};

struct EndTextRow {
    const char* window;
    std::function<ShownEnd(const RunEnd&)> texts;
};

const EndTextRow kRows[] = {
    {"transient list", [](const RunEnd& e) { return ShownEnd{TransientEndTextsFor(e, true).status, std::nullopt}; }},
    {"transient list box", [](const RunEnd& e) { return ShownEnd{TransientEndTextsFor(e, true).box, std::nullopt}; }},
    {"transient list stop", [](const RunEnd& e) { return ShownEnd{TransientStopStatus(e), std::nullopt}; }},
    {"direct transient control", [](const RunEnd& e) { return ShownEnd{RawListEndTextsFor(e, true).status, std::nullopt}; }},
    {"sequencer", [](const RunEnd& e) { return ShownEnd{SeqPassEndTextsFor(e, 3).status, std::nullopt}; }},
    {"macro", [](const RunEnd& e) { return ShownEnd{MacroStoppedStatus(e, QString()), std::nullopt}; }},
    {"modulation", [](const RunEnd& e) { return ShownEnd{ModulationEndStatus(e, true), std::nullopt}; }},
    {"output check", [](const RunEnd& e) { return ShownEnd{OutputCheckEndText(e), std::nullopt}; }},
    {"harmonics compliance", [](const RunEnd& e) { return ShownEnd{HarmCheckEndText(e), std::nullopt}; }},
    {"4-11", [](const RunEnd& e) {
         const Iec411EndTexts t = Iec411EndTextsFor(e, Iec411EndPlace{});
         return ShownEnd{t.status, t.result};
     }},
    {"4-13", [](const RunEnd& e) {
         const Iec413EndTexts t = Iec413EndTextsFor(e, 0);
         return ShownEnd{t.status, t.result};
     }},
    {"4-17 and 4-29", [](const RunEnd& e) {
         const TestEndTexts t = TestEndTextsFor(e, QStringLiteral("Test aborted"));
         return ShownEnd{t.status, t.resultSet ? std::optional<QString>(t.result) : std::optional<QString>(QString())};
     }},
    {"4-27", [](const RunEnd& e) {
         const Iec427EndTexts t = Iec427EndTextsFor(e, Iec427EndPlace{});
         return ShownEnd{t.status, t.result};
     }},
    {"flicker", [](const RunEnd& e) {
         FlucEndPlace at;
         at.stage = FlucRunStage::Rows;
         const FlucEndTexts t = FlucEndTextsFor(e, at);
         return ShownEnd{t.status, t.resultSet ? std::optional<QString>(t.result) : std::optional<QString>(QString())};
     }},
    {"test tables", [](const RunEnd& e) {
         const TablesRunEndTexts t = TablesRunEndTextsFor(e, true, {});
         return ShownEnd{t.status, t.result};
     }},
    {"test tables acquisition", [](const RunEnd& e) { return ShownEnd{MeasPassEndTextsFor(e, QString(), QString()).status, std::nullopt}; }},
    {"switching dips", [](const RunEnd& e) {
         const SwitchingEndTexts t = SwitchingEndTextsFor(e, false);
         return ShownEnd{t.status, t.result};
     }},
    {"firmware mode", [](const RunEnd& e) {
         const FirmwareEndTexts t = FirmwareEndTextsFor(e, true);
         return ShownEnd{t.status, t.result};
     }},
    {"DC ripple", [](const RunEnd& e) { return ShownEnd{RippleLevelEndTextsFor(e, RippleEnd::SourceError, QString()).status, std::nullopt}; }},
};

RunEnd StoppedBy(bool outputOpened)
{
    RunEnd end;
    end.kind = RunEnd::Kind::Stopped;
    end.outputOpened = outputOpened;
    return end;
}

} // namespace

TEST(OutputOpenedTexts, EveryRunWindowSaysTheOutputWasOpenedAndNeverACompletion)
{
    const QString opened = QStringLiteral("the output relay was opened from the main window");
    for (const EndTextRow& row : kRows) {
        SCOPED_TRACE(row.window);
        const ShownEnd cut = row.texts(StoppedBy(true));
        EXPECT_TRUE(cut.status.contains(opened, Qt::CaseInsensitive)) << cut.status.toStdString();
        for (const char* never : {"complete", "PASS", "aborted by", "User abort"})
            EXPECT_FALSE(cut.status.contains(QLatin1String(never), Qt::CaseInsensitive)) << cut.status.toStdString();
        if (cut.result) {
            EXPECT_EQ(*cut.result, QLatin1String(kRunStoppedOutputOpenedResult));
        }
        // The operator's plain stop keeps its own words.
        EXPECT_FALSE(row.texts(StoppedBy(false)).status.contains(opened, Qt::CaseInsensitive));
    }
}
