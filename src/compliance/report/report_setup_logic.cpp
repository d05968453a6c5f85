/*
 * Moves the report settings between the program-wide variables and the edit struct the setup
 * window works on. Reading fills in a default folder, while storing copies the values back
 * untested, so the range and folder checks are separate calls for the user of the struct.
 */
#include "compliance/report/report_setup_logic.h"

#include "core/globals.h"
#include "shell/programfiles.h"

#include <QDir>
#include <QFileInfo>

QString DefaultReportFolderText()
{
    return QDir(ProgramFolder()).filePath(QStringLiteral("Reports")) + QLatin1Char('/');
}

ReportSettingsEdit CurrentReportSettings()
{
    ReportSettingsEdit e;
    e.header = gReportHeader;
    e.format = gReportFormat;
    e.naming = gFileNamePrompt;
    e.folder = gReportFolder.isEmpty() ? DefaultReportFolderText() : gReportFolder;
    return e;
}

bool IsValidReportFormat(int format) { return format >= ReportPrinter && format <= ReportWord; }
bool IsValidReportNaming(int naming) { return naming == NamePrompt || naming == NameAutomatic; }

// Trimming serves only the blank test; the path is looked up with its spaces, and a path to a file
// gives false.
bool ReportFolderExists(const QString& folder)
{
    return !folder.trimmed().isEmpty() && QFileInfo(folder).isDir();
}

void StoreReportSettings(const ReportSettingsEdit& edit)
{
    gReportHeader = edit.header;
    gReportFormat = edit.format;
    gFileNamePrompt = edit.naming;
    gReportFolder = edit.folder;
}
