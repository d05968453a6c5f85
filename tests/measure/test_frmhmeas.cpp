// The harmonic analysis window: its acquisition on the wire, THD, the grids and graphs it shows, its data
// files, the harmonic log, printing, and closing while it works.
#include "common/privatefolders.h"
#include "common/qtprinters.h"
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "common/windowcheck.h"
#include "fakesource/fakelink.h"
#include "io/exchange.h"
#include "shell/forms.h"
#include "measure/frmHMeas.h"
#include "measure/harmonic_logic.h"
#include "shell/runregistry.h"
#include "measure/measfixture.h"
#include "measure/windows.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/documents/printer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

namespace {

class HarmWindow : public MeasFixture {
protected:
    void SetUp() override
    {
        MeasFixture::SetUp();
        gInterfaceType = InterfaceSimulation;
        gManufacturer = QStringLiteral("Korvanth");
        gPhase[0].Voltage = 120;
        gPhase[0].CurrLimit = 2;
        gPhase[1].Voltage = 120;
        gPhase[1].PhaseAngle = 240;
        gPhase[2].Voltage = 120;
        gPhase[2].PhaseAngle = 120;
        gLogSettings[1].FileName = dir.file(QStringLiteral("harm.txt"));
        gLogSettings[1].AsciiStamp = 1;
        gLogSettings[1].Comment = QStringLiteral("Korvanth Corporation. KQ GUI");
    }
    void TearDown() override
    {
        SetFileDialogResponder(nullptr);
        SetPrintToPdfFolder(QString());
        SetPrintDialogResponder(nullptr);
        Forms::Clear();
        MeasFixture::TearDown();
    }
    void Answer(const QString& path)
    {
        SetFileDialogResponder([path](const FileDialogRequest&) { return std::optional<QString>(path); });
    }
    // A source over LAN with `firmware` (old syntax below 4.0).
    FakeSource& Connect(FakeLink& link, float firmware)
    {
        EXPECT_TRUE(link.UseLan());
        gFirmwareRevNum = firmware;
        FakeProfile p = link.Source().Profile();
        p.firmware = QString::number(double(firmware), 'g', 6).toDouble();   // 1.14f is 1.14, not 1.1399999
        link.Source().SetProfile(p);
        return link.Source();
    }
    TempDir dir;
};

QStringList Trimmed(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : Traffic(lines)) out << l.trimmed();
    return out;
}

QStringList FileLines(const QString& path)
{
    QStringList lines = ReadText(path).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Runs `step` from the event loop once `ready` holds (checked every few milliseconds).
void WhenReady(std::function<bool()> ready, std::function<void()> step)
{
    auto* timer = new QTimer;
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, step] {
        if (!ready()) return;
        timer->stop();
        timer->deleteLater();
        step();
    });
    timer->start();
}

// Starts the log and returns once it has ended: its cycles are turns of its timer (at most `boundMs` of
// the clock).
void LogToItsEnd(frmHMeas& w, double boundMs = 120000)
{
    w.cmdLog_Click();
    EXPECT_TRUE(WaitUntil([&w] { return !w.Logging(); }, boundMs));
}

} // namespace

TEST_F(HarmWindow, OpensEmptyAndPassesTheWindowCheck)
{
    for (int three : {0, 1}) {
        for (int model : {5, 17}) {
            gPhaseMode = three;
            gModelIndex = model;
            gModelPhaseAngle = model == 17 && three ? 180 : 120;
            frmHMeas w;
            EXPECT_WINDOW_OK(&w) << three << " " << model;
            SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmHMeas_%1_%2.png")).arg(three).arg(model));
            if (three == 1 && model == 5) {
                // The longest status: a cycle of the log that lost the source, with the way back, the time and
                // the cycles lost.
                w.SetStatus(HarmonicLogCycleStatus(
                    HarmonicLogLostText(LostLinkStatus(LinkLoss::OutOfStep(QStringLiteral("inst:nsel 3;:meas:arr:curr:harm?"),
                                                                           QStringLiteral("fetch:arr:curr:harm:phas?")))),
                    QTime(23, 59, 59), {}, 99999));
                EXPECT_WINDOW_OK(&w) << "lost";
                SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmHMeas_lost.png")));
            }
            EXPECT_EQ(w.fraPhase->isEnabled(), three == 1);
            if (three) {
                EXPECT_EQ(w.optPhs[1]->isEnabled(), gModelPhaseAngle != 180);
            }
            EXPECT_TRUE(w.optPhs[0]->isChecked());
        }
    }
    frmHMeas w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Harmonic Analysis"));
    EXPECT_EQ(w.fraPreview->title(), QStringLiteral("Graph : Absolute Voltage Harmonics for Phase A @ 0.00 Hz"));
    EXPECT_EQ(w.grdOdd->text(1, 0), QStringLiteral("Fund"));
    EXPECT_EQ(w.grdEven->text(25, 0), QStringLiteral("50"));
    // Nothing measured yet: no harmonic is shown as a reading of 0.
    for (const Grid* g : {w.grdOdd, w.grdEven}) {
        for (int r = 1; r <= 25; ++r) {
            EXPECT_EQ(g->text(r, 1), QStringLiteral("n/a")) << r;
            EXPECT_TRUE(g->text(r, 2).isEmpty()) << r;
            EXPECT_EQ(g->text(r, 3), QStringLiteral("n/a")) << r;
        }
    }
    EXPECT_EQ(w.Pego1->kind(), GraphKind::Bar);
    EXPECT_EQ(w.Pego1->points(), 25);
    // Nothing read yet: no THD, and nothing to save.
    EXPECT_EQ(w.lblVthd->text(), QStringLiteral("n/a"));
    EXPECT_EQ(w.lblCthd->text(), QStringLiteral("n/a"));
    EXPECT_EQ(w.Acquisition().Kind, QStringLiteral("Voltage phase A"));
    ClearMsgBoxLog();
    SetFileDialogResponder([](const FileDialogRequest&) -> std::optional<QString> {
        ADD_FAILURE() << "no file is asked for while there is nothing to save";
        return std::nullopt;
    });
    w.cmdSaveAs_Click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("No harmonic data were measured or loaded: there is nothing to save."));
    SetFileDialogResponder(nullptr);
    EXPECT_TRUE(w.cmdLog->isEnabled());
    // Nor does the time-domain graph draw a wave of 0 for it.
    w.cmbGraph->setCurrentIndex(2);
    for (int k : {0, 180, 359}) EXPECT_TRUE(w.Pego1->isNoData(float(w.Pego1->value(0, k)))) << k;
    w.cmbGraph->setCurrentIndex(0);
    // With a simulated spectrum, each graph kind. The quantity measured shows its values; the other, never
    // measured, still none.
    w.cmdMeas_Click();
    EXPECT_NE(w.grdOdd->text(1, 1), QStringLiteral("n/a"));
    EXPECT_FALSE(w.grdOdd->text(1, 2).isEmpty());
    w.cmbParam->setCurrentIndex(HarmCurrent);
    EXPECT_EQ(w.grdOdd->text(1, 1), QStringLiteral("n/a"));
    EXPECT_EQ(w.grdEven->text(25, 3), QStringLiteral("n/a"));
    w.cmbParam->setCurrentIndex(HarmVoltage);
    EXPECT_NE(w.grdOdd->text(1, 1), QStringLiteral("n/a"));
    for (int kind : {0, 1, 2}) {
        w.cmbGraph->setCurrentIndex(kind);
        QCoreApplication::processEvents();
        EXPECT_FALSE(w.Pego1->isNoData(float(w.Pego1->value(0, 1)))) << kind;
        EXPECT_WINDOW_OK(&w) << kind;
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmHMeas_kind%1.png")).arg(kind));
    }
    gLogSettings[1].FileName.clear();
    frmHMeas noLog;
    EXPECT_FALSE(noLog.cmdLog->isEnabled());
}

