// The DC ripple run: the waveforms, the levels with regulation, pre-test and dwell, the verdict; and the
// scope display and measurements it refreshes.
#include "compliance/iec417/frmNewIEC417.h"

#include "compliance/services/testreport.h"
#include "compliance/services/testrun.h"
#include "compliance/services/testwindow.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "io/queryanswer.h"
#include "link/predicates.h"
#include "core/roundhalfeven.h"
#include "shell/programfiles.h"
#include "shell/stringtable.h"
#include "io/transports.h"
#include "io/waits.h"
#include "link/waveformtransfer.h"
#include "measure/state.h"
#include "measure/wave_logic.h"
#include "platform/events/clock.h"
#include "platform/widgets/contrast.h"
#include "platform/widgets/graph.h"
#include "platform/events/msgbox.h"
#include "waveforms/transfer.h"
#include "link/reading.h"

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

void frmNewIEC417::RunAll()
{
    if (TestRunning) return;
    // The run's state from here: a relay query the source leaves unanswered ends the command with the
    // lost reply named, before anything is programmed.
    mStopFlag = false;
    const auto scope = mRun.Begin();
    // What the queue holds before the run's first command is not the run's; a close meanwhile asks nothing.
    mRun.DiscardEndsRun();
    if (mRun.CloseAfter() && !mRun.LinkLost()) {
        EndRun();
        return;
    }
    const RelayReply relay = mRun.LinkLost() ? RelayReply() : mRun.Ask(0, QStringLiteral("outp?"), 2).Relay();
    if (mRun.LinkLost()) {
        ReportLinkFailure();
        EndRun();
        return;
    }
    if (relay.Open()) {
        const int answer = MsgBox(QStringLiteral("WARNING: Output relay is not closed. Running this test \r\n"
                                                 "will cause the output relay to close and power will\r\n"
                                                 "be applied to the EUT. Do you wish to continue?"),
                                  vbOKCancel | vbExclamation, gAppTitle);
        if (answer != vbOK || mRun.CloseAfter()) {
            EndRun();
            return;
        }
        mRun.SendNoCheck(0, QStringLiteral("outp 1"));
        gOutputOn = 1;
        UpdateOutputIndicator(this);
    }
    // A close while the relay was asked about: nothing is programmed, the window goes.
    if (mRun.CloseAfter()) {
        EndRun();
        return;
    }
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

bool frmNewIEC417::RunHalted() const { return mRun.LinkLost() || StopRequested(); }

bool frmNewIEC417::MeasureHalted() const { return mRun.Running() && RunHalted(); }

void frmNewIEC417::StopRunItself(const QString& cause)
{
    // Not the operator's abort: the report says why the run did not finish.
    if (!cause.isEmpty()) ReportData.TestResult = NoVerdictResult(cause);
    mStopFlag = true;
    mRun.EndOfRun().Stop();
}

RunErrors frmNewIEC417::AbortAndWaitIdle()
{
    // A reply the source left out, or a trigger system still busy at the wait's bound, ends the run with
    // that named: no verdict is asked.
    if (gInterfaceType == InterfaceSimulation || mRun.LinkLost()) return {};
    const bool never = false;
    const TrigStateWait wait = WaitForTrigState(never, QStringLiteral("IDLE"), true, {}, &mRun.EndOfRun());
    // A query left unanswered is the run's lost source already (the wait asks as the run); a check left
    // unanswered is taken as the run's; a wait past its bound is the run's own failure.
    if (wait.end == TrigStateEnd::LostReply) mRun.TakeEndsRun(wait.errors);
    if (wait.end == TrigStateEnd::TimedOut) mRun.EndOfRun().Fail(TrigStateWaitEndText(wait, QStringLiteral("IDLE")));
    if (wait.end == TrigStateEnd::LostReply || wait.end == TrigStateEnd::TimedOut) return {};
    return wait.errors;
}

void frmNewIEC417::SetResultLabel(bool passed)
{
    ShowColouredResult(lblResult, LoadResString(passed ? 2011 : 2012), passed ? ResultColour::Passed : ResultColour::Failed);
}

void frmNewIEC417::RunIECTest()
{
    TestRunning = true;
    FillReportRecord();
    // The readings and the trace of an earlier run or display are not this run's.
    ScopeMeasured = false;
    ShowReadings({});
    ShowColouredResult(lblResult, LoadResString(2067), ResultColour::Busy);
    lblResult->repaint();
    const Iec417Settings s = Settings;
    int level = 0;      // the level under test (0 before the first)
    QString refused;    // what the source was asked to do when it refused a command (a level, a waveform)
    RunRippleLevels(s, level, refused);

    // The end, on every path.
    TestRunning = false;
    ProgressBar1->setHidden(true);
    ProgressBar1->setValue(ProgressBar1->minimum());
    const RunEnd end = mRun.TheEnd();
    if (end.kind != RunEnd::Kind::Completed) {
        // The flat waveform and the stop go out unchecked, and no verdict is asked. After a Stop the trigger
        // system is waited for; a reply the source leaves out there is reported as the run's.
        const TestEndTexts texts = Iec417EndTextsFor(end, refused);
        mRun.SendNoCheck(0, QStringLiteral("func ") + FlatWaveName(s.DCVoltNom[0]));
        if (end.kind == RunEnd::Kind::Stopped) AbortAndWaitIdle();
        else mRun.SendNoCheck(0, QStringLiteral("abort"));
        // The run ended when its end was decided, not when a box is answered.
        if (texts.resultSet) ReportData.TestResult = texts.result;
        ReportData.EndTime = ReportDateTime(end.EndedAt());
        if (texts.lostReport || (end.kind == RunEnd::Kind::Stopped && mRun.LinkLost())) {
            ReportLinkFailure();
        } else {
            SetStatus(texts.status);
            if (!texts.box.isEmpty()) MsgBox(texts.box, vbExclamation, gAppTitle);
        }
        ShowColouredResult(lblResult, LoadResString(2320), ResultColour::Failed);
        chkVoltDC[size_t(level)]->setStyleSheet(QString());
    }
    mStopFlag = false;
}

bool frmNewIEC417::RefusedAt(const QString& what, QString& refused)
{
    return RefusedAt(mRun.EndOfRun().ReadErrors(), what, refused);
}

bool frmNewIEC417::RefusedAt(const RunErrors& read, const QString& what, QString& refused)
{
    // The error queue after the commands of `what`: a refusal is kept for the run's end, a check the source
    // left unanswered is the run's lost reply.
    if (!mRun.TakeEndsRun(read)) return false;
    if (mRun.Refused()) refused = what;
    return true;
}

void frmNewIEC417::RunRippleLevels(const Iec417Settings& s, int& level, QString& refused)
{
    // The scope set-up's query may already have gone unanswered, or the window been closed.
    if (RunHalted()) return;
    // The waveforms deleted only while they are not in the source: a later run plays them.
    if (!WaveformsLoaded && gSeries != QLatin1String("HVT")) mRun.SendNoCheck(0, QStringLiteral("trace:del:all"));
    if (!DownloadIEC417Waveforms()) {
        // A lost check ends the run as a lost source; any other failure as a stop.
        if (!mRun.LinkLost()) StopRunItself(StopRequested() ? QString() : QStringLiteral("Error during download"));
        return;
    }
    if (RunHalted()) return;
    const float f = SourceFrequency(s.ACLineFreq, s.FreqMult);
    if (RippleFrequencyRefused(f, gFreqMax)) {
        StopRunItself(RippleFrequencyMessage());
        MsgBox(RippleFrequencyMessage(), vbExclamation, gAppTitle);
        return;
    }
    mRun.SendNoCheck(0, QStringLiteral("freq ") + FormatNumber(f, QStringLiteral("##0.00")));
    if (gOutputOn == 0) {
        mRun.SendNoCheck(0, QStringLiteral("outp 1"));
        gOutputOn = 1;
        UpdateOutputIndicator(this);
    }
    if (s.PhaseMode == 3) {
        mRun.SendNoCheck(0, QStringLiteral("inst:coup all"));
    } else {
        mRun.SendNoCheck(0, QStringLiteral("inst:coup none"));
        mRun.SendNoCheck(0, QStringLiteral("inst:nsel ") + QString::number(s.PhaseMode + 1));
    }
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setHidden(false);
    mRun.SendNoCheck(0, QStringLiteral("volt:offs 0.0"));
    mRun.SendNoCheck(0, QStringLiteral("volt:ac 0.0"));
    mRun.SendNoCheck(0, QStringLiteral("func ") + FlatWaveName(s.DCVoltNom[0]));
    for (int i = 0; i < 3; ++i) {
        if (!s.VDCNomSelect[size_t(i)]) continue;
        level = i;
        if (!RunRippleLevel(s, i, refused)) return;
    }
    const RunErrors stopped = AbortAndWaitIdle();
    // The source left the end unanswered, or its trigger system never came idle: no verdict is asked.
    if (RunHalted() || mRun.EndOfRun().Ended()) return;
    // Nor when it refused the stop: the run ends naming the source's text.
    if (RefusedAt(stopped, QStringLiteral("stopping the test"), refused)) return;
    ReportData.TestResult = AskEUTStatus(QLatin1String(kIec417Title));
    ReportData.EndTime = Now();
    SetResultLabel(ReportData.TestResult == LoadResString(2011));
    SetStatus(LoadResString(2020));
}

bool frmNewIEC417::RunRippleLevel(const Iec417Settings& s, int i, QString& refused)
{
    const float v = s.DCVoltNom[size_t(i)];
    const int32_t n = DwellSeconds(s.TestTime);
    // The regulation's reading. A stop meanwhile, or a reply the source left out, reads as the target itself,
    // so the regulation ends without a further setpoint made of it (the run then ends at its check). A reply
    // that is no reading ("12abc", SCPI's 9.91E37) is never taken as on target: the regulation ends there and
    // so does the level, not measured, naming the reply.
    QString notMeasured;
    const auto measure = [this, v, &notMeasured]() -> std::optional<float> {
        const QString query = QStringLiteral("meas:volt:dc?");
        const SourceReading m = mRun.Ask(0, query, 2).Reading();
        if (RunHalted()) return std::fabs(v);
        if (m.state() == SourceReading::State::NotNumber) {
            notMeasured = m.Cause();
            return std::nullopt;
        }
        return m.Taken() ? *m.Value() : std::fabs(v);
    };
    const auto send = [this](const QString& c) { mRun.SendNoCheck(0, c); };
    const auto regulate = [&] {
        RegulateDcOutput(v, measure, send);
        if (notMeasured.isEmpty() || RunHalted()) return true;
        mRun.EndOfRun().Fail(QStringLiteral("The DC level of %1 V was not measured: %2.").arg(FormatDisplay(v, QStringLiteral("##0.00")), notMeasured));
        return false;
    };
    QCheckBox* box = chkVoltDC[size_t(i)];
    // The level under test in cyan, its caption readable while the run holds the box disabled.
    box->setStyleSheet(ColouredControlStyle(QStringLiteral("QCheckBox"), QColor(0, 255, 255)));
    SetupScopeDisplay(kScopePoints, v, gAcqInterval);
    if (RunHalted()) return false;
    mRun.SendNoCheck(0, QStringLiteral("volt:ac ") + FormatNumber(std::fabs(v), QStringLiteral("##0.00")));
    if (!regulate() || RunHalted()) return false;
    // The set-up and the level are read before the first measurement clears the queue.
    if (RefusedAt(QStringLiteral("setting the DC level of ") + FormatDisplay(v, QStringLiteral("##0.00")) + QStringLiteral(" V"),
                  refused))
        return false;
    ProgressBar1->setRange(0, kPreTestSeconds);
    ProgressBar1->setValue(0);
    mRun.Wait(1.0f);
    if (RunHalted()) return false;
    UpdateMeasurements(true);
    if (RunHalted()) return false;
    for (int sec = 1; sec <= kPreTestSeconds; ++sec) {
        SetStatus(PreTestStatus(sec));
        mRun.Wait(1.0f);
        ProgressBar1->setValue(sec);
        if (StopRequested()) return false;
    }
    mRun.SendNoCheck(0, QStringLiteral("func ") + RippleWaveName(s.LevelIndex, v));
    if (!regulate() || RunHalted()) return false;
    if (RefusedAt(QStringLiteral("starting the ripple at ") + FormatDisplay(v, QStringLiteral("##0.00")) + QStringLiteral(" V"),
                  refused))
        return false;
    UpdateMeasurements(true);
    if (RunHalted()) return false;
    ProgressBar1->setRange(0, int(std::max<int32_t>(n, 1)));
    ProgressBar1->setValue(0);
    for (int32_t j = 1; j <= n; ++j) {
        SetStatus(DwellStatus(j, n));
        mRun.Wait(1.0f);
        if (j % 5 == 0 && TabStrip1->currentIndex() == 1 && !StopRequested()) {
            UpdateMeasurements(true);
            if (mRun.LinkLost()) return false;
            j = DwellAfterUpdate(j, n, gInterfaceType, gAsciiTransfers);
        }
        ProgressBar1->setValue(int(j));
        if (StopRequested()) return false;
    }
    mRun.SendNoCheck(0, QStringLiteral("func ") + FlatWaveName(v));
    if (!regulate() || RunHalted()) return false;
    // The level's return is read under this level, before the next is programmed or the verdict asked.
    if (RefusedAt(QStringLiteral("returning to the flat DC level after ") + FormatDisplay(v, QStringLiteral("##0.00"))
                      + QStringLiteral(" V"),
                  refused))
        return false;
    box->setStyleSheet(QString());
    return true;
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
    // A stop (or a close) sends no further waveform.
    if (mRun.Running() && StopRequested()) return false;
    SetStatus(QStringLiteral("Downloading ") + name);
    // In a run a check the source left unanswered is the run's lost reply (its end names it once).
    QString lost;
    QString* lostCheck = mRun.Running() ? &lost : nullptr;
    const auto stop = [this] { return mRun.Running() && StopRequested(); };
    bool done = false;
    if (UsesNewSyntax()) {
        done = DownloadArbWaveform(name, kRipplePoints - 1, data, lostCheck, stop);
    } else {
        ChunkedDownloadOptions options = RippleUploadOptions();
        options.lostCheck = lostCheck;
        options.stopBeforeData = stop;
        done = ChunkedDownload(name, kRipplePoints - 1, data, options) == DownloadResult::Done;
    }
    if (ErrorCheckLost(lost)) mRun.NoteLinkFailure(ErrorCheckEndText(lost));
    return done;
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
        if (!LoadRippleShape(RippleShapeFile)) return false;
        const auto offsets = RippleOffsets(txtUserLevel->text());
        for (int index : due)
            if (!DownloadWaveform(RippleWaveNames.at(index), RippleWaveform(index, RippleShape, offsets))) return false;
        return true;
    }();
    if (ok) {
        UserLevelChanged = false;
        WaveformsLoaded = true;
    }
    // A lost source or a stop is told by the run's end, never as a download error.
    if (ok) SetStatus(QStringLiteral("Download completed"));
    else if (!RunHalted()) SetStatus(QStringLiteral("Error during download"));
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
    const SourceReading interval = mRun.Ask(0, QStringLiteral("sens:swe:tint?"), 2).Reading();
    // In a run, an unanswered interval (or a stop meanwhile) ends the run before anything is programmed.
    if (MeasureHalted()) return;
    // A reply that is no reading is taken as an empty one (0: the last interval stays).
    gAcqInterval = interval.ValueOr(0.0f);
    if (gAcqInterval == 0) gAcqInterval = LastScopeInterval;
    if (int(LastScopeInterval) != RoundHalfEven(gAcqInterval)) {
        SetupScopeDisplay(kScopePoints, voltage, gAcqInterval);
        mRun.SendNoCheck(0, QStringLiteral("sens:swe:offs 0"));
        mRun.SendNoCheck(0, QStringLiteral("trig:sync:sour phase"));
        mRun.SendNoCheck(0, QStringLiteral("trig:sync:phas 0.0"));
        mRun.SendNoCheck(0, QStringLiteral("trig:acq:sour sync"));
    }
    LastScopeInterval = gAcqInterval;
}

