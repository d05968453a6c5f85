#pragma once
// The IEC 61000-4-17 DC ripple test without a window: the settings and their limits, the entry checks,
// the ".417" settings file, the ripple shape and the twelve waveforms built from it, the run's derived
// values and its DC regulation, the scope's labels and range, the simulated trace, and the report record.
#include "compliance/services/testrun.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

inline constexpr int kRipplePoints = 1024;   // points of one waveform period
inline constexpr int kScopeSamples = 2048;   // samples of one trace transfer
inline constexpr int kScopePoints = 2047;    // samples the graph shows
inline constexpr int kRippleWaveCount = 10;
inline constexpr int kPreTestSeconds = 10;

inline constexpr const char* kFlatPositiveWave = "I417DCPNOM";
inline constexpr const char* kFlatNegativeWave = "I417DCNNOM";
inline constexpr const char* kRippleShapeFile = "iec417p1.abw";
inline constexpr const char* kIec417Extension = ".417";
inline constexpr const char* kIec417Filter = "EN 61000-4-17 DC Ripple Tests (*.417)|*.417|All Files (*.*)|*.*";
inline constexpr const char* kIec417Title = "EN 61000-4-17";

// ---- Settings.

// The test settings, named as their keys in the ".417" file. The defaults are File New's.
struct Iec417Settings {
    int16_t PhaseMode = 0;         // 0 Chn A, 1 Chn B, 2 Chn C, 3 ALL
    float TestTime = 10;           // ripple dwell per DC level, minutes
    float ACLineFreq = 50;         // Hz
    float DCRippleLevel = 15;      // % of the DC voltage, peak to peak
    int16_t LevelIndex = 0;        // level button 0..4 (4: the user level)
    int16_t FreqIndex = 0;         // frequency button 0..4 (4: the user multiplier)
    int16_t FreqMult = 4;          // ripple frequency as a multiple of the AC line
    std::array<bool, 3> VDCNomSelect{true, false, false};   // nominal, high, low DC level tested
    std::array<float, 3> DCVoltNom{0, 0, 0};                // DC test voltages, V, signed
};

struct Iec417Limits {
    float TestTimeMax = 9999, TestTimeMin = 0.1f;
    float LineFreqMax = 0, LineFreqMin = 0;
    float UserLevelMax = 25, UserLevelMin = 1;
    int16_t FreqMultMax = 20, FreqMultMin = 1;
    float DCVoltMax = 0, DCVoltMin = 0;
};
// The limits of the present model: line frequency 2 x the source's range, DC voltage the DC maximum of
// the present range (the high range's when `voltRange` is 1, else the low range's) and its negative.
Iec417Limits Iec417EntryLimits(float freqMin, float freqMax, int voltRange, float vdcLowMax, float vdcHighMax);

// The ripple level of level buttons 0..3 (2, 5, 10, 15 %) and the multiplier of frequency buttons 0..3
// (1, 2, 3, 6).
float FixedRippleLevel(int levelIndex);
int16_t FixedFreqMult(int freqIndex);

// A number typed into a box, read as typed (ToSingle): 0 when it is no number.
float EntryNumber(const QString& text);

// What the setup controls hold.
struct Iec417Controls {
    int phase = 0;                  // chosen output button
    int level = 0;                  // chosen level button
    QString userLevel;
    int freq = 0;                   // chosen frequency button
    QString userFreq;
    std::array<bool, 3> selected{};
    std::array<QString, 3> dcVolt;
    QString lineFreq;
    QString testTime;
};
// The settings the controls show, each number clamped silently to its limits (a text that is no number
// counts as 0 before the clamp).
Iec417Settings ControlsToSettings(const Iec417Controls& controls, const Iec417Limits& limits);

// One entry check's outcome: the value the setting takes, whether a clamp happened (the beep), and the
// text the box shows afterwards (null: the box keeps what was typed).
struct Iec417EntryCheck {
    float value = 0;
    bool clamped = false;
    QString text;
};
Iec417EntryCheck CheckTestTimeEntry(const QString& text, const Iec417Limits& limits);
Iec417EntryCheck CheckLineFreqEntry(const QString& text, const Iec417Limits& limits);
// The multiplier taken to the nearest whole number, halves to even.
Iec417EntryCheck CheckUserFreqEntry(const QString& text, const Iec417Limits& limits);
Iec417EntryCheck CheckUserLevelEntry(const QString& text, const Iec417Limits& limits);
// `clamped` here means the voltage lay outside the range: the message, no beep.
Iec417EntryCheck CheckTestVoltageEntry(const QString& text, const Iec417Limits& limits);
// The message of a DC voltage outside the range.
QString TestVoltageRangeMessage();

// ---- The ".417" file.

struct Iec417UserTexts {
    QString testedBy, site, eut, comment;
};
// Writes the settings and user texts (keys in their order, numbers with a point), keeping every other
// line of an existing file; atomically: a failure leaves the old file and says why in `error`.
bool WriteIec417File(const QString& path, const Iec417Settings& settings, const Iec417UserTexts& user,
                     QString* error = nullptr);