TEST_F(HarmWindow, AcquisitionOrderOnTheWire)
{
    struct Case {
        float firmware;
        int mode;
        int quantity;
        QStringList expected;
    };
    // Old-syntax firmware (below 4.0) gets ";*wai" after each measurement query from the exchange.
    const QList<Case> cases = {
        {4.4f, ModeAc, HarmVoltage, {"sens:coup dc", "inst:nsel 2;:meas:arr:volt:harm?", "fetch:arr:volt:harm:phas?", "sens:coup ac"}},
        {1.14f, ModeAc, HarmCurrent, {"sens:coup dc", "inst:nsel 2;:meas:arr:curr:harm?;*wai", "fetch:arr:curr:harm:phas?;*wai", "sens:coup ac"}},
        {1.14f, ModeAcDc, HarmVoltage, {"inst:nsel 2;:meas:arr:volt:harm?;*wai", "fetch:arr:volt:harm:phas?;*wai"}},
        {4.4f, ModeDc, HarmCurrent, {"inst:nsel 2;:meas:arr:curr:harm?", "fetch:arr:curr:harm:phas?"}},
        {1.13f, ModeAc, HarmVoltage, {"inst:nsel 2;:meas:arr:volt:harm?;*wai", "fetch:arr:volt:harm:phas?;*wai"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        FakeLink link;
        FakeSource& src = Connect(link, c.firmware);
        gOutputMode = c.mode;
        gFreq = 50;
        frmHMeas w;
        w.optPhs[1]->setChecked(true);
        w.cmbParam->setCurrentIndex(c.quantity);
        src.ClearLog();
        w.cmdMeas_Click();
        src.WaitForLine(c.expected.last());   // a command after the last query may still be on its way
        EXPECT_EQ(Trimmed(src.Lines()), c.expected);
        // The error queue is read after the amplitude query, before the phase query.
        const QStringList all = src.Lines();
        const qsizetype amp = all.indexOf(all.filter(QStringLiteral(":harm?")).value(0));
        EXPECT_EQ(all.value(amp + 1).trimmed(), QStringLiteral("*esr?"));
        const HarmonicSpectrum& s = w.Spectrum(c.quantity);
        EXPECT_FLOAT_EQ(s.Amplitude[1], c.quantity == HarmCurrent ? 2.0f : 120.0f);
        EXPECT_FLOAT_EQ(s.Phase[50], 50);
        EXPECT_EQ(w.Acquisition().Kind, HarmonicKindText(c.quantity, 1));
        EXPECT_EQ(w.Acquisition().Freq, 50);
        EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Ready"));
        EXPECT_TRUE(w.cmdMeas->isEnabled());
        EXPECT_TRUE(w.cmdOk->isEnabled());
        EXPECT_TRUE(w.fraPreview->title().contains(QStringLiteral("for Phase B @ 50.00 Hz")));
    }
}

TEST_F(HarmWindow, RepliesOfEveryLength)
{
    FakeLink link;
    FakeSource& src = Connect(link, 4.4f);
    frmHMeas w;
    src.SetValue(QStringLiteral("harmVolt"), QStringLiteral("0,230,0,11.5"));
    w.cmdMeas_Click();
    const HarmonicSpectrum s = w.Spectrum(HarmVoltage);
    EXPECT_EQ(s.Amplitude[1], 230);
    EXPECT_EQ(s.Amplitude[3], 11.5f);
    EXPECT_EQ(s.Amplitude[4], 0);
    EXPECT_EQ(s.Amplitude[50], 0);
    EXPECT_EQ(w.grdOdd->text(1, 2), QStringLiteral("100.00"));
    EXPECT_EQ(w.grdOdd->text(2, 2), QStringLiteral("5.00"));
    w.cmbGraph->setCurrentIndex(1);
    EXPECT_FLOAT_EQ(float(w.Pego1->value(0, 0)), 100);
    EXPECT_FLOAT_EQ(float(w.Pego1->value(0, 1)), 5);
    // Empty replies leave what was there.
    src.SetValue(QStringLiteral("harmVolt"), QStringLiteral("<none>"));
    src.SetValue(QStringLiteral("harmVoltPhas"), QStringLiteral("<none>"));
    w.cmdMeas_Click();
    EXPECT_EQ(w.Spectrum(HarmVoltage).Amplitude, s.Amplitude);
    EXPECT_EQ(w.Spectrum(HarmVoltage).Phase, s.Phase);
}

TEST_F(HarmWindow, OldFirmwarePhaseReplyIsCutForCurrentOnly)
{
    for (float firmware : {1.13f, 1.14f}) {
        for (int q : {HarmVoltage, HarmCurrent}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(firmware).arg(q).toStdString());
            FakeLink link;
            FakeSource& src = Connect(link, firmware);
            // The fake puts "1;" before the current's list on firmware 1.13; a voltage reply with its
            // own ";" is read from its start, where "7;8" is no number: nothing of it is taken.
            src.SetValue(QStringLiteral("harmVoltPhas"), QStringLiteral("7;8,9"));
            src.SetValue(QStringLiteral("harmCurrPhas"), QStringLiteral("10,20,30"));
            frmHMeas w;
            w.cmbParam->setCurrentIndex(q);
            ClearMsgBoxLog();
            w.cmdMeas_Click();
            const HarmonicSpectrum& s = w.Spectrum(q);
            if (q == HarmVoltage) {
                EXPECT_EQ(s.Phase[0], 0);
                EXPECT_EQ(s.Amplitude[1], 0);
                ASSERT_EQ(MsgBoxLog().size(), 1);
                EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("The reply to \"fetch:arr:volt:harm:phas?\" is no harmonic list "
                                                                "(harmonic 0 reads \"7;8\"): no harmonic data were read."));
            } else if (firmware < 1.14f) {
                EXPECT_EQ(s.Phase[0], 10);
                EXPECT_EQ(s.Phase[2], 30);
            } else {
                EXPECT_EQ(s.Phase[1], 20);
            }
        }
    }
}

