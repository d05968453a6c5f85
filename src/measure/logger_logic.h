#pragma once
// The data file set-up's rules: file name extension, interval limits, and the store of both entries
// that stores nothing when a name is missing.
#include "core/types.h"

#include <QString>
#include <array>

// A name without any "." gets ".csv" when the separator is a comma (code 44), else ".txt".
QString LogFileNameWithExtension(const QString& name, int separatorCode);
// The interval box's text after a change: entry 0 keeps 1..3600, entry 1 keeps 0..60 (whole numbers).
QString ClampLoggerInterval(int entry, const QString& text);

// What the dialog shows for one entry.
struct LoggerEntry {
    QString fileName;
    QString comment;
    QString interval;
    int appendMode = 0;   // 0 overwrite, 1 append
    int asciiStamp = 1;   // 0 serial number, 1 ASCII string
};

// Stores both entries (and the harmonic log's phases and angle flag) into `logs`. When a file name is
// empty, stores nothing and returns the entry's index (0 or 1); else returns -1. The names are given
// their extension in place.
int StoreLoggerEntries(std::array<LoggerEntry, 2>& entries, const std::array<int, 3>& harmonicPhases,
                       int harmonicAngles, int separatorCode, std::array<LogSettings, 2>& logs);

inline constexpr const char* kDataFileMissing = "Data file must be specified.";
