// The IEC 61000-4-11 window: what it shows, the test-mode exchange when it opens and closes, the
// changed-flag questions, the setup and user files, and one step programmed and run on the fake source.
#include "common/privatefolders.h"
#include "common/timescale.h"
#include "common/qtprinters.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "compliance/iec411/frmIEC11.h"
#include "compliance/iec11rig.h"
#include "compliance/windows.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <deque>

namespace {

// The lone \r is part of the expected text, because the log keeps a prompt as the window passed
// it. Turning it into \r\n here would make each comparison with this constant fail.
const QString kChangedQuestion = QStringLiteral("You made changes to the test parameters.\rWould you like to save these changes?");

// The tests script the user through two queues filled just before the action that uses them:
// answers for message boxes and chosen for file dialogs. A question with no scripted answer counts
// as No, and an empty string in chosen counts as Cancel in the dialog. The globals for model,
// firmware and edition, and the fake source itself, are set before a window is built, because the
// constructor already reads them and talks to the source.
class Iec11Window : public Iec11Rig {
protected:
    // Puts a dips step into row `row`.
    static void Dip(frmIEC11& w, int row, const char* pct, const char* cycles) { Row(w, row, {pct, cycles}); }
};

// Builds a new window for each model variant and checks layout, title and the phase buttons on the
// first page, then the layout of the grid page.
TEST_F(Iec11Window, ShowsItsControlsAndPassesTheWindowCheck)
{
    // The first four members are inputs. lineToLine is the expected result: whether the
    // line-to-line button optPhase[4] is offered, which fails here only for firmware 1.00.
    struct Variant { const char* name; float firmware; int phaseMode; int angle; bool lineToLine; };
    const Variant variants[] = {{"three-phase 4.40", 4.4f, PhaseThree, 120, true},
                                {"three-phase 1.00", 1.0f, PhaseThree, 120, false},
                                {"single-phase", 4.4f, PhaseSingle, 120, true},
                                {"split-phase", 4.4f, PhaseThree, 180, true}};
    for (const Variant& v : variants) {
        gFirmwareRevNum = v.firmware;
        gPhaseMode = v.phaseMode;
        gModelPhaseAngle = v.angle;
        gModelIndex = 0;
        frmIEC11 w;
        EXPECT_WINDOW_OK(&w) << v.name;
        // Spaces become underscores after the name is filled in, so "three-phase 4.40" is saved as
        // frmIEC11-three-phase_4.40.png and each variant keeps its own picture.
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmIEC11-%1.png").arg(QLatin1String(v.name)).replace(QLatin1Char(' '), QLatin1Char('_'))));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("EN/IEC 61000-4-11 Voltage Dips, Interruptions and Variations Test"));
        // No peak current is read before its test has run.
        EXPECT_EQ(w.lblPeakCurrent->text(), QStringLiteral("n/a")) << v.name;
        // isHidden reports whether the button itself was hidden, so the check does not depend on
        // the window being on screen, as isVisible would.
        EXPECT_EQ(w.optPhase[4]->isHidden(), !v.lineToLine) << v.name;
        // The split-phase variant has phase mode PhaseThree and angle 180, so the mode alone is
        // not enough: phase B must still be disabled there.
        EXPECT_EQ(w.optPhase[1]->isEnabled(), v.phaseMode == PhaseThree && v.angle != 180) << v.name;
        w.TabStrip1->setCurrentIndex(1);
        EXPECT_WINDOW_OK(&w) << v.name << " grid page";
        // The name is the same for the three variants with firmware 4.4, so the picture that
        // remains is the one from the last of them, split-phase.
        if (v.firmware > 4) SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmIEC11-grid.png")));
    }
}

// Pins the state right after construction: first page, menu texts, which commands are enabled, and
// the nominal values that the later tests start from.
TEST_F(Iec11Window, OpensOnTheFirstPageWithTheTableTexts)
{
    frmIEC11 w;
    EXPECT_EQ(w.TabStrip1->currentIndex(), 0);
    EXPECT_EQ(w.TabStrip1->tabText(1), QStringLiteral("Test Levels"));
    EXPECT_EQ(w.mnuFile->title(), QStringLiteral("&File"));
    EXPECT_EQ(w.mnuFSAs->text(), QStringLiteral("Save &As..."));
    EXPECT_EQ(w.mnuEDelete->text(), QStringLiteral("&Delete Row"));
    EXPECT_EQ(w.mnuRAbort->text(), QStringLiteral("St&op"));
    EXPECT_EQ(w.mnuHelp->text(), QStringLiteral("&Help"));
    EXPECT_FALSE(w.mnuFPrint->isEnabled());
    EXPECT_FALSE(w.mnuRAbort->isEnabled());
    EXPECT_TRUE(w.cmdStart->isEnabled());
    EXPECT_FALSE(w.cmdAbort->isEnabled());
    EXPECT_FALSE(w.cmdPrint->isEnabled());
    // The two selection buttons belong to the grid page. They are hidden on page 0, appear when
    // the tab index becomes 1 and go away again on page 2.
    EXPECT_TRUE(w.btnSelectAll->isHidden());
    EXPECT_EQ(w.txtParm->text(), QStringLiteral("230.0"));
    EXPECT_EQ(w.txtFnom->text(), QStringLiteral("50.00"));
    // Both step arrays start with the nominal voltage before a row is read. The exact float
    // comparison holds because 230 has an exact binary form.
    EXPECT_EQ(w.Step(0)[0], 230.0f);
    EXPECT_EQ(w.Step(1)[0], 230.0f);
    EXPECT_EQ(w.Panels[0]->text(), QStringLiteral("Ready"));
    EXPECT_EQ(w.txtTestedBy->text(), QStringLiteral("Test department"));
    EXPECT_EQ(w.grdSequence->text(0, 1), QStringLiteral("Dip to % Unom"));
    w.TabStrip1->setCurrentIndex(1);
    EXPECT_FALSE(w.btnSelectAll->isHidden());
    EXPECT_FALSE(w.btnUnSelectAll->isHidden());
    w.TabStrip1->setCurrentIndex(2);
    EXPECT_TRUE(w.btnSelectAll->isHidden());
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST_F(Iec11Window, OpenAndCloseSwitchTheTestModeOnTheSource)
{
    // This must come before the window is built, since the constructor sends the commands that are
    // checked below.
    UseGpib(1);
    {
        frmIEC11 w;
        const QList<FakeLogEntry> log = Unit(0).Log();
        QStringList lines;
        // The -1 marks a command not yet seen. A missing command cannot slip through the time
        // checks, because the comparison of the full list fails first.
        qint64 off = -1, sync = -1, on = -1;
        for (const FakeLogEntry& e : log) {
            const QString t = e.text().trimmed();
            // The status and error queries that follow commands are skipped, so the list holds
            // only the commands that change the source and their order can be compared exactly.
            if (t == QLatin1String("*esr?") || t.startsWith(QLatin1String("SYST:ERR"), Qt::CaseInsensitive)) continue;
            lines << t;
            if (t == QLatin1String("iec411:stat off")) off = e.timeMs;
            if (t == QLatin1String("trig:sync:sour imm")) sync = e.timeMs;
            if (t == QLatin1String("iec411:stat on")) on = e.timeMs;
        }
        EXPECT_EQ(lines, (QStringList{"*cls", "iec411:stat off", "trig:sync:sour imm", "iec411:stat on"}));
        // Order alone is not enough: at least 1900 ms must pass after the test mode is switched
        // off before the next command goes out.
        EXPECT_GE(sync - off, 1900);
        // The constructor must also wait after switching the mode on. The log times and
        // Clock::NowMs share one time scale, so they can be subtracted.
        EXPECT_GE(Clock::NowMs() - on, 1900);
        EXPECT_EQ(Unit(0).Value(QStringLiteral("IEC411:STATe")), QStringLiteral("on"));
        EXPECT_TRUE(MsgBoxLog().isEmpty());
        // Emptying the log here leaves only what closing sends, which must be the single command
        // that switches the test mode off.
        Unit(0).ClearLog();
        w.close();
        EXPECT_EQ(Lines(0), QStringList{"iec411:stat off"});
    }
}

TEST_F(Iec11Window, RefusedTestModeIsReported)
{
    UseGpib(1);
    FakeFaults f;
    // The fake source queues this error once it has received the command that enables the test
    // mode. The fault is set before the window exists because the constructor sends that command.
    f.errorAfter = QStringLiteral("iec411:stat on");
    f.errorCode = -221;
    f.errorText = QStringLiteral("Settings conflict");
    Unit(0).SetFaults(f);
    frmIEC11 w;
    ASSERT_EQ(MsgBoxLog().size(), 1);
    // The message starts with the source's own reply in the form code, comma, quoted text, and
    // then adds the window's explanation.
    EXPECT_EQ(MsgBoxLog().front().prompt,
              QStringLiteral("-221,\"Settings conflict\"\r\n occurred enabling EN 61000-4-11 Test Mode.\r\nCheck voltage range setting."));
    EXPECT_EQ(MsgBoxLog().front().style, int(vbInformation));
    // A refusal is still an answer, so the status panel stays at Ready. Compare the next test,
    // where the source stays silent and the panel shows the error.
    EXPECT_EQ(w.Panels[0]->text(), QStringLiteral("Ready"));
}

TEST_F(Iec11Window, UnansweredTestModeCheckSaysTheSourceDidNotReply)
{
    UseGpib(1);
    FakeFaults f;
    f.silentAt = QStringLiteral("*esr?");
    f.silentAtCount = 2;   // the check after "iec411:stat on"
    Unit(0).SetFaults(f);
    frmIEC11 w;
    const QString lost = QStringLiteral("ERROR: the source did not answer the program's check");
    // Exactly one box is expected: the lost reply and the failure to enable the mode are joined in
    // one prompt, not reported one after the other.
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().front().prompt,
              lost + QStringLiteral("\r\nEN 61000-4-11 Test Mode could not be enabled. Check the connection to the source."));
    EXPECT_EQ(w.Panels[0]->text(), lost);
}

TEST_F(Iec11Window, SimulationSendsNothingAndOpensThroughTheRegistry)
{
    // The registry is emptied first, so the entry found afterwards can only come from
    // RegisterComplianceWindows.
    Forms::Clear();
    RegisterComplianceWindows();
    EXPECT_TRUE(Forms::Has(QStringLiteral("frmIEC11")));
    frmIEC11 w;
    // No run has been started, so the completion flag must already read true; otherwise code
    // waiting on it would wait for nothing.
    EXPECT_TRUE(w.bOpcDone());
    w.close();
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST_F(Iec11Window, EditsSurviveActivationAndAreAskedForAtClose)
{
    frmIEC11 w;
    EXPECT_FALSE(w.Changed());
    Dip(w, 1, "40", "1");
    EXPECT_TRUE(w.Changed());
    // Activation runs again each time the window comes to the front. It may refresh the controls
    // but must not clear the changed flag, or the question at close would be lost.
    w.Form_Activate();   // another window was on top
    EXPECT_TRUE(w.Changed());
    w.close();
    EXPECT_EQ(Prompts(), QStringList{kChangedQuestion});
    // The mask keeps the button and icon bits, here 4 + 32 = 36, and drops the default-button
    // bits, which start at 256.
    EXPECT_EQ(MsgBoxLog().front().style & 0xFF, vbYesNo | vbQuestion);
    // The box shows the question on two lines: the lone CR between the two texts ends the first.
    const auto box = MsgBoxDialog(MsgBoxLog().front());
    EXPECT_EQ(box->text(), QStringLiteral("You made changes to the test parameters.\nWould you like to save these changes?"));
    // qt_msgbox_label is the object name Qt gives the text label inside a QMessageBox. The lookup
    // depends on it, hence the null check before the label is used.
    const QLabel* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    // A label at least two line spacings high shows that the break is really drawn, which the text
    // comparison alone cannot prove.
    EXPECT_GE(label->sizeHint().height(), 2 * label->fontMetrics().lineSpacing());
    box->grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmIEC11-changed-question.png")));
}

TEST_F(Iec11Window, GridEditsMarkChangesAndKeepTheDipDuration)
{
    frmIEC11 w;
    // Committing an empty text in the duration column does not leave the cell blank: it becomes
    // 0.5, and the edit still counts as a change.
    w.grdSequence->commitEdit(3, 2, QString());
    EXPECT_EQ(w.grdSequence->text(3, 2), QStringLiteral("0.5"));
    EXPECT_TRUE(w.Changed());
    // Each menu action gets its own new window, so the flag set by inserting cannot hide a delete
    // that fails to set it.
    for (auto action : {&frmIEC11::mnuEInsert_Click, &frmIEC11::mnuEDelete_Click}) {
        frmIEC11 x;
        ASSERT_FALSE(x.Changed());
        (x.*action)();
        EXPECT_TRUE(x.Changed());
    }
    // Inserting at row 2 pushes the rows below down by one, so the 0.5 committed in row 3 is
    // expected in row 4.
    w.grdSequence->setActiveCell(2, 1);
    w.mnuEInsert_Click();
    EXPECT_EQ(w.grdSequence->text(4, 2), QStringLiteral("0.5"));
}

TEST_F(Iec11Window, EditionChangeRebuildsTheVariationsHeadersKeepingValues)
{
    gFirmwareRevNum = 4.4f;
    frmIEC11 w;
    w.optMain[1]->click();
    ASSERT_EQ(w.TestMode(), int(Iec11Variations));
    EXPECT_EQ(w.grdSequence->text(0, 2), QStringLiteral("Fall Time (s)"));
    w.grdSequence->commitEdit(1, 2, QStringLiteral("2.5"));
    // The mark is cleared here to show that it does not survive the edition change: the row is
    // checked again below, while the number in column 2 is kept.
    w.grdSequence->setChecked(1, 7, false);
    w.optStandard[1]->click();
    EXPECT_EQ(gIec411Standard, 1);
    EXPECT_EQ(w.grdSequence->text(0, 2), QStringLiteral("Td (cycles)"));
    // Only the header changes its unit. The 2.5 entered as seconds stays 2.5 under the cycles
    // header and is not converted.
    EXPECT_DOUBLE_EQ(w.grdSequence->value(1, 2), 2.5);
    EXPECT_TRUE(w.grdSequence->isChecked(1, 7));
    EXPECT_FALSE(w.optPhase[3]->isEnabled());    // at the line-to-line threshold: no "All" in 2.0
    EXPECT_TRUE(w.optPhase[4]->isEnabled());
}

TEST_F(Iec11Window, OldFirmwareGetsEditionOneOnly)
{
    gFirmwareRevNum = 0.31f;
    // The edition is a global that outlives a window, so it can hold 1 from earlier use. On this
    // firmware the constructor must set it back to 0, not merely disable the button.
    gIec411Standard = 1;
    frmIEC11 w;
    EXPECT_EQ(gIec411Standard, 0);
    EXPECT_TRUE(w.optStandard[0]->isChecked());
    EXPECT_FALSE(w.optStandard[1]->isEnabled());
}

TEST_F(Iec11Window, SplitPhaseClearsBAndTheIndexFallsBackToA)
{
    gModelPhaseAngle = 180;
    frmIEC11 w;
    // Checks B by code, as if it were left from an earlier model setting, so that Form_Activate
    // has something to clear.
    w.optPhase[1]->setChecked(true);
    w.Form_Activate();
    EXPECT_FALSE(w.optPhase[1]->isEnabled());
    for (QRadioButton* b : w.optPhase) EXPECT_FALSE(b->isChecked());
    // With no button checked the index must still be usable, and 0 selects phase A.
    EXPECT_EQ(w.SelectedPhaseIndex(), 0);
}

// Switching the layout empties the grid, so unsaved steps raise the question first. The three
// blocks take its outcomes in turn: No, Yes with the dialog cancelled, and Yes with a completed
// save.
TEST_F(Iec11Window, ChangingTheTestModeAsksAboutUnsavedSteps)
{
    TempDir dir;
    {
        // No: the grid is emptied for the other layout.
        frmIEC11 w;
        Dip(w, 1, "40", "1");
        w.optMain[1]->click();
        EXPECT_EQ(Prompts(), QStringList{kChangedQuestion});
        EXPECT_EQ(w.TestMode(), int(Iec11Variations));
        EXPECT_EQ(w.grdSequence->dataRowMax(), 0);
        EXPECT_EQ(w.grdSequence->text(0, 1), QStringLiteral("Var to % Unom"));
    }
    {
        // Yes and then Cancel in the dialog: the dips stay.
        ClearMsgBoxLog();
        frmIEC11 w;
        Dip(w, 1, "40", "1");
        answers = {vbYes};
        chosen = {QString()};
        w.optMain[1]->click();
        // The click has already moved the radio button when the question comes up. Cancelling must
        // leave the mode at dips, or the kept steps would be read with the wrong layout.
        EXPECT_EQ(w.TestMode(), int(Iec11Dips));
        EXPECT_EQ(w.grdSequence->text(1, 1), QStringLiteral("40"));
        EXPECT_TRUE(w.Changed());
    }
    {
        // Yes and a save: the dips are in the file, then the grid changes.
        ClearMsgBoxLog();
        frmIEC11 w;
        Dip(w, 1, "40", "1");
        answers = {vbYes};
        // The name is given without an extension; the save adds the one for the layout being left,
        // giving before.411_Dips.
        chosen = {dir.file(QStringLiteral("before"))};
        w.optMain[1]->click();
        EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("before.411_Dips"))));
        EXPECT_EQ(w.TestMode(), int(Iec11Variations));
        EXPECT_FALSE(w.Changed());
        // Unchanged: no question.
        ClearMsgBoxLog();
        w.optMain[0]->click();
        EXPECT_TRUE(MsgBoxLog().isEmpty());
    }
}

