// The Airbus AMD24 test tables: three revisions (A to C) and user libraries, five power groups, nine test
// frequencies from 390 to 620 Hz, and the AMD24 measurement limits.
#include "avionics/tables/profiles.h"
#include "avionics/tables/tables_amd24.h"
#include "avionics/tables/tables_measprofile.h"
#include "avionics/tables/tables_report.h"

#include "avionics/tables/tables_airbus.h"
#include "avionics/tables/tables_airbusreport.h"
#include "avionics/tables/tables_meas.h"
#include "core/globals.h"
#include "core/roundhalfeven.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr TestFrequency kAmd24Frequencies[] = {
    {"DC", 0},       {"390_Hz", 390}, {"400_Hz", 400}, {"440_Hz", 440}, {"480_Hz", 480},
    {"520_Hz", 520}, {"560_Hz", 560}, {"600_Hz", 600}, {"620_Hz", 620},
};

constexpr PowerGroup kAmd24Groups[] = {
    {"SCF", "SCF: 115V/400 Hz CF AC 1 Phs", GroupMode::Ac, 2, false},
    {"TCF", "TCF: 115V/400 Hz CF AC 3 Phs", GroupMode::Ac, 2, false},
    {"SVF", "SVF: 115V/360-620 Hz VF AC 1 Phs", GroupMode::Ac, 2, true},
    {"TVF", "TVF: 115V/360-620 Hz VF AC 3 Phs", GroupMode::Ac, 2, true},
    {"LDC", "LDC: 28V DC", GroupMode::Dc, 0, false},
};

// The distortion-limit set ("TABLE_A.<set>") a chosen group loads.
constexpr int kAmd24GroupLimitSets[] = {4, 5, 4, 5, 0};

// Every revision offers all five groups; the three-phase groups TCF and TVF need three-phase mode.
bool Amd24GroupAvailable(int index, int revision, bool threePhase)
{
    (void)revision;
    return (index != 1 && index != 3) || threePhase;
}

QStringList Amd24FrequencyEntries()
{
    QStringList entries;
    for (const TestFrequency& f : Amd24Frequencies()) entries << QLatin1String(f.suffix);
    return entries;
}

QString Amd24GroupLabel(const TableProfile& profile, int revision, int group)
{
    return QStringLiteral("AMD24") + RevisionLetter(profile, revision) + QStringLiteral(", ")
           + PowerGroupCode(profile, group, revision);
}

TableProfile MakeAmd24Profile()
{
    TableProfile p{};
    p.key = "AMD24";
    p.windowName = "frmAMD24_Tables";
    p.revisionPrefix = "AMD24_Rev";
    p.revisionLetters = "ABC";
    p.highestRevision = 2;
    p.userLibraryList = "AMD24UserTestLibraries.txt";
    p.testTablePrefix = "AMD24_Structure_Tbl_";
    p.revisionCaption = "Select Revision:";
    p.groupFrameCaption = "Power Group Test Table:";
    p.groups = kAmd24Groups;
    // Set-up has just programmed 400 Hz outside DC, so the constant-frequency groups are the start.
    p.startGroups = {4, 1, 0};
    p.savedRevision = &gAmd24TestRev;
    p.testTableMaxCols = 12;
    p.stepFileMaxCols = 25;
    p.eutCategoryRevision = 0;
    p.report = &Amd24ReportProfile();
    p.texts.temperature = "25 °C";
    p.groupAvailable = &Amd24GroupAvailable;
    p.groupLabel = &Amd24GroupLabel;

    p.caption = "AMD24 Test Tables";
    p.helpTopic = 366;
    p.setupFailureText = "Error loading frmAMD24_Tables.";
    p.openFlag = &gAmd24TablesLoaded;
    p.settingsKey = "AMD24_Test_Rev";
    p.settingsDefault = 2;
    p.frequencyEntries = &Amd24FrequencyEntries;
    p.startFrequencyItem = 2;
    p.dcReplacementGroup = 4;
    p.acReplacementGroup = 1;
    p.dcReplacementName = "LDC";
    p.acReplacementName = "TCF";
    p.limitSetDc = 0;
    p.limitSetSingle = 4;
    p.limitSetThree = 5;
    p.waveformListPrefix = "AMD24";
    p.measurement = &Amd24MeasProfile();

    p.listFuncModeWithoutAdv = true;
    // The old-syntax download: 0.5 s before and 2 s after the RS-232 definition, 2 s after it on every
    // interface, 0.6 s after the last RS-232 chunk and no wait after the data.
    p.arbWaits.serialBeforeDefinitionMs = 500;
    p.arbWaits.serialExtraDefinitionMs = 2000;
    p.arbWaits.afterDefinitionMs = 2000;
    p.arbWaits.afterDataMs = 0;
    p.arbWaits.serialAfterDataMs = 600;
    // A single-phase source cannot run TCF: the constant-frequency single-phase group takes its place.
    p.acReplacementGroupSingle = 0;
    p.acReplacementNameSingle = "SCF";
    p.groupLimitSets = kAmd24GroupLimitSets;
    return p;
}

