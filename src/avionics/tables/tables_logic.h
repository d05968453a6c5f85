#pragma once
// The test-table engine's procedures without a window: the revision and library list, the power
// groups and their availability, the test table of a group, the row click that loads a test's step
// file, and step-file loading and saving. A TableEngine holds one window's state and models; the window
// implements TablesView and calls the engine from its handlers.
#include "avionics/tables/gridini.h"
#include "avionics/tables/profiles.h"
#include "avionics/tables/progress.h"
#include "avionics/tables/stepcolumns.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

// The messages of the engine.
extern const char* const kMsgDcModeRefusal;    // an AC group chosen in DC output
extern const char* const kMsgAcModeRefusal;    // a DC group chosen in AC or AC+DC output
extern const char* const kMsgLoadFailed;       // "Load FAILED"
extern const char* const kMsgStepFileFailed;   // "ERROR: Test file failed to load."

// The items of a user test-library list file: separated by line ends or commas, leading blanks
// skipped, a double-quoted item keeps its commas and loses its quotes; empty items are left out.
QStringList ParseUserLibraryList(const QByteArray& data);
// The revision list: the profile's fixed items, then the items of its list file in `programFolder`
// when a file of exactly that name (letter case included) exists there.
QStringList RevisionItems(const TableProfile& profile, const QString& programFolder);
// The item to select for a saved index: the saved one when it is in the list, else the highest revision.
int StartRevisionIndex(const TableProfile& profile, int saved, int itemCount);
// The group a window starts with: the profile's hook (which also reads gFreq and gVoltRange), else startGroups.
int StartPowerGroup(const TableProfile& profile, bool dcOutput, bool threePhase);
// The refusal shown when a group does not fit the output mode; "" when it fits.
QString PowerGroupRefusal(const TableProfile& profile, int group, bool dcOutput);

// The window as the engine sees it.
class TablesView : public ProgressView {
public:
    // The test table's grid and its labels.
    virtual void ShowTestTable(const GridTable& table) = 0;
    virtual void SetTableHeader(const QString& text) = 0;
    virtual void SetGroupLabel(const QString& text) = 0;
    // The power-group options: ticking one from code runs its click handling at once.
    virtual bool GroupTicked(int group) const = 0;
    virtual void TickGroup(int group) = 0;
    virtual void SetGroupEnabled(int group, bool enabled) = 0;
    // A group option's caption, where the profile's captions follow the revision.
    virtual void SetGroupCaption(int group, const QString& caption) { (void)group, (void)caption; }
    // The test-frequency list follows the chosen group (selecting an item runs its handling).
    virtual void SelectTestFrequency(int item, bool enabled) = 0;
    virtual bool FirstMeasurementTabSelected() const = 0;
    virtual void SetEutCategoryVisible(bool visible) = 0;
    // The step grid and the texts beside it.
    virtual void ShowStepTable(const GridTable& table, const StepGridLook& look) = 0;
    virtual QString TestFileHeader() const = 0;
    virtual void SetTestFileHeader(const QString& text) = 0;
    virtual void SetStepDescription(const QString& text) = 0;
    // "Show Phase B, C data": unticking from code runs its click handling.
    virtual bool PhaseDisplayTicked() const = 0;
    virtual void UntickPhaseDisplay() = 0;
    virtual void ShowPhaseBCColumns(bool show) = 0;
    // The "Trig BOT" trigger option is chosen.
    virtual bool TrigBot() const = 0;
    // A power group's option caption and visibility, where they follow the revision.
    virtual void SetGroupHidden(int group, bool hidden) { (void)group, (void)hidden; }
    // A link in the test table (A350): the cells of `rows` in `column` show `text` as a link in
    // `color`; no rows: none.
    virtual void ShowTableLink(const QList<int>& rows, int column, const QString& text, const QColor& color)
    {
        (void)rows, (void)column, (void)text, (void)color;
    }
    // The chosen revision changed (the test-frequency list follows it where the profile says so).
    virtual void RevisionChanged(int revision) { (void)revision; }
    // The distortion limits of a set loaded when a group is chosen (AMD24).
    virtual void LoadGroupDistortionLimits(int limitSet) { (void)limitSet; }
    // File > Save As of the step table as the grid shows it, before another table replaces it: whether
    // it was saved.
    virtual bool SaveEditedStepTable() { return false; }
};

class TableEngine {
public:
    TableEngine(const TableProfile& profile, TablesView& view, const QString& programFolder);