// For each layout one window saves and a second, new window opens the file, so the values compared
// can only have come from disk.
TEST_F(Iec11Window, SaveAsOpenAndSaveRoundTripBothLayouts)
{
    TempDir dir;
    for (int layout : {int(Iec11Dips), int(Iec11Variations)}) {
        const QString ext = Iec11SetupExtension(layout);
        const QString base = dir.file(QStringLiteral("setup%1").arg(layout));
        {
            frmIEC11 w;
            if (layout == Iec11Variations) w.optMain[1]->click();
            w.grdSequence->commitEdit(1, 1, QStringLiteral("70"));
            w.grdSequence->commitEdit(1, 2, QStringLiteral("1.5"));
            w.grdSequence->setChecked(1, 7, false);
            w.txtEUT->setText(QStringLiteral("Drive X"));
            w.txtSite->setText(QStringLiteral("Bay 2"));
            w.txtComment->setText(QStringLiteral("warm"));
            w.txtParm->setText(QStringLiteral("120.0"));
            w.txtFnom->setText(QStringLiteral("60.00"));
            chosen = {base};
            dialogs.clear();
            EXPECT_TRUE(w.mnuFSAs_Click());
            ASSERT_EQ(dialogs.size(), 1);
            EXPECT_EQ(dialogs[0].kind, FileDialogKind::Save);
            EXPECT_EQ(dialogs[0].title, QStringLiteral("Save IEC Test File..."));
            EXPECT_EQ(dialogs[0].filter, Iec11FileFilter(layout));
            // The dialog is offered a pattern and not a name, for example *.411_Dips for the dips
            // layout.
            EXPECT_EQ(dialogs[0].defaultName, QLatin1Char('*') + ext);
            EXPECT_FALSE(w.Changed());
            EXPECT_EQ(w.SetupFileName(layout), base + ext);
            // Saving the steps also writes a second file with the same base name for the user data
            // and nominal values. The text is compared whole, so section order, key names and the
            // blank line between sections are fixed too.
            EXPECT_EQ(ReadText(base + QStringLiteral(".411_User")),
                      QStringLiteral("[UserData]\nTestedBy=Test department\nTest_Location=Bay 2\nEUT=Drive X\nComment=warm\n\n"
                                     "[Nominal]\nVolt_RMS=120.0\nFrequency=60.00\n"));
            // Save writes the present grid under the remembered name.
            w.grdSequence->commitEdit(2, 1, QStringLiteral("10"));
            dialogs.clear();
            w.mnuFSave_Click();
            // No dialog may appear, because Save reuses the name that Save As stored for this
            // layout.
            EXPECT_TRUE(dialogs.empty());
            EXPECT_FALSE(w.Changed());
        }
        ClearMsgBoxLog();
        frmIEC11 w;
        if (layout == Iec11Variations) w.optMain[1]->click();
        chosen = {base + ext};
        w.mnuFOpen_Click();
        EXPECT_EQ(w.grdSequence->text(1, 1), QStringLiteral("70"));
        // Compared as a number, so the check does not depend on how the cell formats 1.5.
        EXPECT_DOUBLE_EQ(w.grdSequence->value(1, 2), 1.5);
        EXPECT_EQ(w.grdSequence->text(2, 1), QStringLiteral("10"));
        EXPECT_FALSE(w.grdSequence->isChecked(1, 7));
        // Row 2 was saved without touching its mark. It must come back checked, which shows that
        // the mark is stored per row.
        EXPECT_TRUE(w.grdSequence->isChecked(2, 7));
        EXPECT_EQ(w.txtEUT->text(), QStringLiteral("Drive X"));
        EXPECT_EQ(w.txtSite->text(), QStringLiteral("Bay 2"));
        EXPECT_EQ(w.txtParm->text(), QStringLiteral("120.0"));
        EXPECT_EQ(w.txtFnom->text(), QStringLiteral("60.00"));
        // The note's argument tells the two cases apart: false when the user file was read, true
        // when it was missing, as in the next test.
        EXPECT_EQ(Prompts(), QStringList{Iec11UserReadNote(false)});
        EXPECT_EQ(w.SetupFileName(layout), base + ext);
        EXPECT_FALSE(w.Changed());
    }
}

