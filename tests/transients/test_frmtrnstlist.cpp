#include "transients/frmTrnstList.h"
#include "io/programreset.h"
#include "transients/trnstlist_logic.h"
#include "transients/windows.h"

#include "sourcelog.h"
#include "transfixture.h"
#include "rawlistdata.h"

#include "common/privatefolders.h"
#include "common/qtprinters.h"
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "fakesource/fakelink.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "measure/state.h"
#include "io/lostlink.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/documents/printer.h"

#include <QDir>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// ---- The grid set-up per phase mode, output mode and option.

struct LayoutCase {
    const char* name;
    int outputMode;
    bool threePhase, splitPhase, advanced, trigAssigned;
    const char* hidden;   // the hidden columns, as "2 3 7"
    bool selectB, selectC, freqSelect, phaseAngle;
};

QString HiddenColumns(const ListGridLayout& l)
{
    QStringList cols;
    for (int c = 1; c <= kRawLists; ++c)
        if (l.hidden[size_t(c)]) cols << QString::number(c);
    return cols.join(' ');
}

void PrintTo(const LayoutCase& k, std::ostream* os) { *os << k.name; }

class ListGridLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ListGridLayouts, ColumnsAndBoxes)
{
    const LayoutCase& k = GetParam();
    ListGridContext c;
    c.outputMode = k.outputMode;
    c.threePhase = k.threePhase;
    c.splitPhase = k.splitPhase;
    c.advanced = k.advanced;
    const ListGridLayout l = ListGridLayoutFor(c, k.trigAssigned);
    EXPECT_EQ(HiddenColumns(l), QString::fromLatin1(k.hidden));
    EXPECT_EQ(l.selectBShown, k.selectB);
    EXPECT_EQ(l.selectCShown, k.selectC);
    EXPECT_EQ(l.freqSelectShown, k.freqSelect);
    EXPECT_EQ(l.phaseAngleShown, k.phaseAngle);
}

