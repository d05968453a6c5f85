#pragma once
// Waveform data between the program and its instruments: the name rule of user waveforms, the
// decoding of one four-byte sample of an array reply, and the resampling of an oscilloscope trace.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <span>

#include "core/types.h"
#include "io/sampleblock.h"

// A register name: 1 to 12 characters, the first "A" to "Z", then letters, digits and "_". Nothing else
// may go into a command as a name (a ";" would start a second command).
bool IsRegisterName(const QString& name);
// A name the source's catalogue may hold: 1 to 12 letters, digits and "_" (a name of digits alone is
// sent in single quotes).
bool IsCatalogName(const QString& name);

// The warning for a name that is no register name: "First character of waveform name must be alpha
// character A-Z", a line break, "Transfer of <name> cancelled.".
QString WaveNameWarning(const QString& name);
// True when `name` is a register name; otherwise a warning box says the transfer of `name` is
// cancelled, and the result is false (an empty name included).
bool CheckWaveName(const QString& name);
// The guard of the downloads: as CheckWaveName, but the first letter may be small (the program's own
// names, such as the DC ripple windows' "dcrip2"; the source takes names in either case).
bool CheckDownloadName(const QString& name);

// The box text of a full waveform memory (-254 after a definition), `errors` the error-queue text.
QString WaveformMemoryFullText(const QString& errors);

// The same, with 0 for what is no sample.
float DecodeSingle(QByteArrayView bytes, bool hex);
float DecodeSingle(const QString& text, bool hex);

// Stores values[0..last] in the source's waveform memory under `name`: "trac:def <name>", a wait of
// gArbDownloadDelay, the error queue, then one "trac:data <name>,<p0>,<p1>,..." with every point written
// "0.0###" (a point whatever the locale), and a second wait. Sent by interface (RS-232 and LAN through
// the exchange and the socket/serial writes, GPIB directly); in simulation nothing is sent. Full
// waveform memory (-254) shows the memory-full box and sends no data; another error is shown with the
// name, cleared with "*cls", and the data still go. Returns true when the download ran to its end.
// With `lostCheck`, an error check the source left unanswered shows no box: its text goes there (the
// caller reports the lost source once). `stopBeforeData` (when given) is asked once the definition is in
// and checked: true sends no data (false returned).
bool DownloadArbWaveform(const QString& name, int last, std::span<const float> values, QString* lostCheck = nullptr,
                         const std::function<bool()>& stopBeforeData = {});

// The byte samples of an oscilloscope's "WAVE:DATA? " reply: 2000 one-byte samples after a 10-byte
// preamble, resampled to 1024 points (1.0 = full scale) in 16 blocks of 125 samples, each sample
// continued along the slope from its predecessor (the one before the first is mid-scale). `progress`
// (when given) is called after each block with 6 x (block + 1) percent. nullopt when the reply holds
// fewer than 2010 bytes.
std::optional<std::array<float, kArbPoints>> ResampleScopeTrace(QByteArrayView reply,
                                                                 void (*progress)(int percent) = nullptr);

// Fetches a trace from the oscilloscope at gScopeAddress (GPIB board gGpibBoard) with "WAVE:DATA? " and
// resamples it into gArbWave, showing the progress window meanwhile. Failures are shown in a message
// box; gArbWave then stays as it was. Returns whether gArbWave was filled.
bool DownloadScopeWaveform();
