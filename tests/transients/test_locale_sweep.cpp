// The locale sweep of the transient and sequencer windows: a run from cells and boxes written in the
// locale's format sends under a comma locale the bytes it sends under "C"; boxes and cells read a
// number as typed in either locale.
#include "sourcelog.h"
#include "seqfixture.h"
#include "transfixture.h"

#include "common/localesweep.h"
#include "fakesource/fakelink.h"
#include "shell/forms.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "transients/frmSequencer.h"
#include "transients/frmTrans.h"
#include "transients/seq_logic.h"
#include "transients/transwin_logic.h"

#include <QAction>
#include <QHash>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

class TransLocaleSweep : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        SetMsgBoxResponder({});
        Forms::Clear();
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }
    static void Reset()
    {
        ResetInterfaceObjects();
        ResetTransientProgramState();
        SetTransientSourceLimits();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        gSeries = "KQ";
        gOutputOn = 1;
        gImax = 30;
        for (auto& ph : gPhase) ph.CurrLimit = 5;
        Clock::SetSpeed(20);
        SetMsgBoxResponder([](const MsgBoxRequest&) { MsgBoxAnswer a; a.button = vbOK; return a; });
        ClearMsgBoxLog();
    }
};

} // namespace

TEST_F(TransLocaleSweep, RunsSendTheSameBytesUnderACommaLocale)
{
    auto transient = [](bool relative) {
        FakeLink link;
        EXPECT_TRUE(link.UseLan());
        link.Source().SetValue("listTiming", "1");
        frmTrans w;
        if (relative) w.optData[1]->click();   // the nominal boxes' own texts take part
        w.grdRegs->setText(1, ColType, "V Step");
        w.RowEventType()[1] = int16_t(EventTypeCode("V Step"));
        w.grdRegs->setText(1, ColDuration, Typed("0.25"));
        w.grdRegs->setText(1, ColVoltage, Typed(relative ? "50.5" : "120.5"));
        w.optMode[1]->setChecked(true);
        w.txtMode->setText("1");
        link.Source().ClearLog();
        w.cmdStart->click();
        QStringList out = SettledSourceCommands(link.Source());
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;   // no message in either locale
        return out;
    };
    const std::vector<LocaleCase> cases = {
        {"transient list, absolute", [&] { return transient(false); }},
        {"transient list, relative", [&] { return transient(true); }},
        {"sequencer", [] {
             FakeLink link;
             EXPECT_TRUE(link.UseLan());
             gVacOptMax = 600;
             gPhaseMode = PhaseSingle;
             frmSequencer w;
             const int row = SeqStepRow(1);
             w.grdSequence->setText(row, SeqFreq, Typed("50.5"));
             w.grdSequence->setText(row, SeqVolt, Typed("110.5"));
             w.grdSequence->setText(row, SeqCurr, Typed("2.5"));
             w.grdSequence->setText(row, SeqDwell, Typed("0.5"));
             link.Source().ClearLog();
             w.mnuTRun->trigger();
             return SettledSourceCommands(link.Source());
         }},
    };
    ExpectSameBytesInBothLocales(cases, [] { Reset(); });
}

namespace {

// What a grid says of a refused entry typed at `where`: the entry boxes' two lines, the cell and why.
QStringList CellRefusal(const QString& where, const QString& typed)
{
    static const QHash<QString, QString> why = {
        {"1.000", "\"1.000\" may be meant as 1,000 or as 1000: type it as one of these."},
        {"1,000", "\"1,000\" may be meant as 1.000 or as 1000: type it as one of these."},
    };
    const QString reason = why.value(typed, QLatin1Char('"') + typed + QStringLiteral("\" holds more than one \",\" or \".\": "
                                                                                    "type the number with one decimal mark (\"")
                                                + QLocale().decimalPoint() + QStringLiteral("\") and no grouping mark."));
    return {QStringLiteral("User data entry out of range or invalid.\r\nNo change in settings made.\r\n") + where
            + QStringLiteral(": ") + reason};
}

} // namespace

// The entry table over the transient window's nominal voltage box and the cells of the transient and
// sequencer grids: a number is read as typed in either notation; a text with a grouping mark or the
// ambiguous "1.000" is refused as any bad entry is (the box: the message and the stored value back; a
// cell: a message naming the cell and why, which waits for nothing, and its content as it was).
TEST_F(TransLocaleSweep, EntriesAreReadAsTyped)
{
    const QString message = NominalEntryErrorText();
    const auto cell = [](double v, const char* mask) { return QStringList{FormatNumber(v, QLatin1String(mask))}; };
    const std::vector<EntryCase> cases = {
        {"transient window, nominal voltage",
         [](const QString& typed) {
             gMainShown = true;
             gPhase[0].Voltage = 120;
             frmTrans w;
             w.txtVnom->setText(typed);
             Q_EMIT w.txtVnom->editingFinished();
             return LoggedPrompts() << CommaToPoint(w.txtVnom->text());
         },
         [&](double v) { return cell(v, "##0.0"); }, [&] { return QStringList{message, QStringLiteral("120.0")}; }},
        {"transient grid, voltage cell",
         [](const QString& typed) {
             frmTrans w;
             w.grdRegs->setText(1, ColVoltage, QStringLiteral("120"));
             w.grdRegs->commitEdit(1, ColVoltage, typed);
             return LoggedPrompts() << CommaToPoint(w.grdRegs->text(1, ColVoltage));
         },
         [&](double v) { return cell(v, "0.0"); }, {},
         [](const QString& typed) { return CellRefusal("Row 1, column \"Voltage\"", typed) << QStringLiteral("120.0"); }},
        {"sequencer grid, voltage cell",
         [](const QString& typed) {
             gVacOptMax = 600;
             gPhaseMode = PhaseSingle;
             frmSequencer w;
             const int row = SeqStepRow(1);
             w.grdSequence->setText(row, SeqVolt, QStringLiteral("120"));
             w.grdSequence->commitEdit(row, SeqVolt, typed);
             return LoggedPrompts() << CommaToPoint(w.grdSequence->text(row, SeqVolt));
         },
         [&](double v) { return cell(v, "0.000"); }, {},
         [](const QString& typed) { return CellRefusal("Row \"Step #1\", column \"Volt\"", typed) << QStringLiteral("120.000"); }},
    };
    ExpectEntriesReadAsTyped(cases, [] { Reset(); });
}
