// The harmonic analysis window's data files, harmonic log and print.
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "io/transports.h"
#include "io/waits.h"
#include "measure/datalog.h"
#include "measure/frmHMeas.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/system/inputfile.h"
#include "platform/events/inputhold.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printer.h"
#include "platform/system/safefile.h"
#include "setup/state.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <exception>

namespace {

const QString kHarmonicFilter = QStringLiteral("Harm Meas Data (*.hmd)|*.HMD|All Files (*.*)|*.*");

std::optional<QString> AskHarmonicFile(FileDialogKind kind, const QString& title)
{
    FileDialogRequest r;
    r.kind = kind;
    r.title = title;
    r.filter = kHarmonicFilter;
    r.overwritePrompt = false;   // the window asks itself
    const std::optional<QString> path = ShowFileDialog(r);
    if (!path || path->isEmpty()) return std::nullopt;
    return HarmonicFileNameWithExtension(*path);
}

// A failure of the log that ends it, with the text shown.
struct LogFailure {
    QString text;
};

} // namespace

// ---- Data files --------------------------------------------------------------------------------------------

void frmHMeas::cmdSaveAs_Click()
{
    // What cannot be saved is told before a file is chosen.
    const HeldSpectrum& held = Held(ShownQuantity());
    const QString refused = HarmonicSaveRefusal(held.held);
    if (!refused.isEmpty()) {
        MsgBox(refused, vbInformation, gAppTitle);
        return;
    }
    const std::optional<QString> path = AskHarmonicFile(FileDialogKind::Save, QStringLiteral("Save Harmonic Data As ..."));
    if (!path) return;
    if (QFileInfo::exists(*path)
        && MsgBox(QStringLiteral("File specified already exists.\r\nDo you want to overwrite this file?"),
                  vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) == vbNo)
        return;
    SaveHarmonicData(*path);
}

bool frmHMeas::SaveHarmonicData(const QString& path)
{
    // The spectrum shown, under its own fields and with the THD read with it (a THD not read is an empty
    // field, never a 0).
    const HeldSpectrum& h = Held(ShownQuantity());
    QString refused = HarmonicSaveRefusal(h.held);
    if (refused.isEmpty()) refused = HarmonicValuesRefusal(h.acq, h.spectrum);
    if (!refused.isEmpty()) {
        MsgBox(refused, vbInformation, gAppTitle);
        return false;
    }
    // The THD as read; one not read with the spectrum is an empty field.
    const QByteArray data = WriteHarmonicFile(h.acq, h.voltThd.value, h.currThd.value, h.spectrum);
    QString error;
    if (!WriteFileAtomically(path, data, &error)) {
        MsgBox(error, vbInformation, gAppTitle);
        return false;
    }
    return true;
}

void frmHMeas::cmdLoad_Click()
{
    const std::optional<QString> path = AskHarmonicFile(FileDialogKind::Open, QStringLiteral("Open Harmonic Data File..."));
    if (!path) return;
    LoadHarmonicData(*path);
    ShowHeld();
}

bool frmHMeas::LoadHarmonicData(const QString& path)
{
    QString error;
    const auto data = ReadInputFile(path, kSmallTextFileMax, nullptr, &error);
    if (!data) {
        MsgBox(QStringLiteral("File \"%1\" cannot be opened: %2").arg(QDir::toNativeSeparators(path), error),
               vbInformation, gAppTitle);
        return false;
    }
    const std::optional<HarmonicFile> f = ReadHarmonicFile(*data, &error);
    if (!f) {
        MsgBox(error, vbInformation, gAppTitle);
        return false;
    }
    // The file's kind text is kept: its spectrum and phase stay named as they were measured.
    const int q = IsCurrentKind(f->acq.Kind) ? HarmCurrent : HarmVoltage;
    HeldSpectrum& h = Held(q);
    h.spectrum = f->spectrum;
    h.acq = f->acq;
    h.held = true;
    // Shown as written, in the operator's notation; an empty field is a THD not read with the spectrum.
    h.voltThd = ThdOfFileField(f->voltThd);
    h.currThd = ThdOfFileField(f->currThd);
    mLoading = true;
    cmbParam->setCurrentIndex(q);
    mLoading = false;
    return true;
}

// ---- Harmonic log ----------------------------------------------------------------------------------------

