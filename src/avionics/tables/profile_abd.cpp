// The Airbus ABD0100.1.8 test tables: Tables A to E of revisions D and E and of the user test libraries,
// on the test-table engine.
#include "avionics/tables/profiles.h"
#include "avionics/tables/tables_abd.h"
#include "avionics/tables/tables_airbus.h"
#include "avionics/tables/tables_airbusreport.h"
#include "avionics/tables/tables_meas.h"
#include "avionics/tables/tables_report.h"

#include "core/globals.h"

#include <QByteArray>
#include <algorithm>
#include <vector>

namespace {

constexpr int kAbdFrequencyCount = 13;   // "DC", 360 Hz to 800 Hz in steps of 40 Hz

// The letter of a table is its code in file names and labels.
constexpr PowerGroup kAbdGroups[] = {
    {"A", "Table A: 115V/400 Hz CF AC Power", GroupMode::Ac, 2, false},
    {"B", "Table B: 26V/400 Hz CF AC Power", GroupMode::Ac, 2, false},
    {"C", "Table C: 115V/360-800 Hz VF AC Power", GroupMode::Ac, 2, true},
    {"D", "Table D: Conventional 28V DC Network Power", GroupMode::Dc, 0, false},
    {"E", "Table E: NBPT 28V DC Network Power", GroupMode::Dc, 0, false},
};

// Every table is offered in every phase mode and revision.
bool AbdGroupAvailable(int, int, bool) { return true; }

QString AbdGroupLabel(const TableProfile& profile, int, int group)
{
    return QStringLiteral("Table ") + PowerGroupCode(profile, group);
}

QStringList AbdFrequencyEntries()
{
    QStringList entries;
    for (int i = 0; i < kAbdFrequencyCount; ++i) entries << AbdFrequencySuffix(i);
    return entries;
}

// One list for every revision and library.
QString AbdWaveformListName(int) { return QStringLiteral("ABD_WaveformList.txt"); }

// Table C, the variable-frequency table, measures at every AC entry; the others once.
QList<int> AbdSweepEntries(int group, int entryCount)
{
    QList<int> entries;
    if (group == 2)
        for (int i = 1; i < entryCount; ++i) entries << i;
    return entries;
}

float AbdLeadLimit(const PfLimitInput& in) { return AirbusPowerFactorLeadLimit(in.va); }
float AbdLagLimit(const PfLimitInput& in) { return AirbusPowerFactorLagLimit(in.va); }

std::span<const TestFrequency> AbdFrequencies()
{
    static const std::vector<QByteArray> names = [] {
        std::vector<QByteArray> n;
        for (int i = 0; i < kAbdFrequencyCount; ++i) n.push_back(AbdFrequencySuffix(i).toLatin1());
        return n;
    }();
    static const std::vector<TestFrequency> list = [] {
        std::vector<TestFrequency> l;
        for (int i = 0; i < kAbdFrequencyCount; ++i) l.push_back({names[size_t(i)].constData(), i == 0 ? 0.0f : float(320 + 40 * i)});
        return l;
    }();
    return list;
}

// ---- The document report: Table C writes every measured frequency (800 Hz first, each read back from
// its data file), Tables A and B the 400 Hz entry, Tables D and E the DC entry, each at the slot of its
// list index. Every table writes the phases of the phase mode; Tables A and C look up their phase-angle
// step columns.
constexpr MeasurementSlot kAbdAt400[] = {{2, 2}};
constexpr MeasurementSlot kAbdVariable[] = {{12, 12}, {11, 11}, {10, 10}, {9, 9}, {8, 8}, {7, 7},
                                            {6, 6},   {5, 5},   {4, 4},   {3, 3}, {2, 2}, {1, 1}};
constexpr MeasurementSlot kAbdDc[] = {{0, 0}};

constexpr AirbusGroupReport kAbdGroupReports[] = {
    {kAbdAt400, false, 2, true, true},
    {kAbdAt400, false, 2, true, false},
    {kAbdVariable, true, 1, true, true},
    {kAbdDc, false, 0, true, false},
    {kAbdDc, false, 0, true, false},
};

// "Table C, Rev E": the revision letter counts on from D through the user libraries (F, G, ...).
QString AbdReportGroupText(const TableProfile& profile, const ReportSnapshot& s)
{
    return QStringLiteral("Table ") + PowerGroupCode(profile, s.loadedGroup) + QStringLiteral(", Rev ")
           + QChar(char16_t(u'D' + s.testRevision));
}

// The documents are named by the table's letter alone ("ABD010018_C-"), the templates "ABD010018_TBLC_...".
QString AbdReportNamePrefix(int group, int)
{
    return QStringLiteral("ABD010018_") + QChar(char16_t(u'A' + std::clamp(group, 0, 25))) + QLatin1Char('-');
}

constexpr AirbusReport kAbdReport{
    "Airbus ABD0100.1.8 Test Report", "ABD010018_TBL", "Print_ABD100_Word",
    "Print processing: ABD0100.1.8 Test Standard Table ", kAbdGroupReports, 0, &AbdReportGroupText,
    "frmABD010018", &AbdReportNamePrefix,
};

const TableReportProfile& AbdReportProfile() { return AirbusReportProfile<kAbdReport>(); }

TableProfile MakeAbdProfile()
{
    TableProfile p{};
    p.key = "ABD";
    p.windowName = "frmABD010018Tables";
    p.revisionPrefix = "ABD010018_Rev";
    p.revisionLetters = "DE";
    p.highestRevision = 1;   // a saved index past the list selects "ABD010018_RevE"
    p.userLibraryList = "ABDUserTestLibraries.txt";
    p.testTablePrefix = "ABD_Structure_Tbl_";
    p.revisionCaption = "Select Revision:";
    p.groupFrameCaption = "Power Group Test Table:";
    p.groups = kAbdGroups;
    // Table D in DC, else Table A. (The Table C of a set-up frequency above 400 Hz cannot occur: the
    // set-up has programmed the 400 Hz entry just before.)
    p.startGroups = {3, 0, 0};
    p.savedRevision = &gAbdTestRev;
    p.testTableMaxCols = 12;
    p.stepFileMaxCols = 25;
    p.eutCategoryRevision = -1;
    p.groupAvailable = &AbdGroupAvailable;
    p.groupLabel = &AbdGroupLabel;
    p.report = &AbdReportProfile();
    p.texts.temperature = "25 °C";

    p.caption = "Airbus ABD0100.1.8 Test Tables";
    p.helpTopic = 370;
    p.setupFailureText = "Error loading frmABD010018Tables.";
    p.openFlag = &gAbdTablesLoaded;
    p.settingsKey = "ABD_Test_Rev";
    p.settingsDefault = 0;
    p.frequencyEntries = &AbdFrequencyEntries;
    p.startFrequencyItem = 2;
    p.dcReplacementGroup = 3;
    p.acReplacementGroup = 0;
    p.dcReplacementName = "Table D";
    p.acReplacementName = "Table A";
    p.availabilityAtActivation = false;
    p.limitSetDc = 0;
    p.limitSetSingle = 5;
    p.limitSetThree = 6;
    p.waveformListName = &AbdWaveformListName;
    p.resetListFreqMask = "##0.0";
    p.measurement = &AbdMeasProfile();

    p.revisionIsListIndex = true;
    p.stepCellFromFile = &AirbusStepCellFromFile;
    p.clearAcquiredAtRelay = true;
    p.observationsPreset = "Observations:\r\n";
    return p;
}

} // namespace

