#pragma once
// The moments of a test-table window's life that are not test actions, as ordered step lists in plain
// code: set-up when the window opens, the checks each time it becomes the active window, and closing.
// Selecting a list entry or ticking an option from a step runs that control's handling at once, before
// the next step, as the operator's selection would. Also the present output settings panel.
#include "avionics/tables/profiles.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

class TableEngine;
class TableRun;
class TablesView;

// ---- The present output settings panel.

struct PanelPhase {
    QString volt, current, angle;
    bool listVisible = false;
    QStringList append;   // catalogue names appended to the waveform list before the selection
    int select = -1;      // the entry selected; -1 none
};
struct OutputPanel {
    QString mode, freq;
    std::array<PanelPhase, 3> phases;
};
// The panel for the program's output settings; `listCounts` are the entries each waveform list holds.
OutputPanel SteadyStatePanel(const std::array<int, 3>& listCounts);

// The waveform lists of set-up: every non-empty catalogue name, and the entry of each phase (its
// waveform index, reset to 0 in gPhase when the list is shorter; -1 for an empty list).
QStringList CatalogueWaveNames();
std::array<int, 3> StartWaveformSelection(int listCount);

// The test-frequency entry's frequency ("400_Hz" gives 400); 0 for "DC".
int EntryFrequency(const QString& entry);
// The test-frequency entry set-up selects for the source's frequency (gFreq) and output mode.
int StartTestFrequencyItem(const TableProfile& profile, const QStringList& entries);
// The test-frequency entries set-up builds: for the revision set-up is about to choose where the entries
// follow the revision.
QStringList StartTestFrequencyEntries(const TableProfile& profile, const QString& programFolder);
// The sample count of the waveform graphs for an acquisition interval (us) and frequency (Hz): whole
// blocks of 256 covering more than one period; 256 in DC output. Throws std::overflow_error beyond the
// 16-bit range.
int WaveformSampleCount(float intervalUs, float freq, bool dc);

// ---- What set-up and the activation checks need of the window beyond TablesView.
class SetupView {
public:
    virtual ~SetupView() = default;
    virtual void StopStatusTimer() = 0;
    virtual void ApplyStringTable() = 0;
    virtual void ShowSection(int tab) = 0;
    virtual void FillTestFrequencies(const QStringList& entries) = 0;
    // Selecting runs the entry's handling.
    virtual void SelectTestFrequencyEntry(int item) = 0;
    // The entry selected (-1 none).
    virtual int SelectedTestFrequencyEntry() const = 0;
    virtual void SetTestFrequencyEnabled(bool enabled) = 0;
    virtual void FillRevisions(const QStringList& items) = 0;
    // Selecting runs the revision handling.
    virtual void SelectRevision(int index) = 0;
    virtual int SelectedRevision() const = 0;
    virtual void FillWaveformLists(const QStringList& names, const std::array<int, 3>& select) = 0;
    virtual std::array<int, 3> WaveformListCounts() const = 0;
    virtual void ShowOutputPanel(const OutputPanel& panel) = 0;
    virtual void SetDemoVisible(bool visible) = 0;
    virtual void ShowOutputState() = 0;
    virtual void ShowPhaseBCDisplays(bool show) = 0;
    virtual void SetPhaseDisplayEnabled(bool enabled) = 0;
    virtual void ShowFrequencyColumns(bool show) = 0;
    virtual void SetMeasurementCaptions(bool dc, const QString& unbalance) = 0;
    virtual void ShowStatus(const QString& text) = 0;
    // The measurement tab's own steps (limits, graphs, tables); nothing until they exist.
    virtual void LoadDistortionLimits(int limitSet) { (void)limitSet; }
    virtual void InitMeasurementDisplays(int sampleCount) { (void)sampleCount; }
    virtual void SetAdvancedDisplaysVisible(bool visible) { (void)visible; }
    virtual void FillReportRecordAtSetup() {}
    // No frequency has measurement data yet.
    virtual void ClearMeasuredData() {}
    // File > Save As of the step table (closing with unsaved changes).
    virtual void SaveStepTableAs() {}
};

// Window-level state the set-up and activation share with the window (the step table's changed flag
// and File-menu name are the engine's, the measured frequencies the measurement's).
struct TablesWindowState {
    bool acquisitionRunning = false;   // an acquisition of EUT data is in progress
    // The three-phase limit set the operator chose among the profile's two ("Tbl 7"/"Tbl 8"); -1 none.
    int chosenThreePhaseLimitSet = -1;
};

// The limit set an activation loads: DC, single-phase or three-phase by the output; in three-phase AC the
// operator's choice of the profile's two three-phase sets holds, and leaving three-phase AC forgets it.
int ActivationLimitSet(const TableProfile& profile, TablesWindowState& state);
// The text of the "FSlew MAX:" box after a change: a text that reads as 0 (empty, not a number) is "100".
QString MaxFreqSlewText(const QString& text);

// The closing question of unsaved step changes.
QString UnsavedChangesQuestion();

class TableWindowSteps {
public:
    struct Step {
        const char* name;
        std::function<void()> run;
    };

    TableWindowSteps(TableEngine& engine, TableRun& run, TablesView& tables, SetupView& view,
                     TablesWindowState& state, const QString& programFolder);

    // Set-up; a failure ends it with the profile's set-up failure text and the error's description.
    void Setup();
    // The activation checks: only the display steps while a run or an acquisition is in progress.
    void Activate();
    // Closing: false when the close is cancelled (unsaved changes and Yes).
    bool QueryClose();

    std::vector<Step> SetupSteps();
    std::vector<Step> ActivationSteps(bool displayOnly);

private:
    void ReplaceMismatchedGroup();

    TableEngine& mEngine;
    TableRun& mRun;
    TablesView& mTables;
    SetupView& mView;
    TablesWindowState& mState;
    QString mProgramFolder;
};
