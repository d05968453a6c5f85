// The DC ripple run: the waveforms, the levels with regulation, pre-test and dwell, the verdict; and the
// scope display and measurements it refreshes.
#include "compliance/iec417/frmNewIEC417.h"

#include "compliance/services/testreport.h"
#include "compliance/services/testwindow.h"
#include "link/conversions.h"
#include "link/exchange.h"
#include "link/globals.h"
#include "link/predicates.h"
#include "link/roundhalfeven.h"
#include "link/programfiles.h"
#include "link/stringtable.h"
#include "link/transport.h"
#include "link/transports.h"
#include "link/waits.h"
#include "link/waveformtransfer.h"
#include "measure/state.h"
#include "measure/wave_logic.h"
#include "platform/graph.h"
#include "platform/msgbox.h"
#include "waveforms/transfer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// The old-syntax upload: one definition, then one data command in pieces; the memory-full text names
// the ten registers this test needs.
ChunkedDownloadOptions RippleUploadOptions()
{
    ChunkedDownloadOptions o;
    o.checkErrorsAfterDefinition = true;
    o.definitionForm = QStringLiteral("trac:def %1");
    o.dataForm = QStringLiteral("trac:data %1");
    o.memoryFullText = QStringLiteral("AC Source waveform memory is full. Please\r\nfree up ten custom waveform registers.\r\n");
    return o;
}

QString Now() { return ReportDateTime(QDateTime::currentDateTime()); }

} // namespace

// ---- The Run command.