void frmHMeas::cmdLog_Click()
{
    if (mLogLoop) {
        // Stop: the log ends from its timer's next turn, at once between two cycles; the button comes back
        // when the log has closed its file.
        StopLogLoop();
        return;
    }
    // The log's cycles keep out of other windows' runs by themselves: its start waits only for the
    // exchange step on the stack.
    if (!mStartGate->AdmitSteps()) return;
    // The connection to the source known closed before the log starts: it could log only empty lines, and
    // opening the file to overwrite it would empty it of the log up to the loss. The log does not start,
    // and the window says why.
    if (SourceConnectionClosed()) {
        SetStatus(QStringLiteral("Harmonic log not started. Source lost: ") + ConnectionClosedText() + QStringLiteral(". ")
                  + QLatin1String(kWayBackText) + QStringLiteral(" The log file was left as it was."));
        return;
    }
    mLogSettings = gLogSettings[1];
    mLogQuantity = ShownQuantity();
    mLogLost.clear();
    mLostCycles = 0;
    mLogging = true;
    mLogLoop = true;
    cmdLog->setText(QStringLiteral("S&top"));
    UpdateRunButtons();
    QString error;
    if (!mLog.Open(mLogSettings, HarmonicLogHeader2(mLogSettings.AsciiStamp, mLogSettings.Extra != 0, LogSeparator()),
                   QDateTime::currentDateTime(), &error)) {
        MsgBox(error, vbInformation, gAppTitle);
        EndLog();
        return;
    }
    LogTurn();
}

