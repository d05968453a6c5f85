// The Airbus A350 test tables (ABD0100.1.8.1): nine power groups, four revisions and the user libraries,
// test frequencies up to 900 Hz, and a link in each test table to the switching-transients window.
#include "avionics/tables/profiles.h"
#include "avionics/tables/tables_a350.h"
#include "avionics/tables/tables_airbus.h"
#include "avionics/tables/tables_airbusreport.h"
#include "avionics/tables/tables_meas.h"
#include "avionics/tables/tables_measprofile.h"

#include "core/globals.h"
#include "core/roundhalfeven.h"

#include <algorithm>

namespace {

// The position of a group in this array is the group index that the rest of the code works with as
// bare numbers: availability, the sweep, the start groups, the link rows, the replacement groups
// and the report entries. Moving or inserting a group means changing all of them together.
constexpr PowerGroup kA350Groups[] = {
    {"SVF", "SVF: 115VAC, VF", GroupMode::Ac, 2, true},
    {"TVF", "TVF: 115VAC, VF", GroupMode::Ac, 2, true},
    {"SVFH", "SVFH: 230VAC. VF", GroupMode::Ac, 2, true},
    {"TVFH", "TVFH: 230VAC, VF", GroupMode::Ac, 2, true},
    {"SCF", "SCF: 115VAC, 400Hz", GroupMode::Ac, 2, false},
    {"TCF", "TCF: 115VAC, 400Hz", GroupMode::Ac, 2, false},
    {"SCFH", "SCFH: 230VAC,400Hz", GroupMode::Ac, 2, false},
    {"TCFH", "TCFH: 230VAC,400Hz", GroupMode::Ac, 2, false},
    {"LDC", "LDC: 28VDC", GroupMode::Dc, 0, false},
};

// A list index names the same frequency everywhere. Entries 1 to 14 rise by 40 Hz from 360 to 880,
// and the last step, to 900 Hz at index 15, is only 20 Hz.
constexpr TestFrequency kA350Frequencies[] = {
    {"DC", 0},       {"360_Hz", 360}, {"400_Hz", 400}, {"440_Hz", 440}, {"480_Hz", 480}, {"520_Hz", 520},
    {"560_Hz", 560}, {"600_Hz", 600}, {"640_Hz", 640}, {"680_Hz", 680}, {"720_Hz", 720}, {"760_Hz", 760},
    {"800_Hz", 800}, {"840_Hz", 840}, {"880_Hz", 880}, {"900_Hz", 900},
};

// Every revision offers every group; the three-phase ones need three-phase mode.
bool A350GroupAvailable(int index, int, bool threePhase)
{
    // The odd indexes are TVF, TVFH, TCF and TCFH. LDC at 8 stays available in either phase mode.
    return threePhase || !(index == 1 || index == 3 || index == 5 || index == 7);
}

// "A350_", the letter of the revision's list position and the group's code.
QString A350GroupLabel(const TableProfile& profile, int revision, int group)
{
    // The letter follows the list position, not the revision's name: position 2, RevB1, gives
    // "A350_C" and position 3, RevC, gives "A350_D". A negative index counts as 0.
    return QStringLiteral("A350_") + QChar(u'A' + std::max(revision, 0)) + QStringLiteral(", ")
           + PowerGroupCode(profile, group, revision);
}

// The order matters: the label letter, the shorter frequency list at position 3 and the fallback
// revision 1 (RevB) all go by position.
QStringList A350Revisions()
{
    return {QStringLiteral("ABD_A350_RevA"), QStringLiteral("ABD_A350_RevB"), QStringLiteral("ABD_A350_RevB1"),
            QStringLiteral("ABD_A350_RevC")};
}

QStringList A350AllFrequencies() { return A350FrequencyEntries(0); }

QString A350WaveformList(int) { return QStringLiteral("ABD350B_WaveformList.txt"); }

// Variable-frequency groups measure at every AC entry.
QList<int> A350SweepEntries(int group, int entryCount)
{
    QList<int> entries;
    // Starting at 1 skips the DC entry, so 16 entries give 1 to 15 and 13 entries give 1 to 12.
    // The 400 Hz groups and LDC get an empty list.
    if (group >= 0 && group <= 3)
        for (int i = 1; i < entryCount; ++i) entries << i;
    return entries;
}

float A350PfLead(const PfLimitInput& in) { return AirbusPowerFactorLeadLimit(in.va); }
float A350PfLag(const PfLimitInput& in) { return AirbusPowerFactorLagLimit(in.va); }

} // namespace

QStringList A350FrequencyEntries(int revision)
{
    // Position 3, RevC, ends at index 12, 800 Hz. The user libraries at position 4 get all 16
    // entries. Only the tail is dropped, so the indexes that remain keep their frequencies.
    const int count = revision == 3 ? 13 : 16;
    QStringList entries;
    for (int i = 0; i < count; ++i) entries << QLatin1String(kA350Frequencies[i].suffix);
    return entries;
}

