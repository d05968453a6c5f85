#include "common/gridkeys.h"
#include "common/openlist.h"
#include "io/programreset.h"
#include "common/privatefolders.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "fakesource/fakelink.h"
#include "fakesource/fakescope.h"
#include "shell/forms.h"
#include "shell/runregistry.h"
#include "core/globals.h"
#include "io/exchange.h"
#include "io/transports.h"
#include "platform/events/windowlifetime.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/gpib/gpib.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "waveforms/frmArb.h"
#include "waveforms/frmDSOmdl.h"
#include "waveforms/frmEdit.h"
#include "waveforms/frmLibrary.h"
#include "waveforms/frmWaveLibrary.h"
#include "waveforms/library_logic.h"
#include "waveforms/state.h"
#include "waveforms/windows.h"

#include <QAccessible>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr float kArbwindowsPeak = 212.13203f;

class ArbWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gAppTitle = "KQ GUI";
        gCmdDelay = 1;
        gArbDownloadDelay = 1;
        gVoltRange = RangeLow;
        gVacLowMax = 150;
        gVacHighMax = 300;
        gWaveCount = 5;
        gWaveNames[0] = "SINEWAVE";
        gWaveNames[1] = "SQUARE";
        gWaveNames[2] = "CLIPSINE";
        gWaveNames[3] = "FIRST";
        gWaveNames[4] = "";
        gWaveNames[5] = "USER1";
        Clock::SetSpeed(20);
        ClearMsgBoxLog();
        SetMsgBoxResponder([this](const MsgBoxRequest&) {
            MsgBoxAnswer a;
            a.button = answer;
            return a;
        });
        SetFileDialogResponder([this](const FileDialogRequest&) -> std::optional<QString> { return chosen; });
        RegisterWaveformsWindows();
    }
    void TearDown() override
    {
        delete arb;
        SetMsgBoxResponder(nullptr);
        SetFileDialogResponder(nullptr);
        ResetInterfaceObjects();
        SetGpibBackend(nullptr);
        Forms::Clear();
        Clock::SetSpeed(1);
    }
    QStringList Prompts() const
    {
        QStringList out;
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;
        return out;
    }
    void FillWave()
    {
        for (int i = 0; i < kArbPoints; ++i) gArbWave[size_t(i)] = float(0.6 * std::sin(2 * M_PI * i / 1024) + 0.001 * i / 7.0);
    }

    TempDir dir;
    int answer = vbYes;
    std::optional<QString> chosen;
    QPointer<frmArb> arb;
};

} // namespace

TEST_F(ArbWindowsTest, ArbitraryWindowOpensOnTheFirstRegisterAndPassesTheCheck)
{
    FillWave();
    arb = new frmArb;
    EXPECT_EQ(arb->windowTitle(), "Arbitrary Waveforms");
    EXPECT_EQ(arb->cmbWaveform->count(), 3);
    EXPECT_EQ(arb->RegisterName, "FIRST");
    EXPECT_EQ(arb->fraPreview->title(), "Preview Waveform: FIRST");
    EXPECT_TRUE(arb->Pego1->title().startsWith("Vrms = ")) << qPrintable(arb->Pego1->title());
    EXPECT_NEAR(arb->Pego1->value(0, 256), 0.6 * kArbwindowsPeak + 0.001 * 256 / 7.0 * kArbwindowsPeak, 1e-2);
    EXPECT_EQ(arb->Pego1->points(), 1023);
    EXPECT_EQ(arb->StatusText(), "Left mouse button zooms, right mouse button draws...");
    EXPECT_WINDOW_OK(arb.data());
    arb->grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmArb.png")));
    arb->optView_Click(1);
    EXPECT_TRUE(arb->Pego1->histogram());
    arb->grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmArb-hist.png")));
    arb->Form_Activate();   // back to the line
    EXPECT_TRUE(arb->optView[0]->isChecked());
    EXPECT_FALSE(arb->Pego1->histogram());
    arb->resize(1000, 700);
    QApplication::processEvents();
    arb->grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmArb-big.png")));

    // No user register: nothing selected, no name.
    gWaveCount = 2;
    arb->Form_Activate();
    EXPECT_EQ(arb->cmbWaveform->count(), 0);
    EXPECT_EQ(arb->cmbWaveform->currentIndex(), -1);
    EXPECT_EQ(arb->RegisterName, "");
}