TEST_F(Iec11Window, OpenWithoutUserFileAndOfTheOtherLayout)
{
    TempDir dir;
    {
        frmIEC11 w;
        Dip(w, 1, "40", "1");
        // This name already carries the extension. The later open under the same name works only
        // if saving did not add it a second time.
        chosen = {dir.file(QStringLiteral("lone.411_Dips"))};
        ASSERT_TRUE(w.mnuFSAs_Click());
    }
    // Only the companion file is removed, so the steps still load while the nominal values have to
    // come from the defaults.
    QFile::remove(dir.file(QStringLiteral("lone.411_User")));
    ClearMsgBoxLog();
    frmIEC11 w;
    w.txtEUT->setText(QStringLiteral("kept"));
    chosen = {dir.file(QStringLiteral("lone.411_Dips"))};
    w.mnuFOpen_Click();
    // The fallback text is "230" without a decimal, unlike the "230.0" of a newly opened window.
    // The EUT text is not reset when the user file is missing.
    EXPECT_EQ(w.txtParm->text(), QStringLiteral("230"));
    EXPECT_EQ(w.txtFnom->text(), QStringLiteral("50"));
    EXPECT_EQ(w.txtEUT->text(), QStringLiteral("kept"));
    EXPECT_EQ(Prompts(), QStringList{Iec11UserReadNote(true)});

    // The variations layout refuses a dips file.
    ClearMsgBoxLog();
    w.optMain[1]->click();
    chosen = {dir.file(QStringLiteral("lone.411_Dips"))};
    w.mnuFOpen_Click();
    // The refusal must be the only prompt: the grid is unchanged after the open, so switching the
    // layout asked nothing.
    EXPECT_EQ(Prompts(), QStringList{WrongFileTypeMessage(Iec11Variations)});
    EXPECT_EQ(w.grdSequence->dataRowMax(), 0);
}