TEST_F(HarmWindow, ErrorQueueAfterTheAmplitudeQueryIsReadAFewRoundsAtMost)
{
    FakeLink link;
    FakeSource& src = Connect(link, 4.4f);
    // A source that reports an error whatever is read.
    src.Register(QStringLiteral("*ESR?"), [](FakeSource& s, const ScpiCommand&) { s.Reply(QStringLiteral("32")); });
    src.Register(QStringLiteral("SYSTem:ERRor?"), [](FakeSource& s, const ScpiCommand&) {
        const int n = s.Value(QStringLiteral("errReads"), QStringLiteral("0")).toInt();
        s.SetValue(QStringLiteral("errReads"), QString::number(n + 1));
        s.Reply(n % 2 ? QStringLiteral("0,\"No error\"") : QStringLiteral("-222,\"Data out of range\""));
    });
    frmHMeas w;
    ClearMsgBoxLog();
    w.cmdMeas_Click();
    // One box before the measurement, then one per round.
    EXPECT_EQ(MsgBoxLog().size(), 1 + kHarmonicErrorRounds);
    EXPECT_TRUE(Trimmed(src.Lines()).contains(QStringLiteral("fetch:arr:volt:harm:phas?")));
    EXPECT_TRUE(w.cmdMeas->isEnabled());
}

// The source muted: the error read before the measurement gets no reply, and opens no box of its own; the one
// box is the acquisition's loss, which names the way back and no query of the program's own.
TEST_F(HarmWindow, AMutedSourceGivesOneBoxNamingTheWayBack)
{
    Clock::SetSpeed(10);
    FakeLink link;
    FakeSource& src = Connect(link, 4.4f);
    FakeFaults muted;
    muted.silent = true;
    src.SetFaults(muted);
    frmHMeas w;
    ClearMsgBoxLog();
    w.cmdMeas_Click();
    ASSERT_EQ(MsgBoxLog().size(), 1) << MsgBoxLog().value(1).prompt.toStdString();
    const QString box = MsgBoxLog()[0].prompt;
    EXPECT_TRUE(box.startsWith(QStringLiteral("Source lost: "))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("\"Verify Connection...\""))) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("*esr?"), Qt::CaseInsensitive)) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("SYST:ERR?"), Qt::CaseInsensitive)) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("*ESE"), Qt::CaseInsensitive)) << box.toStdString();
    Clock::SetSpeed(1);
}

TEST_F(HarmWindow, ThdQueriesAndSimulatedThd)
{
    for (float firmware : {4.4f, 1.2f}) {
        FakeLink link;
        FakeSource& src = Connect(link, firmware);
        src.SetValue(QStringLiteral("measVoltThd3"), QStringLiteral("1.234"));
        gPhaseMode = PhaseThree;
        frmHMeas w;
        w.optPhs[2]->setChecked(true);
        w.chkTHD->setChecked(true);
        src.ClearLog();
        w.cmdMeas_Click();
        const QStringList thd = Trimmed(src.Lines()).filter(QStringLiteral("THD"));
        const QString wai = firmware < 4 ? QStringLiteral(";*WAI;*wai") : QString();
        EXPECT_EQ(thd, (QStringList{"INST:COUP NONE;:INST:NSEL 3;:MEAS:VOLT:HARM:THD?" + wai,
                                    "INST:NSEL 3;:MEAS:CURR:HARM:THD?" + wai}));
        EXPECT_EQ(w.lblVthd->text(), QStringLiteral("1.23"));
        EXPECT_EQ(w.lblCthd->text(), QStringLiteral("4.75"));
        EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Use left mouse button to zoom graph..."));
    }
    gInterfaceType = InterfaceSimulation;
    frmHMeas sim;
    sim.chkTHD->setChecked(true);
    sim.cmdMeas_Click();
    EXPECT_NE(sim.lblVthd->text(), QStringLiteral("0.00"));
    EXPECT_EQ(sim.Spectrum(HarmVoltage).Amplitude[1], 120);
}

TEST_F(HarmWindow, GraphsFollowTheListsAndTheSettings)
{
    frmHMeas w;
    HarmonicSpectrum& s = w.Spectrum(HarmVoltage);
    s.Amplitude[1] = 1;
    s.Phase[1] = -90;
    w.SetAcquisition({QString(), QStringLiteral("Voltage phase A"), 0});   // a spectrum held, as a load gives it
    w.cmbGraph->setCurrentIndex(2);
    EXPECT_EQ(w.Pego1->kind(), GraphKind::Line);
    EXPECT_EQ(w.Pego1->points(), 360);
    EXPECT_NEAR(w.Pego1->value(0, 0), -1, 1e-6);
    EXPECT_NEAR(w.Pego1->value(0, 90), 0, 1e-6);
    EXPECT_EQ(w.Pego1->backColor(), QColor(Qt::black));
    EXPECT_EQ(w.Pego1->subsetColor(0), PaletteColor(10));
    EXPECT_EQ(w.fraPreview->title(), QStringLiteral("Graph : Voltage Time Domain Reconstruction for Phase A @ 0.00 Hz"));
    // The display setup's choice shows at once after "Cl&ose", not after "&Cancel".
    w.cmbGraph->setCurrentIndex(0);
    int result = 1;
    Forms::Register(QStringLiteral("frmSetup"), [&result](const Forms::Request&) {
        gGraphColor[0] = 12;
        gDialogResult = result;
    });
    result = 0;
    w.cmdSetup_Click();
    EXPECT_EQ(w.Pego1->subsetColor(0), PaletteColor(1));
    result = 1;
    w.cmdSetup_Click();
    EXPECT_EQ(w.Pego1->subsetColor(0), PaletteColor(12));
    // Switching the quantity redraws that spectrum and renames the kind text.
    w.optPhs[2]->setChecked(true);
    w.cmbParam->setCurrentIndex(1);
    EXPECT_EQ(w.Acquisition().Kind, QStringLiteral("Current phase C"));
    EXPECT_TRUE(w.fraPreview->title().contains(QStringLiteral("Absolute Current Harmonics for Phase C")));
}

