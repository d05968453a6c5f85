// The waveform window and the two trace settings dialogs: layout, activation rules, the transient flag,
// continuous mode and closing during a retrieval, data files, prints and the settings they store.
#include "common/qtprinters.h"
#include "common/reportcheck.h"
#include "common/entryfocus.h"
#include "common/openlist.h"
#include "common/privatefolders.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "common/windowcheck.h"
#include "common/windowqueue.h"
#include "fakesource/fakelink.h"
#include "fakesource/handlers.h"
#include "fakesource/sampleblock.h"
#include "core/conversions.h"
#include "shell/forms.h"
#include "measure/frmMeasGraphSetup.h"
#include "measure/frmTMeas.h"
#include "measure/frmWaveStp.h"
#include "measure/measfixture.h"
#include "measure/wavecapture.h"
#include "measure/windows.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "platform/documents/printer.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QTimer>
#include <QWindow>
#include <memory>

namespace {

class WaveWindow : public MeasFixture {
protected:
    void SetUp() override
    {
        MeasFixture::SetUp();
        gInterfaceType = InterfaceSimulation;
        gOutputOn = 1;
        gPhase[0].Voltage = 120;
        gPhase[0].CurrLimit = 2;
        gAcqInterval = 25.6f;
        gManufacturer = QStringLiteral("Korvanth");
    }
    void TearDown() override
    {
        SetFileDialogResponder(nullptr);
        SetPrintToPdfFolder(QString());
        SetPrintDialogResponder(nullptr);
        MeasFixture::TearDown();
    }
    void Answer(const QString& path)
    {
        SetFileDialogResponder([path](const FileDialogRequest&) { return std::optional<QString>(path); });
    }
    // The window's sample table printed: the text of its PDF.
    QString PrintTable(frmTMeas& w)
    {
        SetPrintToPdfFolder(dir.path());
        SetPrintDialogResponder([](QPrinter&, bool) { return true; });
        w.cmbPrint->setCurrentIndex(1);
        w.PrintWaveData();
        const QStringList pdfs = PrintedPdfFiles();
        EXPECT_EQ(pdfs.size(), 1);
        return pdfs.isEmpty() ? QString() : PdfText(pdfs[0]);
    }
    TempDir dir;
};

MsgBoxAnswer Answered(int button)
{
    MsgBoxAnswer a;
    a.button = button;
    return a;
}

void SaveRendering(QWidget* w, const char* name) { ExpectLaidOutAndRendered(w, QLatin1String(name)); }

} // namespace

TEST_F(WaveWindow, WindowsAtTheirDefaultSizes)
{
    for (int three : {0, 1}) {
        gPhaseMode = three;
        frmTMeas w;
        // Nothing captured yet: no readout shows a value.
        for (const QLabel* l : w.lblMeas) EXPECT_EQ(l->text(), QStringLiteral("n/a"));
        w.Form_Activate();
        SaveRendering(&w, three ? "frmTMeas-three" : "frmTMeas-single");
        if (three) continue;
        // Nor do the trace's extremes, until a capture takes them.
        EXPECT_EQ(w.Pego1->subTitle(), QStringLiteral("Vmax = n/a, Vmin = n/a, Vpkpk = n/a"));
        w.RetrieveWaveData();
        EXPECT_TRUE(w.Pego1->subTitle().startsWith(QStringLiteral("Vmax = ")));
        EXPECT_FALSE(w.Pego1->subTitle().contains(QStringLiteral("n/a"))) << w.Pego1->subTitle().toStdString();
    }
    frmWaveStp stp;
    SaveRendering(&stp, "frmWaveStp");
    frmMeasGraphSetup graph;
    SaveRendering(&graph, "frmMeasGraphSetup");
}

TEST_F(WaveWindow, ActivationEnforcesTheLimits)
{
    gAcqOffset = -312;
    gAsciiTransfers = true;
    gTraceBufSize = 16;
    gTraceBufOffset = 12;
    frmTMeas w;
    w.Form_Activate();
    EXPECT_EQ(gAcqOffset, -104);
    EXPECT_EQ(w.txtOffset->text(), QStringLiteral("-104"));
    EXPECT_EQ(gTraceBufSize, 8);
    EXPECT_EQ(gTraceBufOffset, 7);
    EXPECT_EQ(gWaveTrace.mSampleCount, 2048);
    EXPECT_EQ(w.cmbParam->count(), 4);

    gPhaseMode = PhaseThree;
    gAcqInterval = 25.6f;
    gModelIndex = 17;   // not split-phase
    w.cmbParam->setCurrentIndex(3);
    w.Form_Activate();
    EXPECT_FLOAT_EQ(gAcqInterval, 31.2f);
    EXPECT_EQ(w.txtPeriod->text(), FormatDisplay(31.2, QStringLiteral("##0.0")));
    ASSERT_EQ(w.cmbParam->count(), 6);
    EXPECT_EQ(w.cmbParam->currentIndex(), 3);
    // A three-phase entry remembered in single-phase mode selects "Voltage".
    w.cmbParam->setCurrentIndex(5);
    gPhaseMode = PhaseSingle;
    w.Form_Activate();
    EXPECT_EQ(w.cmbParam->currentIndex(), 0);
    EXPECT_FALSE(w.fraPhase->isEnabled());
}