void frmNewIEC417::FetchScopeWaveform(bool newAcquisition)
{
    if (!SourceInterface().present) return;
    // A run stopped or closed during the check before it starts no acquisition.
    if (MeasureHalted()) return;
    if (newAcquisition) {
        mRun.SendNoCheck(0, QStringLiteral("init:acq"));
        Delay(320);
        if (MeasureHalted()) return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool hex = gAsciiTransfers;
    // The block is read by its header, bounded: a short or malformed block leaves the trace as it was.
    BlockFetch fetch;
    fetch.query = ScopeFetchQuery(UsesNewSyntax());
    fetch.settleSeconds = 5.0f;
    fetch.read.maxBytes = BlockReplyLength(kScopeSamples, hex ? 8 : 4) + 1;
    fetch.read.text = hex;
    fetch.count = kScopeSamples;
    const FetchedBlock fetched = FetchBlock(0, fetch);
    const bool complete = fetched.complete;
    if (!fetched.notSent.isEmpty()) {
        SetStatus(QStringLiteral("The scope trace was not read: ") + FetchNotSentText(fetch.query, fetched.notSent) + QLatin1Char('.'));
        // A source that did not answer the way back in step is lost to the run; a fetch refused while
        // another exchange was in progress is not.
        if (mRun.Running()) mRun.NoteLoss(FetchLoss(fetched, fetch.query));
        QApplication::restoreOverrideCursor();
        return;
    }
    const DecodedBlock& block = fetched.block;
    if (block.status == BlockStatus::Whole) {
        std::copy_n(block.samples.begin(), std::min<size_t>(block.samples.size(), ScopeTrace.size()), ScopeTrace.begin());
        ScopeMeasured = true;
    }
    else if (block.status == BlockStatus::Unreadable)
        SetStatus(QStringLiteral("The scope trace could not be read: ") + UnreadableSampleText(block, kScopeSamples) + QLatin1Char('.'));
    else if (fetched.replied || !complete)
        SetStatus(complete ? QStringLiteral("The scope trace came incomplete.") : QStringLiteral("No reply to the scope trace query."));
    // In a run a trace the source left out ends the run (its end names the query).
    if (const LinkLoss loss = FetchLoss(fetched, fetch.query); mRun.Running() && loss.Lost()) mRun.NoteLoss(loss);
    if (MeasureHalted()) {
        QApplication::restoreOverrideCursor();
        return;
    }
    mRun.SendNoCheck(0, QStringLiteral("*cls"));
    mRun.SendNoCheck(0, QStringLiteral("*cls"));
    // The capture's discard: what the queue holds is dropped; a check left unanswered in a run is its lost
    // reply.
    if (mRun.Running()) mRun.DiscardEndsRun({0});
    else (void)DiscardRunErrors({0});
    QApplication::restoreOverrideCursor();
}

void frmNewIEC417::UpdateMeasurements(bool newAcquisition)
{
    std::array<QString, 3> texts;
    if (gInterfaceType != InterfaceSimulation) {
        FetchScopeWaveform(newAcquisition);
        // In a run a reading the source left out ends the readings: the boxes show no number. A stop
        // meanwhile asks nothing more.
        QList<SourceReading> replies;
        for (const char* query : {"meas:volt:dc?", "fetch:curr:dc?", "fetch:power:ac?"}) {
            if (MeasureHalted()) break;
            replies << mRun.Ask(0, QLatin1String(query), 2).Reading();
        }
        if (mRun.Running() && mRun.LinkLost()) {
            ShowReadings({});
            return;
        }
        if (MeasureHalted()) return;
        texts = MeasurementTexts(replies[0], replies[1], replies[2]);
    } else {
        ScopeTrace = SimulatedScopeTrace(RippleShape, Settings.DCRippleLevel, Settings.DCVoltNom[0]);
        ScopeMeasured = true;
        texts = SimulatedMeasurementTexts(Settings.DCVoltNom[0]);
    }
    ShowReadings(texts);
    pegoScope->setData(ScopeTrace.data(), kScopePoints);
    pegoScope->redraw();
}

void frmNewIEC417::ShowReadings(const std::array<QString, 3>& texts)
{
    for (size_t k = 0; k < 3; ++k) lblMeas[k]->setText(texts[k].isEmpty() ? QLatin1String(kReadingNotTaken) : texts[k]);
}

std::array<QString, 3> frmNewIEC417::ShownReadings() const
{
    std::array<QString, 3> texts;
    for (size_t k = 0; k < 3; ++k)
        if (lblMeas[k]->text() != QLatin1String(kReadingNotTaken)) texts[k] = lblMeas[k]->text();
    return texts;
}
