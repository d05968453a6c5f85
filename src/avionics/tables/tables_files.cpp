#include "avionics/tables/tables_files.h"

#include "avionics/tables/stepcolumns.h"
#include "avionics/tables/tables_logic.h"
#include "core/globals.h"
#include "shell/stringtable.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {

const QString kIniExtension = QStringLiteral(".ini");
const QString kSaveFailed = QStringLiteral("ERROR: Test file save failed.");

// The dialog's name: the one it kept, or the test library with "*.ini" the first time.
void PresetDialogName(TableEngine& engine)
{
    if (engine.StepDialogFileName().isEmpty())
        engine.StepDialogFileName() =
            QDir(engine.ProgramFolderPath() + engine.LibraryFolder()).filePath(QStringLiteral("*") + kIniExtension);
}

std::optional<QString> AskStepFile(TableEngine& engine, FileDialogKind kind, const QString& title)
{
    const QFileInfo kept(engine.StepDialogFileName());
    FileDialogRequest request;
    request.kind = kind;
    request.title = title;
    request.filter = StepFileFilter(engine);
    request.initialDir = kept.path();
    request.defaultName = kept.fileName();
    request.overwritePrompt = false;   // the command asks its own question
    std::optional<QString> chosen = ShowFileDialog(request);
    if (chosen && !chosen->isEmpty()) engine.StepDialogFileName() = *chosen;
    return chosen && !chosen->isEmpty() ? chosen : std::nullopt;
}

bool SaveTo(TableEngine& engine, const QString& path)
{
    if (engine.SaveTestSequenceFile(path)) {
        engine.SetStepTableChanged(false);
        return true;
    }
    QString text = kSaveFailed;
    if (!engine.LastError().isEmpty()) text += QStringLiteral("\r\n") + engine.LastError();
    MsgBox(text, vbCritical, gAppTitle);
    return false;
}

} // namespace

QString StepFileFilter(const TableEngine& engine)
{
    const TableProfile& p = engine.Profile();
    return QLatin1String(p.stepFileFilterName ? p.stepFileFilterName : p.key)
           + QStringLiteral(" Test File (*.ini)|*.ini|All Files (*.*)|*.*");
}

QString WithStepFileExtension(const QString& name)
{
    return name.contains(kIniExtension, Qt::CaseInsensitive) ? name : name + kIniExtension;
}

bool StepFileNew(TableEngine& engine, Grid& stepGrid)
{
    if (MsgBox(QStringLiteral("This action will clear all data from the test\r\n"
                              "data grid. Are you sure you want to continue?"),
               vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle)
        != vbYes)
        return false;
    ClearGrid(stepGrid);
    GridTable& table = engine.StepTable();
    for (QStringList& row : table.rows)
        for (QString& cell : row) cell.clear();
    TablesView& view = engine.View();
    view.SetGroupLabel(engine.Profile().groupLabel(engine.Profile(), engine.RevisionItem(), engine.SelectedPowerGroup()));
    view.SetTestFileHeader(QStringLiteral("Test File Description"));
    engine.SetOpenedStepFile(QString());
    return true;
}

bool StepFileOpen(TableEngine& engine)
{
    if (!engine.MayReplaceEditedSteps()) return false;
    PresetDialogName(engine);
    const std::optional<QString> chosen = AskStepFile(engine, FileDialogKind::Open, QStringLiteral("Open Test File..."));
    if (!chosen) return false;
    QString name = WithStepFileExtension(*chosen);
    if (engine.Profile().openRefusesOtherTypes) {
        name = *chosen;
        if (!QFileInfo(name).fileName().contains(QLatin1Char('.'))) name += kIniExtension;
        if (!name.contains(kIniExtension, Qt::CaseInsensitive)) {
            MsgBox(LoadResString(2046) + QStringLiteral("\r\n") + LoadResString(2047) + kIniExtension + QStringLiteral("."),
                   vbInformation, gAppTitle);
            return false;
        }
    }
    if (!engine.LoadTestSequenceFile(name)) return false;
    engine.SetStepTableChanged(false);
    engine.SetOpenedStepFile(name);
    engine.ShowStepTotals();
    return true;
}

bool StepFileSaveAs(TableEngine& engine)
{
    const std::optional<QString> chosen = AskStepFile(engine, FileDialogKind::Save, QStringLiteral("Save Test File As..."));
    if (!chosen) return false;
    const QString name = WithStepFileExtension(*chosen);
    if (QFileInfo::exists(name)
        && MsgBox(QStringLiteral("WARNING: File specified already exists.\r\nDo you want to overwrite this file?"),
                  vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle)
               != vbYes)
        return false;
    if (!SaveTo(engine, name)) return false;
    engine.SetOpenedStepFile(name);
    return true;
}

bool StepFileSave(TableEngine& engine)
{
    if (!engine.OpenedStepFile().isEmpty()) return SaveTo(engine, engine.OpenedStepFile());
    PresetDialogName(engine);
    return StepFileSaveAs(engine);
}
