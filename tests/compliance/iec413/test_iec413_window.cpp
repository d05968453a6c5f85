// The IEC 61000-4-13 window: load (class file by frequency, controls by firmware and model, the
// source's commands), the class and frequency choices, File New/Open/Save As, the entry checks through
// the boxes, and closing (the test mode's wait, protection and impedance restored, a run in progress).
#include "common/privatefolders.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "compliance/iec413/frmNewIEC413.h"
#include "compliance/iec413/iec413rig.h"
#include "shell/programfiles.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"

#include <QChart>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <QGraphicsView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <algorithm>
#include <deque>
#include <memory>

namespace {

Iec413Settings ReadClass(const QString& path)
{
    Iec413Settings s;
    Iec413FileExtras x;
    EXPECT_TRUE(ReadTestFile(path, s, x));
    return s;
}

} // namespace

TEST_F(Iec413Window, LoadReadsTheClass2FileOfTheFrequencyAndPassesTheWindowCheck)
{
    for (float freq : {50.0f, 60.0f}) {
        gFreq = freq;
        frmNewIEC413& w = Open();
        const char* name = freq == 60 ? "Class2_60Hz.413" : "Class2_50Hz.413";
        EXPECT_EQ(w.TestFileName, ClassFile(name));
        EXPECT_EQ(w.Settings, ReadClass(ClassFile(name)));
        EXPECT_TRUE(w.optFrequency[freq == 60 ? 1 : 0]->isChecked());
        EXPECT_FALSE(w.SettingsChanged);
        EXPECT_FALSE(w.mnuFPrint->isEnabled());
        EXPECT_FALSE(w.cmdPrint->isEnabled());
        EXPECT_FALSE(w.lblDemoMode->isHidden());
        EXPECT_EQ(w.txtParm[0]->text(), QStringLiteral("230.0"));
        EXPECT_EQ(w.grdSweep[0]->text(1, 0), freq == 60 ? QStringLiteral("20-120") : QStringLiteral("16-100"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("EN/IEC 61000-4-13 Harmonics and Interharmonics Immunity Test"));
        EXPECT_EQ(w.Limits, Iec413Limits{});
        EXPECT_WINDOW_OK(&w);
        window.reset();
    }
    gPhaseMode = PhaseThree;
    frmNewIEC413& w = Open();
    EXPECT_EQ(w.lblPhaseMode->text(), QStringLiteral("Three Phase"));
    EXPECT_FALSE(w.chkReportOnePhs->isHidden());
    for (int page = 0; page < 7; ++page) {
        w.TabStrip1->setCurrentIndex(page);
        EXPECT_WINDOW_OK(&w);
    }
    // Before any sweep the current graph draws no line at 0 A: it says so.
    EXPECT_TRUE(w.pegoCurrData->chart()->title().contains(QStringLiteral("No data")));
    EXPECT_TRUE(w.pegoCurrData->isNoData(float(w.pegoCurrData->value(0, 1))));
    if (!qEnvironmentVariableIsEmpty("KQZT_SAVE_RENDERINGS")) {
        w.TabStrip1->setCurrentIndex(5);   // "Resonance Points"
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmNewIEC413_no_sweep.png")));
    }
}

TEST_F(Iec413Window, FirmwareDecidesTheTableChoiceAndTheMeisterBox)
{
    struct Case {
        float firmware;
        bool tablesShown;
        bool meisterAtLoad;
    };
    // Model 0: the new syntax from firmware 4.0 on.
    for (const Case& c : {Case{1.17f, false, false}, Case{1.18f, true, false}, Case{4.39f, false, true},
                          Case{4.4f, true, true}, Case{4.07f, false, false}, Case{4.08f, false, true}}) {
        SCOPED_TRACE(c.firmware);
        gFirmwareRevNum = c.firmware;
        frmNewIEC413& w = Open();
        EXPECT_EQ(!w.fraTableSelect->isHidden(), c.tablesShown);
        EXPECT_EQ(w.chkMode[GroupMeister]->isEnabled(), c.meisterAtLoad);
        EXPECT_FALSE(w.chkMode[GroupMeister]->isChecked());
        EXPECT_EQ(w.fraLevMeister->isHidden(), !c.meisterAtLoad);
        window.reset();
    }
    gFirmwareRevNum = 4.07f;
    frmNewIEC413& w = Open();
    w.optClass[Class3]->click();
    EXPECT_FALSE(w.chkMode[GroupMeister]->isEnabled());
    window.reset();
    gFirmwareRevNum = 4.08f;
    frmNewIEC413& v = Open();
    v.optClass[Class3]->click();
    EXPECT_TRUE(v.chkMode[GroupMeister]->isEnabled());
    v.optClass[Class1]->click();
    EXPECT_FALSE(v.chkMode[GroupMeister]->isEnabled());
    EXPECT_EQ(v.TestFileName, ClassFile("Class1_50Hz.413"));
    v.optClass[ClassUser]->click();
    EXPECT_TRUE(v.chkMode[GroupMeister]->isEnabled());
}

TEST_F(Iec413Window, ClassAndFrequencyChoices)
{
    frmNewIEC413& w = Open();
    // User (X): nothing read, the grids and the curve boxes editable.
    w.Settings.FCURV_LEV = 55;
    w.optClass[ClassUser]->click();
    EXPECT_EQ(w.Settings.FCURV_LEV, 55.0f);
    EXPECT_EQ(w.TestFileName, ClassFile("Class2_50Hz.413"));
    for (Grid* g : w.grdSweep) EXPECT_TRUE(g->isEnabled());
    EXPECT_TRUE(w.grdHarms->isEnabled());
    EXPECT_TRUE(w.txtFlatCurve[0]->isEnabled());
    for (int k = 2; k <= 5; ++k) EXPECT_TRUE(w.txtOverSwing[size_t(k)]->isEnabled());
    EXPECT_TRUE(w.optTableSelect[2]->isEnabled());
    // 60 Hz with User (X): headers follow, nothing read.
    w.optFrequency[1]->click();
    EXPECT_EQ(gFreq, 60.0f);
    EXPECT_EQ(w.grdSweep[1]->text(3, 0), QStringLiteral("600-900"));
    EXPECT_EQ(w.TestFileName, ClassFile("Class2_50Hz.413"));
    // Class 3 at 60 Hz, then back to 50 Hz.
    w.optClass[Class3]->click();
    EXPECT_EQ(w.TestFileName, ClassFile("Class3_60Hz.413"));
    EXPECT_FALSE(w.grdHarms->isEnabled());
    EXPECT_FALSE(w.txtFlatCurve[0]->isEnabled());
    w.optFrequency[0]->click();
    EXPECT_EQ(w.TestFileName, ClassFile("Class3_50Hz.413"));
    EXPECT_EQ(w.Settings, ReadClass(ClassFile("Class3_50Hz.413")));
    // Class 2 takes the table choice away.
    w.optTableSelect[2]->setChecked(true);
    EXPECT_EQ(w.SelectedHarmonicTable(), 2);
    w.optClass[Class2]->click();
    EXPECT_FALSE(w.optTableSelect[2]->isEnabled());
    EXPECT_EQ(w.SelectedHarmonicTable(), 0);
}

TEST_F(Iec413Window, FileOpenNamesAndClasses)
{
    TempDir dir;
    frmNewIEC413& w = Open();
    const QString plain = dir.file(QStringLiteral("mine.413"));
    ASSERT_TRUE(WriteText(plain, QStringLiteral("[Flat Curve test]\nFCURV_LEV=77\n[UserData]\nEUT=Drive 7\n")));
    chosen = {dir.file(QStringLiteral("mine"))};
    w.mnuFOpen_Click();
    EXPECT_EQ(w.TestFileName, plain);
    EXPECT_EQ(w.Settings.FCURV_LEV, 77.0f);
    EXPECT_EQ(w.txtEUT->text(), QStringLiteral("Drive 7"));
    EXPECT_EQ(w.txtFlatCurve[0]->text(), QStringLiteral("77"));
    EXPECT_TRUE(w.optClass[ClassUser]->isChecked());
    EXPECT_FALSE(w.txtFlatCurve[0]->isEnabled());   // chosen by the file, not by the operator
    EXPECT_EQ(dialogs.back().title, QStringLiteral("Open IEC Test File..."));
    EXPECT_EQ(dialogs.back().filter, QStringLiteral("EN 61000-4-13 Harmonics Tests (*.413)|*.413|All Files (*.*)|*.*"));

    // A dot in the folder but none in the name: refused.
    ClearMsgBoxLog();
    chosen = {dir.file(QStringLiteral("v1.2/other"))};
    w.mnuFOpen_Click();
    EXPECT_EQ(Prompts(), QStringList{"File type selected is not a valid for this test mode.\r\n"
                                     "IEC 61000-4 file type must be .413."});
    EXPECT_EQ(w.TestFileName, plain);

    // "Class2.413" selects Class 2 and reads nothing else.
    const QString class2 = dir.file(QStringLiteral("Class2.413"));
    ASSERT_TRUE(WriteText(class2, QStringLiteral("[Flat Curve test]\nFCURV_LEV=66\n")));
    chosen = {class2};
    w.mnuFOpen_Click();
    EXPECT_TRUE(w.optClass[Class2]->isChecked());
    EXPECT_EQ(w.Settings.FCURV_LEV, 66.0f);
    EXPECT_EQ(w.TestFileName, class2);
    // "Class1.413": Class 1 without the sweep.
    const QString class1 = dir.file(QStringLiteral("class1.413"));
    ASSERT_TRUE(WriteText(class1, QStringLiteral("[Nominal]\nFrequency=60\n")));
    chosen = {class1};
    w.mnuFOpen_Click();
    EXPECT_TRUE(w.optClass[Class1]->isChecked());
    EXPECT_FALSE(w.chkMode[GroupSweep]->isEnabled());
    EXPECT_FALSE(w.chkMode[GroupSweep]->isChecked());
    EXPECT_TRUE(w.optFrequency[1]->isChecked());
    EXPECT_EQ(gFreq, 60.0f);
    EXPECT_EQ(w.Settings, Iec413Settings{});   // the file's defaults, not the class file of 60 Hz

    // A file that cannot be read: its message, nothing changed.
    const QString bad = dir.file(QStringLiteral("bad.413"));
    ASSERT_TRUE(WriteText(bad, QStringLiteral("[Flat Curve test]\nFCURV_LEV=10\nFCURV_DWE=99999\n")));
    ClearMsgBoxLog();
    const Iec413Settings before = w.Settings;
    chosen = {bad};
    w.SettingsChanged = true;
    w.mnuFOpen_Click();
    EXPECT_EQ(Prompts(), QStringList{"Overflow: [Flat Curve test] FCURV_DWE = \"99999\" is out of range\r\nFile: "
                                     + QDir::toNativeSeparators(bad)});
    EXPECT_EQ(w.Settings, before);
    EXPECT_EQ(w.TestFileName, class1);
    EXPECT_TRUE(w.SettingsChanged);
}

TEST_F(Iec413Window, FileNewAndSaveAs)
{
    TempDir dir;
    frmNewIEC413& w = Open();
    w.optClass[Class3]->click();
    w.mnuFNew_Click();
    EXPECT_TRUE(w.TestFileName.isEmpty());
    EXPECT_TRUE(w.optClass[Class3]->isChecked());
    EXPECT_EQ(w.Settings, ReadClass(ClassFile("Class2_50Hz.413")));

    // Save with no name asks for one; a cancelled dialog changes nothing.
    chosen = {QString()};
    w.SettingsChanged = true;
    w.mnuFSave_Click();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.back().title, QStringLiteral("Save IEC Test File As..."));
    EXPECT_TRUE(w.TestFileName.isEmpty());
    EXPECT_TRUE(w.SettingsChanged);

    // A name without a dot gets ".413"; the grid's "no shift" stays untested in the file.
    chosen = {dir.file(QStringLiteral("saved"))};
    w.mnuFSave_Click();
    EXPECT_EQ(w.TestFileName, dir.file(QStringLiteral("saved.413")));
    EXPECT_FALSE(w.SettingsChanged);
    const QString text = ReadText(w.TestFileName);
    EXPECT_TRUE(text.contains(QStringLiteral("INDHARM6_PHS=999\n")));   // no level for the 6th in Class 2

    // A write that fails keeps the old name and the changed flag.
    chosen = {dir.file(QStringLiteral("no/such/folder/x.413"))};
    w.SettingsChanged = true;
    ClearMsgBoxLog();
    EXPECT_FALSE(w.mnuFSAs_Click());
    EXPECT_EQ(w.TestFileName, dir.file(QStringLiteral("saved.413")));
    EXPECT_TRUE(w.SettingsChanged);
    EXPECT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().front().style & 0xF0, vbCritical);
}