// Reads the file into `settings` (missing keys take the file's defaults) and replaces each user text
// the file gives (an empty value leaves it). Nothing is changed when the file cannot be read (`error`
// says why); a file that does not exist reads as all defaults.
bool ReadIec417File(const QString& path, Iec417Settings& settings, Iec417UserTexts& user, QString* error = nullptr);
// A chosen name without an extension gets ".417".
QString CompleteIec417Name(const QString& name);
// Whether the name has the extension ".417" (letter case ignored).
bool HasIec417Extension(const QString& name);
// The message for a file of another type.
QString Iec417WrongTypeMessage();
// A number as the file writes it: the shortest text that reads back as the same single, with a point.
QString PlainNumber(float value);

// ---- Ripple shape and waveforms.

// The names of the ten ripple waveforms: "I417DCPR2" .. "I417DCPRU", "I417DCNR2" .. "I417DCNRU".
QStringList RippleWaveformNames();
// The DC offsets of the ten ripple waveforms: 200 / level for the positive ones, its negative for the
// negative ones; the user level is the box's number clamped to 1..25.
std::array<float, kRippleWaveCount> RippleOffsets(const QString& userLevelText);
// The ripple waveforms due in a download: positive ones from 0 (4 once the waveforms are loaded) to 3
// (4 when the user level changed), then the negative ones likewise from 5 to 8 (9).
QList<int> DueRippleIndexes(bool waveformsLoaded, bool userLevelChanged);
// Waveform `index`: shape + offset for a positive one, offset - shape (the mirror image) for a negative.
std::vector<float> RippleWaveform(int index, std::span<const float> shape, const std::array<float, kRippleWaveCount>& offsets);
// The expected duration of the download shown while it runs.
QString DownloadDurationText(int interfaceType, int baudIndex);
// Reads the shape file (the ".abw" layout) whole into `shape`; on a failure `shape` stays as it was and
// the result is the failure's description (empty on success).
QString ReadRippleShape(const QString& path, std::array<float, kRipplePoints>& shape);
// The message of a shape file that cannot be read.
QString RippleShapeMessage(const QString& reason, const QString& fullPath);

// ---- The run.

// The source frequency: line frequency / 2 x multiplier (one waveform period holds two ripple periods).
float SourceFrequency(float lineFreq, int16_t freqMult);
// Whether the source cannot make the frequency: above the model's maximum.
bool RippleFrequencyRefused(float sourceFreq, float freqMax);
// The message of a refused ripple frequency.
QString RippleFrequencyMessage();
// The dwell in seconds: test time x 60, nearest whole number, halves to even (32 bits: 9999 minutes fit).
int32_t DwellSeconds(float testTimeMinutes);
// The waveform names for the sign of `volts`.
QString FlatWaveName(float volts);
QString RippleWaveName(int levelIndex, float volts);
// The status texts of the pre-test and of the dwell.
QString PreTestStatus(int second);
QString DwellStatus(int second, int32_t total);
// The dwell second after a measurement update: 2 more on interfaces other than NI GPIB with ASCII
// transfers, else 1 more, never beyond `total`.
int32_t DwellAfterUpdate(int32_t j, int32_t total, int interfaceType, bool asciiTransfers);

// Corrects the DC output against the source's DC measurement, only above 5 V: up to six passes, each
// reading `measure()`; while the error lies above 0.2 % and below 10 % of the setpoint, the setpoint
// moves by half the error and "volt:ac <setpoint>" goes to `send`. A measurement that is no reading
// (nullopt) ends the regulation with no setpoint made of it. Returns the commands sent.
QStringList RegulateDcOutput(float volts, const std::function<std::optional<float>()>& measure,
                             const std::function<void(const QString&)>& send);

// ---- Scope.

// Samples per time label: 10 ms (new syntax) or 2 ms of samples, nearest whole number.
int ScopeLabelStep(bool newSyntax, float interval);
struct ScopeLabel {
    int point = 0;
    QString text;
};
// The time labels: point 0 at the offset, then every step up to points / step (nearest) + 1 steps.
QList<ScopeLabel> ScopeTimeLabels(int points, float interval, int32_t offset, bool newSyntax);
// The voltage axis: 0.8 to 1.2 x a positive voltage, 1.2 to 0.8 x a negative one, -1 to 1 for 0.
struct ScopeRange {
    double min = -1, max = 1;
};
ScopeRange ScopeYRange(float voltage);
// The simulated trace: two periods of (shape x level / 200 + 1) x volts, the last point of each the
// first's.
std::array<float, kScopeSamples> SimulatedScopeTrace(std::span<const float> shape, float level, float volts);
// The simulated readings of a 10-ohm load: voltage, current, power as shown.
std::array<QString, 3> SimulatedMeasurementTexts(float volts);
// The texts of the source's readings: DC voltage, DC current, power in W (the reply is in kW); a reply
// without a number gives an empty text (no reading).
std::array<QString, 3> MeasurementTexts(const SourceReading& voltReply, const SourceReading& currReply,
                                        const SourceReading& powerReply);
// The block query of one trace: "fetc:array:volt? 0,8", with ";*wai" for old-syntax sources.
QString ScopeFetchQuery(bool newSyntax);

// ---- The end of a run.

// The texts of a run that ended without its verdict (TestEndTextsFor, "Test aborted" after a Stop), a
// refusal and a failure of the run's own also named in a box. `refusedWhat`: what the source was asked to
// do when it refused a command ("setting the DC level of 12.00 V").
TestEndTexts Iec417EndTextsFor(const RunEnd& end, const QString& refusedWhat);