TEST_F(Iec11Window, NewAsksFirstAndKeepsTheNominalValues)
{
    frmIEC11 w;
    Dip(w, 1, "40", "1");
    w.txtEUT->setText(QStringLiteral("Drive"));
    w.mnuFNew_Click();   // No
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("This operation will erase all test sequence parameters.\r\n"
                                                    "Are your sure you want to continue?")});
    // The second button, No, is the default here, so pressing Enter by habit does not erase the
    // steps.
    EXPECT_EQ(MsgBoxLog().front().style, vbYesNo | vbQuestion | vbDefaultButton2);
    EXPECT_EQ(w.grdSequence->text(1, 1), QStringLiteral("40"));
    answers = {vbYes};
    w.mnuFNew_Click();
    EXPECT_EQ(w.grdSequence->dataRowMax(), 0);
    EXPECT_TRUE(w.txtEUT->text().isEmpty());
    // New clears the grid and the EUT text but leaves the nominal voltage as it was.
    EXPECT_EQ(w.txtParm->text(), QStringLiteral("230.0"));
}

TEST_F(Iec11Window, AFailedSaveKeepsTheChangesAndTheClosingQuestion)
{
    TempDir dir;
    frmIEC11 w;
    Dip(w, 1, "40", "1");
    // The folder does not exist in the temporary directory, so the file cannot be created and the
    // save has to fail.
    chosen = {dir.file(QStringLiteral("missing/folder/x"))};
    EXPECT_FALSE(w.mnuFSAs_Click());
    EXPECT_TRUE(w.Changed());
    ASSERT_FALSE(MsgBoxLog().isEmpty());
    EXPECT_EQ(MsgBoxLog().front().style, int(vbCritical));
    // The name is remembered only after a successful save. Otherwise a later Save would go
    // straight to a path that never worked.
    EXPECT_TRUE(w.SetupFileName(Iec11Dips).isEmpty());
    // At close: Yes, and the save fails again: the window stays with its steps.
    ClearMsgBoxLog();
    answers = {vbYes};
    chosen = {dir.file(QStringLiteral("missing/folder/x"))};
    // close returns false when the window refuses the close event, which is what keeps the unsaved
    // steps on screen.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(Prompts().front(), kChangedQuestion);
    EXPECT_TRUE(w.Changed());
    // Save under a remembered name whose folder has gone: the failure is shown and the changes stay.
    QDir().mkpath(dir.file(QStringLiteral("sub")));
    chosen = {dir.file(QStringLiteral("sub/y"))};
    ASSERT_TRUE(w.mnuFSAs_Click());
    ASSERT_FALSE(w.Changed());
    // Removing the folder after a good save leaves a remembered name that can no longer be
    // written, so the failure now comes from Save without a dialog.
    QDir(dir.file(QStringLiteral("sub"))).removeRecursively();
    Dip(w, 2, "70", "5");
    ClearMsgBoxLog();
    w.mnuFSave_Click();
    EXPECT_TRUE(w.Changed());
    ASSERT_FALSE(MsgBoxLog().isEmpty());
    EXPECT_EQ(MsgBoxLog().front().style, int(vbCritical));
    // Yes and Cancel closes without saving.
    ClearMsgBoxLog();
    answers = {vbYes};
    chosen = {QString()};
    // Cancelling the dialog is treated differently from a failed save: the window closes and the
    // steps are given up.
    EXPECT_TRUE(w.close());
}

