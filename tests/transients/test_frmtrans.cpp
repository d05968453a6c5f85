#include "transients/frmTrans.h"
#include "transrow.h"

#include "sourcelog.h"
#include "transfixture.h"

#include "common/gridkeys.h"
#include "common/privatefolders.h"
#include "common/qtprinters.h"
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "fakesource/fakelink.h"
#include "io/exchange.h"
#include "io/lostlink.h"
#include "io/transports.h"
#include "fakesource/startinwait.h"
#include "platform/events/clock.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/events/filedialog.h"
#include "platform/documents/printer.h"
#include "shell/forms.h"
#include "measure/datalog.h"
#include "measure/frmMeas.h"
#include "measure/measaccess.h"
#include "measure/state.h"
#include "measure/windows.h"
#include "transients/trans_file.h"
#include "transients/trans_grid.h"
#include "transients/transwin_logic.h"
#include "common/timescale.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTest>
#include <QRegularExpression>
#include <QDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

class TransWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTransientProgramState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        SetTransientSourceLimits();
        gSeries = "KQ";
        gOutputOn = 1;
        Clock::SetSpeed(20);
        SetMsgBoxResponder([this](const MsgBoxRequest&) { MsgBoxAnswer a; a.button = answer; return a; });
        ClearMsgBoxLog();
        SetDefaultTransientListPath(dir.file("KQZTGui.dtl"));
    }
    void TearDown() override
    {
        SetMsgBoxResponder({});
        SetFileDialogResponder({});
        SetDefaultTransientListPath(QString());
        Forms::Clear();
        SetMeasWindowAccess({});
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }
    QStringList Prompts() const
    {
        QStringList out;
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;
        return out;
    }
    TempDir dir;
    int answer = vbOK;
    FakeLink link;
};

TEST_F(TransWindow, WindowCheck)
{
    for (int mode : {ModeAc, ModeDc, ModeAcDc}) {
        for (bool advanced : {false, true}) {
            gOutputMode = mode;
            gPhaseMode = advanced ? PhaseThree : PhaseSingle;
            gOption[OptAdv] = advanced ? 1 : 0;
            frmTrans w;
            EXPECT_WINDOW_OK(&w) << mode << advanced;
            SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmTrans_%1_%2.png")).arg(mode).arg(advanced));
        }
    }
}

// A screen reader says the trigger step's arrows and the phase boxes in words, not "▲" or "A".
TEST_F(TransWindow, ArrowsAndPhaseBoxesAreAnnouncedInWords)
{
    gPhaseMode = PhaseThree;
    gOption[OptAdv] = 1;
    frmTrans w;
    w.show();
    const std::pair<QWidget*, const char*> named[] = {{w.spnTrigger[0], "Trigger step up"}, {w.spnTrigger[1], "Trigger step down"},
                                                      {w.chkPhase[0], "Phase A"},           {w.chkPhase[1], "Phase B"},
                                                      {w.chkPhase[2], "Phase C"}};
    for (const auto& [control, name] : named)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name), QLatin1String(name));
    EXPECT_TRUE(CheckAccessibleNames(&w).empty());
}

