#pragma once
// The harmonic analysis window's plain functions: the spectrum's reply parsing and simulation, the
// commands of an acquisition, the grid texts and the three graph data sets, the harmonic data file
// (".hmd") and the harmonic log's header and record lines.
#include "link/reading.h"
#include "core/types.h"
#include "measure/datalog.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

inline constexpr int kHarmonics = 51;   // harmonic 0 (DC) to 50

// The r.m.s. amplitudes and phase angles (degrees) of harmonics 0 to 50, as the source reports them.
struct HarmonicSpectrum {
    std::array<float, kHarmonics> Amplitude{};
    std::array<float, kHarmonics> Phase{};
};

// What an acquisition or a file load sets beside the spectrum.
struct HarmonicAcquisition {
    QString Time;      // "mm-dd-yyyy , hh:mm:ss"
    QString Kind;      // "Voltage phase A" ... "Current phase C"
    float Freq = 0;    // Hz: the programmed frequency at the acquisition
};

// Quantity 0 voltage, 1 current.
enum HarmonicQuantity : int { HarmVoltage = 0, HarmCurrent = 1 };

// "A", "B" or "C" for phase index 0..2.
QChar HarmonicPhaseLetter(int phase);
// "Voltage phase " or "Current phase " and the phase letter.
QString HarmonicKindText(int quantity, int phase);
// Whether a kind text names the current spectrum (its first 7 characters are "Current").
bool IsCurrentKind(const QString& kind);
// The phase letter a kind text ends with ("A", "B" or "C"), or a null character when it names none.
QChar KindPhaseLetter(const QString& kind);
// "mm-dd-yyyy , hh:mm:ss".
QString HarmonicTimeText(const QDateTime& when);

// ---- Acquisition ---------------------------------------------------------------------------------------

// The coupling switch ("sens:coup dc" before, "sens:coup ac" after) applies from firmware 1.14 in AC mode.
bool HarmonicCouplingApplies(float firmware, int outputMode);
// "inst:nsel <phase + 1>;:meas:arr:volt:harm?" (":curr:" for current).
QString HarmonicAmplitudeQuery(int quantity, int phase);
// "fetch:arr:volt:harm:phas?" (":curr:" for current).
QString HarmonicPhaseQuery(int quantity);
// The phase reply as it is parsed: firmware below 1.14 puts text and ";" before the current's list.
QueryAnswer HarmonicPhaseReplyList(const QueryAnswer& reply, float firmware, int quantity);
// Reads values 0..50 from a comma-separated reply: each field a reading; harmonics beyond the reply's last value are 0,
// fields past harmonic 50 are not read. Nothing, and `error` says why, when the reply is empty or a field
// up to harmonic 50 is no reading ("harmonic 3 reads \"x\"", "harmonic 3 reads \"9.91E37\", not a number"). `beforeEach` (may be empty) runs before each value taken.
std::optional<std::array<float, kHarmonics>> ParseHarmonicList(const ReplyFields& reply, QString* error = nullptr,
                                                               const std::function<void(int)>& beforeEach = {});
// The spectrum of the programmed settings of a phase (no source connected): the fundamental is the
// programmed voltage (current: the current limit) and angle (current: 0); harmonic n of 2..50 a random
// share of (50 - n) x 0.01 (odd) or x 0.001 (even) of the programmed voltage, its angle within +-2.5
// degrees. `beforeEach` runs before each of harmonics 2..50.
void SimulateHarmonicSpectrum(HarmonicSpectrum& spectrum, int quantity, const PhaseSetting& phase,
                              const std::function<void(int)>& beforeEach = {});
// The two THD queries of a phase: voltage first; ";*WAI" appended for sources of the old syntax.
QStringList ThdQueries(int phase, bool newSyntax);
// A THD held with its spectrum: the value (none: not read) and its text as shown, made from the value
// (never read back from the text).
struct ThdReading {
    std::optional<float> value;
    QString shown = QLatin1String(kReadingNotTaken);
    bool Read() const { return value.has_value(); }
};
// A THD reading as the window shows it: "##0.00" with the locale's decimal character, or kReadingNotTaken.
ThdReading ThdOf(const SourceReading& reading);
// A THD field of a harmonic data file (checked as a number): shown as written, in the locale's notation; an
// empty field is a THD not read with the spectrum.
ThdReading ThdOfFileField(const QString& field);
// A THD reading as the window shows it ("##0.00", the locale's decimal character); kReadingNotTaken for one
// not taken.
QString ThdText(const SourceReading& reading);

// ---- Window: grids and graphs --------------------------------------------------------------------------