int A350StartFrequencyItem(float freq, bool dcOutput, int entryCount)
{
    if (dcOutput) return 0;
    // With 40 Hz steps, 400 Hz gives 10 - 8 = 2. Halves round to even, so 380 Hz (9.5) and 420 Hz
    // (10.5) both give entry 2 as well. The clamp keeps AC off the DC entry and within a shorter
    // list: 880 Hz gives 14, but 12 in a list of 13. The inner max keeps the upper bound from
    // falling below 1, which std::clamp requires.
    return std::clamp(RoundHalfEven(double(freq) / 40.0) - 8, 1, std::max(1, entryCount - 1));
}

int A350StartGroup(bool dcOutput, bool threePhase, float freq, int)
{
    if (dcOutput) return 8;
    // The comparison is exact: only 400 Hz itself selects a constant-frequency group, and any
    // other value the variable-frequency one. The 230 V groups are never the start choice.
    if (threePhase) return freq == 400.0f ? 5 : 1;
    return freq == 400.0f ? 4 : 0;
}

int A350LinkFirstRow(int group)
{
    // The 115 V and 230 V groups of a kind share a row, and each three-phase group starts one row
    // below its single-phase counterpart.
    switch (group) {
    case 0: case 2: return 41;
    case 1: case 3: return 42;
    case 4: case 6: return 26;
    case 5: case 7: return 27;
    case 8: return 22;
    default: return 0;
    }
}

QString A350LinkText(const QString& revisionItem)
{
    // The test is on the item's text, not its position, so user libraries get the link text like
    // the later revisions.
    if (revisionItem == QLatin1String("ABD_A350_RevA")) return {};
    return QStringLiteral("Click here to Open Switching Transients Screen ");
}

const MeasProfile& A350MeasProfile()
{
    static const MeasProfile profile = [] {
        MeasProfile m;
        // The full list is given whatever the revision; RevC's shorter list is its beginning, so
        // its indexes still fit.
        m.frequencies = kA350Frequencies;
        m.matchFrequencyIndex = &Ms704MatchFrequencyIndex;
        m.sweepEntries = &A350SweepEntries;
        m.unbalanceLimit = &AirbusUnbalanceLimit;
        m.pfLeadLimit = &A350PfLead;
        m.pfLagLimit = &A350PfLag;
        m.pfLimitSteps = kAirbusPfLimitSteps;
        m.distortionFile = "ABD_A350_Distortion_Limits.ini";
        m.distortionFolder = DistortionLimitsFolder::Library;
        m.thdSectionPrefix = "TABLE_A";
        m.tableSectionPrefix = "TABLE_A";
        m.readErrorsAtEnd = false;
        m.dataFilePrefix = "MeasData_ABD_A350_";
        m.simulatedPowerFactor = 0.87f;
        m.pfLimitMagnitude = true;
        // The number agrees with the Table A.8 that the tip below names.
        m.limitSetThreeAlt = 8;
        m.limitChoiceTip = "Select Table A.8 for EUT's rated over 20KVA";
        m.waveGraphsOnBlack = true;
        m.captureSyncPhase = false;
        m.lanFetchFromTraceBuffer = true;
        m.siclTimeoutBeforeFetch = true;
        return m;
    }();
    return profile;
}

