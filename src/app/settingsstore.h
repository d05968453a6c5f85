#pragma once
// The per-user settings store: every section and key the program keeps between runs, with its kind, its
// default and its conversions, read into the program-wide variables at start-up and written back at exit.
//
// Numbers are always written with "." and read with "." or "," as decimal character, so a store written
// under any locale reads back the same under any other. A key whose text does not convert takes its
// default; the load goes on and names the keys it could not read.
#include "core/settingsrows.h"

#include <QString>
#include <QStringList>
#include <optional>

class QSettings;

namespace SettingsStore {

struct LoadResult {
    bool waveformProtection = false;   // "Protection"/"Waveform" non-zero
    QStringList badKeys;               // "Section/Key" of each key that did not convert (its default was used)
};

// Main-window placement written to "Position" (twips), only when the window is not minimized.
struct WindowPlacement {
    double top = 0, left = 0, height = 0, width = 0;
};

// Reads every key of the store into the program-wide variables.
LoadResult Load(QSettings& store, const LoadContext& ctx);
// Writes every saved key from the program-wide variables; `placement` is omitted for a minimized window.
void Save(QSettings& store, const std::optional<WindowPlacement>& placement);

// The store of this program: INI format, user scope, organisation and application = the application name,
// which the program sets to its executable name.
QString ApplicationName();
QString StorePath();

// The lock that keeps a second instance of the program from starting: in the user's runtime folder, or
// beside the store when there is none (never in the temporary folder all users share).
QString InstanceLockPath();

// The default of "ReportSettings"/"Header0" for an edition's manufacturer.
QString DefaultReportHeader0(const QString& manufacturer);

// Conversions of the store (exposed for tests).
std::optional<double> ParseNumber(const QString& text);   // either decimal character; no grouping
std::optional<int> ParseInteger16(const QString& text);
std::optional<int> ParseIntegerPrefix(const QString& text);
std::optional<qint32> ParseLong(const QString& text);
std::optional<bool> ParseFlag(const QString& text);
QString FormatShortest(float value);          // at most seven significant digits, "." decimal
QString FormatFixed(double value, int decimals, bool emptyForZero = false);   // halves away from zero

} // namespace SettingsStore
