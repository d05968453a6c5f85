// The sequencer window: its files, menus, closing, run and printed report.
#include "transients/frmSequencer.h"
#include "transients/windows.h"

#include "seqfixture.h"
#include "sourcelog.h"

#include "common/gridkeys.h"
#include "common/privatefolders.h"
#include "common/qtprinters.h"
#include "common/reportcheck.h"
#include "common/reportsourcecases.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "fakesource/fakelink.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "core/host.h"
#include "shell/runregistry.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/documents/printer.h"
#include "common/timescale.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

class SequencerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSequencerSource();
        gModelPhaseAngle = 120;
        gPhaseMode = PhaseThree;
        gModelName = "KQ-3000";
        gSerialNumber = "S1";
        Clock::SetSpeed(20);
        ClearMsgBoxLog();
        SetMsgBoxResponder([this](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            a.button = r.prompt.startsWith("SINGLE STEP") ? stepAnswer : answer;
            return a;
        });
        SetFileDialogResponder([this](const FileDialogRequest& r) -> std::optional<QString> {
            dialogs.push_back(r);
            return chosen;
        });
    }
    void TearDown() override
    {
        SetMsgBoxResponder({});
        SetFileDialogResponder({});
        SetPrintToPdfFolder(QString());
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }
    static void Settle(int ms = 50)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void Step(frmSequencer& w, int k, const char* v, const char* dwell = "")
    {
        w.grdSequence->setText(SeqStepRow(k), SeqFreq, "50");
        w.grdSequence->setText(SeqStepRow(k), SeqVolt, QString::fromLatin1(v));
        w.grdSequence->setText(SeqStepRow(k), SeqCurr, "2");
        w.grdSequence->setText(SeqStepRow(k), SeqDwell, QString::fromLatin1(dwell));
    }
    // The fake source over LAN, with the short delays of a test.
    static bool UseQuickLan(FakeLink& link)
    {
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        return link.UseLan();
    }
    QStringList Prompts() const
    {
        QStringList out;
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;
        return out;
    }
    int answer = vbYes;
    int stepAnswer = vbOK;
    std::optional<QString> chosen;
    std::vector<FileDialogRequest> dialogs;
    TempDir dir;
};

TEST_F(SequencerWindow, LooksWholeWithTabsByPhaseKind)
{
    {
        frmSequencer w;
        EXPECT_WINDOW_OK(&w);
        ASSERT_EQ(w.tbsPhase->count(), 3);
        EXPECT_EQ(w.tbsPhase->tabText(1), "Phase &B");
        w.tbsPhase->setCurrentIndex(1);
        EXPECT_EQ(w.SelectedPhase(), 1);
        EXPECT_EQ(w.windowTitle(), "Stimulus / Response Test Sequencer");
        EXPECT_EQ(w.StatusText(), "Ready");
        EXPECT_EQ(w.StatusBar1[1]->toolTip(), "System Time");
        for (QCheckBox* c : w.chkTestOption) EXPECT_FALSE(c->isChecked());
        EXPECT_TRUE(w.mnuTMNormal->isChecked());
        EXPECT_FALSE(w.mnuTStop->isEnabled());
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmSequencer.png")));
    }
    gModelPhaseAngle = 180;   // split phase: A and C
    frmSequencer w;
    ASSERT_EQ(w.tbsPhase->count(), 2);
    EXPECT_EQ(w.tbsPhase->tabText(1), "Phase &C");
    w.tbsPhase->setCurrentIndex(1);
    EXPECT_EQ(w.SelectedPhase(), 2);
    EXPECT_WINDOW_OK(&w);
}

// A step whose voltage reading is SCPI's "not a number": its status and its limit's status say "Not
// measured" whole, nothing is red, and the status bar names the reply after the run.
TEST_F(SequencerWindow, AStepNotMeasuredIsSaidWholeAndTheStatusBarNamesTheReply)
{
    FakeLink link;
    ASSERT_TRUE(UseQuickLan(link));
    link.Source().SetValue("measVoltSeq", "9.91E37");
    frmSequencer w;
    Step(w, 1, "100");
    w.grdSequence->setText(SeqStepRow(1) - 1, SeqVrms, "105");
    w.mnuTRun->trigger();
    EXPECT_EQ(w.StatusText(), "Ready. Not measured: step 1, the reply \"9.91E37\" to \"MEAS:VOLT:AC?\".");
    EXPECT_EQ(w.grdSequence->text(SeqStepRow(1), SeqStatus), "Not measured");
    EXPECT_EQ(w.grdSequence->text(SeqStepRow(1) - 1, SeqStatus), "Not measured");
    EXPECT_EQ(w.grdSequence->backColor(SeqStepRow(1), SeqVrms), SeqWhite());
    EXPECT_WINDOW_OK(&w);
    SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmSequencer_notmeasured.png")));
}