void frmNewIEC417::mnuRAll_Click()
{
    if (TestRunning) return;
    if (QueryCommand(0, QStringLiteral("outp?"), 2) == QLatin1String("0")) {
        const int answer = MsgBox(QStringLiteral("WARNING: Output relay is not closed. Running this test \r\n"
                                                 "will cause the output relay to close and power will\r\n"
                                                 "be applied to the EUT. Do you wish to continue?"),
                                  vbOKCancel | vbExclamation, gAppTitle);
        if (answer != vbOK) return;
        SendCommandNoCheck(0, QStringLiteral("outp 1"));
        gOutputOn = 1;
        UpdateOutputIndicator(this);
    }
    mStopFlag = false;
    mRun.Begin();
    SetRunLook(true);
    try {
        CheckEntriesBeforeRun();
        ControlsToSettings();
        SetupScopeDisplay(kScopePoints, Settings.DCVoltNom[0], gAcqInterval);
        if (gInterfaceType != InterfaceSimulation) SetupScopeTrigger(Settings.DCVoltNom[0]);
        RunIECTest();
    } catch (const std::exception& e) {
        TestRunning = false;
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
    SetRunLook(false);
    EndRun();
}

void frmNewIEC417::SetResultLabel(bool passed)
{
    lblResult->setText(LoadResString(passed ? 2011 : 2012));
    lblResult->setStyleSheet(passed ? QStringLiteral("color: green;") : QStringLiteral("color: red;"));
}

void frmNewIEC417::RunIECTest()
{
    TestRunning = true;
    FillReportRecord();
    lblResult->setText(LoadResString(2067));
    lblResult->setStyleSheet(QStringLiteral("color: cyan;"));
    lblResult->repaint();
    const Iec417Settings s = Settings;
    int level = 0;   // the level under test (0 before the first)

    [&] {
        // The waveforms deleted only while they are not in the source: a later run plays them.
        if (!WaveformsLoaded && gSeries != QLatin1String("HVT")) SendCommandNoCheck(0, QStringLiteral("trace:del:all"));
        if (!DownloadIEC417Waveforms()) {
            mStopFlag = true;
            return;
        }
        const float f = SourceFrequency(s.ACLineFreq, s.FreqMult);
        if (RippleFrequencyRefused(f, gFreqMax)) {
            mStopFlag = true;
            MsgBox(RippleFrequencyMessage(), vbExclamation, gAppTitle);
            return;
        }
        SendCommandNoCheck(0, QStringLiteral("freq ") + FormatNumber(f, QStringLiteral("##0.00")));
        if (gOutputOn == 0) {
            SendCommandNoCheck(0, QStringLiteral("outp 1"));
            gOutputOn = 1;
            UpdateOutputIndicator(this);
        }
        if (s.PhaseMode == 3) {
            SendCommandNoCheck(0, QStringLiteral("inst:coup all"));
        } else {
            SendCommandNoCheck(0, QStringLiteral("inst:coup none"));
            SendCommandNoCheck(0, QStringLiteral("inst:nsel ") + QString::number(s.PhaseMode + 1));
        }
        ProgressBar1->setRange(0, 1);
        ProgressBar1->setValue(0);
        ProgressBar1->setHidden(false);
        SendCommandNoCheck(0, QStringLiteral("volt:offs 0.0"));
        SendCommandNoCheck(0, QStringLiteral("volt:ac 0.0"));
        SendCommandNoCheck(0, QStringLiteral("func ") + FlatWaveName(s.DCVoltNom[0]));

        const int32_t n = DwellSeconds(s.TestTime);
        const auto measure = [] { return float(LeadingNumber(QueryCommand(0, QStringLiteral("meas:volt:dc?"), 2))); };
        const auto send = [](const QString& c) { SendCommandNoCheck(0, c); };
        for (int i = 0; i < 3; ++i) {
            if (!s.VDCNomSelect[size_t(i)]) continue;
            level = i;
            const float v = s.DCVoltNom[size_t(i)];
            QCheckBox* box = chkVoltDC[size_t(i)];
            box->setStyleSheet(QStringLiteral("background-color: cyan;"));
            SetupScopeDisplay(kScopePoints, v, gAcqInterval);
            SendCommandNoCheck(0, QStringLiteral("volt:ac ") + FormatNumber(std::fabs(v), QStringLiteral("##0.00")));
            RegulateDcOutput(v, measure, send);
            ProgressBar1->setRange(0, kPreTestSeconds);
            ProgressBar1->setValue(0);
            WaitSeconds(1.0f);
            UpdateMeasurements(true);
            for (int sec = 1; sec <= kPreTestSeconds; ++sec) {
                SetStatus(PreTestStatus(sec));
                mRun.Wait(1.0f);
                ProgressBar1->setValue(sec);
                if (StopRequested()) return;
            }
            SendCommandNoCheck(0, QStringLiteral("func ") + RippleWaveName(s.LevelIndex, v));
            RegulateDcOutput(v, measure, send);
            UpdateMeasurements(true);
            ProgressBar1->setRange(0, int(std::max<int32_t>(n, 1)));
            ProgressBar1->setValue(0);
            for (int32_t j = 1; j <= n; ++j) {
                SetStatus(DwellStatus(j, n));
                mRun.Wait(1.0f);
                if (j % 5 == 0 && TabStrip1->currentIndex() == 1) {
                    UpdateMeasurements(true);
                    j = DwellAfterUpdate(j, n, gInterfaceType, gAsciiTransfers);
                }
                ProgressBar1->setValue(int(j));
                if (StopRequested()) return;
            }
            SendCommandNoCheck(0, QStringLiteral("func ") + FlatWaveName(v));
            RegulateDcOutput(v, measure, send);
            box->setStyleSheet(QString());
        }
        const bool never = false;
        AbortAndWaitTrigState(never, QStringLiteral("IDLE"));
        ReportData.TestResult = AskEUTStatus(QLatin1String(kIec417Title));
        ReportData.EndTime = Now();
        SetResultLabel(ReportData.TestResult == LoadResString(2011));
        SetStatus(LoadResString(2020));
    }();

    // The end, on every path.
    TestRunning = false;
    ProgressBar1->setHidden(true);
    ProgressBar1->setValue(ProgressBar1->minimum());
    if (StopRequested()) {
        SendCommandNoCheck(0, QStringLiteral("func ") + FlatWaveName(s.DCVoltNom[0]));
        const bool never = false;
        AbortAndWaitTrigState(never, QStringLiteral("IDLE"));
        SetStatus(QStringLiteral("Test aborted"));
        ReportData.EndTime = Now();
        lblResult->setText(LoadResString(2320));
        lblResult->setStyleSheet(QStringLiteral("color: red;"));
        chkVoltDC[size_t(level)]->setStyleSheet(QString());
    }
    mStopFlag = false;
}

// ---- Waveforms.

bool frmNewIEC417::LoadRippleShape(const QString& path)
{
    const QString full = path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))
                             ? path
                             : QDir(ProgramFolder()).filePath(path);
    const QString error = ReadRippleShape(full, RippleShape);
    if (error.isEmpty()) return true;
    MsgBox(RippleShapeMessage(error, QDir::toNativeSeparators(full)), vbExclamation, gAppTitle);
    return false;
}

bool frmNewIEC417::DownloadWaveform(const QString& name, std::span<const float> data)
{
    if (gInterfaceType == InterfaceSimulation) return true;
    SetStatus(QStringLiteral("Downloading ") + name);
    if (UsesNewSyntax()) return DownloadArbWaveform(name, kRipplePoints - 1, data);
    return ChunkedDownload(name, kRipplePoints - 1, data, RippleUploadOptions()) == DownloadResult::Done;
}

bool frmNewIEC417::DownloadIEC417Waveforms()
{
    const QList<int> due = DueRippleIndexes(WaveformsLoaded, UserLevelChanged);
    lblWaveDownLoad->setText(QStringLiteral("Downloading ripple waveforms, please wait ") +
                             DownloadDurationText(gInterfaceType, gCommBaudIndex));
    lblWaveDownLoad->setHidden(false);
    lblWaveDownLoad->repaint();
    const bool ok = [&] {
        if (!WaveformsLoaded) {
            std::vector<float> flat(kRipplePoints, 1.0f);
            if (!DownloadWaveform(QLatin1String(kFlatPositiveWave), flat)) return false;
            std::fill(flat.begin(), flat.end(), -1.0f);
            if (!DownloadWaveform(QLatin1String(kFlatNegativeWave), flat)) return false;
        }
        if (!LoadRippleShape(QLatin1String(kRippleShapeFile))) return false;
        const auto offsets = RippleOffsets(txtUserLevel->text());
        for (int index : due)
            if (!DownloadWaveform(RippleWaveNames.at(index), RippleWaveform(index, RippleShape, offsets))) return false;
        return true;
    }();
    if (ok) {
        UserLevelChanged = false;
        WaveformsLoaded = true;
    }
    SetStatus(ok ? QStringLiteral("Download completed") : QStringLiteral("Error during download"));
    lblWaveDownLoad->setHidden(true);
    return ok;
}