TEST_F(HarmWindow, DataFileOfAnotherPhaseLoadsAndSavesBackByteForByte)
{
    frmHMeas w;
    gPhaseMode = PhaseThree;
    HarmonicSpectrum& v = w.Spectrum(HarmVoltage);
    for (int n = 0; n < kHarmonics; ++n) {
        v.Amplitude[size_t(n)] = 0.1f * float(n) + 0.0125f;
        v.Phase[size_t(n)] = -1.5f * float(n);
    }
    w.SetAcquisition({QStringLiteral("12-10-2024 , 16:30:05"), QStringLiteral("Voltage phase B"), 60});
    w.SetThd(1.2f, 3.4f);
    const QString first = dir.file(QStringLiteral("b.hmd"));
    Answer(dir.file(QStringLiteral("b")));
    w.cmdSaveAs_Click();
    const QStringList lines = FileLines(first);
    ASSERT_EQ(lines.size(), 55);
    EXPECT_EQ(lines[1], QStringLiteral("\"Voltage phase B\""));
    EXPECT_EQ(lines[3], QStringLiteral("1.2,3.4"));

    frmHMeas other;
    other.cmbParam->setCurrentIndex(1);
    Answer(first);
    other.cmdLoad_Click();
    EXPECT_EQ(other.cmbParam->currentIndex(), 0);
    EXPECT_EQ(other.Spectrum(HarmVoltage).Amplitude, v.Amplitude);
    EXPECT_EQ(other.Spectrum(HarmVoltage).Phase, v.Phase);
    EXPECT_EQ(other.Acquisition().Kind, QStringLiteral("Voltage phase B"));
    EXPECT_EQ(other.fraPreview->title(), QStringLiteral("Graph : Absolute Voltage Harmonics for Phase B @ 60.00 Hz"));
    EXPECT_EQ(other.lblVthd->text(), QStringLiteral("1.2"));
    EXPECT_EQ(other.grdOdd->text(2, 1), QStringLiteral("0.313"));
    const QString second = dir.file(QStringLiteral("again.hmd"));
    Answer(second);
    other.cmdSaveAs_Click();
    EXPECT_EQ(FileBytes(second), FileBytes(first));
    // A phase chosen afterwards reads nothing: the drawing still names the phase of its data, and the
    // kind and the file stay phase B's.
    other.optPhs[2]->setChecked(true);
    other.cmbGraph->setCurrentIndex(1);
    EXPECT_TRUE(other.fraPreview->title().contains(QStringLiteral("for Phase B"))) << other.fraPreview->title().toStdString();
    EXPECT_EQ(other.Acquisition().Kind, QStringLiteral("Voltage phase B"));
    // The quantity not held names the phase chosen.
    other.cmbParam->setCurrentIndex(1);
    EXPECT_EQ(other.Acquisition().Kind, QStringLiteral("Current phase C"));
    EXPECT_EQ(other.lblVthd->text(), QStringLiteral("n/a"));
    other.cmbParam->setCurrentIndex(0);
    EXPECT_EQ(other.lblVthd->text(), QStringLiteral("1.2"));
}

TEST_F(HarmWindow, SaveRulesAndDamagedFiles)
{
    frmHMeas w;
    w.Spectrum(HarmCurrent).Amplitude[1] = 3;
    w.SetAcquisition({QStringLiteral("t"), QStringLiteral("Current phase A"), 50});
    w.SetThd(1.0f, 2.0f);
    // A path with a "." anywhere is used as it is.
    QDir().mkpath(dir.file(QStringLiteral("a.b")));
    Answer(dir.file(QStringLiteral("a.b/result")));
    w.cmdSaveAs_Click();
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("a.b/result"))));
    EXPECT_EQ(FileLines(dir.file(QStringLiteral("a.b/result"))).value(5), QStringLiteral("3,0"));

    // No to the overwrite question keeps the file.
    const QString keep = dir.file(QStringLiteral("keep.hmd"));
    ASSERT_TRUE(WriteText(keep, QStringLiteral("precious")));
    SetMsgBoxResponder([](const MsgBoxRequest& r) {
        MsgBoxAnswer a;
        a.button = (r.style & vbYesNo) == vbYesNo ? vbNo : vbOK;
        return a;
    });
    ClearMsgBoxLog();
    Answer(keep);
    w.cmdSaveAs_Click();
    EXPECT_EQ(ReadText(keep), QStringLiteral("precious"));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("File specified already exists.\r\nDo you want to overwrite this file?"));
    EXPECT_EQ(MsgBoxLog()[0].style, vbYesNo | vbQuestion | vbDefaultButton2);

    // A damaged file changes nothing and says why; a cancelled dialog says nothing.
    ASSERT_TRUE(WriteText(dir.file(QStringLiteral("bad.hmd")), QStringLiteral("\"x\"\r\n\"Voltage phase A\"\r\n60\r\n")));
    ClearMsgBoxLog();
    Answer(dir.file(QStringLiteral("bad.hmd")));
    w.cmdLoad_Click();
    EXPECT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(w.Acquisition().Kind, QStringLiteral("Current phase A"));
    EXPECT_EQ(w.Spectrum(HarmCurrent).Amplitude[1], 3);
    SetFileDialogResponder([](const FileDialogRequest&) { return std::optional<QString>(); });
    ClearMsgBoxLog();
    w.cmdLoad_Click();
    w.cmdSaveAs_Click();
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST_F(HarmWindow, LogOfTwoPhasesWithAnglesAndTextStamps)
{
    gLogSettings[1].Phase = {-1, 0, -1};
    gLogSettings[1].Extra = -1;
    gLogSettings[1].Interval = 1;
    gLogSettings[1].AppendMode = 0;
    const QString path = gLogSettings[1].FileName;
    ASSERT_TRUE(WriteText(path, QStringLiteral("old contents\r\n")));
    frmHMeas w;
    bool disabledWhileStopping = false;
    WhenReady([&] { return FileLines(path).size() >= 6; },
              [&] {
                  EXPECT_EQ(w.cmdLog->text(), QStringLiteral("S&top"));
                  EXPECT_FALSE(w.cmdOk->isEnabled());
                  w.cmdLog->click();
                  disabledWhileStopping = !w.cmdLog->isEnabled();
              });
    LogToItsEnd(w);
    EXPECT_TRUE(disabledWhileStopping);
    EXPECT_TRUE(w.cmdLog->isEnabled());
    EXPECT_EQ(w.cmdLog->text(), QStringLiteral("&Log"));
    EXPECT_TRUE(w.cmdOk->isEnabled());
    EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Ready"));
    const QStringList lines = FileLines(path);
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.size() % 2, 0) << "whole cycles only";
    EXPECT_TRUE(lines[0].startsWith(QLatin1Char('#')));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(",\"Korvanth Corporation. KQ GUI\"")));
    EXPECT_EQ(lines[1].split(QLatin1Char('\t')).size(), 105);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 105) << i;
        EXPECT_EQ(f[0].size(), 10);
        EXPECT_EQ(f[1].size(), 8);
        EXPECT_EQ(f[2], i % 2 == 0 ? QStringLiteral("A") : QStringLiteral("C"));
        EXPECT_EQ(f[5], QStringLiteral("1.20E+02"));   // the fundamental of the programmed 120 V
    }
    // The log showed what it measured last: phase C.
    EXPECT_TRUE(w.fraPreview->title().contains(QStringLiteral("for Phase C")));

    // Append: records after what the file held, no header.
    gLogSettings[1].AppendMode = 1;
    gLogSettings[1].Phase = {-1, 0, 0};
    gLogSettings[1].Extra = 0;
    gLogSettings[1].AsciiStamp = 0;
    WhenReady([&] { return FileLines(path).size() > lines.size(); }, [&] { w.cmdLog->click(); });
    LogToItsEnd(w);
    const QStringList after = FileLines(path);
    ASSERT_GT(after.size(), lines.size());
    EXPECT_EQ(after.mid(0, lines.size()), lines);
    const QStringList rec = after[lines.size()].split(QLatin1Char('\t'));
    EXPECT_EQ(rec.size(), 53);
    EXPECT_EQ(rec[1], QStringLiteral("A"));
}