INSTANTIATE_TEST_SUITE_P(
    Raw, ListGridLayouts,
    ::testing::Values(
        LayoutCase{"AcSingleAdvanced", ModeAc, false, false, true, false, "7 8 9 10 11 12 14", false, false, true, true},
        LayoutCase{"AcSingleNoOption", ModeAc, false, false, false, false, "6 7 8 9 10 11 12 14", false, false, true, true},
        LayoutCase{"AcThreeAdvanced", ModeAc, true, false, true, true, "", true, true, true, true},
        LayoutCase{"AcThreeNoOption", ModeAc, true, false, false, false, "6 9 12 14", true, true, true, true},
        LayoutCase{"SplitPhase", ModeAc, true, true, true, false, "7 8 9 14", false, true, true, true},
        LayoutCase{"AcDcThree", ModeAcDc, true, false, true, false, "14", true, true, true, true},
        LayoutCase{"DcSingle", ModeDc, false, false, true, true, "2 3 6 7 8 9 10 11 12", false, false, false, false},
        LayoutCase{"DcThree", ModeDc, true, false, true, false, "2 3 6 9 12 14", true, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListGridLayout, CellKindsAndVoltageLimits)
{
    ListGridContext c;
    c.freqMin = 16;
    c.freqMax = 905;
    c.vacLow = 150;
    c.vacHigh = 300;
    c.vdcLow = 212;
    c.vdcHigh = 425;
    c.newSyntax = false;
    ListGridLayout l = ListGridLayoutFor(c, true);
    EXPECT_EQ(l.rows, 32);
    EXPECT_EQ(l.formats[ListDwell].min, 0.001);
    EXPECT_EQ(l.formats[ListDwell].max, 90000);
    EXPECT_EQ(l.formats[ListDwell].decimals, 3);
    EXPECT_EQ(l.formats[ListFreq].min, 16);
    EXPECT_EQ(l.formats[ListFreq].max, 905);
    EXPECT_EQ(l.formats[ListVoltA].min, 0);
    EXPECT_EQ(l.formats[ListVoltA].max, 150);
    EXPECT_EQ(l.formats[ListFuncB].kind, CellKind::Text);
    EXPECT_EQ(l.formats[ListRepeat].kind, CellKind::Integer);
    EXPECT_EQ(l.formats[ListRepeat].max, 99);
    EXPECT_EQ(l.formats[ListTrigger].kind, CellKind::Integer);
    EXPECT_EQ(l.formats[ListTrigger].max, 1);

    struct { int mode, range; float opt; float vmax; } ranges[] = {
        {ModeAc, RangeHigh, 0, 300}, {ModeAc, RangeOptional, 0, 300}, {ModeAc, RangeOptional, 600, 600},
        {ModeDc, RangeLow, 0, 212}, {ModeDc, RangeHigh, 0, 425}, {ModeDc, RangeOptional, 600, 425}};
    for (const auto& r : ranges) {
        c.outputMode = r.mode;
        c.voltRange = r.range;
        c.vacOpt = r.opt;
        EXPECT_EQ(ListVoltageMax(c), r.vmax) << r.mode << " " << r.range;
    }
    c.outputMode = ModeDc;
    c.voltRange = RangeHigh;
    l = ListGridLayoutFor(c, false);
    EXPECT_EQ(l.formats[ListVoltC].min, -425);
    EXPECT_EQ(l.rows, 32);
}

TEST(ListGridLayout, FreqSelectLock)
{
    struct { float firmware; int mode, range; bool locked; } cases[] = {
        {0.32f, ModeAc, RangeOptional, true},  {0.3f, ModeAc, RangeOptional, true},
        {0.33f, ModeAc, RangeOptional, false}, {0.32f, ModeAcDc, RangeOptional, false},
        {0.32f, ModeAc, RangeHigh, false},     {4.0f, ModeAc, RangeOptional, false}};
    for (const auto& k : cases) {
        ListGridContext c;
        c.firmware = k.firmware;
        c.outputMode = k.mode;
        c.voltRange = k.range;
        EXPECT_EQ(FreqSelectLocked(c), k.locked) << k.firmware << " " << k.mode << " " << k.range;
    }
}

TEST(ListBoxes, RepeatAndPhaseEntries)
{
    const std::pair<const char*, const char*> repeats[] = {
        {"0", "1"}, {"2.5", "2"}, {"3.5", "4"}, {"100000", "99999"}, {"abc", "1"}, {"1e20", "99999"}, {"-5", "1"}, {"17", "17"}};
    for (const auto& [in, out] : repeats) EXPECT_EQ(ValidatedRepeatCount(in), out) << in;
    const std::pair<const char*, const char*> phases[] = {
        {"400", "360.0"}, {"-720", "-360.0"}, {"12.34", "12.3"}, {"abc", "0.0"}, {"90", "90.0"}};
    for (const auto& [in, out] : phases) EXPECT_EQ(ValidatedPhaseAngle(in), out) << in;
}

// ---- The window.

class TrnstListWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        SetTransientSourceLimits();
        gOption[OptAdv] = 1;
        gSeries = "KQ";
        gAppTitle = "KQZT";
        gManufacturer = "Maker Ltd";
        Clock::SetSpeed(20);
        ClearMsgBoxLog();
        SetMsgBoxResponder([this](const MsgBoxRequest&) { MsgBoxAnswer a; a.button = answer; return a; });
    }
    void TearDown() override
    {
        SetMsgBoxResponder({});
        SetFileDialogResponder({});
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }
    QStringList Commands() { return SettledSourceCommands(link.Source()); }
    void Settle(int ms = 100)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int answer = vbOK;
    FakeLink link;
};

TEST_F(TrnstListWindow, MenusFromTheStringTable)
{
    frmTrnstList w;
    const std::pair<QAction*, const char*> items[] = {
        {w.mnuFule, "&File"}, {w.mnuFNew, "&New"}, {w.mnuFOpen, "&Open..."}, {w.mnuFSave, "&Save"},
        {w.mnuFAs, "Save &As..."}, {w.mnuFPrint, "&Print..."}, {w.mnuFExit, "E&xit"}, {w.mnuEdit, "&Edit"},
        {w.mnuEInsert, "&Insert Row"}, {w.mnuEDelete, "&Delete Row"}, {w.mnuTrans, "Tr&ansient"},
        {w.mnuTRun, "&Run"}, {w.mnuTStop, "St&op"}, {w.mnuTRead, "Read Source &List"},
        {w.mnuTWrite, "&Write Source List"}, {w.mnuHelp, "&Help"}};
    for (const auto& [action, text] : items) EXPECT_EQ(action->text(), text);
    EXPECT_EQ(w.windowTitle(), "Transient List Controller");
    EXPECT_EQ(w.txtRepeat->text(), "1");   // simulation: no count read
    EXPECT_EQ(w.grdTransList->text(0, 14), "Acq Trig");
}