TEST_F(WaveWindow, TheTransientWindowsSetTheSyncBoxWithoutTheWindow)
{
    SetWaveSyncToTransient(true);
    EXPECT_EQ(gAcqSyncToTransient, 1);
    EXPECT_FALSE(Forms::frmTMeasLoaded());
    frmTMeas w;
    EXPECT_TRUE(w.chkSync->isChecked());
    EXPECT_FALSE(w.txtTrigPhase->isEnabled());
    EXPECT_TRUE(w.mnuASync->isChecked());
    SetWaveSyncToTransient(false);
    EXPECT_FALSE(w.chkSync->isChecked());
    EXPECT_TRUE(w.txtTrigPhase->isEnabled());
    w.mnuASync->trigger();
    EXPECT_EQ(gAcqSyncToTransient, 1);
    EXPECT_TRUE(gWaveTrace.mSyncTicked);
}

TEST_F(WaveWindow, ActivationFetchesAnArmedCaptureOnce)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    frmTMeas w;
    w.Form_Activate();
    link.Source().ClearLog();
    gTransientStarted = true;
    gAcqSyncToTransient = 1;
    w.Form_Activate();
    EXPECT_FALSE(gTransientStarted);
    EXPECT_EQ(link.Source().Lines().filter(QStringLiteral("fetch:arr")).size(), 1);
    EXPECT_EQ(link.Source().Lines().filter(QStringLiteral("init:acq")).size(), 0);
    EXPECT_EQ(gWaveTrace.mVoltSamples[5], 1005.0f);
    // The readouts of phase A follow the capture.
    EXPECT_EQ(w.lblMeas[2]->text(), FormatDisplay(1.2, QStringLiteral("##0.00")) + QStringLiteral(" %"));
    w.Form_Activate();
    EXPECT_EQ(link.Source().Lines().filter(QStringLiteral("fetch:arr")).size(), 1);
}