TEST_F(SequencerWindow, ActivationFollowsPhaseAndOutputMode)
{
    frmSequencer w;
    gPhaseMode = PhaseSingle;
    gOutputMode = ModeDc;
    gOutputOn = 1;
    w.Form_Activate();
    EXPECT_TRUE(w.tbsPhase->isHidden());
    EXPECT_TRUE(w.grdSequence->isColHidden(SeqFreq));
    EXPECT_EQ(w.lblOutput->text(), "Output ON");
    EXPECT_FALSE(w.imgOutput->isHidden());
    EXPECT_WINDOW_OK(&w);
    gPhaseMode = PhaseThree;
    gOutputMode = ModeAc;
    gOutputOn = 0;
    w.Form_Activate();
    EXPECT_FALSE(w.tbsPhase->isHidden());
    EXPECT_FALSE(w.grdSequence->isColHidden(SeqFreq));
    EXPECT_EQ(w.lblOutput->text(), "Output OFF");
}

TEST_F(SequencerWindow, EditsAndRightClicksMarkTheSequenceChanged)
{
    frmSequencer w;
    EXPECT_FALSE(w.Changed());
    w.grdSequence->setText(2, SeqVolt, "100");   // the program's own writes do not count
    EXPECT_FALSE(w.Changed());
    w.grdSequence->setBackColor(3, SeqVolt, SeqGrey());
    w.grdSequence->setText(3, SeqVolt, "5");
    emit w.grdSequence->rightClicked(3, SeqVolt, QPoint(), false);
    EXPECT_TRUE(w.Changed());
    EXPECT_EQ(w.grdSequence->text(3, SeqVolt), "");
    EXPECT_EQ(w.grdSequence->backColor(3, SeqVolt), SeqWhite());
}

TEST_F(SequencerWindow, SaveAsAndOpenRoundTrip)
{
    {
        frmSequencer w;
        Step(w, 1, "120", "1.5");
        w.grdSequence->setText(SeqStepRow(1) - 1, SeqIrms, "4.5");
        w.grdSequence->setBackColor(SeqStepRow(1), SeqIrms, SeqFailRed());
        w.txtTestedBy->setText("Lab 3");
        w.txtEUT->setText("PSU-1");
        w.txtComment->setText("warm");
        chosen = dir.file("psu1");   // no dot: ".seq" added
        EXPECT_TRUE(w.mnuFSAs_Click());
        EXPECT_EQ(w.SequenceFile(), dir.file("psu1.seq"));
        EXPECT_FALSE(w.Changed());
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].title, "Save Sequence Test File...");
        EXPECT_EQ(dialogs[0].filter, "Sequence Test File (*.seq)|*.SEQ|All Files (*.*)|*.*");
        EXPECT_TRUE(dialogs[0].initialDir.endsWith("/SEQ_Test"));
        EXPECT_TRUE(ReadText(dir.file("psu1.ini")).contains("TestedBy=Lab 3"));
    }
    frmSequencer w;
    w.txtTestedBy->setText("someone");
    chosen = dir.file("psu1");
    w.mnuFOpen_Click();
    EXPECT_EQ(dialogs.back().title, "Open Sequence Test File...");
    EXPECT_EQ(dialogs.back().filter, "Sequence Test Files (*.seq)|*.SEQ|All Files (*.*)|*.*");
    EXPECT_EQ(w.SequenceFile(), dir.file("psu1.seq"));
    EXPECT_EQ(w.grdSequence->value(SeqStepRow(1), SeqVolt), 120);
    EXPECT_EQ(w.grdSequence->value(SeqStepRow(1), SeqDwell), 1.5);
    EXPECT_EQ(w.grdSequence->value(SeqStepRow(1) - 1, SeqIrms), 4.5);
    EXPECT_EQ(w.grdSequence->backColor(SeqStepRow(1), SeqIrms), SeqFailRed());
    EXPECT_EQ(w.grdSequence->backColor(SeqStepRow(1) + 1, SeqVolt), SeqGrey());
    EXPECT_EQ(w.grdSequence->format(SeqStepRow(1), SeqVolt).max, 300);
    EXPECT_EQ(w.grdSequence->text(SeqStepRow(7), 0), "Step #7");
    EXPECT_EQ(w.txtTestedBy->text(), "Lab 3");
    EXPECT_EQ(w.txtEUT->text(), "PSU-1");
    EXPECT_EQ(w.txtComment->text(), "warm");
    EXPECT_FALSE(w.Changed());
    // The dialog starts from the last name chosen.
    chosen.reset();
    w.mnuFOpen_Click();
    EXPECT_EQ(dialogs.back().defaultName, "psu1");
}