TEST_F(TrnstListWindow, OpenerShowsOneWindow)
{
    Forms::Clear();
    RegisterTransientsWindows();
    ASSERT_TRUE(Forms::Run("frmTrnstList", Forms::Action::ShowModeless));
    ASSERT_TRUE(Forms::Run("frmTrnstList", Forms::Action::ShowModeless));
    int found = 0;
    QPointer<QWidget> shown;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<frmTrnstList*>(top)) { ++found; shown = top; }
    EXPECT_EQ(found, 1);
    ASSERT_TRUE(shown);
    shown->close();
    Settle(50);
    EXPECT_TRUE(shown.isNull());
    Forms::Clear();
}

TEST_F(TrnstListWindow, WindowCheckPerVariant)
{
    struct { const char* name; int mode; int phase; int model; } variants[] = {
        {"ac1", ModeAc, PhaseSingle, 1}, {"ac3", ModeAc, PhaseThree, 1}, {"dc1", ModeDc, PhaseSingle, 1}};
    for (const auto& v : variants) {
        gOutputMode = v.mode;
        gPhaseMode = v.phase;
        frmTrnstList w;
        w.Form_Activate();
        EXPECT_WINDOW_OK(&w) << v.name;
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmTrnstList_%1.png")).arg(v.name));
    }
}

// Activation takes the operator's edits into the lists before it rebuilds and refills the grid.
TEST_F(TrnstListWindow, ActivationKeepsEdits)
{
    frmTrnstList w;
    w.grdTransList->setText(1, ListDwell, "0.5");
    w.grdTransList->setText(2, ListDwell, "2");
    w.grdTransList->setText(1, ListVoltA, "120");
    w.Form_Activate();
    EXPECT_EQ(w.grdTransList->text(1, ListDwell), "0.500");
    EXPECT_EQ(w.grdTransList->text(2, ListDwell), "2.000");
    EXPECT_EQ(w.grdTransList->text(1, ListVoltA), "120.0");
    EXPECT_EQ(w.Lists().count(ListDwell), 2);
    // Three-phase after single phase: B and C shown again, not ticked.
    gPhaseMode = PhaseThree;
    w.Form_Activate();
    EXPECT_FALSE(w.chkSelect[2]->isHidden());
    EXPECT_FALSE(w.chkSelect[2]->isChecked());
    EXPECT_FALSE(w.chkSelect[3]->isChecked());
    EXPECT_EQ(w.grdTransList->text(2, ListDwell), "2.000");
    // DC, then AC again: the frequency and function columns come back.
    gOutputMode = ModeDc;
    w.Form_Activate();
    EXPECT_TRUE(w.grdTransList->isColHidden(ListFreq));
    EXPECT_TRUE(w.fraPhaseAngle->isHidden());
    gOutputMode = ModeAc;
    w.Form_Activate();
    EXPECT_FALSE(w.grdTransList->isColHidden(ListFreq));
    EXPECT_FALSE(w.grdTransList->isColHidden(ListFuncA));
    // Firmware 0.32 on the optional range in AC: "Freq Select" ticked and locked.
    gFirmwareRevNum = 0.32f;
    gVoltRange = RangeOptional;
    w.Form_Activate();
    EXPECT_TRUE(w.chkSelect[0]->isChecked());
    EXPECT_FALSE(w.chkSelect[0]->isEnabled());
    gVoltRange = RangeHigh;
    w.Form_Activate();
    EXPECT_TRUE(w.chkSelect[0]->isEnabled());
}