TEST_F(Iec413Window, BoxAndGridChecksThroughTheWindow)
{
    frmNewIEC413& w = Open();
    Enter(w.txtDwellTime[0], QStringLiteral("5000"));
    EXPECT_EQ(w.txtDwellTime[0]->text(), QStringLiteral("3600"));
    EXPECT_EQ(w.Settings.SWEFREQ_DWE, 3600);
    Enter(w.txtDwellTime[0], QStringLiteral("300.4"));
    EXPECT_EQ(w.txtDwellTime[0]->text(), QStringLiteral("300.4"));
    EXPECT_EQ(w.Settings.SWEFREQ_DWE, 300);
    w.Settings.FCURV_PAU = 5;
    Enter(w.txtFlatCurve[2], QString());
    EXPECT_EQ(w.txtFlatCurve[2]->text(), QStringLiteral("5"));
    {
        GermanLocale de;
        Enter(w.txtFlatCurve[0], QStringLiteral("92,5"));
        EXPECT_EQ(w.Settings.FCURV_LEV, 92.5f);
        EXPECT_EQ(w.txtFlatCurve[0]->text(), QStringLiteral("92,5"));
    }
    // The harmonic grid keeps an untested harmonic untested.
    w.Settings.INDHARM_PHS[6] = kNoTestPhase;
    w.ShowHarmonicLevels();
    EXPECT_EQ(w.grdHarms->text(5, 2), QStringLiteral("no shift"));
    w.CheckHarmonicGrid();
    EXPECT_EQ(w.Settings.INDHARM_PHS[6], kNoTestPhase);
    // The sweep grid: 25 becomes 20.00, a step of 25 the range's maximum.
    w.grdSweep[0]->setEnabled(true);
    w.grdSweep[0]->setText(1, 1, QStringLiteral("25"));
    w.grdSweep[0]->setText(1, 2, QStringLiteral("25"));
    w.CheckSweepGrid();
    EXPECT_EQ(w.Settings.SWEFREQ.level[0], 20.0f);
    EXPECT_EQ(w.grdSweep[0]->text(1, 1), QStringLiteral("20.00"));
    EXPECT_EQ(w.Settings.SWEFREQ.step[0], 20);
    // Edits of the harmonic grid count as changes for User (X) only.
    w.SettingsChanged = false;
    w.grdHarms->commitEdit(3, 1, QStringLiteral("2"));
    EXPECT_FALSE(w.SettingsChanged);
    w.optClass[ClassUser]->click();
    w.grdHarms->commitEdit(3, 1, QStringLiteral("2"));
    EXPECT_TRUE(w.SettingsChanged);
    // Unom outside the range: the message, phase A's voltage back.
    ClearMsgBoxLog();
    Enter(w.txtParm[0], QStringLiteral("0"));
    EXPECT_EQ(Prompts(), QStringList{"Requested test voltage is outside available voltage range or zero.\r\n"
                                     "User entry was rejected."});
    EXPECT_EQ(w.txtParm[0]->text(), QStringLiteral("230.0"));
    Enter(w.txtParm[0], QStringLiteral("120"));
    EXPECT_EQ(gPhase[0].Voltage, 120.0f);
}