const TableProfile& A350Profile()
{
    // Built on the first call and kept for the program's life, so callers may hold its address.
    // Building it also builds the measurement and report profiles, whose addresses it stores.
    static const TableProfile profile = [] {
        TableProfile p{};
        p.key = "A350";
        p.windowName = "frmABD_A350Tables";
        p.revisionPrefix = "ABD_A350_Rev";
        p.revisionLetters = "ABCD";   // one per fixed item; the items themselves come from revisionItems
        // One past the last fixed item, since RevA to RevC take positions 0 to 3.
        p.highestRevision = 4;        // user libraries
        p.userLibraryList = "ABD350UserTestLibraries.txt";
        p.testTablePrefix = "ABD_A350_Structure_";
        p.revisionCaption = "Select Revision:";
        p.groupFrameCaption = "Power Group Test Table:";
        p.groups = kA350Groups;
        // LDC, TVF and SVF, the same groups that A350StartGroup returns for DC, three-phase and
        // single-phase away from 400 Hz.
        p.startGroups = {8, 1, 0};
        p.savedRevision = &gAbd350TestRev;
        p.testTableMaxCols = 12;
        p.stepFileMaxCols = 25;
        p.eutCategoryRevision = -1;
        p.groupAvailable = &A350GroupAvailable;
        p.groupLabel = &A350GroupLabel;

        p.caption = "Airbus A350 ABD0100.1.8.1 Test Tables";
        p.helpTopic = 400;
        p.setupFailureText = "Error loading frmABD_A350Tables.";
        p.openFlag = &gA350TablesLoaded;
        p.settingsKey = "ABD350_Test_Rev";
        p.settingsDefault = 1;
        p.frequencyEntries = &A350AllFrequencies;
        // Indexes into kA350Groups: 8 is LDC and 0 is SVF.
        p.dcReplacementGroup = 8;
        p.acReplacementGroup = 0;
        p.dcReplacementName = "LDC";
        p.acReplacementName = "Table A";
        p.limitSetDc = 0;
        p.limitSetSingle = 6;
        p.limitSetThree = 7;
        p.waveformListName = &A350WaveformList;
        p.resetListFreqMask = "##0.0";
        p.stepFileFilterName = "ABD";
        p.measurement = &A350MeasProfile();

        p.revisionItems = &A350Revisions;
        p.fallbackRevision = 1;
        p.frequencyEntriesForRevision = &A350FrequencyEntries;
        p.frequencyListEnabledAtSetup = true;
        p.startFrequencyEntry = &A350StartFrequencyItem;
        p.startGroup = &A350StartGroup;
        p.linkFirstRow = &A350LinkFirstRow;
        p.linkColumn = 7;
        p.linkText = &A350LinkText;
        p.linkColor = 10100255;
        p.linkWindow = "frmABD0100Dips";
        p.linkCaption = "ABD 350 Switching Transients";
        p.stepCellFromFile = &AirbusStepCellFromFile;
        p.listTriggerImmediate = true;
        p.clearAcquiredAtRelay = true;
        p.report = &A350ReportProfile();
        p.texts.temperature = "25 °C";
        p.texts.currentDistortion = "Current Distortion (%):";
        p.texts.voltageDistortion = "Voltage Distortion (%):";
        // "Limits:" over the limit box and "Pass/Fail" over its verdict.
        p.texts.distortionLimit = "Limits:";
        p.texts.distortionResult = "Pass/Fail";
        return p;
    }();
    return profile;
}

// ---- The document report.

namespace {

// The variable-frequency groups write every measured frequency, 900 Hz first, each read back from its
// data file; the constant-frequency groups the 400 Hz entry, LDC the DC entry.
constexpr MeasurementSlot kA350Variable[] = {{15, 15}, {14, 14}, {13, 13}, {12, 12}, {11, 11}, {10, 10}, {9, 9}, {8, 8},
                                             {7, 7},   {6, 6},   {5, 5},   {4, 4},   {3, 3},   {2, 2},   {1, 1}};
// Index 2 is 400 Hz in the frequency list of every revision.
constexpr MeasurementSlot kA350At400[] = {{2, 2}};
constexpr MeasurementSlot kA350Dc[] = {{0, 0}};

// SVF, TVF, SVFH, TVFH, SCF, TCF, SCFH, TCFH, LDC: the single-phase groups write phase A, the others (LDC
// included) the phases of the phase mode; the three-phase AC groups look up their phase-angle columns.
constexpr AirbusGroupReport kA350GroupReports[] = {
    {kA350Variable, true, 1, false, false}, {kA350Variable, true, 1, true, true},
    {kA350Variable, true, 1, false, false}, {kA350Variable, true, 1, true, true},
    {kA350At400, false, 2, false, false},   {kA350At400, false, 2, true, true},
    {kA350At400, false, 2, false, false},   {kA350At400, false, 2, true, true},
    {kA350Dc, false, 0, true, false},
};

// "Table B, Rev B1": the group's letter and the revision's own suffix, or a user library's name.
QString A350ReportGroupText(const TableProfile& profile, const ReportSnapshot& s)
{
    // "ABD_A350_RevB1" becomes "B1". The item must also be one of the fixed ones, so a user
    // library whose name happens to begin with the prefix is still printed whole.
    const QString prefix = QLatin1String(profile.revisionPrefix);
    const QString item = s.airFrameItem;
    const QString revision =
        FixedRevisionItems(profile).contains(item) && item.startsWith(prefix) ? item.mid(prefix.size()) : item;
    // The clamp keeps the letter within A to Z; group 8, LDC, prints as "Table I".
    return QStringLiteral("Table ") + QChar(char16_t(u'A' + std::clamp(s.loadedGroup, 0, 25))) + QStringLiteral(", Rev ")
           + revision;
}

// The last two members that the ABD report sets, a window name and a document-name function, keep
// their defaults here.
constexpr AirbusReport kA350Report{
    "Airbus A350 Test Report", "A350_", "Print_A350_Word", "Print processing: ABD A350 Test Power Group ",
    kA350GroupReports, 0, &A350ReportGroupText,
};

} // namespace

// The report is a template argument, so it has to remain a compile-time constant.
const TableReportProfile& A350ReportProfile() { return AirbusReportProfile<kA350Report>(); }