// The readouts after a capture show what that capture read: a readout the source answers with a text that
// is no number, with an empty line or not at all shows "n/a", never an earlier capture's value nor 0, and the
// status names each; the mode's zeros (V dc in AC mode) stay.
TEST_F(WaveWindow, AReadoutNotTakenIsNotAvailableAndNamed)
{
    const char* const kReadoutPatterns[8] = {"FETCh:VOLTage:AC?",          "FETCh:VOLTage:DC?",
                                             "FETCh:VOLTage:HARMonic:THD?", "FETCh:CURRent:AC?",
                                             "FETCh:CURRent:CREStfactor?",  "FETCh:CURRent:HARMonic:THD?",
                                             "FETCh:POWer:AC?",             "FETCh:POWer:AC:PFACtor?"};
    const auto value = [](double v, const char* mask, const char* suffix = "") {
        return FormatDisplay(v, QLatin1String(mask)) + QLatin1String(suffix);
    };
    struct Case {
        const char* name;
        int outputMode;
        std::array<int, 8> answer;   // -1: the source's own reply, else the index into kFailedAnswers
        QString status;
    };
    const Case cases[] = {
        {"each answered \"x\"", ModeAcDc, {1, 1, 1, 1, 1, 1, 1, 1},
         QStringLiteral("Not read: V rms (\"x\" is not a number), V dc (\"x\" is not a number), V THD (\"x\" is not a "
                        "number), I rms (\"x\" is not a number), I CF (\"x\" is not a number), I THD (\"x\" is not a "
                        "number), Power (\"x\" is not a number), PF (\"x\" is not a number).")},
        {"each answered empty", ModeAcDc, {0, 0, 0, 0, 0, 0, 0, 0},
         QStringLiteral("Not read: V rms (an empty reply), V dc (an empty reply), V THD (an empty reply), I rms (an empty "
                        "reply), I CF (an empty reply), I THD (an empty reply), Power (an empty reply), PF (an empty reply).")},
        {"each not answered", ModeAcDc, {2, 2, 2, 2, 2, 2, 2, 2},
         QStringLiteral("Not read: V rms (no reply), V dc (no reply), V THD (no reply), I rms (no reply), I CF (no reply), "
                        "I THD (no reply), Power (no reply), PF (no reply).")},
        {"three kinds, AC mode", ModeAc, {1, -1, -1, 2, -1, -1, -1, 0},
         QStringLiteral("Not read: V rms (\"x\" is not a number), I rms (no reply), PF (an empty reply).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gOutputMode = c.outputMode;
        FakeLink link;
        ASSERT_TRUE(link.UseLan());
        FakeSource& src = link.Source();
        src.SetValue(QStringLiteral("currAc"), QStringLiteral("4.250"));
        src.SetValue(QStringLiteral("pfac"), QStringLiteral("0.990"));
        src.SetValue(QStringLiteral("voltDc"), QStringLiteral("1.50"));
        frmTMeas w;
        w.Form_Activate();
        ClearMsgBoxLog();
        w.RetrieveWaveData();
        // A good capture first: every readout read.
        const QStringList good = {value(120, "##0.00"), value(c.outputMode == ModeAc ? 0 : 1.5, "##0.00"),
                                  value(1.2, "##0.00", " %"), value(4.25, "##0.000"), value(1.41, "##0.000"),
                                  w.lblMeas[5]->text(), value(102, "##0.0"), value(0.99, "0.000")};
        for (int k = 0; k < 8; ++k) EXPECT_EQ(w.lblMeas[size_t(k)]->text(), good[k]) << k;
        EXPECT_NE(good[5], QStringLiteral("n/a"));
        EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Ready"));

        for (int k = 0; k < 8; ++k)
            if (c.answer[size_t(k)] >= 0)
                AnswerWith(src, QLatin1String(kReadoutPatterns[k]), kFailedAnswers[c.answer[size_t(k)]].reply);
        src.SetValue(QStringLiteral("powAc"), QStringLiteral("1.25"));
        w.RetrieveWaveData();
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
        for (int k = 0; k < 8; ++k) {
            const bool failed = c.answer[size_t(k)] >= 0;
            const QString expected = failed ? QStringLiteral("n/a") : k == 6 ? value(1250, "##0.0") : good[k];
            EXPECT_EQ(w.lblMeas[size_t(k)]->text(), expected) << k;
        }
        EXPECT_EQ(w.StatusBar1->text(), c.status);
        if (c.outputMode == ModeAc) {
            w.show();
            w.grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmTMeas-readouts-three-not-read.png")));
        }
    }
}

// A phase select the source refuses before the readouts leaves every readout of this capture not read,
// named in the status: none keeps the earlier capture's value.
TEST_F(WaveWindow, ARefusedPhaseSelectLeavesTheReadoutsNotRead)
{
    gPhaseMode = PhaseThree;
    gModelIndex = 17;   // a multi-unit system: the readouts select phase 1 of their unit
    gModelPhaseAngle = 120;
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    frmTMeas w;
    w.Form_Activate();
    w.optPhs[1]->setChecked(true);
    w.RetrieveWaveData();
    ASSERT_EQ(w.lblMeas[0]->text(), FormatDisplay(120.0, QStringLiteral("##0.00")));
    FakeFaults f;
    f.refuseAt = QStringLiteral("inst:coup none;:inst:nsel 1");
    f.refuseWholeLine = true;
    f.errorCode = -221;
    f.errorText = QStringLiteral("Settings conflict");
    link.Source().SetFaults(f);
    ClearMsgBoxLog();
    w.RetrieveWaveData();
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
    for (int k : {0, 2, 3, 4, 5, 6, 7}) EXPECT_EQ(w.lblMeas[size_t(k)]->text(), QStringLiteral("n/a")) << k;
    // V dc in AC mode is the mode's 0, not a reading.
    EXPECT_EQ(w.lblMeas[1]->text(), FormatDisplay(0.0, QStringLiteral("##0.00")));
    EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Readouts not read: -221,\"Settings conflict\""));
    const QImage image = w.grab().toImage();
    image.save(QDir(RenderingFolder()).filePath(QStringLiteral("frmTMeas-readouts-not-read.png")));
}

TEST_F(WaveWindow, ContinuousModeStopsWhenUnticked)
{
    frmTMeas w;
    w.show();
    w.Form_Activate();
    w.chkContinuous->setChecked(true);
    EXPECT_FALSE(w.cmbParam->isEnabled());
    EXPECT_TRUE(w.mnuAMode->isChecked());
    int passes = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++passes == 2) {
            // A second retrieval is refused; Exit is disabled meanwhile.
            w.RetrieveWaveData();
            EXPECT_FALSE(w.mnuFExit->isEnabled());
        }
        if (passes == 4) w.mnuAMode->trigger();
    });
    tick.start(5);
    w.RetrieveWaveData();
    tick.stop();
    EXPECT_EQ(passes, 4);
    EXPECT_FALSE(w.chkContinuous->isChecked());
    EXPECT_TRUE(w.cmbParam->isEnabled());
    EXPECT_TRUE(w.mnuFExit->isEnabled());
}

// "Cont. mode" clicked as the operator clicks it (through the window system's queue) during a continuous
// retrieval: the retrieval's waits take the click, and the retrieval ends after the pass in progress.
TEST_F(WaveWindow, ContinuousModeClickedDuringTheRetrievalsWaitsEndsIt)
{
    frmTMeas w;
    w.show();
    w.Form_Activate();
    w.chkContinuous->setChecked(true);
    int passes = 0;
    bool forced = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++passes;
        if (passes == 2) WindowQueue::Click(w.chkContinuous);
        if (passes == 400 && w.chkContinuous->isChecked()) {
            forced = true;   // the click never came in: end the retrieval all the same
            w.chkContinuous->setChecked(false);
        }
    });
    tick.start(5);
    w.RetrieveWaveData();
    tick.stop();
    EXPECT_FALSE(forced);
    EXPECT_FALSE(w.chkContinuous->isChecked());
    EXPECT_TRUE(w.cmbParam->isEnabled());
}