TEST_F(ArbWindowsTest, ScopeUploadOnlyForTheHpScopeAtAnotherAddress)
{
    struct Case {
        int model, scope, source;
        bool enabled;
    };
    arb = new frmArb;
    for (const Case& c : std::vector<Case>{{1, 7, 1, true}, {1, 1, 1, false}, {1, 0, 1, false}, {3, 7, 1, false}, {4, 7, 1, false}}) {
        gScopeModel = c.model;
        gScopeAddress = c.scope;
        gSourceAddress = c.source;
        arb->Form_Activate();
        EXPECT_EQ(arb->cmdDSO->isEnabled(), c.enabled) << c.model << " " << c.scope;
    }
}

TEST_F(ArbWindowsTest, RightButtonDrawsInGraphUnits)
{
    arb = new frmArb;
    arb->show();
    QApplication::processEvents();
    auto* view = arb->Pego1->findChild<QChartView*>();
    ASSERT_TRUE(view);
    QChart* chart = arb->Pego1->chart();
    auto at = [&](double point, double volts) {
        const QPointF scene = chart->mapToScene(chart->mapToPosition(QPointF(point, volts), chart->series().first()));
        return view->mapFromScene(scene);
    };
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, at(100, 50));
    EXPECT_TRUE(arb->DrawingActive);
    EXPECT_NEAR(arb->Anchor.point, 100, 1);
    QMouseEvent move(QEvent::MouseMove, at(200, 100), view->viewport()->mapToGlobal(at(200, 100)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at(200, 100));
    EXPECT_FALSE(arb->DrawingActive);
    EXPECT_NEAR(double(gArbWave[150]) * kArbwindowsPeak, 75, 3);
    EXPECT_NEAR(arb->Pego1->value(0, 150), 75, 3);
    EXPECT_FALSE(arb->Pego1->isZoomed());
    EXPECT_NE(arb->Pego1->title(), "Vrms = 0 V");
}

// A waveform file whose name holds "&": the preview frame's title shows the name as written.
TEST_F(ArbWindowsTest, AWaveformNameWithAnAmpersandShowsAsWritten)
{
    ArbPoints flat{};
    ASSERT_TRUE(WriteAbwFile(dir.file("x&y.abw"), flat));
    arb = new frmArb;
    arb->show();
    chosen = dir.file("x&y.abw");
    arb->cmdLoad_Click();
    EXPECT_EQ(arb->RegisterName, "X&Y");
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(arb->fraPreview);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->text(QAccessible::Name), "Preview Waveform: X&Y");
}

TEST_F(ArbWindowsTest, LoadThenTransferUsesTheFilesName)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gFirmwareRevNum = 4.4;
    ArbPoints ramp{};
    for (int i = 0; i < kArbPoints; ++i) ramp[size_t(i)] = float(i) / 1024.0f;
    ASSERT_TRUE(WriteAbwFile(dir.file("RAMP.abw"), ramp));
    arb = new frmArb;
    arb->show();
    QApplication::processEvents();
    chosen = dir.file("RAMP");
    arb->cmdLoad_Click();
    QApplication::processEvents();
    EXPECT_EQ(arb->RegisterName, "RAMP");
    EXPECT_EQ(arb->fraPreview->title(), "Preview Waveform: RAMP");
    EXPECT_FLOAT_EQ(gArbWave[512], 0.5f);
    link.Source().ClearLog();
    arb->cmdTransfer_Click();
    QStringList defs;
    for (const QString& l : link.Source().Lines())
        if (l.startsWith("trac:def", Qt::CaseInsensitive)) defs << l.trimmed();
    EXPECT_EQ(defs, QStringList{"trac:def RAMP"});
    EXPECT_EQ(arb->cmbWaveform->itemText(0), "RAMP");   // the selected register takes the new name
    EXPECT_EQ(link.Source().Value("TRAC:POINTS:RAMP"), "1024");
}

