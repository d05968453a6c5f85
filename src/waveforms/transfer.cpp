#include "waveforms/transfer.h"

#include "waveforms/library_logic.h"

#include "io/busmonitor.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "core/host.h"
#include "link/interfacefacts.h"
#include "link/predicates.h"
#include "core/scopedflag.h"
#include "link/steadystate.h"
#include "io/transports.h"
#include "io/waits.h"
#include "link/waveformtransfer.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "platform/system/programerror.h"

#include <QRandomGenerator>
#include <vector>

namespace {

bool sOperationBusy = false;

// The hourglass for the lifetime of the guard.
struct Hourglass {
    Hourglass() { host().SetBusyPointer(true); }
    ~Hourglass() { host().SetBusyPointer(false); }
};

void Status(const StatusSink& sink, const QString& text)
{
    if (sink) sink(text);
}

void Monitor(const QString& line, bool clearing) { LogBusCommand(line, clearing); }

} // namespace

ChunkedDownloadOptions ChunkedDownloadOptionsFor(WaveWindowKind kind, float peakVoltage, StatusSink status)
{
    ChunkedDownloadOptions o;
    o.status = std::move(status);
    switch (kind) {
    case WaveWindowKind::Arbitrary: o.statusWord = QStringLiteral("arbitrary"); break;
    case WaveWindowKind::Harmonics:
        o.statusWord = QStringLiteral("harmonic");
        o.divisor = peakVoltage;
        o.clearMonitor = true;
        break;
    case WaveWindowKind::Library: o.checkErrorsAfterDefinition = true; break;
    }
    return o;
}

bool WaveformOperationInProgress() { return sOperationBusy; }

bool UsesOneCommandDownload()
{
    return UsesNewSyntax() || SourceInterface().downloadsWaveformInOneCommand;
}