// Over RS-232 the samples are read while the source sends them, and the Abort button shows meanwhile. The
// source trickles bytes that never make a block: Abort, clicked as the operator clicks it (through the
// window system's queue) during that read, ends it at once; the trace keeps what it showed, and no box
// blames the source for the operator's Abort.
TEST_F(WaveWindow, AbortClickedDuringASerialReadEndsTheRetrieval)
{
    Clock::SetSpeed(2);
    FakeLink link;
    ASSERT_TRUE(link.UseSerial());
    frmTMeas w;
    w.show();
    w.Form_Activate();
    const std::vector<float> before(gWaveTrace.Samples(ParamVoltage).begin(), gWaveTrace.Samples(ParamVoltage).end());
    FakeFaults trickle;
    trickle.trickleAt = QStringLiteral("fetch:arr");
    trickle.trickleMs = 100;
    trickle.trickleBytes = 2000;   // 200 s of bytes: only Abort ends the read
    link.Source().SetFaults(trickle);
    qint64 clickedAt = -1;
    QTimer abortWhenShown;
    QObject::connect(&abortWhenShown, &QTimer::timeout, [&] {
        if (clickedAt >= 0 || w.cmdAbort->isHidden()) return;
        clickedAt = Clock::NowMs();
        WindowQueue::Click(w.cmdAbort);
    });
    abortWhenShown.start(1);
    QAction* acquire = w.Toolbar1->findChild<QAction*>(QStringLiteral("tb-wavemeas"));
    ASSERT_NE(acquire, nullptr);
    WindowQueue::Click(w.Toolbar1->widgetForAction(acquire));
    EXPECT_TRUE(ServeEventsUntil([&] { return clickedAt >= 0 && !w.Retrieving(); }, ScaledMs(10000)));
    abortWhenShown.stop();
    const qint64 endedAt = Clock::NowMs();
    ASSERT_GE(clickedAt, 0) << "the Abort button never showed";
    EXPECT_FALSE(w.Retrieving());
    EXPECT_LT(endedAt - clickedAt, ScaledMs(qint64(1500))) << "clock ms from the click to the retrieval's end";
    EXPECT_TRUE(w.cmdAbort->isHidden());
    const std::vector<float> after(gWaveTrace.Samples(ParamVoltage).begin(), gWaveTrace.Samples(ParamVoltage).end());
    EXPECT_EQ(after, before);
    // The operator's own Abort is no failure of the source: no box, and the status says what happened.
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(MsgBoxLog().first().prompt);
    EXPECT_EQ(w.StatusBar1->text(), QLatin1String(kWaveRetrievalAborted));
}

TEST_F(WaveWindow, ClosingDuringARetrievalEndsItThenCloses)
{
    QPointer<frmTMeas> w = new frmTMeas;
    w->show();
    w->Form_Activate();
    w->chkContinuous->setChecked(true);
    bool stillThere = false;
    QTimer::singleShot(5, [&] {
        w->close();
        stillThere = !w.isNull() && !w->isHidden();
    });
    w->RetrieveWaveData();
    EXPECT_TRUE(stillThere);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(WaveWindow, FilesRoundTripAndDamageChangesNothing)
{
    frmTMeas w;
    w.Form_Activate();
    w.RetrieveWaveData();
    const std::array<float, 4096> captured = gWaveTrace.mVoltSamples;
    Answer(dir.file(QStringLiteral("trace")));   // no extension typed
    w.SaveWaveFileAs();
    const QString path = dir.file(QStringLiteral("trace.wfd"));
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(ReadText(path).count(QStringLiteral("\r\n")), 5 + 4096);

    // No to the overwrite question writes nothing.
    WriteText(path, QStringLiteral("keep"));
    SetMsgBoxResponder([](const MsgBoxRequest&) { return Answered(vbNo); });
    w.SaveWaveFileAs();
    EXPECT_EQ(ReadText(path), QStringLiteral("keep"));
    SetMsgBoxResponder([](const MsgBoxRequest&) { return Answered(vbYes); });
    w.SaveWaveFileAs();

    // A damaged file: the trace stays as it was.
    const QString bad = dir.file(QStringLiteral("bad.wfd"));
    WriteText(bad, QStringLiteral("\"d\"\r\n\"Current phase A\"\r\n4\r\n\"7\"\r\n10.4\r\n1\r\n2\r\n"));
    gWaveTrace.mCurrSamples.fill(3.0f);
    ClearMsgBoxLog();
    EXPECT_EQ(w.LoadWaveData(bad), ParamVoltage);
    EXPECT_EQ(gWaveTrace.mCurrSamples[0], 3.0f);
    EXPECT_EQ(gWaveTrace.mSampleCount, 4096);
    EXPECT_EQ(MsgBoxLog().size(), 1);

    gWaveTrace.mVoltSamples.fill(0);
    Answer(path);
    w.OpenWaveFile();
    for (int i = 0; i < 4096; i += 97) EXPECT_NEAR(gWaveTrace.mVoltSamples[size_t(i)], captured[size_t(i)], 1e-4);
    EXPECT_NEAR(gWaveTrace.mVoltMax, 169.7, 0.05);

    // A write that fails keeps what was there.
    QDir().mkpath(dir.file(QStringLiteral("folder.wfd")));
    ClearMsgBoxLog();
    EXPECT_FALSE(w.SaveWaveData(dir.file(QStringLiteral("folder.wfd"))));
    EXPECT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("folder.wfd"))).isDir());
}

