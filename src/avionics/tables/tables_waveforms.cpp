#include "avionics/tables/tables_waveforms.h"

#include "avionics/tables/tables_logic.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "link/waveformtransfer.h"
#include "platform/events/msgbox.h"
#include "waveforms/transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char* const kMemoryFull = "AC Source waveform memory is full. Please\r\nfree up custom waveform registers.\r\n";

} // namespace

bool WaveformNotLoaded(const QString& name)
{
    const QString upper = name.toUpper();
    for (int i = 3; i < int(gWaveNames.size()) && i <= 64; ++i)
        if (gWaveNames[size_t(i)] == upper) return false;
    return true;
}

QString WaveformListPath(const TableProfile& profile, const QString& programFolder, const QString& libraryFolder,
                         int revision)
{
    const QString name = profile.waveformListName
                             ? profile.waveformListName(revision)
                             : QLatin1String(profile.waveformListPrefix) + RevisionLetter(profile, revision)
                                   + QStringLiteral("_WaveformList.txt");
    return programFolder + libraryFolder + name;
}

QString WaveformFilePath(const QString& programFolder, const QString& libraryFolder, const QString& name)
{
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/'))) return QDir::fromNativeSeparators(name);
    return programFolder + libraryFolder + name + QStringLiteral(".abw");
}

QString WaveformFileMessage(const QString& reason, const QString& path)
{
    return reason + QStringLiteral("\r\nThe required arbitrary waveform file \r\n") + path
           + QStringLiteral("\r\ncould not be found. Test will be aborted.");
}

bool ReadWaveformFile(const QString& path, ArbPoints& buffer)
{
    buffer.fill(0.0f);   // a short file leaves nothing of the waveform read before
    const QString error = ReadAbwFile(path, buffer);
    if (error.isEmpty()) return true;
    MsgBox(WaveformFileMessage(error, path), vbExclamation, gAppTitle);
    return false;
}

bool DownloadWaveformFile(const QString& name, const QString& path, const std::function<void(const QString&)>& status,
                          const ArbBlockWaits& waits, int serialWaitMs)
{
    ArbPoints buffer{};
    if (!ReadWaveformFile(path, buffer) || !SourceConnected()) return false;
    const QString register_ = name.toUpper();
    if (status) status(QStringLiteral("Downloading ") + name + QStringLiteral("waveform data."));
    bool done = false;
    if (UsesOneCommandDownload()) {
        done = DownloadArbWaveform(register_, kArbPoints - 1, buffer);
    } else {
        ChunkedDownloadOptions options;
        options.checkErrorsAfterDefinition = true;
        options.memoryFullText = kMemoryFull;
        options.continueAfterOtherErrors = true;
        options.serialBeforeDefinitionMs = waits.serialBeforeDefinitionMs;
        options.afterDefinitionMs = waits.afterDefinitionMs;
        options.serialExtraDefinitionMs = waits.serialExtraDefinitionMs;
        options.afterDataMs = waits.afterDataMs;
        options.serialAfterDataMs = waits.serialAfterDataMs;
        if (waits.definitionForm) options.definitionForm = QLatin1String(waits.definitionForm);
        if (waits.dataForm) options.dataForm = QLatin1String(waits.dataForm);
        if (serialWaitMs > 0) options.serialAfterDataMs = serialWaitMs + int(gArbDownloadDelay);
        done = ChunkedDownload(register_, kArbPoints - 1, buffer, options) == DownloadResult::Done;
    }
    if (status) status(done ? QString() : name + QStringLiteral(" download failed."));
    return done;
}

int DownloadListedWaveforms(const TableProfile& profile, const QString& programFolder, const QString& libraryFolder,
                            int revision, const std::function<void(const QString&)>& status)
{
    int downloaded = 0;
    for (const QString& name : ReadUserLibraryListFile(WaveformListPath(profile, programFolder, libraryFolder, revision))) {
        if (!WaveformNotLoaded(name)) {
            if (!profile.redownloadAllWaveforms) continue;
            SendCommandNoCheck(0, QStringLiteral("trac:del ") + name);
        }
        if (DownloadWaveformFile(name, WaveformFilePath(programFolder, libraryFolder, name), status, profile.arbWaits,
                                 profile.serialWaitAfterWaveformMs))
            ++downloaded;
    }
    return downloaded;
}

QStringList ResendVoltageCommands()
{
    const QString mask = QStringLiteral("##0.0");
    const bool dc = gOutputMode == ModeDc;
    const QString kind = dc ? QStringLiteral("volt:dc ") : QStringLiteral("volt:ac ");
    auto value = [dc, &mask](int p) { return FormatNumber(dc ? gPhase[size_t(p)].DcOffset : gPhase[size_t(p)].Voltage, mask); };
    if (gPhaseMode != PhaseThree) return {kind + value(0)};
    QStringList c{QStringLiteral("inst:coup none")};
    for (int p = 0; p < 3; ++p) c << QStringLiteral("inst:nsel %1;:").arg(p + 1) + kind + value(p);
    return c;
}