TEST_F(SequencerWindow, AFailedOpenChangesNothing)
{
    frmSequencer w;
    chosen = dir.file("good.seq");
    Step(w, 1, "120");
    ASSERT_TRUE(w.mnuFSAs_Click());
    w.grdSequence->commitEdit(SeqStepRow(2), SeqVolt, "50");   // an operator's edit
    ASSERT_TRUE(w.Changed());
    ASSERT_TRUE(WriteText(dir.file("bad.seq"), "not a grid file"));
    ASSERT_TRUE(WriteText(dir.file("bad.ini"), "[UserData]\r\nEUT=other\r\n"));
    w.txtEUT->setText("mine");
    ClearMsgBoxLog();
    chosen = dir.file("bad.seq");
    w.mnuFOpen_Click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].style, vbCritical);
    EXPECT_EQ(w.SequenceFile(), dir.file("good.seq"));
    EXPECT_TRUE(w.Changed());
    EXPECT_EQ(w.txtEUT->text(), "mine");
    EXPECT_EQ(w.grdSequence->value(SeqStepRow(2), SeqVolt), 50);
}

TEST_F(SequencerWindow, AFailedSaveIsReportedAndKeepsTheChangedFlag)
{
    TempDir gone;
    frmSequencer w;
    chosen = gone.file("seq.seq");
    ASSERT_TRUE(w.mnuFSAs_Click());
    w.grdSequence->commitEdit(SeqStepRow(1), SeqVolt, "50");
    QFile::remove(gone.file("seq.seq"));
    QFile::remove(gone.file("seq.ini"));
    ASSERT_TRUE(QDir(gone.path()).removeRecursively());
    ClearMsgBoxLog();
    w.mnuFSave_Click();
    ASSERT_GE(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().last().style, vbCritical);
    EXPECT_TRUE(w.Changed());
    EXPECT_EQ(w.SequenceFile(), gone.file("seq.seq"));
    // Save As into a folder that does not exist: nothing changes either.
    chosen = gone.file("other.seq");
    EXPECT_FALSE(w.mnuFSAs_Click());
    EXPECT_TRUE(w.Changed());
    EXPECT_EQ(w.SequenceFile(), gone.file("seq.seq"));
}

TEST_F(SequencerWindow, SaveAsOntoAnExistingFileAnsweredNoWritesNothing)
{
    frmSequencer w;
    ASSERT_TRUE(WriteText(dir.file("old.seq"), "old"));
    chosen = dir.file("old.seq");
    answer = vbNo;
    EXPECT_FALSE(w.mnuFSAs_Click());
    EXPECT_EQ(ReadText(dir.file("old.seq")), "old");
    EXPECT_FALSE(QFile::exists(dir.file("old.ini")));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "File specified already exists.\r\nDo you want to overwrite this file?");
    EXPECT_EQ(MsgBoxLog()[0].style, vbYesNo | vbQuestion | vbDefaultButton2);
    EXPECT_TRUE(w.SequenceFile().isEmpty());
}

