#pragma once
// Putting a user waveform into a named register of the source, deleting registers, and the waveform
// protection switch: the steps every waveform window (harmonics, arbitrary, disk library) shares.
//
// One transfer, delete or chunked download runs at a time: while one waits, a second is refused
// (WaveformOperationInProgress), and while a chunked data command is on the wire the exchange is held
// busy, so no other window's command lands inside it.
#include "waveforms/waveformfiles.h"

#include <QStringList>
#include <functional>

// The window a transfer or delete serves; its differences are data (see ChunkedDownloadOptionsFor).
enum class WaveWindowKind { Arbitrary, Harmonics, Library };

// A window's status bar text (shown at once).
using StatusSink = std::function<void(const QString&)>;

// What the chunked download does beyond its common steps.
struct ChunkedDownloadOptions {
    // "arbitrary" or "harmonic": the start, progress ("Downloaded <3k>% of data") and closing status
    // texts; empty: none of them.
    QString statusWord;
    // Each point is divided by it before it is written (the harmonics window's volts buffer: PeakVoltage).
    float divisor = 1.0f;
    // Reads the error queue after the definition and stops before the data on an error; memory full
    // (-254) has its own message and sets *stopped (the disk library's batch).
    bool checkErrorsAfterDefinition = false;
    bool* stopped = nullptr;
    // With either check: a check the source left unanswered shows no box of its own; the download ends
    // (Failed) with the check's text in *lostCheck, so the caller reports the lost source once.
    QString* lostCheck = nullptr;
    // Asked once the definition is in (and checked): true ends the download (Stopped) before any data
    // go, so an operator's stop or a close sends nothing more of the waveform.
    std::function<bool()> stopBeforeData;
    // With the check above: whether another error is shown, cleared with "*CLS" and the data still sent.
    bool continueAfterOtherErrors = false;
    // Reads the error queue after the definition the way the one-command download does: memory full
    // (-254) shows its box and ends the download (Failed); another error is shown, cleared with "*CLS",
    // and the data still go (the DC ripple windows).
    bool clearErrorsAfterDefinition = false;
    // The waits in ms after the definition and after the last piece; negative: gArbDownloadDelay. On
    // RS-232 `serialExtraDefinitionMs` more after the definition, and `serialAfterDataMs` in place of the
    // wait after the last piece (negative: the same wait as the other interfaces).
    int afterDefinitionMs = -1;
    int afterDataMs = -1;
    int serialExtraDefinitionMs = 0;
    int serialAfterDataMs = -1;
    // On RS-232 a wait in ms before the definition.
    int serialBeforeDefinitionMs = 0;
    // The bus monitor list is cleared when it holds more than 32700 lines before the definition and
    // the header are added.
    bool clearMonitor = false;
    StatusSink status;
    // The definition and the start of the data command, "%1" standing for the name.
    QString definitionForm = QStringLiteral("TRAC:DEF %1 ");
    QString dataForm = QStringLiteral("TRAC:DATA %1 ");
    // The memory-full message before the error text (with checkErrorsAfterDefinition).
    QString memoryFullText = QStringLiteral("AC Source waveform memory is already full!\r\nDelete waveforms to make room first.\r\n");
};
ChunkedDownloadOptions ChunkedDownloadOptionsFor(WaveWindowKind kind, float peakVoltage, StatusSink status = {});

enum class DownloadResult { Done, Failed, Stopped };

// The chunked download of the old-syntax sources: "TRAC:DEF <name> " (terminated), a wait of
// gArbDownloadDelay, then one data command "TRAC:DATA <name> " followed by 32 chunks of ",<point>"
// (points[0..last], "0.0###"), only the last chunk terminated (RS-232: line feed; NI-488.2: a blank,
// newline and EOI; LAN: line feed), and a second wait. Ticks the front-panel lock before GPIB and LAN
// writes. A write failure ends it with a message box (Failed); nothing is sent in simulation.
DownloadResult ChunkedDownload(const QString& name, int last, std::span<const float> points,
                               const ChunkedDownloadOptions& options);

// The form a transfer uses: the one-command download for new-syntax sources and SICL, else chunked.
bool UsesOneCommandDownload();

// True while a transfer, a delete or a chunked download waits.
bool WaveformOperationInProgress();

// The text of an empty register in the windows' register lists.
inline constexpr const char* kEmptyRegisterText = ">EMPTY<";
// The windows' register list: gWaveNames[3..gWaveCount], an empty name as ">EMPTY<" (entry k stands
// for gWaveNames[k + 3]).
QStringList RegisterListEntries();

// A transfer from the harmonics or the arbitrary window.
struct TransferRequest {
    WaveWindowKind kind = WaveWindowKind::Arbitrary;
    // The window's waveform: normalised points, or (harmonics) volts that peakVoltage normalises.
    std::span<const float> points;
    float peakVoltage = 1.0f;
    // The window's register list texts and its selected entry (-1: none); the entry that takes a new
    // name is changed here.
    QStringList* entries = nullptr;
    int selected = -1;
    StatusSink status;
};
enum class TransferResult { Done, Cancelled, Refused, Failed };

// The transfer handler's steps: asks for a name when `registerName` is empty (or, harmonics, "LASTSAVE"),
// empties the error queue, downloads (no interface: a message, nothing sent), reports source errors,
// then names the selected register after the waveform when no entry has its name yet and refills the
// main window's waveform lists. A failed download or a source error changes no list.
TransferResult TransferWaveform(QString& registerName, const TransferRequest& request);

enum class DeleteResult { Done, Nothing, Cancelled, Refused, Failed };

// Deletes the register of entry `selected` after asking: "TRAC:DEL <name>" (a numeric name in single
// quotes) through the paced exchange, then a wait. On success the entry shows ">EMPTY<", gWaveNames
// follows and the main window's lists are refilled; the arbitrary window's `registerName` is emptied.
DeleteResult DeleteSelectedRegister(WaveWindowKind kind, QStringList& entries, int selected, QString& registerName);

// Deletes every user register after asking ("trac:del:all", on a multi-unit system to each unit).
// The catalogue and the lists are not changed.
void DeleteAllSourceWaves(const StatusSink& status = {});

// The "Disable Protection" box: gArbRestriction follows it and "trac:lim off" / "trac:lim on" is sent.
void SetWaveformProtection(bool disabled);

// The disk library's transfer of a page of ".abw" files through gArbWave, each under the name of its
// file (first 12 characters of its title, upper-cased). `stopped` ends the batch (memory full, no
// interface).
void TransferLibraryWaves(const QStringList& paths, bool& stopped, const StatusSink& status = {});
