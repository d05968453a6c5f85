// The transient run of the transient window, the raw list, the sequencer and the macro runs; the
// transient window's and the sequencer's runs in their windows for the main-window close sweep.
#include "faultsweep.h"
#include "sweepparts.h"

#include "core/globals.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "transients/rawlist_exchange.h"
#include "transients/rawlistdata.h"
#include "transients/macro_logic.h"
#include "transients/seq_logic.h"
#include "transients/trans_run.h"
#include "transients/transfixture.h"
#include "transients/transrow.h"
#include "transients/frmSequencer.h"
#include "transients/frmTrans.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QStatusBar>

SweepOperation TransientRunOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("TransientRun");
    op.prepare = [](FakeLink& link) {
        SetTransientSourceLimits();
        gSeries = QStringLiteral("KQ");
        gOutputOn = 1;
        link.Source().SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
    };
    op.run = [](FakeLink&, SweepReport& report) {
        TransientRunner::Hooks h;
        h.status = [&report](const QString& t) { report.Say(t); };
        h.message = [&report](const QString& t, int) {
            report.Say(t);
            return int(vbOK);
        };
        TransientRunner runner(h);
        TransientTable table;
        table.setRow(1, QStringLiteral("V Step"), QStringLiteral("0.5"), QStringLiteral("100"));
        table.setRow(2, QStringLiteral("V Drop"), QStringLiteral("0.1"));
        TransientRunSettings settings;
        settings.popup = true;
        runner.Run(table, TransientContextFromProgramState(), settings);
    };
    // The return to fixed modes, the list end mode and the trigger output's normal mode.
    op.restore = {QStringLiteral("FREQ:MODE FIX"), QStringLiteral("LIST:MODE"), QStringLiteral("OUTP:TTLT:STAT OFF"),
                  QStringLiteral("OUTP:TTLT:MODE FSTR")};
    op.success = {QStringLiteral("Transient execution completed")};
    op.boundMs = 30000;
    return op;
}

SweepOperation RawListRunOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("RawListRun");
    op.prepare = [](FakeLink& link) {
        gOutputOn = 1;
        link.Source().SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
    };
    op.run = [](FakeLink&, SweepReport& report) {
        RawListRunner::Hooks h;
        h.status = [&report](const QString& t) { report.Say(t); };
        h.warning = [&report](const QString& t) { report.Say(t); };
        RawListRunner runner(h);
        RawListSettings s;
        s.select = {true, true, false, false};
        RawListContext ctx;
        ctx.advanced = true;
        ctx.series = QStringLiteral("KQ");
        runner.Run(TwoPointLists(false), s, ctx, false);
    };
    // The stop sequence and the trigger output's normal mode.
    op.restore = {QStringLiteral("abort"), QStringLiteral("OUTP:TTLT:STAT OFF"), QStringLiteral("OUTP:TTLT:MODE FSTR")};
    op.success = {QStringLiteral("Transient execution completed")};
    op.boundMs = 30000;
    return op;
}

SweepOperation SequencerRunOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("SequencerRun");
    op.prepare = [](FakeLink&) {
        gVacLowMax = 150;
        gVacHighMax = 300;
        gFreq = 60;
        gImax = 30;
        gModelIndex = 1;
        gFirmwareRevNum = 4.4f;
        for (auto& ph : gPhase) ph.CurrLimit = 5;
    };
    op.run = [](FakeLink&, SweepReport& report) {
        Grid grid;
        SeqGridContext c;
        c.vmax = 300;
        SetupSequencerGrid(grid, c);
        ResetSequenceGrid(grid);
        for (int k = 1; k <= 2; ++k) {
            const int r = SeqStepRow(k);
            grid.setText(r, SeqFreq, QStringLiteral("60"));
            grid.setText(r, SeqVolt, QStringLiteral("120"));
            grid.setText(r, SeqCurr, QStringLiteral("5"));
        }
        SeqServices s = DefaultSeqServices();
        s.option = [](int i) { return i == SeqOptOutputOff; };
        s.setStatus = [&report](const QString& t) { report.Say(t); };
        (void)RunSequenceStep(grid, 0, ModeAc, s);
    };
    // The output opened as the operator asked.
    op.restore = {QStringLiteral("OUTP OFF")};
    op.success = {QStringLiteral("Ready")};
    op.boundMs = 30000;
    return op;
}

