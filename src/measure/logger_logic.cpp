/*
 * Applies the data file set-up's rules to plain values: one function limits interval text, and the
 * store completes both file names before copying the entries into the log settings.
 */
#include "measure/logger_logic.h"

#include "core/conversions.h"

#include <cmath>

QString LogFileNameWithExtension(const QString& name, int separatorCode)
{
    if (name.contains(QLatin1Char('.'))) return name;
    return name + (separatorCode == 44 ? QStringLiteral(".csv") : QStringLiteral(".txt"));
}

QString ClampLoggerInterval(int entry, const QString& text)
{
    // The limits test the rounded value, but text within them comes back as typed: for entry 0,
    // "3600.4" rounds to 3600 and stays "3600.4".
    const long v = std::lround(ToSingle(text));
    if (entry == 0) {
        if (v <= 0) return QStringLiteral("1");
        if (v > 3600) return QStringLiteral("3600");
    } else {
        if (v < 0) return QStringLiteral("0");
        if (v > 60) return QStringLiteral("60");
    }
    return text;
}

int StoreLoggerEntries(std::array<LoggerEntry, 2>& entries, const std::array<int, 3>& harmonicPhases,
                       int harmonicAngles, int separatorCode, std::array<LogSettings, 2>& logs)
{
    // Both names are checked before anything is written, so an empty second name cannot leave the
    // first log already changed.
    for (int i = 0; i < 2; ++i)
        if (entries[size_t(i)].fileName.isEmpty()) return i;
    for (int i = 0; i < 2; ++i) {
        LoggerEntry& e = entries[size_t(i)];
        LogSettings& s = logs[size_t(i)];
        // Must precede the FileName copy below; storing again adds no second extension, since the
        // name now has a dot.
        e.fileName = LogFileNameWithExtension(e.fileName, separatorCode);
        s.AppendMode = e.appendMode;
        s.AsciiStamp = e.asciiStamp;
        s.FileName = e.fileName;
        s.Comment = e.comment;
        s.Interval = float(std::nearbyint(ToSingle(e.interval)));
    }
    for (int p = 0; p < 3; ++p) logs[1].Phase[size_t(p)] = harmonicPhases[size_t(p)];
    logs[1].Extra = harmonicAngles;
    return -1;
}