MeasProfile MakeAmd24MeasProfile()
{
    MeasProfile m;
    m.frequencies = kAmd24Frequencies;
    m.matchFrequencyIndex = &Amd24MatchFrequencyIndex;
    m.sweepEntries = &VariableGroupSweepEntries;   // SVF and TVF
    m.unbalanceLimit = &AirbusUnbalanceLimit;
    m.pfLeadLimit = &Amd24PowerFactorLeadLimit;
    m.pfLagLimit = &Amd24PowerFactorLagLimit;
    m.pfLimitSteps = kAirbusPfLimitSteps;
    m.distortionFile = "AMD24_Distortion_Limits.ini";
    m.distortionFolder = DistortionLimitsFolder::Library;
    m.thdSectionPrefix = "TABLE_A.";
    m.tableSectionPrefix = "TABLE_A.";
    m.readErrorsAtEnd = false;
    m.dataFilePrefix = "MeasData_AMD24_";
    m.thdDefault = "0.0";
    m.simulatedPowerFactor = 0.96f;
    m.dcScalarStopsAfterPeak = true;
    m.fileFillsDcFactors = true;
    m.pfLimitMagnitude = true;
    m.lanFetchFromTraceBuffer = true;
    m.siclTimeoutBeforeFetch = true;
    return m;
}

} // namespace

std::span<const TestFrequency> Amd24Frequencies()
{
    return kAmd24Frequencies;
}

int Amd24MatchFrequencyIndex(const MeasProfile& m, float freq, bool dcOutput)
{
    if (dcOutput) return 0;
    const int last = int(m.frequencies.size()) - 1;
    if (freq <= 390) return 1;
    if (freq > 600) return last;
    return std::clamp(RoundHalfEven(double(freq) / 40.0) - 8, 1, last);
}

// Both limits are 0 without a revision (index -1); the revision index never exceeds 2 in the window.
float Amd24PowerFactorLeadLimit(const PfLimitInput& in)
{
    if (in.revision < 0 || in.revision > 2) return 0;
    if (in.va < 20.0f) return 0.2f;
    if (in.va > 600.0f) return 0.95f;
    return float(0.221 * std::log(double(in.va) / 1000.0) + 1.0636);
}

float Amd24PowerFactorLagLimit(const PfLimitInput& in)
{
    if (in.revision < 0 || in.revision > 2) return 0;
    if (in.va < 20.0f) return -0.2f;
    if (in.va > 600.0f) return -0.75f;
    return float(-(0.1599 * std::log(double(in.va) / 1000.0) + 0.8257));
}

const MeasProfile& Amd24MeasProfile()
{
    static const MeasProfile profile = MakeAmd24MeasProfile();
    return profile;
}

const TableProfile& Amd24Profile()
{
    static const TableProfile profile = MakeAmd24Profile();
    return profile;
}

// ---- The document report.

namespace {

// Section 0 is DC, 1 390 Hz, 2 400 Hz, 3 600 Hz (index 7) and 4 620 Hz (index 8).
constexpr MeasurementSlot kAmd24At400[] = {{2, 2}};
constexpr MeasurementSlot kAmd24Variable[] = {{4, 8}, {3, 7}, {2, 2}, {1, 1}};
constexpr MeasurementSlot kAmd24Dc[] = {{0, 0}};

// SCF, TCF, SVF, TVF, LDC: the three-phase groups write the phases of the phase mode and look up their
// phase-angle columns; the single-phase groups count both as missing.
constexpr AirbusGroupReport kAmd24GroupReports[] = {
    {kAmd24At400, false, 2, false, false},
    {kAmd24At400, false, 2, true, true},
    {kAmd24Variable, true, 1, false, false},
    {kAmd24Variable, true, 1, true, true},
    {kAmd24Dc, false, 0, false, false},
};

QString Amd24GroupText(const TableProfile& profile, const ReportSnapshot& s)
{
    return QStringLiteral("Rev ") + RevisionLetter(profile, s.testRevision) + QStringLiteral(", ")
           + PowerGroupCode(profile, s.loadedGroup);
}

constexpr AirbusReport kAmd24Report{
    "AMD24 Test Report", "AMD24_", "Print_AMD24_Word", "Print processing: AMD24 Test Power Group ",
    kAmd24GroupReports, 1, &Amd24GroupText,
};

} // namespace

const TableReportProfile& Amd24ReportProfile()
{
    return AirbusReportProfile<kAmd24Report>();
}
