// The IEC 61000-4-13 window's result data files: Save Data and Load Data.
#include "compliance/iec413/frmNewIEC413.h"
#include "compliance/iec413/iec413_data.h"
#include "compliance/iec413/iec413_results.h"

#include "core/globals.h"
#include "link/predicates.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"

#include <QFileInfo>
#include <QTabBar>

namespace {

const QString kDataFilter = QStringLiteral("EN 61000-4-13 Test Data (*.dat)|*.dat|All Files (*.*)|*.*");

QList<int> Phases() { return DataFilePhases(gPhaseMode, IsSplitPhase(gModelIndex)); }

std::optional<QString> AskDataFile(FileDialogKind kind, const QString& title)
{
    FileDialogRequest r;
    r.kind = kind;
    r.title = title;
    r.filter = kDataFilter;
    r.overwritePrompt = false;
    const std::optional<QString> chosen = ShowFileDialog(r);
    if (!chosen) return std::nullopt;
    return DataFileName(*chosen);
}

} // namespace

Iec413ResultTables frmNewIEC413::ResultTables() const
{
    Iec413ResultTables t;
    t.sweep = Results.SweepData;
    t.resonance = Results.ResonanceData;
    t.sweepMeasured = Results.SweepMeasured;
    t.resonanceMeasured = Results.ResonanceMeasured;
    return t;
}

void frmNewIEC413::mnuFDataSave_Click()
{
    const std::optional<QString> path = AskDataFile(FileDialogKind::Save, QStringLiteral("Save IEC 413 Test Data As..."));
    if (!path) return;
    if (QFileInfo::exists(*path)) {
        const int answer = MsgBox(QStringLiteral("File specified already exists. Do you want to \r\noverwrite this file?"),
                                  vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle);
        if (answer != vbYes) return;
    }
    SaveResultData(*path);
}

bool frmNewIEC413::SaveResultData(const QString& path)
{
    QString error;
    if (::SaveResultData(path, ReportData, ResultTables(), Phases(), &error)) return true;
    MsgBox(error, vbCritical, gAppTitle);
    return false;
}

void frmNewIEC413::mnuFDataOpen_Click()
{
    const std::optional<QString> path = AskDataFile(FileDialogKind::Open, QStringLiteral("Open IEC 413 Test Data As..."));
    if (!path) return;
    if (!LoadResultData(*path))
        MsgBox(QStringLiteral("Failed to read data from specified file.\r\nMake sure same phase mode was used to save data."),
               vbExclamation, gAppTitle);
}

bool frmNewIEC413::LoadResultData(const QString& path)
{
    Iec413ResultTables tables = ResultTables();
    const ResultRead read = ::LoadResultData(path, Phases(), ReportData, tables);
    if (read.outcome == ResultReadOutcome::Failed) MsgBox(read.error, vbCritical, gAppTitle);
    if (read.outcome != ResultReadOutcome::Read) return false;
    Results.SweepData = tables.sweep;
    Results.ResonanceData = tables.resonance;
    // Each phase's table and graph take that phase's own points when it is shown; a table counts as measured
    // where the file holds it so (a table the run did not measure was saved without values).
    Results.SweepMeasured = tables.sweepMeasured;
    Results.ResonanceMeasured = tables.resonanceMeasured;
    for (int p : Phases()) Results.SweepRows[size_t(p)] = read.rows[size_t(p)];
    tbsPhaseResults_Click();
    return true;
}