QString AbdFrequencySuffix(int index)
{
    if (index == 0) return QStringLiteral("DC");
    return QString::number(index * 40 + 320) + QStringLiteral("_Hz");
}

QString AbdDistortionSection(int set)
{
    return QStringLiteral("TABLE_") + QChar(char16_t(u'A' + std::clamp(set, 0, 25)));
}

const MeasProfile& AbdMeasProfile()
{
    static const MeasProfile profile = [] {
        MeasProfile m;
        m.frequencies = AbdFrequencies();
        m.matchFrequencyIndex = &Ms704MatchFrequencyIndex;   // the same list of 40 Hz steps
        m.waveGraphsOnBlack = true;
        m.sweepEntries = &AbdSweepEntries;
        m.unbalanceLimit = &AirbusUnbalanceLimit;
        m.pfLeadLimit = &AbdLeadLimit;
        m.pfLagLimit = &AbdLagLimit;
        m.pfLimitSteps = kAirbusPfLimitSteps;
        m.distortionFile = "ABD010018_Distortion_Limits.ini";
        m.distortionFolder = DistortionLimitsFolder::Library;
        m.readErrorsAtEnd = false;
        m.dataFilePrefix = "MeasData_ABD01008_";
        m.distortionSection = &AbdDistortionSection;
        m.pfLimitMagnitude = true;
        m.simulatedPowerFactor = 0.87f;
        m.oldSyntaxFetchEnd = ";*WAI";
        m.lanFetchFromTraceBuffer = true;
        m.siclTimeoutBeforeFetch = true;
        return m;
    }();
    return profile;
}

const TableProfile& AbdProfile()
{
    // Built on first use: the profile list of another file takes its address while starting up.
    static const TableProfile profile = MakeAbdProfile();
    return profile;
}