TEST_F(SequencerWindow, NewAsksThenEmptiesTheGridAndForgetsTheFile)
{
    frmSequencer w;
    chosen = dir.file("a.seq");
    Step(w, 1, "120");
    ASSERT_TRUE(w.mnuFSAs_Click());
    w.txtEUT->setText("PSU");
    answer = vbNo;
    w.mnuFNew_Click();
    EXPECT_EQ(w.grdSequence->value(SeqStepRow(1), SeqVolt), 120);
    answer = vbYes;
    w.mnuFNew_Click();
    EXPECT_EQ(MsgBoxLog().last().prompt,
              "This operation will erase all entries from the data entry grid.\r\nAre you sure you want to continue ?");
    EXPECT_EQ(MsgBoxLog().last().style, vbYesNo | vbQuestion | vbDefaultButton2);
    EXPECT_EQ(w.grdSequence->text(SeqStepRow(1), SeqVolt), "");
    EXPECT_TRUE(w.SequenceFile().isEmpty());
    EXPECT_EQ(w.txtEUT->text(), "PSU");
}

TEST_F(SequencerWindow, ModeItemsAreExclusive)
{
    frmSequencer w;
    w.mnuTMSingle->trigger();
    EXPECT_TRUE(w.mnuTMSingle->isChecked());
    EXPECT_FALSE(w.mnuTMNormal->isChecked());
    w.mnuTMSingle->trigger();   // the checked item stays checked
    EXPECT_TRUE(w.mnuTMSingle->isChecked());
    w.mnuTMNormal->trigger();
    EXPECT_TRUE(w.mnuTMNormal->isChecked());
    EXPECT_FALSE(w.mnuTMSingle->isChecked());
}

TEST_F(SequencerWindow, ClosingWithChangesAnsweredYesThenCancelledCloses)
{
    QPointer<frmSequencer> w = new frmSequencer();
    w->show();
    w->grdSequence->commitEdit(SeqStepRow(1), SeqVolt, "50");
    chosen.reset();   // the save dialog is cancelled
    w->close();
    Settle();
    EXPECT_TRUE(w.isNull());
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "You made changes to the test parameters.\r\nWould you like to save these changes?");
    EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(SequencerWindow, RunInLoopModeUntilStop)
{
    frmSequencer w;
    Step(w, 1, "100", "1");
    w.grdSequence->setText(SeqStepRow(1) - 1, SeqVrms, "99");
    w.chkTestOption[SeqOptLoop]->setChecked(true);
    // Stop during the third pass's dwell (and in any case after a few seconds).
    int passes = 0;
    bool inDwell = false;
    QElapsedTimer bound;
    bound.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool dwelling = w.StatusText().startsWith("Executing 1 of 1");
        if (dwelling && !inDwell) ++passes;
        inDwell = dwelling;
        if ((passes == 3 || bound.elapsed() > ScaledMs(10000)) && w.mnuTStop->isEnabled()) w.mnuTStop->trigger();
    });
    poll.start(1);
    w.mnuTRun->trigger();
    poll.stop();
    EXPECT_EQ(passes, 3);
    EXPECT_FALSE(w.Running());
    EXPECT_TRUE(w.mnuTRun->isEnabled());
    EXPECT_FALSE(w.mnuTStop->isEnabled());
    EXPECT_TRUE(w.tbsPhase->isEnabled());
    EXPECT_EQ(w.StatusText(), "Test sequence aborted by user at step 1");
    // The earlier passes' results stay until the next run.
    EXPECT_EQ(w.grdSequence->text(SeqStepRow(1) - 1, SeqStatus), "FAIL");
    EXPECT_EQ(w.grdSequence->backColor(SeqStepRow(1), SeqVrms), SeqFailRed());
}

// A pass the source was lost to ends the run in loop mode too: the next pass would only ask it again.
TEST_F(SequencerWindow, ALostSourceEndsALoopingRunAfterItsPass)
{
    FakeLink link;
    ASSERT_TRUE(UseQuickLan(link));
    FakeFaults f;
    f.silentAt = "FETC:CURR:AC?";
    link.Source().SetFaults(f);
    link.Source().ClearLog();
    answer = vbOK;
    frmSequencer w;
    Step(w, 1, "100");
    w.chkTestOption[SeqOptLoop]->setChecked(true);
    // A loop that went on would be stopped here (and the test fail on its counts).
    QTimer::singleShot(ScaledMs(8000), &w, [&] { if (w.mnuTStop->isEnabled()) w.mnuTStop->trigger(); });
    w.mnuTRun->trigger();
    EXPECT_FALSE(w.Running());
    EXPECT_EQ(SettledSourceCommands(link.Source()).count("FETC:CURR:AC?"), 1);
    EXPECT_TRUE(w.StatusText().startsWith("Source lost: no reply from the source to \"FETC:CURR:AC?\". "))
        << w.StatusText().toStdString();
    EXPECT_TRUE(w.StatusText().endsWith(" Test sequence aborted.")) << w.StatusText().toStdString();
    EXPECT_EQ(Prompts(), QStringList{w.StatusText()});
    // The status panel shows it whole.
    EXPECT_WINDOW_OK(&w);
    SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmSequencer_lost.png")));
}