TEST_F(WaveWindow, ALoadedTraceShowsItsOwnOffsetAndPrintsItsOwnSamples)
{
    frmTMeas w;
    w.Form_Activate();
    // A three-phase file of 256 samples per phase taken at -20 ms.
    QString text = QStringLiteral("\"01-02-2026 , 03:04:05\"\r\n\"Three phase Voltage\"\r\n256\r\n-20\r\n25.6\r\n");
    for (int i = 0; i < 256; ++i) text += QStringLiteral("1\r\n2\r\n3\r\n");
    const QString path = dir.file(QStringLiteral("iec.wfd"));
    WriteText(path, text);
    gAcqOffset = 0;
    gPhaseMode = PhaseThree;
    w.Form_Activate();
    Answer(path);
    w.OpenWaveFile();
    EXPECT_EQ(w.cmbParam->currentIndex(), ParamThreeVolt);
    EXPECT_EQ(gWaveTrace.mSampleCount, 256);
    EXPECT_EQ(w.txtOffset->text(), QStringLiteral("-20"));
    EXPECT_EQ(w.Pego1->points(), 256);
    EXPECT_EQ(w.Pego1->subsets(), 3);
    EXPECT_EQ(w.Pego1->value(2, 10), 3.0);

    const QString printed = PrintTable(w);
    EXPECT_TRUE(printed.contains(QStringLiteral("Waveform Data : Three phase Voltage @")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Korvanth - Acquisition Date : 01-02-2026 , 03:04:05")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Buf#        Value | Buf#        Value")));
    EXPECT_TRUE(printed.contains(QStringLiteral("0764")));      // the three traces, 768 samples
    EXPECT_FALSE(printed.contains(QStringLiteral("0768")));     // and no more
}

