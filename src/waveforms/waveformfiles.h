#pragma once
// The waveform files: the ".abw" point file (a header line, then "index,value" for each point) and the
// ".hwv" harmonic table (25 records of four quoted cell texts), the register name a file's name gives,
// and the peak voltage a normalised point stands for.
#include <QString>
#include <array>
#include <optional>
#include <span>

#include "core/types.h"

using ArbPoints = std::array<float, kArbPoints>;

// The peak of the present voltage range: sqrt(2) x gVacLowMax on the low range, sqrt(2) x gVacHighMax on
// any other (the optional range included). A point p of a normalised waveform means p x PeakVoltage() volts.
float PeakVoltage();

// A point as the ".abw" file holds it: at most seven significant digits, "." as decimal separator,
// no trailing zeros; exponent notation ("1E-05") for very small magnitudes.
QString AbwPointText(float value);

// Writes an ".abw" file: the first line holds `path` and a blank as two quoted fields, then one line
// "i,value" per point, every line ended by CR LF. Written atomically. False (and `error`, the standard
// description) on failure.
bool WriteAbwFile(const QString& path, std::span<const float> points, QString* error = nullptr);

// Reads an ".abw" file into `points`: the first two fields are skipped, then index/value pairs are stored
// until the end of the file or the first pair whose index is the last one (1023). Fields end at a comma
// or a line end. Pairs stored before a failure stay in `points`. Returns the empty text, or the standard
// description of the failure ("File not found", "Type mismatch", "Subscript out of range", "Overflow",
// "Input past end of file").
QString ReadAbwFile(const QString& path, ArbPoints& points);

// The register name of a file: its name (after the last "\" or "/") up to its first ".", upper-cased.
// Nothing when the name holds no "." (a point only in a folder name).
std::optional<QString> RegisterNameFromPath(const QString& path);
// The standard description of the failure above.
inline constexpr const char* kInvalidArgument = "Invalid procedure call or argument";

// A harmonic table: record r (0..24) holds the odd grid's amplitude and phase of row r + 1, then the even
// grid's amplitude and phase of the same row, as cell texts.
using HarmonicRecord = std::array<QString, 4>;
using HarmonicTable = std::array<HarmonicRecord, 25>;

// Writes the 25 records, each field in double quotes, fields separated by commas, lines ended by CR LF.
// Written atomically. False (and `error`) on failure.
// `replaceLink`: a link at `path` is replaced, not written through (the window's own scratch file).
bool WriteHwvFile(const QString& path, const HarmonicTable& table, QString* error = nullptr, bool replaceLink = false);
// Reads 25 records of four fields into `table` (lines after the 25th are not read). Returns the number of
// whole records read; on a failure (`error` set: "File not found", "Input past end of file") the records
// before it are filled.
int ReadHwvFile(const QString& path, HarmonicTable& table, QString* error);