DownloadResult ChunkedDownload(const QString& nameAsked, int last, std::span<const float> pointsAsked,
                               const ChunkedDownloadOptions& options)
{
    constexpr int kChunk = 32;
    // The download yields between its steps, where a handler may change the window's register name or
    // rewrite its waveform: it sends the name and the points as they were asked for.
    const QString name = nameAsked;
    const std::vector<float> points(pointsAsked.begin(), pointsAsked.end());
    // Every chunked download passes here: a name that is no register name never reaches the source.
    if (!CheckDownloadName(name)) return DownloadResult::Failed;
    Hourglass hourglass;
    ScopedFlag busy(sOperationBusy);
    const bool statusTexts = !options.statusWord.isEmpty();
    if (statusTexts)
        Status(options.status, QStringLiteral("Downloading ") + options.statusWord + QStringLiteral(" waveform ") + name +
                                   QStringLiteral(" to AC source memory..."));
    try {
        const int count = qMin(last + 1, int(points.size()));
        const bool serial = gInterfaceType == InterfaceRs232;
        if (serial && options.serialBeforeDefinitionMs > 0) Delay(float(options.serialBeforeDefinitionMs));
        {
            // The writes of a chunked download go through the exchange's transfer, which terminates them the
            // interface's way; nothing is written in simulation.
            ExchangeTransfer transfer;
            const QString definition = options.definitionForm.arg(name);
            Monitor(definition, options.clearMonitor);
            transfer.Write(definition);
        }
        Delay(float(options.afterDefinitionMs < 0 ? gArbDownloadDelay : options.afterDefinitionMs));
        if (serial && options.serialExtraDefinitionMs > 0) Delay(float(options.serialExtraDefinitionMs));
        const auto lostCheck = [&options](const QString& errors) {
            if (!options.lostCheck || !ErrorCheckLost(errors)) return false;
            *options.lostCheck = errors;
            return true;
        };
        if (options.clearErrorsAfterDefinition) {
            const QString errors = GetSourceErrors();
            if (lostCheck(errors)) return DownloadResult::Failed;
            if (errors.contains(QStringLiteral("-254"))) {
                MsgBox(WaveformMemoryFullText(errors), vbInformation, gAppTitle);
                return DownloadResult::Failed;
            }
            if (!errors.isEmpty()) {
                MsgBox(errors, vbInformation, gAppTitle);
                SendCommandNoCheck(0, QStringLiteral("*CLS"));
            }
        }
        if (options.checkErrorsAfterDefinition) {
            const QString errors = GetSourceErrors();
            if (lostCheck(errors)) return DownloadResult::Failed;
            if (!errors.isEmpty()) {
                const bool full = errors.contains(QStringLiteral("-254"));
                if (full) {
                    MsgBox(options.memoryFullText + errors, vbInformation, gAppTitle);
                    if (options.stopped) *options.stopped = true;
                } else {
                    MsgBox(errors, vbInformation, gAppTitle);
                }
                if (full || !options.continueAfterOtherErrors) return DownloadResult::Stopped;
                SendCommandNoCheck(0, QStringLiteral("*CLS"));
            }
        }
        if (options.stopBeforeData && options.stopBeforeData()) return DownloadResult::Stopped;
        {
            // Nothing else may reach the source between the header and the last chunk.
            ExchangeTransfer transfer;
            const QString header = options.dataForm.arg(name);
            Monitor(header, options.clearMonitor);
            transfer.WritePiece(header);
            const int chunks = (count + kChunk - 1) / kChunk;
            for (int k = 0; k < chunks; ++k) {
                QString chunk;
                for (int i = k * kChunk; i < qMin(count, (k + 1) * kChunk); ++i)
                    chunk += QLatin1Char(',') + FormatNumber(points[size_t(i)] / options.divisor, QStringLiteral("0.0###"));
                Monitor(chunk, false);
                if (k == chunks - 1) transfer.WriteLastPiece(chunk);
                else transfer.WritePiece(chunk);
                if (statusTexts) {
                    Status(options.status, QStringLiteral("Downloaded ") + QString::number(3 * k) + QStringLiteral("% of data"));
                    DoEvents();
                }
            }
        }
        const int afterData = serial && options.serialAfterDataMs >= 0 ? options.serialAfterDataMs : options.afterDataMs;
        Delay(float(afterData < 0 ? gArbDownloadDelay : afterData));
        if (statusTexts) {
            QString word = options.statusWord;
            word[0] = word[0].toUpper();
            Status(options.status, word + QStringLiteral(" waveform ") + name + QStringLiteral(" transfered to AC source memory"));
        }
        return DownloadResult::Done;
    } catch (const ProgramError& e) {
        MsgBox(e.Description(), vbInformation, gAppTitle);
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
    return DownloadResult::Failed;
}

QStringList RegisterListEntries()
{
    QStringList entries;
    for (int k = 3; k <= gWaveCount && k < kWaveRegisters; ++k)
        entries << (gWaveNames[size_t(k)].isEmpty() ? QString::fromLatin1(kEmptyRegisterText) : gWaveNames[size_t(k)]);
    return entries;
}

TransferResult TransferWaveform(QString& registerName, const TransferRequest& request)
{
    if (sOperationBusy) return TransferResult::Refused;
    ScopedFlag busy(sOperationBusy);
    const bool harmonics = request.kind == WaveWindowKind::Harmonics;
    // The transfer yields (its name box, queries and waits), where the window's handlers run: it sends
    // the waveform and names the register entry as they were when it was asked for.
    const std::vector<float> points(request.points.begin(), request.points.end());
    const QString selectedEntry = request.entries ? request.entries->value(request.selected) : QString();

    if (registerName.isEmpty() || (harmonics && registerName == QLatin1String("LASTSAVE"))) {
        const int r = int(QRandomGenerator::global()->generateDouble() * 20.0);
        const QString suggestion = (harmonics ? QStringLiteral("HARM") : QStringLiteral("ARBW")) + QString::number(r);
        const QString answer = InputBox(QStringLiteral("Waveform name:"), QStringLiteral("Transfer as..."), suggestion);
        if (answer.isEmpty()) return TransferResult::Cancelled;
        registerName = answer.left(12).toUpper();
    }
    // The name may come from a file's name: checked whole before anything is sent.
    if (!CheckWaveName(registerName)) return TransferResult::Cancelled;
    // From here on the transfer yields (its queries, waits and boxes), where the window's handlers run:
    // it sends the name checked.
    const QString name = registerName;

    WaitSeconds(0.1f);
    // Emptying the error queue; a source that does not answer it gets no waveform.
    const QString earlier = GetSourceErrors();
    if (ErrorCheckLost(earlier)) {
        MsgBox(earlier + QStringLiteral(": ") + name, vbExclamation, gAppTitle);
        return TransferResult::Failed;
    }
    if (harmonics) Delay(30);

    if (!SourceConnected()) {
        MsgBox(QStringLiteral("No Interface to AC Source available!\r\nWaveform transfer cancelled."), vbExclamation, gAppTitle);
    } else {
        bool downloaded = false;
        if (UsesOneCommandDownload()) {
            std::vector<float> normalised = points;
            if (harmonics)
                for (float& p : normalised) p /= request.peakVoltage;
            downloaded = DownloadArbWaveform(name, kArbPoints - 1, normalised);
        } else {
            // The one busy flag of this transfer covers the download.
            sOperationBusy = false;
            const DownloadResult result =
                ChunkedDownload(name, kArbPoints - 1, points,
                                ChunkedDownloadOptionsFor(request.kind, request.peakVoltage, request.status));
            sOperationBusy = true;
            downloaded = result == DownloadResult::Done;
            if (downloaded && harmonics) WaitSeconds(2.0f);
        }
        if (!downloaded) return TransferResult::Failed;
    }

    WaitSeconds(0.1f);
    const QString errors = GetSourceErrors();
    if (!errors.isEmpty()) {
        MsgBox(QStringLiteral("Waveform download resulted in following error:\r\n") + errors, vbExclamation, gAppTitle);
        return TransferResult::Failed;
    }

    const QString upper = name.toUpper();
    // The entry is named only while it is still the one selected for the transfer, in the window's list and
    // in the catalogue (either may have been read again meanwhile).
    const QString selectedRegister = selectedEntry == QLatin1String(kEmptyRegisterText) ? QString() : selectedEntry;
    if (request.entries && !request.entries->contains(upper) && request.selected >= 0 &&
        request.selected < request.entries->size() && request.entries->at(request.selected) == selectedEntry &&
        request.selected + 3 < kWaveRegisters && gWaveNames[size_t(request.selected + 3)] == selectedRegister) {
        gWaveNames[size_t(request.selected + 3)] = upper;
        (*request.entries)[request.selected] = upper;
    }
    host().RefillMainWaveLists();
    return TransferResult::Done;
}

DeleteResult DeleteSelectedRegister(WaveWindowKind kind, QStringList& entries, int selected, QString& registerName)
{
    if (selected < 0 || selected >= entries.size()) return DeleteResult::Nothing;
    QString name = entries[selected];
    const QString shownName = name;
    if (name == QLatin1String(kEmptyRegisterText)) return DeleteResult::Nothing;
    if (sOperationBusy) return DeleteResult::Refused;
    ScopedFlag busy(sOperationBusy);
    if (MsgBox(QStringLiteral("Are you sure you want to delete ") + name + QStringLiteral("\r\nfrom AC Source memory?"),
               vbYesNo | vbDefaultButton2 | vbQuestion, gAppTitle) != vbYes)
        return DeleteResult::Cancelled;
    if (ToSingle(name) != 0.0f) name = QLatin1Char('\'') + name + QLatin1Char('\'');

    QString reply;
    if (SourceConnected()) {
        reply = SendCommand(0, QStringLiteral("TRAC:DEL ") + name, 0.25f);
        Delay(float(SourceWindowFacts().waveformDeleteSettleMs));
    }
    if (!reply.isEmpty()) {
        MsgBox(QStringLiteral("Delete operation requested failed"), vbInformation, gAppTitle);
        return DeleteResult::Failed;
    }
    // The catalogue and the list may have been read again during the exchange: each entry is emptied only
    // while it still holds the name deleted.
    if (selected + 3 < kWaveRegisters && gWaveNames[size_t(selected + 3)] == shownName) gWaveNames[size_t(selected + 3)].clear();
    if (selected < entries.size() && entries[selected] == shownName) entries[selected] = QString::fromLatin1(kEmptyRegisterText);
    if (kind == WaveWindowKind::Arbitrary) registerName.clear();
    host().RefillMainWaveLists();
    return DeleteResult::Done;
}

void DeleteAllSourceWaves(const StatusSink& status)
{
    if (MsgBox(QStringLiteral("This action will erase all user defined waveforms\r\nfrom the AC source waveform memory!\r\n"
                              "Are you sure you want to proceed?"),
               vbYesNo | vbDefaultButton2 | vbQuestion, gAppTitle) != vbYes)
        return;
    if (sOperationBusy) return;
    ScopedFlag busy(sOperationBusy);
    if (SourceConnected()) ReadWaveformCatalog(gModelIndex);
    Status(status, QStringLiteral("Deleting all waveforms from AC source memory..."));
    SendCommandNoCheck(0, QStringLiteral("trac:del:all"));
    if (bIsMultiController(gModelIndex)) {
        SendCommandNoCheck(1, QStringLiteral("trac:del:all"));
        SendCommandNoCheck(2, QStringLiteral("trac:del:all"));
    }
    Delay(1500);
    Status(status, QStringLiteral("Left Mouse button zooms, right click for popup menu..."));
}

void SetWaveformProtection(bool disabled)
{
    gArbRestriction = disabled;
    SendCommandNoCheck(0, disabled ? QStringLiteral("trac:lim off") : QStringLiteral("trac:lim on"));
}

void TransferLibraryWaves(const QStringList& paths, bool& stopped, const StatusSink& status)
{
    if (!SourceConnected()) {
        if (!stopped)
            MsgBox(QStringLiteral("No Interface to AC Source available!\r\nWaveform transfer cancelled."), vbExclamation, gAppTitle);
        stopped = true;
        return;
    }
    for (const QString& path : paths) {
        if (path.isEmpty() || stopped) continue;
        const QString name = FileTitle(path).left(12);
        if (!CheckWaveName(name)) continue;
        Status(status, QStringLiteral("Downloading arbitrary waveform ") + name + QStringLiteral(" to AC source memory..."));
        DoEvents();
        // The file is read whole before anything of it goes out: a file that does not read is named and
        // skipped, and leaves the shared buffer as it was. The points the file does not list keep the
        // buffer's.
        ArbPoints read = gArbWave;
        const QString error = ReadAbwFile(path, read);
        if (!error.isEmpty()) {
            MsgBox(FileTitle(path) + QStringLiteral(": ") + error, vbInformation, gAppTitle);
            continue;
        }
        gArbWave = read;
        // The file's points as read: the shared buffer may be rewritten by a window while the download waits.
        const std::vector<float> wave(read.begin(), read.end());
        if (UsesOneCommandDownload()) {
            // A failed download (memory full above all) ends the batch as the chunked one does.
            if (!DownloadArbWaveform(name, kArbPoints - 1, wave)) stopped = true;
        } else {
            ChunkedDownloadOptions options = ChunkedDownloadOptionsFor(WaveWindowKind::Library, 1.0f);
            options.stopped = &stopped;
            ChunkedDownload(name, kArbPoints - 1, wave, options);
        }
    }
    Status(status, QStringLiteral("Left Mouse button zooms, right click for popup menu..."));
}