// A three-phase file whose mark (in any letter case) names a phase not captured: the window draws nothing
// for that phase and names it in its status, prints "n/a" for its samples and saves the mark again; the
// phase stays undrawn after another parameter was shown, until a capture replaces the array.
TEST_F(WaveWindow, APhaseAFileMarksNotCapturedIsDrawnAsNothing)
{
    gPhaseMode = PhaseThree;
    frmTMeas w;
    w.Form_Activate();
    std::vector<float> samples(3 * 256);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = i < 256 || i >= 512 ? 100.0f + float(i % 256) : 0.0f;
    const QByteArray head = WriteWaveFileText(QStringLiteral("01-02-2026 , 03:04:05"), QStringLiteral("Three phase Voltage"), 256,
                                              QStringLiteral("-8"), 31.2f, ParamThreeVolt, samples);
    const QString path = dir.file(QStringLiteral("marked.wfd"));
    WriteText(path, QString::fromLatin1(head + "\"not measured: phase b\"\r\n"));
    Answer(path);
    w.OpenWaveFile();
    ASSERT_EQ(w.cmbParam->currentIndex(), ParamThreeVolt);
    auto drawn = [&w] {
        std::array<bool, 3> out{};
        for (int p = 0; p < 3; ++p)
            out[size_t(p)] = !w.Pego1->isNoData(float(w.Pego1->value(p, 0))) && !w.Pego1->isNoData(float(w.Pego1->value(p, 255)));
        return out;
    };
    EXPECT_EQ(drawn(), (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(w.Pego1->value(2, 10), 110.0);
    EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Not measured: phase B"));
    SaveRendering(&w, "frmTMeas_phase_B_not_captured");

    // Saved again with the writer's mark; printed with "n/a" for phase B's samples.
    const QString out = dir.file(QStringLiteral("again.wfd"));
    ASSERT_TRUE(w.SaveWaveData(out));
    const std::optional<WaveFile> again = ReadWaveFileText(ReadBytes(out), nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->captured, (std::array<bool, 3>{true, false, true}));
    EXPECT_TRUE(ReadBytes(out).endsWith("\"Not measured: phase B\"\r\n"));
    const QString printed = PrintTable(w).simplified();
    EXPECT_TRUE(printed.contains(QStringLiteral("0252 352.000 | 0253 353.000 | 0254 354.000 | 0255 355.000")))
        << qPrintable(printed.left(2000));
    EXPECT_TRUE(printed.contains(QStringLiteral("0256 n/a | 0257 n/a | 0258 n/a | 0259 n/a")));
    EXPECT_TRUE(printed.contains(QStringLiteral("0508 n/a | 0509 n/a | 0510 n/a | 0511 n/a")));
    EXPECT_TRUE(printed.contains(QStringLiteral("0512 100.000 | 0513 101.000")));
    EXPECT_EQ(printed.count(QStringLiteral("n/a")), 256);

    // Another parameter shown, then the three phases again: phase B is still not drawn.
    w.cmbParam->setCurrentIndex(ParamVoltage);
    w.cmbParam->setCurrentIndex(ParamThreeVolt);
    EXPECT_EQ(drawn(), (std::array<bool, 3>{true, false, true}));
    // A capture of the three phases replaces the array: every phase drawn, and saved without a mark.
    w.RetrieveWaveData();
    EXPECT_EQ(drawn(), (std::array<bool, 3>{true, true, true}));
    ASSERT_TRUE(w.SaveWaveData(out));
    EXPECT_FALSE(ReadBytes(out).contains("Not measured"));
}

// A loaded file is saved as it was loaded, in either phase mode, also after the window has been
// activated again (as it is when the file dialog closes): count, interval, layout and samples.
TEST_F(WaveWindow, ALoadedFileSavesAsLoadedAfterActivation)
{
    struct Case {
        int phaseMode;
        int param;
        const char* kind;
        int listIndexAfter;   // the list: the layout where it offers it, none otherwise
    };
    const Case cases[] = {
        {PhaseThree, ParamThreeVolt, "Three phase Voltage", ParamThreeVolt},
        {PhaseSingle, ParamThreeCurr, "Three phase Current", -1},
        {PhaseSingle, ParamCurrent, "Current phase A", ParamCurrent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        gPhaseMode = c.phaseMode;
        gAcqInterval = 25.6f;
        frmTMeas w;
        w.Form_Activate();
        std::vector<float> samples(size_t(WaveTraces(c.param)) * 256);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(i % 97) - 40.5f;
        const QByteArray original = WriteWaveFileText(QStringLiteral("01-02-2026 , 03:04:05"), QString::fromLatin1(c.kind),
                                                      256, QStringLiteral("-20"), 62.4f, c.param, samples);
        const QString in = dir.file(QStringLiteral("in.wfd"));
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
        f.close();
        Answer(in);
        w.OpenWaveFile();
        w.Form_Activate();   // the file dialog's closing activates the window again
        EXPECT_EQ(w.cmbParam->currentIndex(), c.listIndexAfter);
        EXPECT_EQ(gWaveTrace.mSampleCount, 256);
        EXPECT_EQ(w.Pego1->subsets(), WaveTraces(c.param));
        const QString out = dir.file(QStringLiteral("out.wfd"));
        QFile::remove(out);
        Answer(out);
        w.SaveWaveFileAs();
        QFile saved(out);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), original);
    }
}

TEST_F(WaveWindow, GraphAndPrintColours)
{
    gTraceColor[0] = 14;
    gTraceScaleMode[0] = 2;
    gTraceScaleMax[0] = 425;
    frmTMeas w;
    w.Form_Activate();
    w.DrawWaveGraph(gWaveTrace.mThreePhaseVolt, 4096, ParamThreeVolt);
    EXPECT_EQ(w.Pego1->subsetColor(0), PaletteColor(14));
    EXPECT_EQ(w.Pego1->subsetColor(1), PaletteColor(15));
    EXPECT_EQ(w.Pego1->subsetColor(2), PaletteColor(0));
    EXPECT_DOUBLE_EQ(w.Pego1->yMin(), -425);
    EXPECT_DOUBLE_EQ(w.Pego1->yMax(), 425);
    w.DrawWaveGraph(gWaveTrace.mVoltCurrSamples, 4096, ParamBoth);
    EXPECT_TRUE(w.Pego1->subTitle().isEmpty());

    // A cancelled printer dialog prints nothing and says so; the screen colours stay.
    w.DrawWaveGraph(gWaveTrace.mVoltSamples, 4096, ParamVoltage);
    SetPrintToPdfFolder(dir.path());
    SetPrintDialogResponder([](QPrinter&, bool) { return false; });
    w.SetStatus(QStringLiteral("Ready"));
    ClearMsgBoxLog();
    w.PrintWaveData();
    EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Print request failed...Ready"));
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_TRUE(PrintedPdfFiles().isEmpty());
    SetPrintDialogResponder([](QPrinter&, bool) { return true; });
    w.SetStatus(QStringLiteral("Ready"));
    w.PrintWaveData();
    ASSERT_EQ(PrintedPdfFiles().size(), 1);
    EXPECT_TRUE(PdfText(PrintedPdfFiles()[0]).contains(QStringLiteral("Voltage for Phase A")));
    EXPECT_EQ(w.Pego1->backColor(), PaletteColor(0));
    EXPECT_EQ(w.Pego1->subsetColor(0), PaletteColor(14));
    EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Ready"));
}

// Escape on an open list of the trace set-up closes the list alone; Escape that reaches the dialog is its
// Cancel.
TEST_F(WaveWindow, EscapeOnAnOpenListOfTheTraceSetupClosesTheListOnly)
{
    frmWaveStp d;
    d.show();
    gDialogResult = 1;
    for (KeyRoute route : kKeyRoutes) {
        ASSERT_TRUE(PressOnOpenList(d.cmbGrid, Qt::Key_Escape, route));
        EXPECT_FALSE(d.cmbGrid->view()->isVisible());
        EXPECT_FALSE(d.isHidden());
        EXPECT_EQ(gDialogResult, 1);
    }
    QTest::keyClick(d.windowHandle(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(d.isHidden());
    EXPECT_EQ(gDialogResult, 0);
}

TEST_F(WaveWindow, TraceSetupStoresOnCloseOnly)
{
    gTracePrintMode = 5;
    {
        frmWaveStp d;
        EXPECT_TRUE(d.optGP[1]->isChecked());
        EXPECT_FALSE(d.chkBorder->isChecked());
        EXPECT_TRUE(d.chkWhiteBack->isChecked());
        d.hscBufferOffset->setValue(3);
        EXPECT_EQ(d.mPendingBufSize, 13);
        EXPECT_EQ(d.lblBufSize->text(), QStringLiteral("3328 Samples"));
        EXPECT_EQ(d.lblBufOffset->text(), QStringLiteral("768 Samples"));
        d.optScale[5]->setChecked(true);
        d.txtScale[2]->setText(QStringLiteral("20000"));
        d.txtScale[0]->setText(QStringLiteral("5000"));
        d.txtScale_Enter(0);
        EXPECT_EQ(d.txtScale[0]->text(), FormatDisplay(1000.0, QStringLiteral("###0.00")));
        d.cmdCancel_Click();
    }
    EXPECT_EQ(gDialogResult, 0);
    EXPECT_EQ(gTraceBufSize, 16);
    EXPECT_EQ(gTraceScaleMode[2], 0);
    {
        frmWaveStp d;
        d.hscBufferOffset->setValue(3);
        d.optScale[5]->setChecked(true);
        d.txtScale[2]->setText(QStringLiteral("20000"));
        d.optGP[0]->setChecked(true);
        d.chkBorder->setChecked(true);
        d.chkWhiteBack->setChecked(false);
        d.cmdOk_Click();
    }
    EXPECT_EQ(gDialogResult, 1);
    EXPECT_EQ(gTraceBufSize, 13);
    EXPECT_EQ(gTraceBufOffset, 3);
    EXPECT_EQ(gTraceScaleMode[2], 2);
    EXPECT_FLOAT_EQ(gTraceScaleMax[2], 20000);
    EXPECT_EQ(gTracePrintMode, 2);

    // The waveform window redraws its stored samples with the new count at once.
    RegisterMeasureWindows();
    frmTMeas w;
    w.Form_Activate();
    QTimer::singleShot(0, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<frmWaveStp*>(top)) {
                d->hscBufferSize->setValue(2);
                d->cmdOk_Click();
            }
    });
    w.ShowTraceSetup();
    EXPECT_EQ(gTraceBufSize, 2);
    EXPECT_EQ(w.Pego1->points(), 512);
}

TEST_F(WaveWindow, GraphSettingsStoreOnEveryClose)
{
    frmMeasGraphSetup d;
    d.show();
    d.cmbColor[1]->setCurrentIndex(4);
    d.optScale[1]->setChecked(true);
    d.txtScale[0]->setText(QStringLiteral("0"));
    d.close();
    EXPECT_EQ(gTraceColor[1], 4);
    EXPECT_EQ(gTraceScaleMode[0], 2);
    EXPECT_FLOAT_EQ(gTraceScaleMax[0], 0.01f);
    EXPECT_EQ(gTraceColor[2], 12);
}

// The waveform window destroyed while shown, with an edited offset box in focus: the box's handler does
// not run on the window being destroyed (the program-wide offset stays as it was).
TEST_F(WaveWindow, DestroyingTheShownWindowWithAnEditedOffsetRunsNoHandler)
{
    auto w = std::make_unique<frmTMeas>();
    w->Form_Activate();
    QLineEdit* box = w->txtOffset;
    ASSERT_TRUE(TypeIntoFocusedBox(w.get(), box, QStringLiteral("40")));
    const int offset = gAcqOffset;
    ASSERT_NE(offset, 40);
    EXPECT_EQ(EditingFinishedDuring(box, [&w] { w.reset(); }), 0);
    EXPECT_EQ(gAcqOffset, offset);
}

namespace {
// The labels of the graph's time axis, and how many time axes it has.
QStringList TimeAxisLabels(Graph* graph, int* axes)
{
    QChart* chart = graph->findChild<QChartView*>()->chart();
    const QList<QAbstractAxis*> bottom = chart->axes(Qt::Horizontal);
    *axes = int(bottom.size());
    auto* category = bottom.isEmpty() ? nullptr : qobject_cast<QCategoryAxis*>(bottom.first());
    return category ? category->categoriesLabels() : QStringList();
}

// The graph as drawn once it has settled: each drawing lays its labels out against the plot area in a few
// queued passes, which a busy machine may not have run within a fixed wait. Settled is the same picture and
// labels over three turns of the event loop (at most 5 s).
QImage SettledGraph(Graph* graph)
{
    QImage last;
    QStringList lastLabels;
    int same = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        QTest::qWait(20);
        int axes = 0;
        const QStringList labels = TimeAxisLabels(graph, &axes);
        const QImage now = graph->grab().toImage();
        same = (now == last && labels == lastLabels) ? same + 1 : 0;
        last = now;
        lastLabels = labels;
        if (same >= 2) return now;
    }
    ADD_FAILURE() << "the graph did not settle within 5 s";
    return last;
}
} // namespace