TEST_F(Iec413Window, LoadAndCloseOnTheSource)
{
    struct Case {
        const char* name;
        float firmware;
        int phaseMode;
        bool znet;
        int currProt;
        QStringList load;
        QStringList close;
    };
    const QStringList limits{"iec413:fcur:dwell? min", "iec413:fcur:dwell? max", "iec413:fcur:paus? min",
                             "iec413:fcur:paus? max", "iec413:step? min", "iec413:step? max", "iec413:fcur:level? min",
                             "iec413:fcur:level? max", "iec413:osw:level? min", "iec413:osw:level? max"};
    // The present output trace, fetched as one block.
    auto capture = [](const char* fetch) {
        return QStringList{"trig:sync:sour sync", "init:acq", QLatin1String(fetch), "*cls", "*cls", "trig:sync:sour imm"};
    };
    const Case cases[] = {
        {"new syntax, three phase", 4.4f, PhaseThree, false, 1,
         QStringList{"curr:prot:stat off", "inst:coup all", "sens:swe:tint?"} + capture("fetc:array:volt? 0,4") + limits,
         {"abort", "iec413:stat?", "abort", "abort", "iec413:stat off", "curr:prot:stat on", "outp:imp:stat off"}},
        {"old syntax, single phase, ZNET", 1.18f, PhaseSingle, true, 0,
         QStringList{"sens:swe:tint?"} + capture("fetc:array:volt? 0,4;*wai") + limits,
         {"abort", "iec413:stat?", "abort", "abort", "iec413:stat off", "outp:znet byp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseGpib(1);
        gFirmwareRevNum = c.firmware;
        gPhaseMode = c.phaseMode;
        gZnetOption = c.znet;
        gCurrProt = c.currProt;
        gWaveListCount = 10;
        link.Source().SetValue(QStringLiteral("iec413"), QStringLiteral("1"));
        link.Source().SetValue(QStringLiteral("SENS:SWE:TINT"), QStringLiteral("20.8"));
        frmNewIEC413& w = Open();
        EXPECT_EQ(Lines(0), c.load);
        EXPECT_EQ(gCurrProt, 0);
        EXPECT_TRUE(w.lblDemoMode->isHidden());
        link.Source().ClearLog();
        EXPECT_TRUE(w.close());
        EXPECT_EQ(Lines(0), c.close);
        EXPECT_EQ(w.Panels[0]->text(), TestModeOffText(c.firmware >= 4 ? 4 : 11));
        EXPECT_EQ(gCurrProt, c.currProt);
        EXPECT_EQ(link.Source().Value(QStringLiteral("iec413")), QStringLiteral("0"));
        window.reset();
    }
}

TEST_F(Iec413Window, ACloseDuringARunIsRefused)
{
    UseGpib(1);
    frmNewIEC413& w = Open();
    link.Source().ClearLog();
    w.TestRunning = true;
    ClearMsgBoxLog();
    EXPECT_FALSE(w.close());
    EXPECT_EQ(Prompts(), QStringList{"Test still in progress. Terminate IEC413 test\r\nbefore closing test window."});
    EXPECT_TRUE(w.StopRequested);   // the run ends as stopped
    EXPECT_EQ(Lines(0), QStringList{"abort"});   // the test mode is left by the run's end, not asked here
    w.TestRunning = false;
    EXPECT_TRUE(w.close());
}

TEST_F(Iec413Window, ClosingInSimulationSendsNothingAndAsksAboutChanges)
{
    frmNewIEC413& w = Open();
    w.SettingsChanged = true;
    answers = {vbNo};
    EXPECT_TRUE(w.close());
    EXPECT_EQ(Prompts(), QStringList{"You made changes to the test parameters.\r\nWould you like to save these changes?"});
    EXPECT_TRUE(dialogs.empty());
    window.reset();
    ClearMsgBoxLog();
    frmNewIEC413& v = Open();
    v.SettingsChanged = true;
    answers = {vbYes};
    chosen = {QString()};   // Save As cancelled
    EXPECT_TRUE(v.close());
    EXPECT_EQ(dialogs.size(), 1);
}

// Escape, then Escape held (a press every 10 ms through the window system's queue) while the close waits
// for the test mode to go off: one closing sequence, the presses inside its waits dropped.
TEST_F(Iec413Window, EscapeHeldDuringItsCloseGivesOneClosingSequence)
{
    UseGpib(1);
    gFirmwareRevNum = 4.4f;
    gPhaseMode = PhaseSingle;
    gCurrProt = 0;
    gWaveListCount = 0;   // the test mode's wait: 2 s
    link.Source().SetValue(QStringLiteral("iec413"), QStringLiteral("1"));
    frmNewIEC413& w = Open();
    w.activateWindow();
    QWindow* const handle = w.windowHandle();
    ASSERT_NE(handle, nullptr);
    link.Source().ClearLog();
    int presses = 0;
    QString statusWhilePressed;
    QTimer held;
    QObject::connect(&held, &QTimer::timeout, [&] {
        ++presses;
        if (w.Panels[0]->text().startsWith(QStringLiteral("Turning off"))) statusWhilePressed = w.Panels[0]->text();
        QTest::keyPress(handle, Qt::Key_Escape);
    });
    QElapsedTimer closing;
    closing.start();
    held.start(10);
    QTest::keyClick(handle, Qt::Key_Escape);
    held.stop();
    const qint64 closeMs = closing.elapsed();
    EXPECT_TRUE(w.isHidden());
    // Pressed all through the close: a busy machine fires the 10 ms timer less often, never much less.
    EXPECT_GE(presses, std::max<qint64>(5, closeMs / 40)) << closeMs << " ms of close";
    EXPECT_EQ(statusWhilePressed, TestModeOffText(2));
    EXPECT_EQ(Lines(0), (QStringList{"abort", "iec413:stat?", "abort", "abort", "iec413:stat off", "curr:prot:stat off",
                                     "outp:imp:stat off"}));
    EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(QLatin1String(" | ")).toStdString();
}

namespace {

// The texts the graph shows, laid out and drawn: the visible text items of its scene.
QStringList ShownGraphTexts(Graph& graph)
{
    QCoreApplication::processEvents();
    (void)graph.grab();
    QStringList out;
    auto* view = graph.findChild<QGraphicsView*>();
    if (!view || !view->scene()) return out;
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible() && !text->toPlainText().trimmed().isEmpty())
            out << text->toPlainText();
    out.sort();
    return out;
}

} // namespace

// A run clears an earlier sweep from the current graph: the emptied graph shows its titles once, no
// number of the old axes, and says it has no data.
TEST_F(Iec413Window, TheEmptiedSweepGraphShowsNoOldAxes)
{
    frmNewIEC413& w = Open();
    w.TabStrip1->setCurrentIndex(5);
    Iec413Results& r = w.Results;
    r.SweepRows.fill(40);
    r.SweepMeasured[0] = true;
    for (int k = 1; k <= 40; ++k) {
        r.SweepData[0].frequency[size_t(k)] = float(30 + 20 * k);
        r.SweepData[0].current[size_t(k)] = 1.0f + float(k % 7);
    }
    w.tbsPhaseResults_Click();
    const QStringList swept = ShownGraphTexts(*w.pegoCurrData);
    EXPECT_EQ(swept.count(QStringLiteral("Current (A)")), 1) << swept.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(swept.count(QStringLiteral("Frequency (Hz)")), 1) << swept.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(swept.contains(QStringLiteral("830")));
    // As the run clears what an earlier run measured.
    r.SweepMeasured = {};
    r.SweepData = {};
    r.SweepRows.fill(kSweepPointsAtLoad);
    w.tbsPhaseResults_Click();
    const QStringList emptied = ShownGraphTexts(*w.pegoCurrData);
    QStringList numbers;
    for (const QString& t : emptied)
        if (std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c.isDigit(); })) numbers << t;
    EXPECT_TRUE(numbers.isEmpty()) << numbers.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(emptied.count(QStringLiteral("Current (A)")), 1) << emptied.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(emptied.count(QStringLiteral("Frequency (Hz)")), 1) << emptied.join(QLatin1Char('|')).toStdString();
    const QString dir = qEnvironmentVariable("KQZT_RENDER_DIR");
    if (!dir.isEmpty()) w.pegoCurrData->grab().save(dir + QStringLiteral("/iec413_emptied_sweep_graph.png"));
}
