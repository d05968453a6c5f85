#pragma once
// The Airbus report tests (AMD24, ABD0100.1.8, A350): a snapshot of a group whose texts name where they
// come from, and a program folder with the generated templates for writing documents.
#include "avionics/tables/profiles.h"
#include "avionics/tables/tables_report.h"
#include "common/testutil.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/events/msgbox.h"
#include "reportitems.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

// A step table of the given titles, one row whose cells name their title ("Notes" holds "Notes").
inline GridTable StepsNamedByTitle(const QStringList& titles)
{
    GridTable t;
    t.titles = QStringList{QString()} + titles;
    t.rows = {titles};
    return t;
}

// A snapshot of `group` (in DC output when `dc`) with the measurement panels of `measured` (list
// indexes), each value naming its index and phase ("2:v0" the voltage of phase A at entry 2), white
// graphs and two-row harmonic tables whose second row reads "BWL" from its amplitude on.
inline ReportSnapshot AirbusSnapshot(const TableProfile& profile, int group, bool dc, int phaseMode,
                                     const QList<int>& measured, const QStringList& stepTitles)
{
    ReportSnapshot s;
    s.record.Title = QLatin1String(ReportProfileOf(profile).title);
    s.record.TestResult = QStringLiteral("Test completed");
    s.record.TestFile = QStringLiteral("/lib/Rev/T5.ini");
    s.record.NominalVoltage = dc ? QStringLiteral("28") : QStringLiteral("115");
    s.record.NominalFrequency = dc ? QStringLiteral("0") : QStringLiteral("400");
    s.powerGroup = s.loadedGroup = group;
    s.testRevision = 1;
    s.outputMode = dc ? ModeDc : ModeAc;
    s.phaseMode = phaseMode;
    s.airFrameItem = FixedRevisionItems(profile).value(1);
    s.testTable.titles = {QString(), "Group", "No."};
    s.testTable.rows = {{PowerGroupCode(profile, group), "5"}};
    s.stepTable = StepsNamedByTitle(stepTitles);
    s.trigColumn = int(stepTitles.indexOf(QStringLiteral("Trig"))) + 1;
    for (int i : measured) {
        MeasPanel m;
        m.freqMeas = QStringLiteral("%1:f").arg(i);
        for (int p = 0; p < 3; ++p) m.voltRms[size_t(p)] = QStringLiteral("%1:v%2").arg(i).arg(p);
        s.blocks.insert(i, m);
    }
    s.selectedHasData = !measured.isEmpty();
    for (int p = 0; p < 3; ++p) {
        s.waveformGraphs[size_t(p)] = QImage(8, 4, QImage::Format_RGB32);
        s.waveformGraphs[size_t(p)].fill(Qt::white);
        s.spectrumGraphs[size_t(p)] = s.waveformGraphs[size_t(p)];
        s.harmonicTables[size_t(p)].headers = {"Freq (Hz)", "Curr (A)", "% Fund", "Limit", "P/F"};
        s.harmonicTables[size_t(p)].cells = {{"400.0", "1.000", "100.00", "0.00", " "}, {"800.0", "BWL", "", "4.00", " "}};
    }
    return s;
}

// A program folder with a "Reports" folder, automatic report names and message boxes answered OK.
class AirbusReportFiles : public ::testing::Test {
protected:
    TempDir program;
    QStringList status;
    void SetUp() override
    {
        gAppTitle = QStringLiteral("KQ GUI");
        gReportFormat = ReportWord;
        gFileNamePrompt = NameAutomatic;
        gReportFolder.clear();
        ClearMsgBoxLog();
        SetMsgBoxResponder([](const MsgBoxRequest&) { return MsgBoxAnswer{}; });
        QDir().mkpath(program.file("Reports"));
    }
    void TearDown() override { SetMsgBoxResponder(nullptr); }
    // The generated template of that name, copied beside the test's program; false when it is missing.
    bool CopyTemplate(const QString& name)
    {
        return QFile::copy(QDir(ProgramFolder()).filePath("Reports/" + name), program.file("Reports/" + name));
    }
};