TEST_F(HarmWindow, StopDuringTheCountdownEndsTheLogAtOnce)
{
    gLogSettings[1].Phase = {-1, 0, 0};
    gLogSettings[1].Interval = 60;
    const QString path = gLogSettings[1].FileName;
    frmHMeas w;
    qint64 stoppedAt = 0;
    WhenReady([&] { return w.StatusBar1->text() == QStringLiteral("Counting down Acquisition Interval..."); },
              [&] {
                  stoppedAt = Clock::NowMs();
                  w.cmdLog->click();
              });
    LogToItsEnd(w);
    ASSERT_GT(stoppedAt, 0);
    EXPECT_LT(Clock::NowMs() - stoppedAt, ScaledMs(5000));
    EXPECT_EQ(FileLines(path).size(), 3);
    EXPECT_FALSE(w.Logging());
}

// While another window's run goes on, the log's cycles skip, the status naming the run, and nothing is
// logged; the log goes on once the run has ended.
TEST_F(HarmWindow, TheLogsCyclesSkipWhileAnotherWindowsRunGoesOn)
{
    gLogSettings[1].Phase = {-1, 0, 0};
    gLogSettings[1].Interval = 1;
    const QString path = gLogSettings[1].FileName;
    QWidget runWindow;
    runWindow.setWindowTitle(QStringLiteral("Stimulus / Response Test Sequencer"));
    bool running = true;
    const RunRegistration run(&runWindow, RunKind::Run, [&running] { return running; }, [] {});
    frmHMeas w;
    w.cmdLog_Click();
    EXPECT_TRUE(w.Logging());
    EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Waiting for the run in \"Stimulus / Response Test Sequencer\""));
    WaitUntil([] { return false; }, 2500);   // two more cycles
    EXPECT_EQ(FileLines(path).size(), 2);    // the header only
    running = false;
    EXPECT_TRUE(WaitUntil([&] { return FileLines(path).size() >= 3; }, 10000));
    w.cmdLog->click();
    EXPECT_TRUE(WaitUntil([&] { return !w.Logging(); }, 10000));
    EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Ready"));
}

TEST_F(HarmWindow, ClosingDuringALogStopsItFirst)
{
    gLogSettings[1].Phase = {-1, 0, 0};
    gLogSettings[1].Interval = 60;
    QPointer<frmHMeas> w = new frmHMeas;
    w->show();
    WhenReady([&] { return w->StatusBar1->text() == QStringLiteral("Counting down Acquisition Interval..."); },
              [&] { EXPECT_FALSE(w->close()); });
    w->cmdLog_Click();
    EXPECT_TRUE(WaitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull();
    }, 120000));
    EXPECT_EQ(FileLines(gLogSettings[1].FileName).size(), 3);
}

TEST_F(HarmWindow, TablePrintIsTwoJobsWithHeaderAndFooter)
{
    gAppTitle = QStringLiteral("KQ GUI");
    frmHMeas w;
    w.SetAcquisition({QStringLiteral("12-10-2024 , 16:30:05"), QStringLiteral("Voltage phase A"), 60});
    w.Spectrum(HarmVoltage).Amplitude[1] = 230;
    w.FillHarmonicGrids(w.Spectrum(HarmVoltage));
    w.SetThd(1.2f, 3.4f);
    SetPrintToPdfFolder(dir.path());
    SetPrintDialogResponder([](QPrinter&, bool) { return true; });
    w.cmdPrint_Click();
    ASSERT_EQ(PrintedPdfFiles().size(), 2);
    const QString odd = PdfText(PrintedPdfFiles()[0]);
    EXPECT_TRUE(odd.contains(QStringLiteral("Acquisition Date : 12-10-2024 , 16:30:05"))) << odd.toStdString();
    EXPECT_TRUE(odd.contains(QStringLiteral("Page #1")));
    EXPECT_TRUE(odd.contains(QStringLiteral("Korvanth")));
    EXPECT_TRUE(odd.contains(QStringLiteral("THD Voltage = 1.20 % THD Current = 3.40 %")));
    EXPECT_TRUE(odd.contains(QStringLiteral("Printed on: ")));
    EXPECT_TRUE(odd.contains(QStringLiteral("Fund")));
    EXPECT_TRUE(PdfText(PrintedPdfFiles()[1]).contains(QStringLiteral("50")));
    EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Ready"));
    EXPECT_TRUE(w.cmdPrint->isEnabled());

    // A cancelled printer dialog prints nothing and shows no box.
    ClearMsgBoxLog();
    SetPrintDialogResponder([](QPrinter&, bool) { return false; });
    w.cmdPrint_Click();
    EXPECT_EQ(PrintedPdfFiles().size(), 2);
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Print request failed..."));
    EXPECT_TRUE(w.cmdPrint->isEnabled());
}