TEST_F(Iec11Window, ExistingFileIsOverwrittenOnlyAfterYes)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("old.411_Dips"));
    WriteText(path, QStringLiteral("old"));
    frmIEC11 w;
    Dip(w, 1, "40", "1");
    chosen = {path};
    // No answer is scripted, so the overwrite question counts as No: Save As reports false and the
    // old content stays.
    EXPECT_FALSE(w.mnuFSAs_Click());
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("File specified already exists.\r\nDo you want to overwrite this file?")});
    EXPECT_EQ(ReadText(path), QStringLiteral("old"));
    answers = {vbYes};
    chosen = {path};
    EXPECT_TRUE(w.mnuFSAs_Click());
    EXPECT_NE(ReadText(path), QStringLiteral("old"));
}

// ---- Steps on the fake source.

TEST_F(Iec11Window, DipStepOnPhaseBThenRunAndCompletion)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("freq"), QStringLiteral("50"));
    frmIEC11 w;
    w.optPhase[1]->setChecked(true);
    Dip(w, 1, "40", "99");
    w.grdSequence->commitEdit(1, 3, QStringLiteral("90"));
    // GetStepValues copies the grid row into the step that the check, duration and programming
    // calls work on. It has to be called again after later edits, as below, or those calls would
    // use the old values.
    w.GetStepValues(Iec11Dips, 1);
    EXPECT_FALSE(w.CheckStepValues(Iec11Dips));   // no repeat and no gap yet
    w.grdSequence->commitEdit(1, 4, QStringLiteral("1"));
    w.grdSequence->commitEdit(1, 5, QStringLiteral("3"));
    w.GetStepValues(Iec11Dips, 1);
    EXPECT_TRUE(w.CheckStepValues(Iec11Dips));
    // 99 cycles plus one more make 100 cycles, and 100 / 50 Hz = 2.0 s.
    EXPECT_FLOAT_EQ(w.StepDuration(Iec11Dips), 2.0f);
    Unit(0).ClearLog();
    EXPECT_TRUE(w.ProgramStep(Iec11Dips).IsClear());
    // Each command first uncouples the phases and selects phase 2, so the setting reaches phase B
    // alone. Phase A is checked below to have received nothing.
    EXPECT_EQ(Lines(0), (QStringList{"inst:coup none;:inst:nsel 2;:iec411:dips:VOLT 40.0",
                                     "inst:coup none;:inst:nsel 2;:iec411:dips:cycl 99.0",
                                     "inst:coup none;:inst:nsel 2;:iec411:dips:angl 90.0"}));
    EXPECT_EQ(Unit(0).PhaseValue(QStringLiteral("dipsVolt"), 2), QStringLiteral("40.0"));
    EXPECT_TRUE(Unit(0).PhaseValue(QStringLiteral("dipsVolt"), 1).isEmpty());
    // The upper bound tells the dip's 2 s from a wait much longer: at 5 times the speed it leaves 800 real
    // ms for a busy machine's late wake-ups, where at 20 it left 200.
    Clock::SetSpeed(5);
    w.SendToSelectedUnits(RunCommand(Iec11Dips));
    // Stays -1 if the run command never reached the log, and the assertion below then stops the
    // test before the wait loop measures from a false start.
    qint64 start = -1;
    for (const FakeLogEntry& e : Unit(0).Log())
        if (e.text().startsWith(QLatin1String("IEC411:DIPS:RUN"))) start = e.timeMs;
    ASSERT_GE(start, 0);
    // Completion must not be reported as soon as the command is sent; the flag may turn true only
    // after the dip has run.
    EXPECT_FALSE(w.bOpcDone());
    while (!w.bOpcDone() && Clock::NowMs() - start < 8000) WaitSeconds(0.02f);
    EXPECT_GE(Clock::NowMs() - start, 2000);   // 99 cycles and one more at 50 Hz
    EXPECT_LT(Clock::NowMs() - start, 2000 + ScaledMs(4000));
    EXPECT_EQ(Unit(0).Value(QStringLiteral("iec411Runs")), QStringLiteral("1"));
    EXPECT_TRUE(Lines(0).contains(QStringLiteral("IEC411:DIPS:RUN:SING;*OPC 1")));
    EXPECT_TRUE(Lines(0).contains(QStringLiteral("*OPC?")));
}