TEST_F(TrnstListWindow, OptionHandlers)
{
    frmTrnstList w;
    EXPECT_FALSE(w.fraStep->isEnabled());
    w.optTrigSource[1]->setChecked(true);
    EXPECT_TRUE(w.fraStep->isEnabled());
    w.optOnce->setChecked(true);
    w.optTrigSource[2]->setChecked(true);
    EXPECT_TRUE(w.optOnce->isChecked());
    w.optTrigSource[0]->setChecked(true);
    EXPECT_TRUE(w.optAuto->isChecked());
    EXPECT_FALSE(w.fraStep->isEnabled());

    w.grdTransList->setText(1, ListTrigger, "1");
    w.chkTrigPulse[1]->click();
    EXPECT_EQ(gAcqSyncToTransient, 1);
    EXPECT_FALSE(w.grdTransList->isColHidden(ListTrigger));
    w.chkTrigPulse[0]->click();
    EXPECT_EQ(gAcqSyncToTransient, 0);
    EXPECT_TRUE(w.grdTransList->isColHidden(ListTrigger));
    EXPECT_EQ(w.grdTransList->text(1, ListTrigger), "1");   // the contents stay

    // The box of the waveform window is set through its writer when that window is there.
    QList<int> written;
    Forms::RegisterCheckBoxWriter("frmTMeas.chkSync", [&](int v) { written << v; });
    w.chkTrigPulse[1]->click();
    Forms::Clear();
    EXPECT_EQ(written, QList<int>({1}));

    w.txtRepeat->setText("2.5");
    Q_EMIT w.txtRepeat->editingFinished();
    EXPECT_EQ(w.txtRepeat->text(), "2");
    w.txtPhaseAngle->setText("-720");
    Q_EMIT w.txtPhaseAngle->editingFinished();
    EXPECT_EQ(w.txtPhaseAngle->text(), "-360.0");
}

TEST_F(TrnstListWindow, InsertAndDeleteRows)
{
    frmTrnstList w;
    for (int r = 1; r <= 3; ++r) w.grdTransList->setText(r, ListDwell, QString::number(r));
    w.grdTransList->setActiveCell(2, ListDwell);
    w.mnuEInsert->trigger();
    EXPECT_EQ(w.grdTransList->text(2, ListDwell), "");
    EXPECT_EQ(w.grdTransList->text(3, ListDwell), "2.000");
    w.grdTransList->setActiveCell(1, ListDwell);
    w.mnuEDelete->trigger();
    EXPECT_EQ(w.grdTransList->text(1, ListDwell), "");
    EXPECT_EQ(w.grdTransList->text(2, ListDwell), "2.000");
}

// Saved right after opening: 107 lines with the window's initial values; New asks and clears; a bad file
// changes nothing; Save As adds the extension.
TEST_F(TrnstListWindow, FilesThroughTheMenus)
{
    TempDir dir;
    QString chosen = dir.file("fresh");
    SetFileDialogResponder([&](const FileDialogRequest&) -> std::optional<QString> { return chosen; });
    frmTrnstList w;
    w.mnuFSave->trigger();
    EXPECT_EQ(w.TrlFileName(), dir.file("fresh.trl"));
    const QByteArray bytes = FileBytes(dir.file("fresh.trl"));
    const QList<QByteArray> lines = bytes.split('\n');
    EXPECT_EQ(lines.size(), 108);   // 107 lines and the end after the last CR LF
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[1].trimmed(), "1,0,1,1,1,-1,0");
    EXPECT_EQ(lines[2].trimmed(), "0");
    EXPECT_EQ(lines[3].trimmed(), "0");
    EXPECT_EQ(lines[4].trimmed(), "-1");
    EXPECT_EQ(lines[5].trimmed(), "0");

    // Edit, save under a new name (asking before replacing), and read it back into a fresh window.
    w.grdTransList->setText(1, ListDwell, "0.5");
    w.grdTransList->setText(1, ListFuncA, "square");
    w.txtComment->setText("a, b");
    w.optTrigSource[1]->setChecked(true);
    w.optPhaseAngle[1]->setChecked(true);
    w.txtPhaseAngle->setText("90.0");
    chosen = dir.file("fresh.trl");
    answer = vbNo;
    w.mnuFAs->trigger();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "File specified already exists.\r\nDo you want to overwrite this file?");
    EXPECT_EQ(FileBytes(dir.file("fresh.trl")), bytes);
    answer = vbYes;
    w.mnuFAs->trigger();
    EXPECT_NE(FileBytes(dir.file("fresh.trl")), bytes);

    frmTrnstList r;
    r.mnuFOpen->trigger();
    EXPECT_EQ(r.TrlFileName(), dir.file("fresh.trl"));
    EXPECT_EQ(r.grdTransList->text(1, ListDwell), "0.500");
    EXPECT_EQ(r.grdTransList->text(1, ListFuncA), "square");
    EXPECT_EQ(r.txtComment->text(), "a. b");
    EXPECT_TRUE(r.optTrigSource[1]->isChecked());
    EXPECT_TRUE(r.fraStep->isEnabled());
    EXPECT_TRUE(r.optPhaseAngle[1]->isChecked());
    EXPECT_FALSE(r.optPhaseAngle[0]->isChecked());
    EXPECT_EQ(r.txtPhaseAngle->text(), "90.0");

    // A damaged file: the reason; the grid and the lists cleared, the settings read before the damage
    // taken, and no file name left for Save to write the empty lists over.
    QFile bad(dir.file("bad.trl"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("x\r\n1,0,1,1,1,-1,0\r\n0\r\n0\r\n-1\r\n0\r\n101\r\n");
    bad.close();
    chosen = dir.file("bad.trl");
    ClearMsgBoxLog();
    r.mnuFOpen->trigger();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith("Trapped error ")) << MsgBoxLog()[0].prompt.toStdString();
    EXPECT_EQ(r.TrlFileName(), "");
    EXPECT_EQ(r.grdTransList->text(1, ListDwell), "");
    EXPECT_EQ(r.grdTransList->text(1, ListFuncA), "");
    EXPECT_EQ(r.Lists().at(ListDwell, 1), ListCell::FromInteger(0));
    EXPECT_EQ(r.txtComment->text(), "x");
    EXPECT_TRUE(r.optTrigSource[0]->isChecked());
    EXPECT_TRUE(r.optPhaseAngle[0]->isChecked());
    // Put the lists back for what follows.
    chosen = dir.file("fresh.trl");
    r.mnuFOpen->trigger();
    ASSERT_EQ(r.grdTransList->text(1, ListDwell), "0.500");

    // Another kind of file is refused.
    chosen = dir.file("list.txt");
    ClearMsgBoxLog();
    r.mnuFOpen->trigger();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt,
              "File type selected is not a valid for this test mode.\r\nIEC 61000-4 file type must be .trl.");

    // New asks first; No keeps everything, Yes clears the grid and the lists.
    ClearMsgBoxLog();
    answer = vbNo;
    r.mnuFNew->trigger();
    EXPECT_EQ(r.grdTransList->text(1, ListDwell), "0.500");
    answer = vbYes;
    r.mnuFNew->trigger();
    EXPECT_EQ(r.grdTransList->text(1, ListDwell), "");
    EXPECT_EQ(r.Lists().at(ListDwell, 1), ListCell::FromInteger(0));
    EXPECT_EQ(r.txtComment->text(), "a. b");
    ASSERT_EQ(MsgBoxLog().size(), 2);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "This operation will erase all transient\r\ninformation shown in this window!\r\n"
                                     "Are you sure you want to continue ?");
    EXPECT_EQ(MsgBoxLog()[0].style, vbYesNo | vbQuestion | vbDefaultButton2);
}