// A capture the source refuses (a reply too long, no data block) leaves the graph as it was: its time
// axis, its trace and its titles, also when the acquisition controls changed before it; the next capture
// that succeeds shows the new time axis. Compared as rendered.
TEST_F(WaveWindow, ARefusedCaptureLeavesTheGraphAsItWas)
{
    // Some 700 exchanges, each with the reply time-out of the last query (2 s on the clock): at 5 times the
    // speed a busy machine has 400 real ms for each reply.
    Clock::SetSpeed(5);
    struct Refusal { const char* what; QString reply; const char* told; bool ascii = false; };
    // In ASCII array mode: a block of hexadecimal digits with a letter past F, and the binary record of a
    // source left in binary mode ("#516384" and 16,384 bytes), whose bytes are no hexadecimal digits.
    std::vector<float> record(4096);
    for (size_t i = 0; i < record.size(); ++i) record[i] = float(1000 + i);
    QByteArray letter = EncodeSampleBlock(record, true).trimmed();
    letter.replace(7 + 100 * 8, 8, "3F80G000");
    const Refusal refusals[] = {
        {"reply too long", QString(70000, QLatin1Char('7')), "Reply too long"},
        {"no data block", QStringLiteral("0"), "No waveform data came"},
        {"a letter past F", QString::fromLatin1(letter),
         "The waveform data could not be read: sample 101 of 2048 is no number (\"3F80G000\").", true},
        {"a binary record", QString(), "The waveform data could not be read: sample 1 of 2048 is no number (\"Dz\\x00", true},
    };
    enum Change { Nothing, Offset, Sampling };
    const char* const changes[] = {"nothing changed", "offset changed", "sampling changed"};
    const QString folder = RenderingFolder();
    for (const Refusal& refusal : refusals) {
        for (int change : {Nothing, Offset, Sampling}) {
            SCOPED_TRACE(std::string(refusal.what) + ", " + changes[change]);
            ResetInterfaceObjects();
            ResetMeasureState();
            gAcqInterval = 25.6f;
            gAsciiTransfers = refusal.ascii;
            FakeLink link;
            ASSERT_TRUE(link.UseLan());
            link.Source().SetValue(QStringLiteral("ARRAY"), refusal.ascii ? QStringLiteral("ASC") : QStringLiteral("BIN"));
            frmTMeas w;
            w.show();
            w.Form_Activate();
            w.RetrieveWaveData();
            const QImage shown = SettledGraph(w.Pego1);
            int axes = 0;
            const QStringList before = TimeAxisLabels(w.Pego1, &axes);
            ASSERT_EQ(axes, 1);
            ASSERT_FALSE(before.isEmpty());

            if (refusal.reply.isNull())
                link.Source().SetValue(QStringLiteral("ARRAY"), QStringLiteral("BIN"));   // the program stays in ASCII
            else
                link.Source().Register(QStringLiteral("FETCh:ARRay:VOLTage?"),
                                       [reply = refusal.reply](FakeSource& src, const ScpiCommand&) { src.Reply(reply); });
            if (change == Offset) {
                w.txtOffset->setText(QStringLiteral("-50"));
                w.ApplyOffsetEntry();
            } else if (change == Sampling) {
                for (int k = 0; k < 3; ++k) w.spnPeriod[0]->click();
            }
            ClearMsgBoxLog();
            w.RetrieveWaveData();
            const QImage after = SettledGraph(w.Pego1);
            ASSERT_EQ(MsgBoxLog().size(), 1);
            EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QLatin1String(refusal.told))) << MsgBoxLog()[0].prompt.toStdString();
            EXPECT_EQ(w.StatusBar1->text(), QString::fromLatin1(kWaveTransferError));
            EXPECT_EQ(TimeAxisLabels(w.Pego1, &axes), before);
            EXPECT_EQ(axes, 1);
            EXPECT_TRUE(after == shown) << "the graph changed: see " << folder.toStdString();
            if (after != shown) {
                shown.save(folder + QStringLiteral("/frmTMeas-before-refusal.png"));
                after.save(folder + QStringLiteral("/frmTMeas-after-refusal.png"));
            }
            if (change == Sampling && refusal.reply.size() > 1) {
                after.save(folder + QStringLiteral("/frmTMeas-refused-capture.png"));
            }

            // The next capture the source answers shows the new time axis, once.
            RegisterCaptureHandlers(link.Source());   // the source's own replies again
            link.Source().SetValue(QStringLiteral("ARRAY"), refusal.ascii ? QStringLiteral("ASC") : QStringLiteral("BIN"));
            w.RetrieveWaveData();
            SettledGraph(w.Pego1);
            const QStringList now = TimeAxisLabels(w.Pego1, &axes);
            EXPECT_EQ(axes, 1);
            if (change == Nothing) {
                EXPECT_EQ(now, before);
            } else {
                EXPECT_NE(now, before);
            }
            if (change == Offset) {
                ASSERT_FALSE(now.isEmpty());
                EXPECT_TRUE(now.first().startsWith(QStringLiteral("-50.0 ms"))) << now.first().toStdString();
            }
            EXPECT_WINDOW_OK(&w);
        }
    }
}