SweepOperation MacroRunOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("MacroRun");
    op.prepare = [](FakeLink&) { gFirmwareRevNum = 4.4f; };
    op.run = [](FakeLink&, SweepReport& report) {
        const QStringList entries = {QStringLiteral("volt 120"), QStringLiteral("volt?"), QStringLiteral("outp 1"),
                                     QStringLiteral("#read(freq?)"), QStringLiteral("#stop on error")};
        int selection = 0;
        MacroServices s = DefaultMacroServices();
        s.count = [&entries] { return int(entries.size()); };
        s.entry = [&entries](int i) { return entries.at(i); };
        s.selected = [&selection] { return selection; };
        s.select = [&selection](int i) { selection = i; };
        s.errorCheck = [] { return true; };
        s.loop = [] { return false; };
        s.setResponse = [](const QString&) {};
        s.setStatus = [&report](const QString& t) { report.Say(t); };
        MacroRunState state;
        RunMacro(state, s);
    };
    op.success = {QString::fromLatin1(kMacroCompleted)};
    op.boundMs = 30000;
    return op;
}

namespace {

// The transient window's run of two rows, as the operator starts it.
SweepOperation TransientWindowOperation()
{
    SweepOperation op = TransientRunOperation();
    op.name = QStringLiteral("TransientWindowRun");
    op.window = NewSweepWindow();
    SweepWindow window = op.window;
    op.prepare = [window, source = op.prepare](FakeLink& link) {
        source(link);
        // Modeless in the program: deleted when it closes.
        auto* w = new frmTrans;
        *window = w;
        FillTransientRow(*w, 1, QStringLiteral("V Step"), QStringLiteral("0.5"), QStringLiteral("100"));
        FillTransientRow(*w, 2, QStringLiteral("V Drop"), QStringLiteral("0.1"));
        w->show();
    };
    op.run = [window](FakeLink&, SweepReport& report) {
        auto* w = SweepWindowAs<frmTrans>(window);
        w->cmdStart->click();
        if (!window->isNull()) report.Say(w->StatusBar1->currentMessage());
    };
    // The stop: "abort", its error check and the trigger output's normal mode, then the run's restore.
    op.restore << QStringLiteral("abort") << QStringLiteral("*cls") << ErrorQueueReads();
    // The window's own closing: "abort" and the wait for the trigger system.
    op.closing = {QStringLiteral("abort"), QStringLiteral("trig:stat?")};
    op.mainClose = true;
    return op;
}

// The sequencer window's pass of three steps of 1 s, the output opened after it.
SweepOperation SequencerWindowOperation()
{
    SweepOperation op = SequencerRunOperation();
    op.name = QStringLiteral("SequencerWindowRun");
    op.window = NewSweepWindow();
    SweepWindow window = op.window;
    op.prepare = [window, source = op.prepare](FakeLink& link) {
        source(link);
        // Modeless in the program: deleted when it closes.
        auto* w = new frmSequencer;
        *window = w;
        for (int k = 1; k <= 3; ++k) {
            const int r = SeqStepRow(k);
            w->grdSequence->setText(r, SeqFreq, QStringLiteral("60"));
            w->grdSequence->setText(r, SeqVolt, QStringLiteral("120"));
            w->grdSequence->setText(r, SeqCurr, QStringLiteral("5"));
            w->grdSequence->setText(r, SeqDwell, QStringLiteral("1"));
        }
        w->chkTestOption[SeqOptOutputOff]->setChecked(true);
        w->show();
    };
    op.run = [window](FakeLink&, SweepReport& report) {
        auto* w = SweepWindowAs<frmSequencer>(window);
        w->mnuTRun->trigger();
        if (!window->isNull()) report.Say(w->StatusText());
    };
    op.mainClose = true;
    return op;
}

std::vector<SweepOperation> TransientWindowOperations() { return {TransientWindowOperation(), SequencerWindowOperation()}; }

// ---- The refusal column: the transient list and the sequencer, each with the command that sets the
// level and the one that starts the run refused.

SweepOperation TransientWindowWithStatus()
{
    SweepOperation op = TransientWindowOperation();
    const SweepWindow window = op.window;
    op.status = [window] {
        const auto* w = SweepWindowAs<frmTrans>(window);
        return w ? w->StatusBar1->currentMessage() : QString();
    };
    return op;
}

SweepOperation SequencerWindowWithStatus()
{
    SweepOperation op = SequencerWindowOperation();
    op.status = StatusTextOf<frmSequencer>(op.window);
    return op;
}

std::vector<SweepRefusalCase> TransientRefusals()
{
    const QString sourceText = QString::number(kRefusalCode) + QStringLiteral(",\"") + QLatin1String(kRefusalText) + QLatin1Char('"');
    // The list is aborted and the source restored before the box shows the source's text; the status
    // names the refusal.
    const QStringList listEnd = {QStringLiteral("abort"), QStringLiteral("TRIG:STAT?"), QStringLiteral("FREQ:MODE FIX"),
                                 QStringLiteral("LIST:MODE EOT"), QStringLiteral("OUTP:TTLT:STAT OFF"), QStringLiteral("OUTP:TTLT:MODE FSTR")};
    const QStringList listShown = {QStringLiteral("Please ensure the parameters"), sourceText};
    const QStringList listStatus = {QStringLiteral("Transient execution error: the source reported ") + sourceText};
    // The pass ends at step 1 with the source's text, the output opened as asked.
    const QStringList stepShown = {sourceText};
    const QStringList stepStatus = {QStringLiteral("Test sequence aborted at step 1. Setting error occurred.")};
    // The raw list: a refused list or start is a programming error; nothing starts, the trigger output is
    // restored.
    const QStringList rawShown = {QStringLiteral("Programming Error. Transient run aborted."), sourceText};
    const QStringList rawEnd = {QStringLiteral("OUTP:TTLT:STAT OFF"), QStringLiteral("OUTP:TTLT:MODE FSTR")};
    return {
        {RawListRunOperation(), RefusalOf("Level", "list:volt", false, rawShown, {}, rawEnd)},
        {TransientWindowWithStatus(), RefusalOf("Level", ":LIST:VOLT", false, listShown, listStatus, listEnd)},
        {TransientWindowWithStatus(), RefusalOf("Start", ":init", true, listShown, listStatus, listEnd)},
        {SequencerWindowWithStatus(), RefusalOf("Level", "VOLT:AC 120.00", false, stepShown, stepStatus, {QStringLiteral("OUTP OFF")})},
        {SequencerWindowWithStatus(), RefusalOf("Start", "outp on", true, stepShown, stepStatus, {QStringLiteral("OUTP OFF")})},
    };
}

} // namespace

KQZT_MAIN_CLOSE_OPERATIONS(Transients, TransientWindowOperations);
INSTANTIATE_TEST_SUITE_P(Transients, RefusalSweep, ::testing::ValuesIn(TransientRefusals()), RefusalTestName);
KQZT_QUEUE_COLUMNS(Transients, TransientRefusals);
// Each window closed at its run's box of the refused level.
INSTANTIATE_TEST_SUITE_P(Transients, MainCloseAtRunBox,
                         ::testing::ValuesIn([] {
                             std::vector<SweepRefusalCase> level;
                             for (const SweepRefusalCase& c : TransientRefusals())
                                 if (c.op.window && c.refusal.name == QLatin1String("Level")) level.push_back(c);
                             return level;
                         }()),
                         RefusalTestName);