TEST_F(ArbWindowsTest, SaveAsAsksBeforeOverwriting)
{
    FillWave();
    arb = new frmArb;
    const QString path = dir.file("KEEP.abw");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    chosen = path;
    answer = vbNo;
    arb->cmdSaveAs_Click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "File specified already exists.\r\nDo you want to overwrite this file?");
    EXPECT_EQ(ReadText(path), "old");
    EXPECT_EQ(arb->RegisterName, "FIRST");
    answer = vbYes;
    arb->cmdSaveAs_Click();
    ArbPoints back{};
    EXPECT_EQ(ReadAbwFile(path, back), "");
    EXPECT_NEAR(back[300], gArbWave[300], 1e-6);
    EXPECT_EQ(arb->RegisterName, "KEEP");
}

TEST_F(ArbWindowsTest, PreviewFollowsTheEditorAndTheLibrary)
{
    FillWave();
    arb = new frmArb;
    arb->cmbWaveform->setCurrentIndex(2);
    EXPECT_EQ(arb->RegisterName, "USER1");
    Forms::Register("frmEdit", [](const Forms::Request& r) {
        frmEdit d(r.owner);
        d.grdEdit->setText(1, 1, "100");
        d.PointsChanged = true;
        d.cmdOK_Click();
    });
    const QString before = arb->Pego1->title();
    arb->cmdEdit_Click();
    EXPECT_NEAR(arb->Pego1->value(0, 0), 100, 1e-3);
    EXPECT_NE(arb->Pego1->title(), before);
    EXPECT_EQ(arb->RegisterName, "FIRST");
    EXPECT_EQ(arb->StatusText(), "Left mouse button zooms, right mouse button draws...");

    Forms::Register("frmLibrary", [](const Forms::Request& r) {
        frmLibrary d(r.owner);
        d.optStd_Click(1);
        d.cmdOK_Click();
    });
    arb->cmdLibrary_Click();
    EXPECT_NEAR(arb->Pego1->value(0, 256), kArbwindowsPeak, 1e-3);
    EXPECT_TRUE(arb->Pego1->title().startsWith("Vrms = 122.4")) << qPrintable(arb->Pego1->title());
}

TEST_F(ArbWindowsTest, EditorClosesOnlyWithEveryRowValid)
{
    FillWave();
    const ArbPoints before = gArbWave;
    {
        frmEdit d;
        EXPECT_EQ(d.windowTitle(), "Waveform Editor");
        EXPECT_EQ(d.grdEdit->maxRows(), 1024);
        EXPECT_WINDOW_OK(&d);
        d.grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmEdit.png")));
        gDialogResult = 7;
        d.cmdOK_Click();
        EXPECT_EQ(gDialogResult, 0);
        EXPECT_EQ(gArbWave, before);   // bit for bit
    }
    {
        frmEdit d;
        d.grdEdit->setText(37, 1, "");
        d.PointsChanged = true;
        gDialogResult = 7;
        d.cmdOK_Click();
        EXPECT_EQ(Prompts(), QStringList{"Found Data Entry Error at Position 37. Please Correct."});
        EXPECT_EQ(gArbWave, before);
        EXPECT_EQ(gDialogResult, 7);
        EXPECT_EQ(d.CurrentRow, 37);
        d.cmdCancel_Click();
        EXPECT_EQ(gDialogResult, 0);
        EXPECT_EQ(gArbWave, before);
    }
    {
        frmEdit d;
        d.CurrentRow = 1;
        d.cmdDelete_Click();
        EXPECT_EQ(d.grdEdit->text(1, 1), d.grdEdit->text(1, 1));
        EXPECT_EQ(d.grdEdit->text(1024, 1), "0");
        d.cmdInsert_Click();
        EXPECT_EQ(d.grdEdit->text(1, 1), "0");
        d.grdEdit->setText(2, 1, "50");
        d.cmdOK_Click();
        EXPECT_EQ(gDialogResult, 1);
        EXPECT_EQ(gArbWave[0], 0.0f);
        EXPECT_FLOAT_EQ(gArbWave[1], 50.0f / kArbwindowsPeak);
        for (int i = 2; i < 1024; ++i) {
            const double volts = double(gArbWave[size_t(i)]) * kArbwindowsPeak;
            ASSERT_NEAR(volts, std::nearbyint(volts), 1e-3) << i;
            ASSERT_NEAR(volts, double(before[size_t(i)]) * kArbwindowsPeak, 0.5 + 1e-3) << i;
        }
    }
}