TEST_F(HarmWindow, GraphPrintRestoresTheScreenLook)
{
    for (int mode : {0, 2, 3}) {
        SCOPED_TRACE(mode);
        gGraphPrintMode = mode;
        frmHMeas w;
        w.SetAcquisition({QStringLiteral("12-10-2024 , 16:30:05"), QStringLiteral("Voltage phase A"), 60});
        w.Spectrum(HarmVoltage).Amplitude[1] = 100;
        w.cmbGraph->setCurrentIndex(2);
        w.cmbPrint->setCurrentIndex(1);
        TempDir out;
        SetPrintToPdfFolder(out.path());
        SetPrintDialogResponder([](QPrinter&, bool) { return true; });
        w.cmdPrint_Click();
        ASSERT_EQ(PrintedPdfFiles().size(), 1);
        const QString text = PdfText(PrintedPdfFiles()[0]);
        EXPECT_TRUE(text.contains(QStringLiteral("Time Domain Reconstruction for Phase A"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Korvanth - Acquisition Date : 12-10-2024 , 16:30:05")));
        EXPECT_EQ(w.Pego1->foreColor(), QColor(Qt::white));
        EXPECT_EQ(w.Pego1->backColor(), QColor(Qt::black));
        EXPECT_EQ(w.Pego1->subsetColor(0), PaletteColor(10));
        EXPECT_EQ(w.Pego1->title(), QStringLiteral(" "));
        EXPECT_TRUE(w.Pego1->subTitle().isEmpty());
        EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Ready"));
    }
}

TEST_F(HarmWindow, OpenedByNameFromTheMenu)
{
    Forms::Clear();
    RegisterMeasureWindows();
    ASSERT_TRUE(Forms::Run(QStringLiteral("frmHMeas"), Forms::Action::ShowModeless));
    ASSERT_TRUE(Forms::frmHMeasLoaded());
    frmHMeas* w = Forms::frmHMeas();
    EXPECT_FALSE(w->isHidden());
    w->cmdOk_Click();
    EXPECT_EQ(gDialogResult, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Forms::frmHMeasLoaded());
}

// Phase A measured and saved; phase B's amplitudes or phase angles not read: the window keeps phase A's
// spectrum, fields and THD, says why once, and Save writes phase A's file again (nothing named phase B).
TEST_F(HarmWindow, AnAcquisitionThatFailsKeepsWhatTheWindowHeld)
{
    gPhaseMode = PhaseThree;
    for (const char* pattern : {"MEASure:ARRay:VOLTage:HARMonic?", "FETCh:ARRay:VOLTage:HARMonic:PHASe?"}) {
        for (const FailedAnswer& a : kFailedAnswers) {
            SCOPED_TRACE(std::string(pattern) + " " + a.name);
            FakeLink link;
            FakeSource& src = Connect(link, 4.4f);
            src.SetValue(QStringLiteral("harmVolt1"), QStringLiteral("0,230,0,11.5"));
            src.SetValue(QStringLiteral("harmVolt2"), QStringLiteral("0,120,0,3.5"));
            frmHMeas w;
            w.chkTHD->setChecked(true);
            w.cmdMeas_Click();
            ASSERT_EQ(w.Acquisition().Kind, QStringLiteral("Voltage phase A"));
            const HarmonicSpectrum a0 = w.Spectrum(HarmVoltage);
            const HarmonicAcquisition acqA = w.Acquisition();
            const QString aFile = dir.file(QStringLiteral("a.hmd"));
            Answer(aFile);
            w.cmdSaveAs_Click();
            ASSERT_EQ(FileLines(aFile).value(1), QStringLiteral("\"Voltage phase A\""));

            AnswerWith(src, QString::fromLatin1(pattern), a.reply);
            w.optPhs[1]->setChecked(true);
            ClearMsgBoxLog();
            w.cmdMeas_Click();
            EXPECT_EQ(w.Acquisition().Kind, acqA.Kind);
            EXPECT_EQ(w.Acquisition().Time, acqA.Time);
            EXPECT_EQ(w.Spectrum(HarmVoltage).Amplitude, a0.Amplitude);
            EXPECT_EQ(w.Spectrum(HarmVoltage).Phase, a0.Phase);
            EXPECT_EQ(w.grdOdd->text(1, 1), QStringLiteral("230.000"));
            EXPECT_TRUE(w.fraPreview->title().contains(QStringLiteral("for Phase A"))) << w.fraPreview->title().toStdString();
            EXPECT_EQ(w.lblVthd->text(), QStringLiteral("2.50"));
            // Told once, in words, and never as "Ready".
            ASSERT_EQ(MsgBoxLog().size(), 1);
            // A reply that is no list says why; one that did not come names the way back.
            const QString told = MsgBoxLog()[0].prompt;
            EXPECT_TRUE(a.reply ? told.endsWith(QStringLiteral(": no harmonic data were read."))
                                : told.startsWith(QStringLiteral("Source lost: ")) && told.contains(QString::fromLatin1(kWayBackText))
                                      && told.endsWith(QStringLiteral(" No harmonic data were read.")))
                << told.toStdString();
            EXPECT_EQ(w.StatusBar1->text(), MsgBoxLog()[0].prompt);
            EXPECT_TRUE(w.cmdMeas->isEnabled());

            const QString bFile = dir.file(QStringLiteral("b.hmd"));
            Answer(bFile);
            w.cmdSaveAs_Click();
            EXPECT_EQ(FileBytes(bFile), FileBytes(aFile));
            QFile::remove(aFile);
            QFile::remove(bFile);
        }
    }
}

// A THD the source did not give shows "n/a", and Save writes the spectrum with that THD's field of
// line 4 empty, never a 0; the file loads back with that THD shown as not read.
TEST_F(HarmWindow, ATHDNotReadIsShownSoAndSavedAsAnEmptyField)
{
    for (const FailedAnswer& a : kFailedAnswers) {
        SCOPED_TRACE(a.name);
        FakeLink link;
        FakeSource& src = Connect(link, 4.4f);
        AnswerWith(src, QStringLiteral("MEASure:VOLTage:HARMonic:THD?"), a.reply);
        frmHMeas w;
        w.chkTHD->setChecked(true);
        w.cmdMeas_Click();
        EXPECT_EQ(w.Acquisition().Kind, QStringLiteral("Voltage phase A"));
        EXPECT_EQ(w.lblVthd->text(), QStringLiteral("n/a"));
        EXPECT_EQ(w.lblCthd->text(), QStringLiteral("4.75"));
        ClearMsgBoxLog();
        const QString path = dir.file(QStringLiteral("thd.hmd"));
        QFile::remove(path);
        Answer(path);
        w.cmdSaveAs_Click();
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
        ASSERT_EQ(FileLines(path).size(), 55);
        EXPECT_EQ(FileLines(path)[3], QStringLiteral(",4.75"));
        frmHMeas loaded;
        Answer(path);
        loaded.cmdLoad_Click();
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
        EXPECT_EQ(loaded.lblVthd->text(), QStringLiteral("n/a"));
        EXPECT_EQ(loaded.lblCthd->text(), QStringLiteral("4.75"));
        EXPECT_EQ(loaded.Spectrum(HarmVoltage).Amplitude, w.Spectrum(HarmVoltage).Amplitude);
    }
}

// "THD" unticked (as the window opens): a measured spectrum is saved with both THD fields empty, and
// loads back with both THD shown as not read, the spectrum whole.
TEST_F(HarmWindow, ASpectrumMeasuredWithoutTHDIsSaved)
{
    FakeLink link;
    Connect(link, 4.4f);
    frmHMeas w;
    EXPECT_FALSE(w.chkTHD->isChecked());
    w.cmdMeas_Click();
    EXPECT_EQ(w.lblVthd->text(), QStringLiteral("n/a"));
    EXPECT_EQ(w.lblCthd->text(), QStringLiteral("n/a"));
    ClearMsgBoxLog();
    const QString path = dir.file(QStringLiteral("nothd.hmd"));
    Answer(path);
    w.cmdSaveAs_Click();
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
    const QStringList lines = FileLines(path);
    ASSERT_EQ(lines.size(), 55);
    EXPECT_EQ(lines[3], QStringLiteral(","));
    frmHMeas loaded;
    loaded.SetThd(9.99f, 9.99f);
    Answer(path);
    loaded.cmdLoad_Click();
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
    EXPECT_EQ(loaded.lblVthd->text(), QStringLiteral("n/a"));
    EXPECT_EQ(loaded.lblCthd->text(), QStringLiteral("n/a"));
    EXPECT_EQ(loaded.Spectrum(HarmVoltage).Amplitude, w.Spectrum(HarmVoltage).Amplitude);
    EXPECT_EQ(loaded.Spectrum(HarmVoltage).Phase, w.Spectrum(HarmVoltage).Phase);
    SaveWindowImage(&loaded, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmHMeas_loaded_without_thd.png")));
    // Saved again, byte for byte.
    const QString again = dir.file(QStringLiteral("again.hmd"));
    Answer(again);
    loaded.cmdSaveAs_Click();
    EXPECT_EQ(FileBytes(again), FileBytes(path));
}

// A harmonic log whose phase C is not read writes phase C's line with its stamp, its letter and empty
// values, every separator kept, and goes on without a box; the status names the phase.
TEST_F(HarmWindow, ALogLineOfAPhaseNotReadHasEmptyValues)
{
    gLogSettings[1].Phase = {-1, 0, -1};
    gLogSettings[1].Extra = -1;
    gLogSettings[1].Interval = 1;
    const QString path = gLogSettings[1].FileName;
    for (const FailedAnswer& a : kFailedAnswers) {
        SCOPED_TRACE(a.name);
        FakeLink link;
        FakeSource& src = Connect(link, 4.4f);
        src.Register(QStringLiteral("MEASure:ARRay:VOLTage:HARMonic?"), [a](FakeSource& s, const ScpiCommand&) {
            if (s.SelectedPhase() != 3) s.Reply(QStringLiteral("0,120"));
            else if (a.reply) s.Reply(*a.reply);
        });
        frmHMeas w;
        ClearMsgBoxLog();
        QString countdown;
        WhenReady([&] { return w.StatusBar1->text().startsWith(QStringLiteral("Counting down")) && FileLines(path).size() >= 6; },
                  [&] {
                      countdown = w.StatusBar1->text();
                      w.cmdLog->click();
                  });
        LogToItsEnd(w);
        EXPECT_EQ(countdown, QStringLiteral("Counting down Acquisition Interval... Not read: phase C."));
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
        const QStringList lines = FileLines(path);
        ASSERT_GE(lines.size(), 6);
        for (qsizetype i = 2; i < lines.size(); ++i) {
            const QStringList f = lines[i].split(QLatin1Char('\t'));
            ASSERT_EQ(f.size(), 105) << i;
            const bool c = i % 2 == 1;
            EXPECT_EQ(f[2], c ? QStringLiteral("C") : QStringLiteral("A"));
            EXPECT_EQ(f[0].size(), 10);
            EXPECT_EQ(f[5], c ? QString() : QStringLiteral("1.20E+02"));
            if (c) {
                for (qsizetype k = 3; k < f.size(); ++k) EXPECT_TRUE(f[k].isEmpty()) << i << " " << k;
            }
        }
        // The window shows what was read: phase A.
        EXPECT_TRUE(w.fraPreview->title().contains(QStringLiteral("for Phase A")));
        EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Ready"));
    }
}

// A log started with the connection to the source known closed does not start: the file keeps the log up
// to the loss, and the window says why.
TEST_F(HarmWindow, ALogStartedOnAClosedConnectionLeavesTheFileAsItWas)
{
    const QString path = gLogSettings[1].FileName;
    const QString before = QStringLiteral("#2024-05-06 07:08:09#,\"run\"\r\nrecord\r\n");
    ASSERT_TRUE(WriteText(path, before));
    FakeLink link;
    Connect(link, 4.4f);
    ASSERT_TRUE(link.CloseTakenConnection());
    frmHMeas w;
    ClearMsgBoxLog();
    const QString caption = w.cmdLog->text();
    w.cmdLog_Click();
    EXPECT_FALSE(w.Logging());
    EXPECT_EQ(w.cmdLog->text(), caption);
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
    EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Harmonic log not started. Source lost: the connection to the source was "
                                                   "closed. ") + QLatin1String(kWayBackText)
                                        + QStringLiteral(" The log file was left as it was."));
    EXPECT_EQ(ReadText(path), before);
}

// The source lost in the middle of the log's second cycle (the connection closed, or the source silent):
// that cycle logs nothing, so the file keeps the first cycle's lines byte for byte and gains none; the log goes
// on, its status naming the lost source and the way back with the time and the cycles lost, until Stop.
TEST_F(HarmWindow, ALogWhoseSourceIsLostLogsNothingOfThatCycleAndGoesOn)
{
    const QString way = QString::fromLatin1(kWayBackText);
    struct Case {
        const char* name;
        bool close;
        QString status;
    };
    const Case cases[] = {
        {"connection closed", true,
         QStringLiteral("Harmonic log stopped. Source lost: the connection to the source was closed (\"inst:nsel 2;:meas:arr:volt:harm?\"). ")
             + way + QStringLiteral(" Nothing of this cycle was logged; the log file keeps what it held.")},
        {"silent", false,
         QStringLiteral("Harmonic log stopped. Source lost: \"inst:nsel 2;:meas:arr:volt:harm?\" not sent: the source has not "
                        "answered \"inst:nsel 1;:meas:arr:volt:harm?\". ")
             + way + QStringLiteral(" Nothing of this cycle was logged; the log file keeps what it held.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        gPhaseMode = PhaseThree;
        gLogSettings[1].Phase = {-1, -1, -1};
        gLogSettings[1].Interval = 1;
        const QString path = gLogSettings[1].FileName;
        FakeLink link;
        FakeSource& src = Connect(link, 4.4f);
        FakeFaults f;
        if (c.close) {
            f.closeAt = QStringLiteral(":harm?");
            f.closeAtCount = 5;
        } else {
            f.silentAt = QStringLiteral(":harm?");
            f.silentAtCount = 4;
        }
        src.SetFaults(f);
        frmHMeas w;
        ClearMsgBoxLog();
        QTimer net;   // a safety net only
        net.setSingleShot(true);
        QObject::connect(&net, &QTimer::timeout, [&] {
            if (w.Logging()) w.cmdLog->click();
        });
        net.start(ScaledMs(60000));
        QString afterFirstCycle;
        WhenReady([&] { return FileLines(path).size() == 5; }, [&] { afterFirstCycle = ReadText(path); });
        const qint64 start = Clock::NowMs();
        w.cmdLog_Click();
        ASSERT_TRUE(WaitUntil([&w] { return w.StatusBar1->text().contains(QStringLiteral("The log goes on.")); }, ScaledMs(40000)));
        const QString going = w.StatusBar1->text();
        EXPECT_LT(Clock::NowMs() - start, ScaledMs(40000));
        EXPECT_TRUE(w.Logging());
        const QString lostText = c.status.mid(QStringLiteral("Harmonic log stopped. ").size());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: ")).match(going).hasMatch()) << going.toStdString();
        EXPECT_EQ(going.mid(10), lostText + QStringLiteral(" The log goes on. Cycles lost since the log began: 1."));
        // Stop: the log ends, naming the last cycle's loss.
        w.cmdLog_Click();
        EXPECT_TRUE(WaitUntil([&w] { return !w.Logging(); }, ScaledMs(20000)));
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
        EXPECT_EQ(w.StatusBar1->text(), c.status);
        const QStringList lines = FileLines(path);
        ASSERT_EQ(lines.size(), 5);
        EXPECT_EQ(ReadText(path), afterFirstCycle);
        for (int i : {2, 3, 4}) EXPECT_EQ(lines[i].split(QLatin1Char('\t')).value(2), QString(QChar(u'A' + (i - 2))));
        EXPECT_EQ(lines[2].split(QLatin1Char('\t')).value(3), QStringLiteral("5.00E-02"));
        TearDown();
    }
}

// SCPI's codes for a value the source does not have (9.91E37 "not a number", 9.9E37 and -9.9E37 the
// infinities) and 1e39 (beyond the range of a single) are no readings: a harmonic list holding one is no
// spectrum (the window keeps what it held and names the reply), a THD answered so shows "n/a" and is saved
// as an empty field; 1e-308 is a reading of 0, shown "0.00".
TEST_F(HarmWindow, SCPIsCodesAreNoHarmonicReadings)
{
    for (const ScpiCodeReply& c : kScpiCodeReplies) {
        SCOPED_TRACE(c.reply);
        FakeLink link;
        FakeSource& src = Connect(link, 4.4f);
        frmHMeas w;
        src.SetValue(QStringLiteral("harmVolt1"), QStringLiteral("0,230,0,11.5"));
        w.cmdMeas_Click();
        ASSERT_EQ(w.grdOdd->text(2, 1), QStringLiteral("11.500"));   // harmonic 3
        src.SetValue(QStringLiteral("harmVolt1"), QStringLiteral("0,230,0,") + QString::fromLatin1(c.reply));
        AnswerWith(src, QStringLiteral("MEASure:VOLTage:HARMonic:THD?"), QString::fromLatin1(c.reply));
        w.chkTHD->setChecked(true);
        ClearMsgBoxLog();
        w.cmdMeas_Click();
        if (c.meaning) {
            ASSERT_EQ(MsgBoxLog().size(), 1);
            EXPECT_EQ(MsgBoxLog()[0].prompt,
                      QStringLiteral("The reply to \"inst:nsel 1;:meas:arr:volt:harm?\" is no harmonic list (harmonic 3 reads "
                                     "\"%1\", %2): no harmonic data were read.")
                          .arg(QString::fromLatin1(c.reply), QString::fromLatin1(c.meaning)));
            EXPECT_EQ(w.grdOdd->text(2, 1), QStringLiteral("11.500"));   // the window keeps what it held
        } else {
            EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
            EXPECT_EQ(w.grdOdd->text(2, 1), QStringLiteral("0.000"));
        }
        // The THD alone: its spectrum read, the THD the code.
        src.SetValue(QStringLiteral("harmVolt1"), QStringLiteral("0,230,0,11.5"));
        ClearMsgBoxLog();
        w.cmdMeas_Click();
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
        EXPECT_EQ(w.lblVthd->text(), c.meaning ? QStringLiteral("n/a") : QStringLiteral("0.00"));
        EXPECT_EQ(w.lblCthd->text(), QStringLiteral("4.75"));
        const QString path = dir.file(QStringLiteral("codes.hmd"));
        QFile::remove(path);
        Answer(path);
        w.cmdSaveAs_Click();
        ASSERT_EQ(FileLines(path).size(), 55);
        EXPECT_EQ(FileLines(path)[3], c.meaning ? QStringLiteral(",4.75") : QStringLiteral("0,4.75"));
    }
}