TEST_F(SequencerWindow, TabClickRunsOnItsPhase)
{
    FakeLink link;
    ASSERT_TRUE(UseQuickLan(link));
    link.Source().ClearLog();
    frmSequencer w;
    Step(w, 1, "100");
    w.tbsPhase_Click(2);
    EXPECT_EQ(w.tbsPhase->currentIndex(), 2);
    const QStringList cmds = SettledSourceCommands(link.Source());
    ASSERT_FALSE(cmds.isEmpty());
    EXPECT_EQ(cmds[0], ":INST:COUP ALL;NSEL 3");
}

TEST_F(SequencerWindow, ClosingDuringARunEndsThePassAtItsNextStep)
{
    QPointer<frmSequencer> w = new frmSequencer();
    w->show();
    for (int k = 1; k <= 5; ++k) Step(*w, k, "100", "0.5");
    w->chkTestOption[SeqOptOutputOff]->setChecked(true);
    // Close while step 2 dwells.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (w && w->grdSequence->text(SeqStepRow(2), SeqStatus) == "Running") {
            poll.stop();
            w->close();
        }
    });
    poll.start(0);
    w->mnuTRun->trigger();
    EXPECT_FALSE(w.isNull());   // still here while the pass ended
    EXPECT_EQ(w->grdSequence->text(SeqStepRow(2), SeqVrms), "100.000");
    EXPECT_EQ(w->grdSequence->text(SeqStepRow(3), SeqVrms), "");
    EXPECT_EQ(gOutputOn, 0);
    Settle();
    EXPECT_TRUE(w.isNull());
}

// The program's end during a box of the pass: a box before the pass has sent its end (the single-step
// prompt) keeps the run going until it is answered, and the step is then not programmed; the box of a
// refused step, shown once the output is open, holds nothing once the run is asked to stop.
TEST_F(SequencerWindow, TheProgramsEndWaitsOnlyForABoxBeforeThePassHasSentItsEnd)
{
    FakeLink link;
    ASSERT_TRUE(UseQuickLan(link));
    gPhaseMode = PhaseSingle;
    frmSequencer w;
    w.setWindowTitle(QStringLiteral("Sequencer"));
    Step(w, 1, "100");
    w.chkTestOption[SeqOptOutputOff]->setChecked(true);
    for (const bool singleStep : {true, false}) {
        SCOPED_TRACE(singleStep ? "the single-step prompt" : "the refused step's box");
        w.mnuTMSingle->setChecked(singleStep);
        FakeFaults f;
        if (!singleStep) f.refuseAt = QStringLiteral("VOLT:AC 100.00");
        link.Source().SetFaults(f);
        link.Source().ClearLog();
        ClearMsgBoxLog();
        RunRegistry::StopRunning();   // no run goes on: each run is asked anew
        QStringList goingOn, atBox;
        SetMsgBoxResponder([&](const MsgBoxRequest&) {
            RunRegistry::StopRunning();   // as the main window's close asks
            goingOn = RunRegistry::RunningCaptions();
            atBox = SettledSourceCommands(link.Source());
            return MsgBoxAnswer{};
        });
        w.mnuTRun->trigger();
        SetMsgBoxResponder({});
        const QStringList sent = SettledSourceCommands(link.Source());
        EXPECT_EQ(sent.last(), "OUTP OFF");
        if (singleStep) {
            EXPECT_EQ(goingOn, QStringList{"Sequencer"});
            EXPECT_FALSE(atBox.contains("OUTP OFF"));
            EXPECT_TRUE(sent.filter(";:VOLT:AC ").isEmpty()) << sent.join(" | ").toStdString();
        } else {
            EXPECT_TRUE(goingOn.isEmpty()) << goingOn.join(", ").toStdString();
            EXPECT_EQ(atBox, sent);
        }
        EXPECT_TRUE(w.mnuTRun->isEnabled());
    }
    link.Source().SetFaults({});
}

