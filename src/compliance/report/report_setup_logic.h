#pragma once
// The report settings as the Report Setup window edits them: the two header lines, the format, the
// naming of documents and the folder of document reports (program-wide in core/globals.h).
#include <QString>
#include <array>

struct ReportSettingsEdit {
    std::array<QString, 2> header;
    int format = 0;     // ReportFormat
    int naming = 1;     // ReportNaming
    QString folder;
};

// The folder the window shows when none is stored: the program folder's "Reports" with a trailing separator.
QString DefaultReportFolderText();
// The settings as they stand, with an empty folder shown as the default one.
ReportSettingsEdit CurrentReportSettings();
// Whether the window has an option for the value (format 0..2, naming 0..1).
bool IsValidReportFormat(int format);
bool IsValidReportNaming(int naming);
// Whether a folder text names an existing folder.
bool ReportFolderExists(const QString& folder);
// Stores the window's settings: the folder text unchanged and unchecked.
void StoreReportSettings(const ReportSettingsEdit& edit);

// The texts of the window's boxes.
inline constexpr const char* kInvalidReportFolder =
    "Invalid directory selected. Destination directory\r\nwill be set to default reports directory.";
inline constexpr const char* kReportSetupLoadError = "\r\nin Report Setup screen.";