// A point of a list file that is no number never reaches the source as anything the grid does not show.
// Unquoted, Open refuses the file naming the point and leaves the grid and the lists cleared: Start sends no
// list, neither of the refused file nor of the one shown before. Quoted, the grid shows the text and Start
// refuses it, naming the list and the point, before anything is sent; a comma decimal is shown and sent as
// the number it is.
TEST_F(TrnstListWindow, APointThatIsNoNumberNeverReachesTheSource)
{
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue("TRIG:STAT", "IDLE");
    TempDir dir;
    RawListSettings settings;
    settings.select = {false, true, false, false};
    const QString good = dir.file("good.trl");
    ASSERT_TRUE(SaveTrlFile(good, settings, TwoPointLists(false)));
    const QByteArray goodBytes = FileBytes(good);
    const QByteArray point = "\"100\",\"1000\",\"square\"";   // phase A's second voltage
    ASSERT_TRUE(goodBytes.contains(point));
    const char* const voltA = "List Volt(A), point 2 holds \"%1\", which is not a number.\r\nRun aborted.";
    const char* const fileA = "Trapped error Type mismatch: list 4 (\"Volt(A)\"), point 2 (line 9) holds \"%1\", "
                              "which is not a number.\r\nFile: %2";
    // A number no source takes (it would go out as hundreds of digits).
    const char* const voltARange = "List Volt(A), point 2 holds \"%1\", which is out of range.\r\nRun aborted.";
    const char* const fileARange = "Trapped error Overflow: list 4 (\"Volt(A)\"), point 2 (line 9) holds \"%1\", "
                                   "which is out of range.\r\nFile: %2";
    const struct {
        const char* field;
        const char* shown;     // the grid's text after Open ("" when the file is refused)
        const char* message;   // the one message box, %1 the field's text ("" for none)
        const char* sent;      // the phase A voltage list sent ("" for none)
    } cases[] = {
        {"abc", "", fileA, ""},
        {"5abc", "", fileA, ""},
        {"nan", "", fileA, ""},
        {"1e999", "", fileA, ""},
        {"--5", "", fileA, ""},
        {"\"abc\"", "abc", voltA, ""},
        {"\"5abc\"", "5abc", voltA, ""},
        {"\"nan\"", "nan", voltA, ""},
        {"\"1e999\"", "1e999", voltA, ""},
        {"1e300", "", fileARange, ""},
        {"-2e9", "", fileARange, ""},
        {"\"2e9\"", "2000000000.0", voltARange, ""},
        {"\"1,5\"", "1.5", "", "inst:nsel 1;:list:volt 120.0,1.5"},
        {"\"100\"", "100.0", "", "inst:nsel 1;:list:volt 120.0,100.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        QByteArray bytes = goodBytes;
        bytes.replace(bytes.indexOf(point), 5, c.field);
        const QString bad = dir.file("case.trl");
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        frmTrnstList w;
        w.Form_Activate();
        QString chosen = good;
        SetFileDialogResponder([&](const FileDialogRequest&) -> std::optional<QString> { return chosen; });
        w.mnuFOpen->trigger();
        ASSERT_EQ(w.grdTransList->text(1, ListVoltA), "120.0");
        chosen = bad;
        ClearMsgBoxLog();
        w.mnuFOpen->trigger();
        // What the message names: the field as the file holds it, or as the grid shows it.
        const QString field = QByteArray(c.shown).isEmpty() ? QString::fromLatin1(c.field).remove('"') : QLatin1String(c.shown);
        QString message = QString::fromLatin1(c.message).arg(field);
        if (message.contains(QLatin1String("%2"))) message = message.arg(QDir::toNativeSeparators(bad));
        EXPECT_EQ(w.grdTransList->text(2, ListVoltA), QLatin1String(c.shown));
        if (QByteArray(c.shown).isEmpty()) {
            ASSERT_EQ(MsgBoxLog().size(), 1);
            EXPECT_EQ(MsgBoxLog()[0].prompt, message);
            EXPECT_EQ(w.grdTransList->text(1, ListVoltA), "");
            EXPECT_EQ(w.Lists().count(ListDwell), 0);
            EXPECT_EQ(w.TrlFileName(), "");
        } else {
            EXPECT_TRUE(MsgBoxLog().isEmpty());
            EXPECT_EQ(w.TrlFileName(), bad);
        }
        link.Source().ClearLog();
        ClearMsgBoxLog();
        w.cmdStart->click();
        const QStringList sent = Commands();
        // No list of either file: only the default points of the list reset, if anything.
        for (const QString& command : sent) {
            if (command.startsWith("inst:nsel 1;:list:volt ") && command != "inst:nsel 1;:list:volt 0") {
                EXPECT_EQ(command, QLatin1String(c.sent));
            }
            if (QByteArray(c.sent).isEmpty()) {
                EXPECT_FALSE(command.startsWith("list:dwell 0.5")) << command.toStdString();
            }
        }
        if (!QByteArray(c.sent).isEmpty()) {
            EXPECT_TRUE(sent.contains(QLatin1String(c.sent))) << sent.join(" | ").toStdString();
            EXPECT_TRUE(MsgBoxLog().isEmpty());
        } else if (!QByteArray(c.shown).isEmpty()) {
            EXPECT_TRUE(sent.isEmpty()) << sent.join(" | ").toStdString();
            ASSERT_EQ(MsgBoxLog().size(), 1);
            EXPECT_EQ(MsgBoxLog()[0].prompt, message);
        } else {
            ASSERT_EQ(MsgBoxLog().size(), 1);
            EXPECT_EQ(MsgBoxLog()[0].prompt, "Voltage phase A list is selected but not\r\nall data is entered. Run aborted.");
        }
    }
}

TEST_F(TrnstListWindow, PrintedGrid)
{
    TempDir dir;
    SetPrintToPdfFolder(dir.path());
    frmTrnstList w;
    w.grdTransList->setText(1, ListDwell, "0.5");
    w.grdTransList->setText(2, ListDwell, "1.25");
    w.mnuFPrint->trigger();
    const QStringList files = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(files.size(), 1);
    const QString text = PdfText(files[0]);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext gave nothing";
    EXPECT_TRUE(text.contains("Transient List Data"));
    EXPECT_TRUE(text.contains("Page #1"));
    EXPECT_TRUE(text.contains("Maker Ltd"));
    EXPECT_TRUE(text.contains(QRegularExpression("List \\S+ = "))) << text.toStdString();   // "fi" may come as one glyph
    EXPECT_TRUE(text.contains("Printed on: "));
    EXPECT_TRUE(text.contains("Dwell"));
    EXPECT_TRUE(text.contains("1.250"));
}

// A source that stops answering the poll: the window names the lost source and the way back in its box
// and its status bar, whole, never "completed".
TEST_F(TrnstListWindow, ALostSourceIsNamedWithTheWayBackWholeInTheStatusBar)
{
    ASSERT_TRUE(link.UseLan());
    FakeFaults f;
    f.silentAt = "trig:stat?";
    link.Source().SetFaults(f);
    frmTrnstList w;
    w.Form_Activate();
    w.chkSelect[0]->setChecked(true);
    for (int r = 1; r <= 2; ++r) {
        w.grdTransList->setText(r, ListDwell, "1");
        w.grdTransList->setText(r, ListFreq, "60");
        w.grdTransList->setText(r, ListFreqSlew, "100");
        w.grdTransList->setText(r, ListVoltA, "120");
        w.grdTransList->setText(r, ListSlewA, "1000");
        w.grdTransList->setText(r, ListFuncA, "sin");
        w.grdTransList->setText(r, ListRepeat, "0");
    }
    w.show();
    w.cmdStart->click();
    const QString lost = QStringLiteral("Transient execution error: Source lost: no reply from the source to \"trig:stat?\". ")
                       + QLatin1String(kWayBackText);
    EXPECT_EQ(w.statusBar()->currentMessage(), lost);
    EXPECT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().value(0).prompt, lost);
    Settle();
    const QRect wrapped = w.statusBar()->fontMetrics().boundingRect(QRect(0, 0, w.statusBar()->width() - 18, 10000),
                                                                    Qt::TextWordWrap, lost);
    EXPECT_GE(w.statusBar()->height(), wrapped.height());
    SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmTrnstList_lost.png")));
}