// ---- Scope and measurements.

void frmNewIEC417::SetupScopeDisplay(int points, float voltage, float interval)
{
    Graph& g = *pegoScope;
    g.reset();
    g.setFontFamily(QStringLiteral("Arial"));
    g.setTitle(QStringLiteral("Scope Display"));
    g.setSubTitle(QString());
    g.setSubsets(1);
    g.setPoints(points);
    g.setBackColor(Qt::black);
    g.setForeColor(Qt::white);
    g.setSubsetPaletteColor(0, 10);
    g.clearPointLabels();
    for (const ScopeLabel& l : ScopeTimeLabels(points, interval, gAcqOffset, UsesNewSyntax()))
        if (l.point < points) g.setPointLabel(l.point, l.text);
    g.setXAxisTitle(QStringLiteral("Time in msec."));
    g.setYAxisTitle(QStringLiteral("Voltage"));
    const ScopeRange range = ScopeYRange(voltage);
    g.setYScale(range.min, range.max);
    g.setData(ScopeTrace.data(), points);
    g.redraw();
}

void frmNewIEC417::SetupScopeTrigger(float voltage)
{
    gAcqInterval = float(LeadingNumber(QueryCommand(0, QStringLiteral("sens:swe:tint?"), 2)));
    if (gAcqInterval == 0) gAcqInterval = LastScopeInterval;
    if (int(LastScopeInterval) != RoundHalfEven(gAcqInterval)) {
        SetupScopeDisplay(kScopePoints, voltage, gAcqInterval);
        SendCommandNoCheck(0, QStringLiteral("sens:swe:offs 0"));
        SendCommandNoCheck(0, QStringLiteral("trig:sync:sour phase"));
        SendCommandNoCheck(0, QStringLiteral("trig:sync:phas 0.0"));
        SendCommandNoCheck(0, QStringLiteral("trig:acq:sour sync"));
    }
    LastScopeInterval = gAcqInterval;
}

void frmNewIEC417::FetchScopeWaveform(bool newAcquisition)
{
    Transport* transport = SourceTransport();
    if (!transport) return;
    if (newAcquisition) {
        SendCommandNoCheck(0, QStringLiteral("init:acq"));
        Delay(320);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool hex = gAsciiTransfers;
    transport->PrepareBlockRead();
    SendCommandNoCheck(0, ScopeFetchQuery(UsesNewSyntax()));
    WaitSeconds(5.0f);
    // The block is read by its header, bounded: a short or malformed block leaves the trace as it was.
    BlockRead read;
    read.maxBytes = BlockReplyLength(kScopeSamples, hex ? 8 : 4) + 1;
    read.text = hex;
    bool complete = false;
    const QByteArray reply = transport->ReadBlock(read, &complete);
    const DecodedBlock block = DecodeSampleBlock(reply, hex, 0, kScopeSamples);
    if (block.status == BlockStatus::Whole)
        std::copy_n(block.samples.begin(), std::min<size_t>(block.samples.size(), ScopeTrace.size()), ScopeTrace.begin());
    else if (!reply.isEmpty() || !complete)
        SetStatus(complete ? QStringLiteral("The scope trace came incomplete.") : QStringLiteral("No reply to the scope trace query."));
    SendCommandNoCheck(0, QStringLiteral("*cls"));
    SendCommandNoCheck(0, QStringLiteral("*cls"));
    GetSourceErrors();
    QApplication::restoreOverrideCursor();
}

void frmNewIEC417::UpdateMeasurements(bool newAcquisition)
{
    std::array<QString, 3> texts;
    if (gInterfaceType != InterfaceSimulation) {
        FetchScopeWaveform(newAcquisition);
        const QString v = QueryCommand(0, QStringLiteral("meas:volt:dc?"), 2);
        const QString i = QueryCommand(0, QStringLiteral("fetch:curr:dc?"), 2);
        const QString p = QueryCommand(0, QStringLiteral("fetch:power:ac?"), 2);
        texts = MeasurementTexts(v, i, p);
    } else {
        ScopeTrace = SimulatedScopeTrace(RippleShape, Settings.DCRippleLevel, Settings.DCVoltNom[0]);
        texts = SimulatedMeasurementTexts(Settings.DCVoltNom[0]);
    }
    for (size_t k = 0; k < 3; ++k) lblMeas[k]->setText(texts[k]);
    pegoScope->setData(ScopeTrace.data(), kScopePoints);
    pegoScope->redraw();
}