TEST_F(ArbWindowsTest, LibraryDialogEntriesAndCancel)
{
    gArbRestriction = true;   // protection off: the cycles list shows
    FillWave();
    const ArbPoints before = gArbWave;
    auto* d = new frmLibrary;
    EXPECT_EQ(d->windowTitle(), "Standard Waveform Library");
    EXPECT_FALSE(d->cmbMult->isHidden());
    EXPECT_EQ(d->cmbMult->count(), 8);
    EXPECT_WINDOW_OK(d);
    d->grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmLibrary.png")));
    d->optStd_Click(5);
    EXPECT_TRUE(d->txtLevel->isEnabled());
    EXPECT_FALSE(d->txtSine->isEnabled());
    EXPECT_TRUE(d->cmbMult->isEnabled());
    d->txtLevel->setText("-");
    EXPECT_EQ(d->txtLevel->text(), "0");
    d->txtSine->setText("");
    EXPECT_EQ(d->txtSine->text(), "20");
    d->txtWidth->setText("12");
    d->txtAngle->setText("400");
    EXPECT_EQ(d->txtAngle->text(), "348");
    d->spnAngle[0]->click();
    EXPECT_EQ(d->txtAngle->text(), "348");
    d->cmdCancel_Click();
    EXPECT_TRUE(d->Unloaded());
    EXPECT_EQ(gDialogResult, 0);
    EXPECT_EQ(gArbWave, before);
    delete d;
    // The next opening starts from the design values.
    gArbRestriction = false;
    frmLibrary again;
    EXPECT_TRUE(again.optStd[0]->isChecked());
    EXPECT_EQ(again.txtSine->text(), "100");
    EXPECT_EQ(again.txtAngle->text(), "90");
    EXPECT_TRUE(again.cmbMult->isHidden());
    EXPECT_FALSE(again.txtLevel->isEnabled());
    again.optStd_Click(2);
    again.cmdOK_Click();
    EXPECT_EQ(gDialogResult, 1);
    EXPECT_EQ(gArbWave[205], 1.0f);
    EXPECT_TRUE(again.isHidden());
    EXPECT_FALSE(again.Unloaded());
}