void frmHMeas::LogTurn()
{
    if (!mLogLoop || mInLogTurn) return;
    if (!mLogging) {
        EndLog();
        return;
    }
    const float interval = mLogSettings.Interval;
    // Another window's run goes on: nothing of the log's between its commands. The cycle skips, the
    // status naming the run; the next comes after the interval.
    const QString run = TurnWaitsForRun(this);
    if (!run.isEmpty()) {
        SetStatus(run);
        tmrLog->start(int(Clock::ToRealMs(double(interval) * 1000.0)));
        return;
    }
    // Come while a step is in progress (a watt-hour reading, a measurement pass, the exchange in use,
    // another handler's wait: its queries would be refused): the cycle comes once it is over.
    if (StepInProgress()) {
        tmrLog->start(int(Clock::ToRealMs(kLogLookMs)));
        return;
    }
    const bool angles = mLogSettings.Extra != 0;
    const QChar sep = LogSeparator();
    const float t0 = float(Clock::SecondsOfDay());
    QStringList notRead;
    bool failed = false;
    mInLogTurn = true;
    mLogLost.clear();
    try {
        // The cycle's lines, written once the cycle has ended without losing the source: a phase not read
        // has its line with empty values, but a cycle that lost the source logs nothing. The source is lost
        // once its connection has closed or the link is out of step (nothing more is asked then), or when a
        // query got no reply and no phase of the cycle was read.
        QStringList records;
        LinkLoss lost, silent;
        bool anyRead = false;
        for (int p = 0; p < 3 && !lost.Lost(); ++p) {
            if (mLogSettings.Phase[size_t(p)] == 0) continue;
            LinkLoss loss;
            const std::optional<HarmonicReading> reading = AcquireHarmonicSpectrum(*this, mLogQuantity, p, &loss);
            if (loss.kind == LinkLoss::Kind::Closed || loss.kind == LinkLoss::Kind::OutOfStep) lost = loss;
            else if (loss.kind == LinkLoss::Kind::Silent && !silent.Lost()) silent = loss;
            if (reading) {
                anyRead = true;
                Take(mLogQuantity, *reading);
            } else {
                notRead << QString(HarmonicPhaseLetter(p));
            }
            records << FormatHarmonicLogRecord(reading ? &reading->spectrum : nullptr, p, QDateTime::currentDateTime(),
                                               mLogSettings.AsciiStamp, angles, sep);
            ShowHeld();
        }
        if (!lost.Lost() && !anyRead && silent.Lost()) lost = silent;
        // A lost source loses that cycle alone: the log keeps its interval, and the first cycle the source
        // answers logs again by itself.
        if (lost.Lost()) {
            mLogLost = HarmonicLogLostText(OperatorLostLinkStatus(lost));
            ++mLostCycles;
        } else {
            QString error;
            for (const QString& record : records)
                if (!mLog.WriteLine(record, &error)) throw LogFailure{error};
        }
    } catch (const LogFailure& f) {
        failed = true;
        MsgBox(f.text, vbInformation, gAppTitle);
    } catch (const std::exception& e) {
        failed = true;
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
    mInLogTurn = false;
    if (failed || !mLogging) {
        EndLog();
        return;
    }
    SetStatus(HarmonicLogCycleStatus(mLogLost, QTime::currentTime(), notRead, mLostCycles));
    const float elapsed = ElapsedSeconds(float(Clock::SecondsOfDay()), t0);
    tmrLog->start(int(Clock::ToRealMs(std::max(0.0, double(interval - elapsed) * 1000.0))));
}

void frmHMeas::EndLog()
{
    tmrLog->stop();
    mLog.Close();
    mLogging = false;
    mLogLoop = false;
    cmdLog->setText(QStringLiteral("&Log"));
    UpdateRunButtons();
    SetInputNote(this, QString());   // a stop taken during the cycle has been carried out
    SetStatus(mLogLost.isEmpty() ? QStringLiteral("Ready") : QStringLiteral("Harmonic log stopped. ") + mLogLost);
    CloseIfRequested();
}

// ---- Print -----------------------------------------------------------------------------------------------

void frmHMeas::cmdPrint_Click()
{
    cmdPrint->setEnabled(false);
    SetStatus(QStringLiteral("Processing print request...Please stand by..."));
    bool ok = false;
    try {
        // The set-up dialog's choice stays with the program's printer, which both prints use.
        QPrinter setupPrinter;
        if (!ShowPrintDialog(setupPrinter, true)) throw PlatformError(kCancelError, QStringLiteral("Cancel"));
        if (cmbPrint->currentIndex() == 1) {
            PrintHarmonicGraph();
            ok = true;
        } else {
            // A THD not read is said so, without a unit.
            auto thd = [](const ThdReading& r) { return r.Read() ? r.shown + QStringLiteral(" %") : r.shown; };
            const HeldSpectrum& h = Held(ShownQuantity());
            const QString t = QStringLiteral("THD Voltage = ") + thd(h.voltThd) + QStringLiteral(" THD Current = ") +
                              thd(h.currThd);
            ok = PrintHarmonicData(t);
        }
    } catch (const PlatformError& e) {
        if (e.number() != kCancelError) MsgBox(e.text(), vbInformation, gAppTitle);
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
    cmdPrint->setEnabled(true);
    SetStatus(ok ? QStringLiteral("Ready") : QStringLiteral("Print request failed..."));
}

bool frmHMeas::PrintHarmonicData(const QString& thdText)
{
    GridPrintOptions o;
    o.jobName = gAppTitle + QStringLiteral(" Harmonic Measurement Data");
    o.abortMessage = QStringLiteral("Printing Harmonic Measurement Data - Click Cancel to quit");
    o.header = QStringLiteral("Acquisition Date : ") + Grid::EscapePrintText(Acquisition().Time) + QStringLiteral("/rPage #/p/n") +
               Grid::EscapePrintText(gManufacturer) + QStringLiteral("/n") + Grid::EscapePrintText(thdText);
    o.footer = QStringLiteral("/rPage #/p/n") + QStringLiteral("Printed on: ") +
               Grid::EscapePrintText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    // Border, headings, colours and grid lines, no shadows, 1440/720-twip margins, the data range only:
    // the grid print's defaults.
    try {
        grdOdd->print(o);
        grdEven->print(o);
    } catch (const PlatformError& e) {
        if (!IsDialogRefused(e)) MsgBox(e.text(), vbInformation, gAppTitle);
        return false;
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
        return false;
    }
    return true;
}

void frmHMeas::PrintHarmonicGraph()
{
    Graph& g = *Pego1;
    const int kind = cmbGraph->currentIndex();
    const QColor fore = g.foreColor(), back = g.backColor();
    QList<QColor> colours;
    for (int i = 0; i < g.subsets(); ++i) colours << g.subsetColor(i);
    // The screen look comes back on every way out.
    struct Restore {
        frmHMeas* w;
        Graph& g;
        QColor fore, back;
        QList<QColor> colours;
        int kind;
        ~Restore()
        {
            g.setTitle(QStringLiteral(" "));
            g.setSubTitle(QString());
            g.setYAxisTitle(QStringLiteral("Amplitude"));
            for (int i = 0; i < colours.size(); ++i) g.setSubsetColor(i, colours[i]);
            g.setForeColor(fore);
            g.setBackColor(back);
            if (kind == 2) {
                g.setForeColor(Qt::white);
                g.setBackColor(Qt::black);
            }
            g.redraw();
        }
    } restore{this, g, fore, back, colours, kind};

    g.setTitle(fraPreview->title());
    g.setSubTitle(gManufacturer + QStringLiteral(" - Acquisition Date : ") + Acquisition().Time);
    g.setYAxisTitle((cmbParam->currentIndex() == HarmVoltage ? QStringLiteral("Voltage") : QStringLiteral("Current")) +
                    (kind == 1 ? QStringLiteral(" (%)") : QString()));
    const int mode = gGraphPrintMode;
    if (mode == 0 || mode == 2) {
        // Black and white: black text, axes and grid on white; the bars black and grey.
        g.setForeColor(Qt::black);
        g.setBackColor(Qt::white);
        for (int i = 0; i < g.subsets(); ++i) g.setSubsetColor(i, i % 2 == 0 ? QColor(Qt::black) : QColor(Qt::gray));
    }
    g.redraw();
    g.print(gAppTitle + QStringLiteral(" Harmonic Measurement Data"));
}