TEST_F(Iec11Window, VariationEditionTwoOnALineToLinePairOfAMultiUnitSystem)
{
    // Three units stand for a system with one source per phase, so the commands below carry no
    // phase selection and each unit gets the same list.
    UseGpib(3);
    gIec411Standard = 1;
    frmIEC11 w;
    w.optMain[1]->click();
    ASSERT_TRUE(w.optPhase[4]->isEnabled());
    w.optPhase[4]->setChecked(true);
    w.grdSequence->commitEdit(1, 1, QStringLiteral("70"));
    w.grdSequence->commitEdit(1, 2, QStringLiteral("25"));
    w.grdSequence->commitEdit(1, 3, QStringLiteral("50"));
    w.grdSequence->commitEdit(1, 4, QStringLiteral("25"));
    w.grdSequence->commitEdit(1, 5, QStringLiteral("1"));
    w.GetStepValues(Iec11Variations, 1);
    // In edition 2 the times are in cycles: 25 + 50 + 25 = 100 cycles, which is 2.0 s at 50 Hz.
    EXPECT_FLOAT_EQ(w.StepDuration(Iec11Variations), 2.0f);
    for (int u = 0; u < 3; ++u) Unit(u).ClearLog();
    w.ProgramStep(Iec11Variations);
    w.SendToSelectedUnits(RunCommand(Iec11Variations));
    for (int u = 0; u < 3; ++u) {
        // The cycles are sent as seconds: 25 / 50 = 0.500 for fall and rise, 50 / 50 = 1.000 for
        // the hold. The run command must come last, after the levels and times are set.
        EXPECT_EQ(Lines(u), (QStringList{"iec411:var:hold:volt 70.0", "iec411:var:fall:time 0.500",
                                         "iec411:var:hold:time 1.000", "iec411:var:rise:time 0.500",
                                         "IEC411:VAR:RUN:SING;*OPC 1"}))
            << u;
    }
}

TEST_F(Iec11Window, SingleSourcePairIsProgrammedOnBothPhases)
{
    UseGpib(1);
    gIec411Standard = 1;
    frmIEC11 w;
    // Button 6 stands for the pair of phases 2 and 3. A single source has to be programmed once
    // for each of them, and phase 1 must stay untouched.
    w.optPhase[6]->setChecked(true);
    // A dip to 0 is a real level and must be sent as 0.0, not skipped as an empty cell.
    Dip(w, 1, "0", "10");
    w.GetStepValues(Iec11Dips, 1);
    w.ProgramStep(Iec11Dips);
    EXPECT_EQ(Unit(0).PhaseValue(QStringLiteral("dipsVolt"), 2), QStringLiteral("0.0"));
    EXPECT_EQ(Unit(0).PhaseValue(QStringLiteral("dipsVolt"), 3), QStringLiteral("0.0"));
    EXPECT_TRUE(Unit(0).PhaseValue(QStringLiteral("dipsVolt"), 1).isEmpty());
    EXPECT_TRUE(Unit(0).ErrorQueue().isEmpty());
}

} // namespace