// The texts of one grid row: rms ("##0.000"), percent of the fundamental ("##0.00", empty when the
// fundamental is 0) and phase angle ("##0.00"), with the locale's decimal character.
struct HarmonicRowTexts {
    QString rms, rel, phase;
};
// Row r (1..25) of the odd grid (harmonic 2r - 1) or of the even grid (harmonic 2r).
HarmonicRowTexts HarmonicGridRow(const HarmonicSpectrum& spectrum, int row, bool even);
// A row of a spectrum neither measured nor loaded: no value was read, so the rms and phase cells show
// kReadingNotTaken (never 0) and the percentage stays empty, as it does without a fundamental.
HarmonicRowTexts HarmonicGridRowNotRead();
// The row headers: "Fund", "3", ..., "49" (odd) or "2", "4", ..., "50" (even).
QStringList HarmonicRowHeaders(bool even);

// Bar data: 2 subsets of 25 points, odd harmonics (1, 3, ... 49) then even ones (2, 4, ... 50); relative
// bars in percent of the fundamental (absolute values when the fundamental is 0).
QList<float> HarmonicBarData(const HarmonicSpectrum& spectrum, bool relative);
// One period in 360 one-degree steps: the sum of harmonics 1..50 with a non-zero amplitude, each
// A(n) sin(2 pi n k / 360 + phi(n)), phi taken into 0..360 degrees; the DC part left out.
QList<float> HarmonicTimeDomain(const HarmonicSpectrum& spectrum);
// The graph title: kind 0 "Graph : Absolute Voltage Harmonics for Phase A @ 60.00 Hz", kind 1
// "... Relative ...", kind 2 "Graph : Voltage Time Domain Reconstruction for Phase A @ 60.00 Hz".
QString HarmonicGraphTitle(int kind, int quantity, QChar phaseLetter, float freq);

// ---- Harmonic data file (".hmd") -----------------------------------------------------------------------

// The shortest text that reads back as the same single: "." decimal, an exponent ("1.5E-05") below
// 1E-04 and from 1E+07 on. A value that is not finite has no text (the empty text, never a 0).
QString ShortestSingleText(float value);

struct HarmonicFile {
    HarmonicAcquisition acq;
    QString voltThd, currThd;        // line 4 as written; empty: that THD was not read with the spectrum
    HarmonicSpectrum spectrum;
};
// The 55 lines (CR LF each): the time and the kind text each between double quotes (a quote inside doubled),
// the frequency, the THD line, the 51 amplitude and phase pairs. `voltThd` and `currThd` are the numbers of
// the THD fields; a THD not read with the spectrum leaves its field empty (line 4 "1.25," or ",").
QByteArray WriteHarmonicFile(const HarmonicAcquisition& acq, std::optional<float> voltThd,
                             std::optional<float> currThd, const HarmonicSpectrum& spectrum);
// Reads a file's text; nothing (and `error`) when it is damaged: fewer than 55 lines, a missing field
// or a number field that is no number. An empty THD field is a THD not read; any other text there is
// refused, naming line 4.
std::optional<HarmonicFile> ReadHarmonicFile(const QByteArray& data, QString* error);
// Why the spectrum a window holds cannot be saved (nothing measured or loaded), or empty when it can.
QString HarmonicSaveRefusal(bool held);
// Why a spectrum cannot be written as a file: a value of it that is not finite (no file value is built from
// one), named; empty when every value can be written.
QString HarmonicValuesRefusal(const HarmonicAcquisition& acq, const HarmonicSpectrum& spectrum);
// A chosen name whose path has no "." at all gets ".hmd".
QString HarmonicFileNameWithExtension(const QString& path);
// The harmonic log's words for a cycle that lost the source (`status`, a lost-link status): it logged
// nothing, and the log goes on.
QString HarmonicLogLostText(const QString& status);
// The status of the log after a cycle: a lost one with its time `at` ("12:04:05: Source lost: ... The log goes
// on."), a good one "Counting down Acquisition Interval..." with the phases `notRead`; each with the count of
// cycles lost since the log began when there are any.
QString HarmonicLogCycleStatus(const QString& lostText, const QTime& at, const QStringList& notRead, int lostCycles);

// ---- Harmonic log --------------------------------------------------------------------------------------

// Header line 2: "Date" "Time" (text stamps) or "Time_serial", "Phase", "DC", "blank" (with angles), then
// per harmonic 1..50 its number and "Ph<n>" (with angles); each quoted, joined by `separator`.
QString HarmonicLogHeader2(int asciiStamp, bool angles, QChar separator);
// "Scientific": two decimals, a signed exponent of at least two digits, the locale's decimal character;
// the empty text (an empty field) for a value that is not finite.
QString ScientificText(float value);
// One record line: the time stamp, the phase letter and per harmonic 0..50 the amplitude (and angle).
// Without a spectrum (the phase was not read) the value fields are empty, every separator kept.
QString FormatHarmonicLogRecord(const HarmonicSpectrum* spectrum, int phase, const QDateTime& when,
                                int asciiStamp, bool angles, QChar separator);