TEST_F(ArbWindowsTest, ScopeCheckAgainstTheFakeScope)
{
    FakeLink link;
    link.UseNiGpib(1);
    FakeScope scope;
    link.Gpib().Attach(7, &scope.Source());
    gScopeModel = 1;
    gScopeAddress = 7;
    frmDSOmdl d;
    EXPECT_EQ(d.windowTitle(), "Select DSO Model");
    EXPECT_EQ(d.txtDSOAdr->text(), "7");
    EXPECT_TRUE(d.optDSO[1]->isChecked());
    EXPECT_WINDOW_OK(&d);
    d.grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmDSOmdl.png")));

    scope.SetIdentity("HEWLETT-PACKARD,54622A,0,A.01");
    d.cmdVerify_Click();
    EXPECT_EQ(Prompts(), QStringList{"Found: HEWLETT-PACKARD,54622A,0,A.01 at IEEE Address 7"});
    EXPECT_EQ(gScopeModel, 1);
    EXPECT_TRUE(d.cmdVerify->isEnabled());
    EXPECT_TRUE(scope.Source().Lines().contains("*IDN? ") || scope.Source().Lines().contains("*IDN?"))
        << qPrintable(scope.Source().Lines().join('|'));

    ClearMsgBoxLog();
    scope.SetIdentity("OTHER,DSO-2000,1,1.0");
    d.cmdVerify_Click();
    EXPECT_EQ(Prompts(), QStringList{"Unable to Find HP54600 Series at IEEE Address 7"});
    EXPECT_EQ(gScopeModel, ScopeNone);
    // "Cl&ose" never turns a failed check into a model.
    d.cmdOK_Click();
    EXPECT_EQ(gScopeModel, ScopeNone);

    // A passed check records the selected model again.
    frmDSOmdl d2;
    d2.optDSO[1]->setChecked(true);
    scope.SetIdentity("HEWLETT-PACKARD,54622A,0,A.01");
    d2.cmdVerify_Click();
    EXPECT_EQ(gScopeModel, ScopeHp54600);

    // Under another window's run, and while a step with the source is in progress, the check is refused and
    // named, and nothing goes on the bus (no interface clear either: it would reset the source's interface).
    const auto busCalls = [&link] {
        QStringList calls;
        for (const FakeGpibCall& c : link.Gpib().Calls()) calls << c.name;
        return calls;
    };
    {
        QWidget runWindow;
        runWindow.setWindowTitle(QStringLiteral("Mil-Std 704 Test Tables"));
        const RunRegistration run(&runWindow, RunKind::Run, [] { return true; }, [] {});
        ClearMsgBoxLog();
        scope.Source().ClearLog();
        link.Gpib().ClearCalls();
        {
            const WindowHandlerScope own(&d2);
            d2.cmdVerify_Click();
        }
        ASSERT_EQ(Prompts().size(), 1);
        EXPECT_TRUE(Prompts()[0].startsWith(QStringLiteral("The oscilloscope was not checked: "))) << qPrintable(Prompts()[0]);
        EXPECT_TRUE(Prompts()[0].contains(QStringLiteral("Mil-Std 704 Test Tables"))) << qPrintable(Prompts()[0]);
        EXPECT_EQ(gScopeModel, ScopeHp54600);
        EXPECT_TRUE(d2.cmdVerify->isEnabled());
        EXPECT_TRUE(scope.Source().Lines().isEmpty()) << qPrintable(scope.Source().Lines().join('|'));
        EXPECT_TRUE(busCalls().isEmpty()) << qPrintable(busCalls().join('|'));
    }
    {
        ClearMsgBoxLog();
        link.Gpib().ClearCalls();
        std::optional<ExchangeHold> step;
        step.emplace();
        d2.cmdVerify_Click();
        step.reset();
        ASSERT_EQ(Prompts().size(), 1);
        EXPECT_EQ(Prompts()[0], QStringLiteral("The oscilloscope was not checked: ") + QLatin1String(kConnectionBusyReason) + QLatin1Char('.'));
        EXPECT_TRUE(scope.Source().Lines().isEmpty()) << qPrintable(scope.Source().Lines().join('|'));
        EXPECT_TRUE(busCalls().isEmpty()) << qPrintable(busCalls().join('|'));
    }

    // Typed limits.
    ClearMsgBoxLog();
    d2.txtDSOAdr->setText("45");
    EXPECT_EQ(d2.txtDSOAdr->text(), "30");
    d2.txtDSOAdr->setText("-3");
    EXPECT_EQ(d2.txtDSOAdr->text(), "0");
    EXPECT_EQ(Prompts(), (QStringList{"IEEE Address cannot be higher than 30. Address will be reset to 30",
                                      "IEEE Address cannot be less than 0. Address will be reset to 0 !"}));
    d2.spnDSOAdr_Click(0);
    EXPECT_EQ(d2.txtDSOAdr->text(), "0");

    // The clash with the source on NI GPIB.
    ClearMsgBoxLog();
    gSourceAddress = 1;
    d2.txtDSOAdr->setText("1");
    d2.cmdOK_Click();
    EXPECT_EQ(Prompts(), QStringList{"Selected IEEE address already in use by AC Source! Please specify different address value."});
    EXPECT_EQ(gScopeAddress, 7);
    d2.cmdVerify_Click();
    EXPECT_EQ(gScopeModel, ScopeNone);
    gInterfaceType = InterfaceRs232;
    d2.cmdOK_Click();
    EXPECT_EQ(gScopeAddress, 1);
}