// Closing while a run polls: the run's stop, then the closing sequence, then the window goes.
TEST_F(TrnstListWindow, CloseDuringARun)
{
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue("TRIG:STAT", "RUNNING");
    auto* w = new frmTrnstList;
    QPointer<frmTrnstList> guard(w);
    w->Form_Activate();   // single phase: "Volt B/C Select" cleared
    w->chkSelect[0]->setChecked(true);
    for (int r = 1; r <= 2; ++r) {
        w->grdTransList->setText(r, ListDwell, "1");
        w->grdTransList->setText(r, ListFreq, "60");
        w->grdTransList->setText(r, ListFreqSlew, "100");
        w->grdTransList->setText(r, ListVoltA, "120");
        w->grdTransList->setText(r, ListSlewA, "1000");
        w->grdTransList->setText(r, ListFuncA, "sin");
        w->grdTransList->setText(r, ListRepeat, "0");
    }
    link.Source().ClearLog();
    bool closedWhileRunning = false;
    QTimer::singleShot(300, w, [&] {
        EXPECT_TRUE(w->Running());
        EXPECT_FALSE(w->cmdStart->isEnabled());
        EXPECT_TRUE(w->cmdStop->isEnabled());
        link.Source().SetValue("TRIG:STAT", "IDLE");
        w->close();
        closedWhileRunning = !guard.isNull();
    });
    w->cmdStart->click();
    Settle(200);
    EXPECT_TRUE(closedWhileRunning);
    EXPECT_TRUE(guard.isNull());
    const QStringList c = Commands();
    const qsizetype stop = c.indexOf("OUTP:TTLT:STAT OFF");
    ASSERT_GT(stop, 0) << c.join(" | ").toStdString();
    EXPECT_EQ(c[stop - 1], "abort");
    EXPECT_EQ(c[stop + 1], "OUTP:TTLT:MODE FSTR");
    const QStringList closing = c.mid(stop + 2);
    ASSERT_FALSE(closing.isEmpty());
    EXPECT_EQ(closing.first(), "abort");
    EXPECT_EQ(closing.mid(closing.size() - 4),
              QStringList({"freq:mode fix;:freq:slew:mode fix", "inst:coup all", "volt:mode fix;:volt:slew:mode fix",
                           "func:mode fix"}));
}

} // namespace