    const TableProfile& Profile() const { return mProfile; }
    TablesView& View() { return mView; }
    const QString& ProgramFolderPath() const { return mProgramFolder; }

    // The revision list (window set-up fills it once).
    void FillRevisionList();
    const QStringList& Revisions() const { return mRevisions; }
    // cmbAirFrame.Click: the operator chose revision or library item `index`.
    void RevisionClick(int index);
    // optTestTable.Click: the operator chose a power group.
    void PowerGroupClick(int group);
    // Enables the group options the revision and phase mode offer (which one is ticked stays).
    void ApplyGroupAvailability();
    // The index of the last ticked group option; 0 when none is ticked.
    int SelectedPowerGroup() const;

    void LoadPowerGroupTable(int group);
    bool LoadGridFromIni(const QString& path);
    // A click on a row of the test table (or row 1 after a table was loaded). Over unsaved step edits it
    // asks first (MayReplaceEditedSteps); a table that replaced them leaves nothing unsaved.
    void LoadRowTestSequence(int row);
    // Before another step file replaces a step table with unsaved edits: the closing's question
    // ("You made changes to the test parameters." / "Would you like to save these changes?") with Yes,
    // No and Cancel. Yes saves the edits through Save As first and goes on once they are saved; No drops
    // them; Cancel keeps them. Whether the step table may be replaced; true at once without edits.
    bool MayReplaceEditedSteps();
    // A click on a test-table cell: a link cell opens the profile's window first, then the row loads.
    void TestTableClick(int row, int column);
    // The rows of the test table that hold the link (none when the table has no room for it).
    const QList<int>& LinkRows() const { return mLinkRows; }
    bool LoadTestSequenceFile(const QString& path);
    // Writes the step table (the window puts its grid into StepTable() first). A table that cannot
    // be written is refused with a message; a write that fails leaves the old file and the reason
    // in LastError() for the caller's message.
    bool SaveTestSequenceFile(const QString& path);
    const QString& LastError() const { return mLastError; }
    // The total time of the step table (rounded to seconds) beside the test bar and as its maximum
    // (at least 1).
    void ShowStepTotals();

    // Window-level state.
    const QString& LibraryFolder() const { return mLibraryFolder; }
    int TestRevision() const { return mTestRevision; }
    // The list position of the chosen revision or library item (not capped at the highest revision).
    int RevisionItem() const { return mRevisionItem; }
    void SetTestRevision(int revision) { mTestRevision = revision; }
    int PowerGroup() const { return mPowerGroup; }
    void SetPowerGroup(int group) { mPowerGroup = group; }
    const QString& StepFilePath() const { return mStepFilePath; }
    const QString& TestLabel() const { return mTestLabel; }
    int32_t TotalTestSeconds() const { return mTotalTestTime; }
    int TrigColumn() const { return mTrigColumn; }
    // The step file last opened or saved through the File menu ("" when none: set-up, File New and a
    // test-table row click empty it, so a Save never writes another test's table into it).
    const QString& OpenedStepFile() const { return mOpenedStepFile; }
    void SetOpenedStepFile(const QString& path) { mOpenedStepFile = path; }
    // The step table was changed since it was loaded or saved (the closing question reads it).
    bool StepTableChanged() const { return mStepTableChanged; }
    bool& StepTableChangedFlag() { return mStepTableChanged; }
    void SetStepTableChanged(bool changed) { mStepTableChanged = changed; }
    // The file name the step-file dialog keeps from one use to the next.
    QString& StepDialogFileName() { return mStepDialogFileName; }
    const GridTable& TestTable() const { return mTestTable; }
    // The test table as the grid shows it after an edit (a row click reads it; it is never saved).
    void SetTestTable(GridTable table) { mTestTable = std::move(table); }
    GridTable& StepTable() { return mStepTable; }
    // The folder a revision or library item names (program folder below).
    QString ItemFolder(int index) const;

private:
    QString GroupLabel() const;
    void AddTableLink();

    const TableProfile& mProfile;
    TablesView& mView;
    QString mProgramFolder;
    QStringList mRevisions;
    QString mLibraryFolder;
    int mTestRevision = 0;
    int mRevisionItem = 0;
    int mPowerGroup = 0;
    QString mStepFilePath;
    QString mTestLabel;
    int32_t mTotalTestTime = 0;
    int mTrigColumn = 0;
    QString mOpenedStepFile;
    bool mStepTableChanged = false;
    QString mStepDialogFileName;
    GridTable mTestTable;
    GridTable mStepTable = GridTable::Cleared();
    QString mLastError;
    QList<int> mLinkRows;
};