namespace {

// A folder of `count` waveform files W00.abw, W01.abw, ... (file k a level of k / 100).
void MakeLibrary(const TempDir& dir, int count)
{
    for (int k = 0; k < count; ++k) {
        ArbPoints p;
        p.fill(float(k) / 100.0f);
        for (int i = 0; i < kArbPoints; i += 3) p[size_t(i)] = float(std::sin(i * 0.02)) * 0.9f;
        ASSERT_TRUE(WriteAbwFile(dir.file(QString("W%1.abw").arg(k, 2, 10, QLatin1Char('0'))), p));
    }
}

} // namespace

TEST_F(ArbWindowsTest, DiskLibraryPagesAndTheWindowCheck)
{
    MakeLibrary(dir, 60);
    gWaveLibDir = dir.path();
    frmWaveLibrary w;
    EXPECT_EQ(w.tbsWaveforms->count(), 5);
    EXPECT_EQ(w.tbsWaveforms->tabText(0), "Group &1");
    EXPECT_EQ(w.windowTitle(), "Disk Waveform Library - W00");
    EXPECT_FLOAT_EQ(gArbWave[1], 0.0f);   // the page's first file
    EXPECT_WINDOW_OK(&w);
    w.grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmWaveLibrary.png")));
    const std::vector<int> visible = {12, 12, 12, 12, 9};
    for (int p = 0; p < 5; ++p) {
        w.ShowLibraryPage(p);
        int shown = 0;
        for (Graph* g : w.Pego1) shown += g->isHidden() ? 0 : 1;
        EXPECT_EQ(shown, visible[size_t(p)]) << p;
    }
    EXPECT_EQ(FileTitle(w.PagePaths[8]), "W56");
    EXPECT_TRUE(w.PagePaths[9].isEmpty());

    // An empty folder hides every thumbnail and leaves the buffer.
    TempDir empty;
    const ArbPoints before = gArbWave;
    w.OpenFolder(empty.path());
    EXPECT_EQ(w.windowTitle(), "Disk Waveform Library - ");
    EXPECT_EQ(gArbWave, before);
    EXPECT_EQ(gWaveLibDir, empty.path());

    // A missing folder falls back to the program folder without a message.
    gWaveLibDir = dir.file("gone");
    frmWaveLibrary fallback;
    EXPECT_NE(gWaveLibDir, dir.file("gone"));
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST_F(ArbWindowsTest, XfrAllStopsAtFullMemoryAndStillShowsEveryPage)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gFirmwareRevNum = 3.0;   // the chunked download
    link.Source().SetValue("TRAC:LIMIT", "19");
    MakeLibrary(dir, 60);
    gWaveLibDir = dir.path();
    frmWaveLibrary w;
    w.tbsWaveforms->setCurrentIndex(1);
    QList<int> pages;
    w.onPageShown = [&](int page) { pages << page; };
    link.Source().ClearLog();
    w.cmdDownLoadAll_Click();
    QStringList defs;
    for (const QString& l : link.Source().Lines())
        if (l.startsWith("TRAC:DEF", Qt::CaseInsensitive)) defs << l.trimmed();
    ASSERT_EQ(defs.size(), 20);   // the 20th definition meets the full memory
    EXPECT_EQ(defs[0], "TRAC:DEF W00");
    EXPECT_EQ(defs[19], "TRAC:DEF W19");
    int data = 0;
    for (const QString& l : link.Source().Lines()) data += l.startsWith("TRAC:DATA", Qt::CaseInsensitive) ? 1 : 0;
    EXPECT_EQ(data, 19);
    EXPECT_EQ(pages, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(w.windowTitle(), "Disk Waveform Library - W12");   // the selected page again
    EXPECT_EQ(Prompts().size(), 1);

    // The one-command download stops the batch too: one memory-full box.
    gFirmwareRevNum = 4.4;
    ClearMsgBoxLog();
    link.Source().ClearLog();
    w.cmdDownLoadAll_Click();
    EXPECT_EQ(Prompts().size(), 1);
    ASSERT_FALSE(Prompts().isEmpty());
    EXPECT_TRUE(Prompts()[0].startsWith("AC Source waveform memory is full.")) << qPrintable(Prompts()[0]);
}

// A download pressed while another window's run goes on is refused at once: it writes nothing, says so
// naming the run (its status and a box that waits for nothing), and goes down neither then nor after.
TEST_F(ArbWindowsTest, ADownloadPressedDuringAnotherWindowsRunIsRefused)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gFirmwareRevNum = 4.4;
    MakeLibrary(dir, 3);
    gWaveLibDir = dir.path();
    frmWaveLibrary w;
    w.show();
    QWidget runWindow;
    runWindow.setWindowTitle(QStringLiteral("Transient List"));
    bool running = true;
    const RunRegistration run(&runWindow, RunKind::Run, [&running] { return running; }, [] {});
    link.Source().ClearLog();
    w.cmdDownLoadGroup_Click();
    const QString refused = RunRegistry::RefusalText(QStringLiteral("Transient List"), RunRegistry::RunRefusal::Start);
    EXPECT_EQ(w.statusBar()->currentMessage(), refused);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().front().prompt, refused);
    EXPECT_TRUE(MsgBoxLog().front().noWait);
    running = false;
    WaitUntil([] { return false; }, 500);
    link.WaitForWritten();
    EXPECT_TRUE(link.Source().Lines().isEmpty()) << link.Source().Lines().join('|').toStdString();
}

