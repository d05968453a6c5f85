#pragma once
// What the engine's tests share: a recording stand-in for a test-table window, a program folder with
// revision folders, and the profile under test.
#include "avionics/tables/tables_logic.h"
#include "common/testutil.h"
#include "platform/events/msgbox.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// A window that records what the engine shows and answers what it asks.
class FakeTablesView : public TablesView {
public:
    TableEngine* engine = nullptr;   // receives the handlers that ticking from code runs

    // ProgressView
    int BarValue(ProgressBar bar) const override { return value[int(bar)]; }
    int BarMax(ProgressBar bar) const override { return max[int(bar)]; }
    void SetBarValue(ProgressBar bar, int v) override { value[int(bar)] = v; }
    void SetBarMax(ProgressBar bar, int m) override { max[int(bar)] = m; }
    void SetBarCaption(ProgressBar bar, const QString& text) override { caption[int(bar)] = text; }
    void SelectStepRow(int row) override { selectedRows << row; }
    void SetStatusText(const QString& text) override { status << text; }
    ExecutionControl Execution() const override { return execution; }
    void ProcessEvents() override { ++eventsProcessed; }

    // TablesView
    void ShowTestTable(const GridTable& table) override { shownTestTable = table; ++testTableShows; }
    void SetTableHeader(const QString& text) override { tableHeader = text; }
    void SetGroupLabel(const QString& text) override { groupLabel = text; }
    bool GroupTicked(int group) const override { return group == ticked; }
    void TickGroup(int group) override
    {
        ticked = group;
        if (engine) engine->PowerGroupClick(group);
    }
    void SetGroupEnabled(int group, bool enabled) override { groupEnabled[group] = enabled; }
    void SelectTestFrequency(int item, bool enabled) override { frequencyItem = item; frequencyEnabled = enabled; }
    bool FirstMeasurementTabSelected() const override { return true; }
    void SetEutCategoryVisible(bool visible) override { eutCategory = visible; }
    void ShowStepTable(const GridTable& table, const StepGridLook& l) override
    {
        shownStepTable = table;
        look = l;
        ++stepTableShows;
    }
    QString TestFileHeader() const override { return testFileHeader; }
    void SetTestFileHeader(const QString& text) override { testFileHeader = text; }
    void SetStepDescription(const QString& text) override { stepDescription = text; }
    bool PhaseDisplayTicked() const override { return phaseDisplay; }
    void UntickPhaseDisplay() override
    {
        phaseDisplay = false;
        ShowPhaseBCColumns(false);
    }
    void ShowPhaseBCColumns(bool show) override { phaseBCShown = show; }
    bool TrigBot() const override { return trigBot; }
    void LoadGroupDistortionLimits(int set) override { groupLimitSets << set; }

    int value[2] = {0, 0};
    int max[2] = {100, 100};
    QString caption[2];
    QList<int> selectedRows;
    QStringList status;
    ExecutionControl execution = ExecutionControl::AllSteps;
    int eventsProcessed = 0;
    GridTable shownTestTable;
    int testTableShows = 0;
    QString tableHeader, groupLabel;
    int ticked = 0;
    QMap<int, bool> groupEnabled;
    int frequencyItem = -1;
    bool frequencyEnabled = false;
    bool eutCategory = false;
    GridTable shownStepTable;
    StepGridLook look;
    int stepTableShows = 0;
    QString testFileHeader = QStringLiteral("Test File Description");
    QString stepDescription;
    bool phaseDisplay = true;
    bool phaseBCShown = true;
    bool trigBot = false;
    QList<int> groupLimitSets;
};

// An engine on a profile with its recording window, in a program folder of its own.
struct ProfileEngineRig {
    TempDir program;
    FakeTablesView view;
    TableEngine engine;
    explicit ProfileEngineRig(const TableProfile& profile) : engine(profile, view, program.path())
    {
        view.engine = &engine;
        ClearMsgBoxLog();
    }
    // The window opened on a revision with a group ticked and loaded.
    void Open(int revision, int group)
    {
        engine.FillRevisionList();
        view.ticked = group;
        engine.SetPowerGroup(group);
        engine.RevisionClick(revision);
    }
};

// Writes a file of lines joined by CR LF.
inline void WriteLines(const QString& path, const QStringList& lines)
{
    ASSERT_TRUE(WriteText(path, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) << qPrintable(path);
}

// A test or step table file in the number-first (or word-first) spelling: titles, then rows of cells.
QStringList TableFileLines(const QStringList& titles, const QList<QStringList>& rows, bool wordFirst = false,
                           const QString& description = QStringLiteral("Table"), int colsDeclared = -1);

// The name a profile's tests are shown under.
inline std::string ProfileName(const ::testing::TestParamInfo<const TableProfile*>& info)
{
    return info.param->key;
}