// Closing during a run: the stop, the run's closing commands and end of run, then the window goes; Start
// stays disabled until the run has ended.
TEST_F(TransWindow, CloseDuringARun)
{
    ASSERT_TRUE(link.UseLan());
    auto* w = new frmTrans;
    QPointer<frmTrans> guard(w);
    w->grdRegs->setText(1, ColType, "V Step");
    w->RowEventType()[1] = EvVoltStep;
    w->grdRegs->setText(1, ColDuration, "60");
    w->grdRegs->setText(1, ColVoltage, "100");
    w->optMode[0]->setChecked(true);
    link.Source().ClearLog();
    bool startHeldBack = false;
    QTimer::singleShot(400, w, [&] {
        w->cmdStop_Click();
        startHeldBack = !w->cmdStart->isEnabled() && w->Running();
        w->close();
    });
    w->cmdStart->click();
    QElapsedTimer t;
    t.start();
    while (!guard.isNull() && t.elapsed() < ScaledMs(2000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(startHeldBack);
    EXPECT_TRUE(guard.isNull());
    const QStringList c = SettledSourceCommands(link.Source());
    EXPECT_TRUE(c.contains(":init")) << c.join(" | ").toStdString();
    EXPECT_TRUE(c.contains("LIST:MODE EOT"));
    EXPECT_TRUE(c.contains("OUTP:TTLT:MODE FSTR"));
}


// The run count and the trigger step boxes correct themselves to their bounds; the step buttons work only
// while the step box is in use (a pulse on the assigned point), greyed with it otherwise.
TEST_F(TransWindow, RunCountAndTriggerStepRules)
{
    frmTrans w;
    EXPECT_FALSE(w.txtTrigger->isEnabled());
    for (QPushButton* b : w.spnTrigger) EXPECT_FALSE(b->isEnabled());
    w.txtTrigger->setText("7");
    w.spnTrigger_Click(0);
    w.spnTrigger_Click(1);
    EXPECT_EQ(w.txtTrigger->text(), "7");
    const struct {
        const char* typed;
        const char* shown;
    } counts[] = {{"0", "1"}, {"2500", "999"}, {"-4", "1"}, {"1000", "999"}, {"999", "999"}, {"12", "12"}};
    for (const auto& c : counts) {
        w.txtMode->setText(c.typed);
        EXPECT_EQ(w.txtMode->text(), c.shown) << c.typed;
    }
    w.chkTrigPulse[1]->click();
    EXPECT_TRUE(w.txtTrigger->isEnabled());
    for (QPushButton* b : w.spnTrigger) EXPECT_TRUE(b->isEnabled());
    const struct {
        const char* text;
        std::function<void()> act;
        const char* shown;
    } steps[] = {
        {"0", [] {}, "1"},
        {"150", [&] { w.txtTrigger_Enter(); }, "100"},
        {"150", [&] { w.spnTrigger[1]->click(); }, "100"},
        {"100", [&] { w.spnTrigger[0]->click(); }, "100"},
        {"99", [&] { w.spnTrigger[0]->click(); }, "100"},
        {"1", [&] { w.spnTrigger[1]->click(); }, "1"},
        {"7", [&] { w.spnTrigger[1]->click(); }, "6"},
        {"7", [&] { w.spnTrigger[0]->click(); }, "8"},
    };
    for (const auto& c : steps) {
        w.txtTrigger->setText(c.text);
        c.act();
        EXPECT_EQ(w.txtTrigger->text(), c.shown) << c.text;
    }
    // The Enter key itself.
    w.txtTrigger->setText("150");
    QTest::keyClick(w.txtTrigger, Qt::Key_Return);
    EXPECT_EQ(w.txtTrigger->text(), "100");
    w.chkTrigPulse[0]->click();
    EXPECT_FALSE(w.txtTrigger->isEnabled());
    for (QPushButton* b : w.spnTrigger) EXPECT_FALSE(b->isEnabled());
    w.txtTrigger->setText("7");
    w.spnTrigger_Click(0);
    EXPECT_EQ(w.txtTrigger->text(), "7");
}

// The nominal boxes: values within the limits of the mode and range are shown "##0.0"; others give the
// steady-state value, with the message only when entry-error messages are on and the main window is up.
TEST_F(TransWindow, NominalValueRules)
{
    gVdcNegLowMax = 200;
    gVdcNegHighMax = 400;
    gPhase[0].Voltage = 117;
    gPhase[0].DcOffset = 24;
    gFreq = 50;
    const struct {
        int mode, range;
        bool voltage;
        const char* typed;
        bool messages;
        const char* shown;
        bool refused;
    } cases[] = {
        {ModeDc, RangeLow, true, "-200", true, "-200.0", false},
        {ModeDc, RangeLow, true, "-201", true, "24.0", true},
        {ModeDc, RangeLow, true, "212", true, "212.0", false},
        {ModeDc, RangeHigh, true, "-400", true, "-400.0", false},
        {ModeAc, RangeLow, true, "150", true, "150.0", false},
        {ModeAc, RangeLow, true, "151", true, "117.0", true},
        {ModeAc, RangeHigh, true, "299.96", true, "300.0", false},
        {ModeAc, RangeLow, true, "abc", true, "117.0", true},
        {ModeAc, RangeLow, false, "905", true, "905.0", false},
        {ModeAc, RangeLow, false, "15", true, "50.0", true},
        {ModeAc, RangeLow, false, "1000", false, "50.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        gOutputMode = c.mode;
        gVoltRange = c.range;
        gDisplayEntryErrors = c.messages;
        gMainShown = true;
        frmTrans w;
        ClearMsgBoxLog();
        QLineEdit* box = c.voltage ? w.txtVnom : w.txtFnom;
        box->setText(c.typed);
        w.CheckNominal(c.voltage);
        EXPECT_EQ(box->text(), c.shown);
        EXPECT_EQ(Prompts(), c.refused && c.messages
                                 ? QStringList{"User data entry out of range or invalid.\r\nNo change in settings made."}
                                 : QStringList{});
    }
}

// Column headers and cell ranges by output and data mode; "Time in Cycles" only in AC mode.
TEST_F(TransWindow, HeadersAndRanges)
{
    gOutputMode = ModeDc;
    {
        frmTrans w;
        EXPECT_TRUE(w.chkCycles->isHidden());
        EXPECT_FALSE(w.chkCycles->isChecked());
        EXPECT_EQ(w.grdRegs->text(0, ColDuration), "Time (s)");
        EXPECT_EQ(w.grdRegs->text(0, ColVoltage), "Voltage");
        EXPECT_FALSE(w.txtVnom->isEnabled());
        w.optData[1]->click();
        EXPECT_TRUE(w.txtVnom->isEnabled());
        EXPECT_TRUE(w.chkSteady->isEnabled());
        EXPECT_EQ(w.grdRegs->text(0, ColVoltage), "Volt (%)");
        EXPECT_EQ(w.grdRegs->format(5, ColVoltage).max, 300);
        EXPECT_EQ(w.grdRegs->format(5, ColFrequency).min, 0);
        w.optData[0]->click();
        EXPECT_EQ(w.grdRegs->format(5, ColVoltage).min, -212);
        EXPECT_EQ(w.grdRegs->format(5, ColVoltage).max, 212);
        EXPECT_EQ(w.grdRegs->text(0, ColFrequency), "Freq.");
    }
    for (int mode : {ModeAcDc, ModeAc}) {
        gOutputMode = mode;
        frmTrans w;
        w.chkCycles->click();
        EXPECT_EQ(w.grdRegs->text(0, ColDuration), mode == ModeAc ? "Cycles" : "Time (s)") << mode;
    }
}

// The phase boxes by phase mode and model.
TEST_F(TransWindow, PhaseBoxesByModel)
{
    const struct {
        const char* name;
        int phaseMode, model;
        float angle;
        bool frame;
        std::array<bool, 3> enabled, ticked;
    } cases[] = {
        {"single-phase", PhaseSingle, 1, 120, false, {false, false, false}, {true, true, true}},
        {"three-phase", PhaseThree, 1, 120, true, {true, true, true}, {true, true, true}},
        {"split-phase", PhaseThree, 1, 180, true, {true, false, true}, {true, true, true}},
        {"multi-unit", PhaseThree, 17, 120, true, {false, true, true}, {true, true, true}},
        {"multi-unit split-phase", PhaseThree, 17, 180, true, {false, false, true}, {true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gPhaseMode = c.phaseMode;
        gModelIndex = c.model;
        gModelPhaseAngle = c.angle;
        frmTrans w;
        EXPECT_EQ(w.fraPhase->isEnabled(), c.frame);
        for (size_t p = 0; p < 3; ++p) {
            EXPECT_EQ(w.chkPhase[p]->isEnabled(), c.enabled[p]) << p;
            EXPECT_EQ(w.chkPhase[p]->isChecked(), c.ticked[p]) << p;
        }
        // Locking and unlocking for a run gives the same boxes back.
        w.EnableTransientControls(false);
        for (size_t p = 0; p < 3; ++p) EXPECT_FALSE(w.chkPhase[p]->isEnabled()) << p;
        w.EnableTransientControls(true);
        for (size_t p = 0; p < 3; ++p) EXPECT_EQ(w.chkPhase[p]->isEnabled(), c.enabled[p]) << p;
    }
}

// With the capture synchronised to transients "Monitor output." is off and locked.
TEST_F(TransWindow, MonitorLockedWhileTheCaptureFollowsTransients)
{
    for (int sync : {0, 1}) {
        gAcqSyncToTransient = sync;
        frmTrans w;
        w.chkMonitor->setChecked(true);
        w.Form_Activate();
        EXPECT_EQ(w.chkMonitor->isEnabled(), sync == 0);
        EXPECT_EQ(w.chkMonitor->isChecked(), sync == 0);
    }
}

// EnableTransientControls: what it locks for a run, and what it leaves alone.
TEST_F(TransWindow, EnableTransientControlsCoversItsControls)
{
    frmTrans w;
    w.optData[1]->click();
    w.optTrigSource[1]->click();
    w.EnableTransientControls(false);
    for (QWidget* c : std::initializer_list<QWidget*>{w.chkTrigPulse[0], w.chkTrigPulse[1], w.optTrigSource[0], w.optTrigSource[2],
                                                      w.chkPhase[0], w.optData[0], w.optData[1], w.txtVnom, w.txtFnom,
                                                      w.chkCycles, w.chkSteady, w.cmdCancel, w.cmdClear, w.cmdDelete,
                                                      w.cmdInsert, w.cmdLoad, w.cmdSave, w.cmdOK, w.cmdPrint, w.cmdStart})
        EXPECT_FALSE(c->isEnabled()) << c->metaObject()->className() << " " << c->property("text").toString().toStdString();
    for (QWidget* c : std::initializer_list<QWidget*>{w.grdRegs, w.txtMode, w.optMode[0], w.optAuto, w.optOnce, w.fraStep,
                                                      w.txtComment, w.chkMonitor, w.chkBanner, w.chkReturnSteady})
        EXPECT_TRUE(c->isEnabled()) << c->metaObject()->className();
    w.EnableTransientControls(true);
    for (QWidget* c : std::initializer_list<QWidget*>{w.optData[0], w.txtVnom, w.txtFnom, w.chkSteady, w.cmdStart, w.cmdOK})
        EXPECT_TRUE(c->isEnabled());
    // In absolute mode the nominal values stay locked.
    w.optData[0]->click();
    w.EnableTransientControls(false);
    w.EnableTransientControls(true);
    EXPECT_FALSE(w.txtVnom->isEnabled());
    EXPECT_FALSE(w.chkSteady->isEnabled());
}

// Inserting at row 1 of a full grid loses row 100; deleting at row 5 moves the rows below up and leaves
// row 100 "Empty". A right click empties a cell and paints it white.
TEST_F(TransWindow, InsertDeleteAndRightClick)
{
    frmTrans w;
    for (int r = 1; r <= kTransientRows; ++r) FillTransientRow(w, r, "V Step", QString::number(r), "10");
    w.grdRegs->setActiveCell(1, ColDuration);
    w.cmdInsert->click();
    EXPECT_EQ(w.grdRegs->text(1, ColType), "Empty");
    EXPECT_EQ(w.RowEventType()[1], EvEmpty);
    EXPECT_EQ(w.grdRegs->text(1, ColDuration), "");
    EXPECT_EQ(w.grdRegs->text(2, ColDuration), "1.000");
    EXPECT_EQ(w.grdRegs->text(100, ColDuration), "99.000");
    EXPECT_EQ(w.RowEventType()[100], EvVoltStep);

    w.grdRegs->setActiveCell(5, ColDuration);
    w.cmdDelete->click();
    EXPECT_EQ(w.grdRegs->activeRow(), 5);
    EXPECT_EQ(w.grdRegs->text(5, ColDuration), "5.000");   // old row 6 (which held 5 after the insert)
    EXPECT_EQ(w.grdRegs->text(99, ColDuration), "99.000");
    EXPECT_EQ(w.grdRegs->text(100, ColType), "Empty");
    EXPECT_EQ(w.grdRegs->text(100, ColDuration), "");
    EXPECT_EQ(w.RowEventType()[100], EvEmpty);
    EXPECT_EQ(w.RowEventType()[99], EvVoltStep);

    w.grdRegs->setBackColor(3, ColVoltage, QColor(255, 255, 0));
    emit w.grdRegs->rightClicked(3, ColVoltage, QPoint(), false);
    EXPECT_EQ(w.grdRegs->text(3, ColVoltage), "");
    EXPECT_EQ(w.grdRegs->backColor(3, ColVoltage), QColor(255, 255, 255));
}

// Clear asks first; No changes nothing, Yes empties every row and the comment.
TEST_F(TransWindow, ClearAsksFirst)
{
    frmTrans w;
    FillTransientRow(w, 1, "V Step", "1", "10");
    w.txtComment->setText("kept");
    answer = vbNo;
    w.cmdClear->click();
    EXPECT_EQ(w.grdRegs->text(1, ColType), "V Step");
    EXPECT_EQ(MsgBoxLog().value(0).style, vbQuestion | vbYesNo | vbDefaultButton2);
    answer = vbYes;
    w.cmdClear->click();
    EXPECT_EQ(w.grdRegs->text(1, ColType), "Empty");
    EXPECT_EQ(w.RowEventType()[1], EvEmpty);
    EXPECT_EQ(w.txtComment->text(), "");
    EXPECT_TRUE(w.cmdClear->isEnabled());
}

// The report: its header and footer lines, the rows down to the first "Empty" one.
TEST_F(TransWindow, PrintedReport)
{
    gManufacturer = "Maker Ltd";
    gAppTitle = "KQZTGui";
    TempDir pdf;
    SetPrintToPdfFolder(pdf.path());
    frmTrans w;
    FillTransientRow(w, 1, "V Step", "1", "10");
    FillTransientRow(w, 2, "V Drop", "0.25");
    FillTransientRow(w, 3, "V Step", "2", "12");
    w.txtComment->setText("Dips, swells");
    w.optData[1]->click();
    w.txtVnom->setText("230");
    w.txtFnom->setText("50");
    w.cmdPrint->click();
    const QStringList files = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(files.size(), 1);
    const QString text = PdfText(files[0]);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext gave nothing";
    EXPECT_TRUE(text.contains("Dips. swells")) << text.toStdString();
    EXPECT_TRUE(text.contains("Page #1"));
    EXPECT_TRUE(text.contains("Maker Ltd"));
    EXPECT_TRUE(text.contains("Data entry mode: Relative Vnom = 230.0, Fnom = 50.0"));
    EXPECT_TRUE(text.contains("Transient List: <NEW>"));
    EXPECT_TRUE(text.contains("Printed on: "));
    EXPECT_TRUE(text.contains("0.250"));
    EXPECT_TRUE(text.contains(QRegularExpression("\\b4\\b")));   // the "Empty" row 4 ends the report
    EXPECT_FALSE(text.contains(QRegularExpression("\\b5\\s")));
}

TEST_F(TransWindow, ReportTextsAndEndRow)
{
    EXPECT_EQ(TransientDataModeText(true, ModeDc, "1", "1"), "Data entry mode: Absolute DC");
    EXPECT_EQ(TransientDataModeText(true, ModeAcDc, "1", "1"), "Data entry mode: Absolute");
    EXPECT_EQ(TransientDataModeText(false, ModeAc, "230", "50"), "Data entry mode: Relative Vnom = 230.0, Fnom = 50.0");
    EXPECT_EQ(TransientDataModeText(false, ModeDc, "48", "50"), "Data entry mode: Relative Vnom = 48.0");
    RowEventTypes types{};
    types.fill(EvVoltStep);
    EXPECT_EQ(TransientReportEndRow(types), 100);
    types[4] = EvEmpty;
    EXPECT_EQ(TransientReportEndRow(types), 4);
    const GridPrintOptions o = TransientReportOptions("a,b/c", "T&ransient List: x.tls", "Data entry mode: Absolute", 4, QDateTime());
    EXPECT_EQ(o.header, "a.b//c/rPage #/p/n/nData entry mode: Absolute");
    EXPECT_TRUE(o.footer.startsWith("Transient List: x.tls/rPage #/p/nPrinted on: "));
    EXPECT_EQ(o.rangeRow2, 4);
    EXPECT_EQ(o.rangeCol2, kTransientCols);
}

// A list file whose name holds "&": the caption shows the name as written, keeps its own access key to the
// grid, and the report's footer names the file as it is.
TEST_F(TransWindow, AListNameWithAnAmpersandShowsAsWritten)
{
    const QString path = dir.file("x&y.tls");
    SetFileDialogResponder([&](const FileDialogRequest&) -> std::optional<QString> { return path; });
    TempDir pdf;
    SetPrintToPdfFolder(pdf.path());
    frmTrans w;
    FillTransientRow(w, 1, "V Step", "1", "10");
    w.cmdSave->click();
    ASSERT_TRUE(QFile::exists(path));
    w.cmdLoad->click();
    const QString shown = "Transient List: " + QDir::toNativeSeparators(path);
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(w.lblGrid);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(QAccessible::Name), shown);
    EXPECT_EQ(w.lblGrid->buddy(), w.grdRegs);
    EXPECT_EQ(QKeySequence::mnemonic(w.lblGrid->text()), QKeySequence(Qt::ALT | Qt::Key_R));
    w.cmdPrint->click();
    const QStringList files = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(files.size(), 1);
    const QString text = PdfText(files[0]);
    // (The folder's random name is not compared: the PDF text may join letters of it into ligatures.)
    EXPECT_TRUE(text.contains(QRegularExpression("Transient List: \\S*x&y\\.tls"))) << text.toStdString();
    EXPECT_FALSE(text.contains("x&&y")) << text.toStdString();
    w.cmdCancel->click();
}

// Save through its dialog, Load back through its, and the default list written by Close and read on
// opening; a file that cannot be read changes nothing.
TEST_F(TransWindow, ListFilesAndTheDefaultList)
{
    QString chosen = dir.file("prog");
    SetFileDialogResponder([&](const FileDialogRequest&) -> std::optional<QString> { return chosen; });
    {
        frmTrans w;
        FillTransientRow(w, 1, "V Step", "1", "10");
        FillTransientRow(w, 2, "V Drop", "0.5");
        w.txtComment->setText("one, two");
        w.optMode[0]->click();
        w.optTrigSource[1]->click();
        w.optOnce->click();
        w.cmdSave->click();
        ASSERT_TRUE(QFile::exists(dir.file("prog.tls")));
        // Saving over it again asks; No writes nothing.
        QFile::remove(dir.file("prog.tls"));
        QFile f(dir.file("prog.tls"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        answer = vbNo;
        w.cmdSave->click();
        EXPECT_EQ(ReadText(dir.file("prog.tls")), "old");
        EXPECT_EQ(Prompts().last(), "File specified already exists. Do you want to \r\noverwrite this file?");
        answer = vbYes;
        w.cmdSave->click();
        w.cmdOK->click();
    }
    EXPECT_EQ(gDialogResult, 1);
    ASSERT_TRUE(QFile::exists(DefaultTransientListPath()));
    {
        frmTrans w;   // opens with the default list
        EXPECT_EQ(w.grdRegs->text(2, ColType), "V Drop");
        EXPECT_EQ(w.txtComment->text(), "one. two");
        EXPECT_TRUE(w.optMode[0]->isChecked());
        EXPECT_FALSE(w.txtMode->isEnabled());
        EXPECT_TRUE(w.optOnce->isChecked());
        EXPECT_TRUE(w.fraStep->isEnabled());
        w.cmdClear->click();
        w.cmdLoad->click();
        EXPECT_EQ(w.grdRegs->text(1, ColVoltage), "10.0");
        EXPECT_EQ(w.lblGrid->text(), "T&ransient List: " + QDir::toNativeSeparators(dir.file("prog.tls")));
        // A damaged file: the message, and the window as it was.
        QFile bad(dir.file("bad.tls"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("c\r\n-1,\"1\"\r\n");
        bad.close();
        chosen = dir.file("bad.tls");
        ClearMsgBoxLog();
        w.cmdLoad->click();
        ASSERT_EQ(Prompts().size(), 1);
        EXPECT_TRUE(Prompts()[0].startsWith("Trapped error "));
        EXPECT_EQ(w.grdRegs->text(1, ColVoltage), "10.0");
        EXPECT_EQ(w.lblGrid->text(), "T&ransient List: " + QDir::toNativeSeparators(dir.file("prog.tls")));
        w.cmdCancel->click();
    }
}

// The run's log: two header lines for a new file with the run's phase-angle name, none when appending,
// the message for a file that cannot be opened.
TEST_F(TransWindow, RunLogHeader)
{
    gLogSeparator = ',';
    gLogSettings[0].FileName = dir.file("run.csv");
    gLogSettings[0].Comment = "bench 3";
    MeasSelection sel;
    sel.phase = {true, false, true};
    sel.readout[0] = sel.readout[2] = true;
    {
        DataLogFile log;
        QString message;
        ASSERT_TRUE(OpenTransientRunLog(log, sel, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), &message));
    }
    EXPECT_EQ(ReadText(dir.file("run.csv")),
              "#2026-03-04 05:06:07#,\"bench 3\"\r\n"
              "\"Time_serial\",\"F (Hz)\",\"Vrms (V) [PhA]\",\"PHS (? [PhA]\",\"Vrms (V) [PhC]\",\"PHS (? [PhC]\"\r\n");
    gLogSettings[0].AppendMode = 1;
    gLogSettings[0].AsciiStamp = 1;
    {
        DataLogFile log;
        ASSERT_TRUE(OpenTransientRunLog(log, sel, QDateTime::currentDateTime(), nullptr));
    }
    EXPECT_EQ(ReadText(dir.file("run.csv")).count("\r\n"), 2);
    gLogSettings[0].AppendMode = 0;
    gLogSettings[0].FileName = dir.file("no/such/folder/run.csv");
    DataLogFile log;
    QString message;
    EXPECT_FALSE(OpenTransientRunLog(log, sel, QDateTime::currentDateTime(), &message));
    EXPECT_TRUE(message.endsWith("\r\nTrying to open or create measurement data log file\r\n" + dir.file("no/such/folder/run.csv")
                                 + "\r\nLogging will be suspended till file is released\r\nor different path/file is selected."))
        << message.toStdString();
    EXPECT_FALSE(message.startsWith("\r\n"));
}

// A monitored run with "Log Data to disk" ticked in the measurement window: the log is opened with its
// header, one record per pass and one at the end, the measurement window's mode frame locked meanwhile.
TEST_F(TransWindow, MonitoredRunLogsThroughTheMeasurementWindow)
{
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue("listTiming", "1");
    RegisterMeasureWindows();
    gLogSettings[0].FileName = dir.file("meas.csv");
    Forms::frmMeas()->chkLog->setChecked(true);
    frmTrans w;
    FillTransientRow(w, 1, "V Step", "3", "100");   // passes far longer than a measurement
    w.txtMode->setText("2");
    w.chkMonitor->click();
    EXPECT_FALSE(Forms::frmMeas()->isHidden());
    bool frameLocked = false;
    QTimer::singleShot(100, &w, [&] { frameLocked = !Forms::frmMeas()->fraMode->isEnabled() && gMeasLogOpen; });
    w.cmdStart->click();
    EXPECT_TRUE(frameLocked);
    EXPECT_TRUE(Forms::frmMeas()->fraMode->isEnabled());
    EXPECT_FALSE(gMeasLogOpen);
    EXPECT_TRUE(w.chkMonitor->isEnabled());
    const QStringList lines = ReadText(dir.file("meas.csv")).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2 + 3) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines[1].startsWith("\"Time_serial\""));
    EXPECT_EQ(w.StatusBar1->currentMessage(), "Transient execution completed");

    // A log that cannot be opened: the message, and the run goes on without it.
    gLogSettings[0].FileName = dir.file("no/such/folder/meas.csv");
    ClearMsgBoxLog();
    w.cmdStart->click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].style, vbCritical);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains("Trying to open or create measurement data log file"));
    EXPECT_EQ(w.StatusBar1->currentMessage(), "Transient execution completed");
    EXPECT_TRUE(Forms::frmMeas()->fraMode->isEnabled());
}

// A monitored run started with the connection to the source known closed opens no log: a file to be
// overwritten keeps what it holds, and the run ends naming the lost source.
TEST_F(TransWindow, AMonitoredRunOnAClosedConnectionLeavesTheLogAsItWas)
{
    ASSERT_TRUE(link.UseLan());
    RegisterMeasureWindows();
    gLogSettings[0].FileName = dir.file("meas.csv");
    gLogSettings[0].AppendMode = 0;
    const QString before = "#2024-05-06 07:08:09#,\"run\"\r\n\"Time_serial\",\"F (Hz)\"\r\n45418.29733,60.00\r\n";
    ASSERT_TRUE(WriteText(gLogSettings[0].FileName, before));
    Forms::frmMeas()->chkLog->setChecked(true);
    frmTrans w;
    FillTransientRow(w, 1, "V Step", "3", "100");
    w.chkMonitor->click();
    ASSERT_TRUE(link.CloseTakenConnection());
    w.cmdStart->click();
    EXPECT_EQ(ReadText(gLogSettings[0].FileName), before);
    EXPECT_FALSE(gMeasLogOpen);
    EXPECT_TRUE(Forms::frmMeas()->fraMode->isEnabled());
    EXPECT_TRUE(w.StatusBar1->currentMessage().contains("the connection to the source was closed")) << w.StatusBar1->currentMessage().toStdString();
}

// A source that stops answering once the list runs: the window names the lost source and the way back
// in its box and its status bar, whole, never "completed".
TEST_F(TransWindow, ALostSourceIsNamedWithTheWayBackWholeInTheStatusBar)
{
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue("TRIG:STAT", "IDLE");
    FakeFaults f;
    f.silentAt = "TRIG:STAT?";
    f.silentAtCount = 2;   // the first is the set-up's "trig:stat?"
    link.Source().SetFaults(f);
    frmTrans w;
    FillTransientRow(w, 1, "V Step", "0.5", "100");
    w.show();
    w.cmdStart->click();
    const QString lost = QStringLiteral("Transient execution error: Source lost: no reply from the source to \"TRIG:STAT?\". ")
                       + QLatin1String(kWayBackText);
    EXPECT_EQ(w.StatusBar1->currentMessage(), lost);
    EXPECT_EQ(Prompts(), QStringList{lost});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    const QRect wrapped = w.StatusBar1->fontMetrics().boundingRect(QRect(0, 0, w.StatusBar1->width() - 18, 10000),
                                                                   Qt::TextWordWrap, lost);
    EXPECT_GE(w.StatusBar1->height(), wrapped.height());
    SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmTrans_lost.png")));
}

// Start asked from code while another window's query waits for its reply: refused at once, the status
// naming the exchange in use; nothing of the list reaches the source, then or after.
TEST_F(TransWindow, StartAskedWhileAnotherWindowsQueryWaitsIsRefusedAtOnce)
{
    ASSERT_TRUE(link.UseLan());
    frmTrans w;
    FillTransientRow(w, 1, "V Step", "0.5", "100");
    FillTransientRow(w, 2, "V Drop", "0.1");
    const StartInWait s = StartWhileAQueryWaits(
        link, [&] { w.cmdStart->click(); }, [&] { return w.StatusBar1->currentMessage(); });
    EXPECT_EQ(StartInWaitProblems(s), QString()) << w.StatusBar1->currentMessage().toStdString();
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Not started: the exchange with the source is in use.")}) << Prompts().join(" | ").toStdString();
    EXPECT_TRUE(w.cmdStart->isEnabled());
}

// The readouts: voltage and current of each phase in use, queried as the mode asks.
TEST_F(TransWindow, QueryVoltCurrent)
{
    ASSERT_TRUE(link.UseLan());
    gPhaseMode = PhaseThree;
    gModelPhaseAngle = 180;
    frmTrans w;
    link.Source().ClearLog();
    w.QueryVoltCurrent();
    EXPECT_EQ(SettledSourceCommands(link.Source()),
              QStringList({"inst:nsel 1;:meas:volt:ac?", "fetc:curr:ac?", "inst:nsel 3;:fetc:volt:ac?", "fetc:curr:ac?"}));
    EXPECT_TRUE(w.lblVA[0]->text().endsWith("V"));
    EXPECT_TRUE(w.lblIA[2]->text().endsWith("A"));
    // A current the source does not give as a number is not read: "n/a", never 0.000A.
    link.Source().Register("FETCh:CURRent:AC?", [](FakeSource& s, const ScpiCommand&) { s.Reply(QStringLiteral("x")); });
    w.QueryVoltCurrent();
    EXPECT_EQ(w.lblIA[0]->text(), QStringLiteral("n/a"));
    EXPECT_EQ(w.lblIA[2]->text(), QStringLiteral("n/a"));
    EXPECT_TRUE(w.lblVA[0]->text().endsWith("V"));
    EXPECT_EQ(VoltCurrentQueries(false, false), (QList<std::pair<int, QString>>{{0, "meas"}}));
    EXPECT_EQ(VoltCurrentQueries(true, false).size(), 3);
}

} // namespace

// An event type picked in the row's list with the keyboard (arrow keys, then Return twice, which does not
// move on in this grid) takes effect at once: the row's type and the states of its cells follow it
// without the operator leaving the cell.
TEST_F(TransWindow, AnEventTypePickedByKeysTakesEffectAtOnce)
{
    struct Case { const char* how; bool popup; char typed; };
    const Case cases[] = {{"F2, arrows, Return twice", false, 0},
                          {"F2, the list opened, arrows, Return twice", true, 0},
                          {"a letter, arrows, Return twice", false, 'v'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        frmTrans w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.grdRegs->setFocus();
        w.grdRegs->setCurrentCell(0, ColType - 1);
        ASSERT_EQ(w.grdRegs->text(1, ColType), "Empty");
        ASSERT_EQ(w.RowEventType()[1], EvEmpty);
        ASSERT_EQ(w.grdRegs->backColor(1, ColDuration), kTransientCellUnused);
        if (c.typed) QTest::keyClick(w.grdRegs, c.typed);
        else QTest::keyClick(w.grdRegs, Qt::Key_F2);
        QTest::qWait(10);
        auto* editor = qobject_cast<QComboBox*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "the event list did not open for editing";
        if (c.popup) {
            QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
            QTest::qWait(10);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::qWait(10);
        for (int k = 0; k < 2; ++k) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::qWait(10);
        }
        const QString picked = w.grdRegs->text(1, ColType);
        EXPECT_NE(picked, "Empty");
        EXPECT_EQ(w.grdRegs->currentRow(), 0);   // still on the cell
        EXPECT_EQ(w.RowEventType()[1], EventTypeCode(picked)) << picked.toStdString();
        EXPECT_EQ(w.grdRegs->backColor(1, ColDuration), kTransientCellUsed);
        w.close();
    }
}

// The duration, voltage, frequency, repeat and start phase of an event refuse what is no number, with the
// reason, in either locale, each cell keeping its value.
TEST_F(TransWindow, EventNumbersRefuseWhatIsNoNumber)
{
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "de_DE" : "C");
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        gDecimalChar = german ? 44 : 46;
        frmTrans w;
        w.grdRegs->setText(1, ColType, "V Step");
        w.grdRegs->setText(1, ColDuration, "60");
        w.grdRegs->setText(1, ColVoltage, "100");
        for (const int col : {int(ColDuration), int(ColVoltage), int(ColFrequency), int(ColRepeat), int(ColStartPhase)})
            EXPECT_TRUE(GridCellRefusesNonNumbers(*w.grdRegs, 1, col)) << col;
    }
    gDecimalChar = 46;
}