// Escape on an open drop-down list closes the list alone, and what was chosen stays; Escape that reaches
// the window (no list open) is its Cancel.
TEST_F(ArbWindowsTest, EscapeOnAnOpenListClosesTheListOnly)
{
    FillWave();
    gWaveLibDir = dir.path();
    arb = new frmArb;
    QPointer<frmWaveLibrary> library = new frmWaveLibrary;
    struct Case {
        const char* name;
        QWidget* window;
        QComboBox* list;
    };
    for (const Case& c : {Case{"arbitrary", arb.data(), arb->cmbWaveform}, Case{"disk library", library.data(), library->drvDriveLetter}}) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> window = c.window;
        window->show();
        window->activateWindow();
        for (KeyRoute route : kKeyRoutes) {
            ASSERT_TRUE(PressOnOpenList(c.list, Qt::Key_Escape, route));
            EXPECT_FALSE(c.list->view()->isVisible());
            ASSERT_TRUE(window);
            EXPECT_FALSE(window->isHidden());
        }
        // The list closed: the window's Escape is Cancel.
        c.list->setFocus();
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(!window || window->isHidden());
    }
    delete library;
}

TEST_F(ArbWindowsTest, TheMainWindowsNamesOpenTheWindows)
{
    for (const char* name : {"frmArb", "frmWaveLibrary", "frmDSOmdl", "frmEdit", "frmLibrary"}) EXPECT_TRUE(Forms::Has(name)) << name;
    gWaveLibDir = dir.path();
    ASSERT_TRUE(Forms::Run("frmArb", Forms::Action::ShowModeless));
    ASSERT_TRUE(Forms::Run("frmWaveLibrary", Forms::Action::ShowModeless));
    QPointer<frmArb> opened;
    QPointer<frmWaveLibrary> library;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* a = qobject_cast<frmArb*>(top)) opened = a;
        if (auto* l = qobject_cast<frmWaveLibrary*>(top)) library = l;
    }
    ASSERT_TRUE(opened);
    ASSERT_TRUE(library);
    EXPECT_FALSE(opened->isHidden());
    // A second request brings the same window forward.
    Forms::Run("frmArb", Forms::Action::ShowModeless);
    int count = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) count += qobject_cast<frmArb*>(top) && !top->isHidden() ? 1 : 0;
    EXPECT_EQ(count, 1);
    opened->cmdCancel_Click();
    library->cmdOK_Click();
    EXPECT_EQ(gDialogResult, 1);
    QApplication::processEvents();
}

// The editor's points refuse what is no number, with the reason, in either locale (the grid reads entries
// with the locale's mark), each cell keeping its value.
TEST_F(ArbWindowsTest, EditorPointsRefuseWhatIsNoNumber)
{
    FillWave();
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "de_DE" : "C");
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        gDecimalChar = german ? 44 : 46;
        frmEdit d;
        EXPECT_TRUE(GridCellRefusesNonNumbers(*d.grdEdit, 5, 1));
    }
    gDecimalChar = 46;
}