TEST_F(SequencerWindow, PrintedReportListsTheTickedOptions)
{
    SetPrintToPdfFolder(dir.path());
    frmSequencer w;
    Step(w, 1, "230");
    w.txtTestedBy->setText("Lab 3");
    w.txtEUT->setText("PSU-1");
    for (int i : {SeqOptSaveData, SeqOptFailOnly, SeqOptAutoRange}) w.chkTestOption[size_t(i)]->setChecked(true);
    w.tbsPhase->setCurrentIndex(1);
    w.mnuFPrint->trigger();
    const QStringList files = PrintedPdfFiles();
    ASSERT_EQ(files.size(), 1);
    const QString text = PdfText(files[0]);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext gave nothing";
    EXPECT_TRUE(text.contains("Source Output Sequence"));
    EXPECT_TRUE(text.contains("Model = KQ-3000, Serial no.= S1, Volt mode = AC, Phase = B")) << text.toStdString();
    EXPECT_TRUE(text.contains("Tested by: Lab 3"));
    EXPECT_TRUE(text.contains("Page #1"));
    EXPECT_TRUE(text.contains("Printed on: "));
    const qsizetype fail = text.indexOf("\nFail"), save = text.indexOf("Save data"), autoRange = text.indexOf("Auto Vrange change");
    EXPECT_GT(fail, 0) << text.toStdString();
    EXPECT_LT(fail, save);
    EXPECT_LT(save, autoRange);
    EXPECT_FALSE(text.contains("Print report"));
    EXPECT_FALSE(text.contains("Run in loop mode"));
    EXPECT_TRUE(text.contains("230.000"));
}

// The printed report names the source the run was made with, taken as the run started, whatever source is
// connected when it is printed (before any run, the source as it stands: the test above).
TEST_F(SequencerWindow, ThePrintNamesTheSourceTheRunWasMadeWith)
{
    for (const ReportSourceCase& c : ReportSourceCases()) {
        SCOPED_TRACE(c.name);
        std::optional<FakeLink> link;
        if (c.run.connected) {
            link.emplace();
            ASSERT_TRUE(UseQuickLan(*link));
        }
        TempDir pdfs;
        SetPrintToPdfFolder(pdfs.path());
        frmSequencer w;
        Step(w, 1, "100");
        UseReportSourceState(c.run);
        if (c.run.connected) gInterfaceType = InterfaceLan;
        w.mnuTRun->trigger();
        UseReportSourceState(c.printed);
        w.mnuFPrint->trigger();
        const QStringList files = PrintedPdfFiles();
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(PdfText(files[0]).contains(QLatin1String(c.named))) << PdfText(files[0]).toStdString();
        SetPrintToPdfFolder(QString());
        UseReportSourceState({false, "KQ-3000", "S1"});
    }
}

TEST_F(SequencerWindow, OpenedByNameAndReadsTheOptionalRangeButton)
{
    Forms::Clear();
    RegisterTransientsWindows();
    gVoltRange = RangeOptional;   // the default host's optional-range button
    ASSERT_TRUE(Forms::Run("frmSequencer", Forms::Action::ShowModeless));
    QPointer<frmSequencer> w;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<frmSequencer*>(top)) w = s;
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->grdSequence->format(SeqStepRow(1), SeqVolt).max, 600);
    w->close();
    Settle();
    Forms::Clear();
}

} // namespace

// A step's frequency, voltage, current and dwell, and a limit, refuse what is no number, with the reason, in
// either locale, each cell keeping its value.
TEST_F(SequencerWindow, StepNumbersRefuseWhatIsNoNumber)
{
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "de_DE" : "C");
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        gDecimalChar = german ? 44 : 46;
        frmSequencer w;
        const int step = SeqStepRow(1);
        w.grdSequence->setText(step, SeqVolt, QStringLiteral("100"));
        for (const int col : {int(SeqFreq), int(SeqVolt), int(SeqCurr), int(SeqDwell)})
            EXPECT_TRUE(GridCellRefusesNonNumbers(*w.grdSequence, step, col)) << col;
        EXPECT_TRUE(GridCellRefusesNonNumbers(*w.grdSequence, step - 1, SeqVrms));
    }
    gDecimalChar = 46;
}
