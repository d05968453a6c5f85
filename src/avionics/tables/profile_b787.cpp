// The Boeing 787B3-0147 profile of the test-table engine: revisions A to C, ten power groups whose
// captions and codes follow the revision, the measurement coupling held at DC while the window is open,
// File Open that refuses other file types, and the waits of its waveform block transfer.
#include "avionics/tables/profiles.h"

#include "avionics/tables/tables_measprofile.h"
#include "avionics/tables/tables_report.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "core/roundhalfeven.h"

#include <algorithm>
#include <cmath>

namespace {

// Groups 0 to 3 are AC groups (the frequency list free, 400 Hz chosen), 4 to 9 DC groups. The captions
// and codes are those of revisions B, C and the user libraries; revision A differs in groups 1, 5, 6.
constexpr PowerGroup kB787Groups[] = {
    {"115VAC", "AC: 115V / 360 - 800 Hz VF", GroupMode::Ac, 2, true},
    {"235VAC", "AC: 235V / 360 - 800 Hz VF", GroupMode::Ac, 2, true},
    {"GHE115VAC", "AC: Ground Handling Equip 115 Vac", GroupMode::Ac, 2, true},
    {"GHE235VAC", "AC: Ground Handling Equip 235 Vac", GroupMode::Ac, 2, true},
    {"TYPE1DC", "DC Type 1: 28 Vdc", GroupMode::Dc, 0, false},
    {"TYPE2DC", "DC Type 2: 28 Vdc", GroupMode::Dc, 0, false},
    {"TYPE3DC", "DC Type 3: 28 Vdc", GroupMode::Dc, 0, false},
    {"TYPE4DC", "DC Type 4: 28 Vdc", GroupMode::Dc, 0, false},
    // The caption is Latin-1 text (a plus-minus sign).
    {"TYPE5DC", "DC Type 5: \xB1" " 270 Vdc", GroupMode::Dc, 0, false},
    {"TYPE6DC", "DC Type 6: \xB1" " 130 Vdc", GroupMode::Dc, 0, false},
};

const char* B787GroupCode(int index, int revision)
{
    if (index == 1 && revision == 0) return "230VAC";
    return kB787Groups[size_t(index)].code;
}

const char* B787GroupCaption(int index, int revision)
{
    if (revision == 0) {
        if (index == 1) return "AC: 230V / 360 - 800 Hz VF";
        if (index == 5) return "DC Type 2: 24 Vdc";
        if (index == 6) return "DC Type 3: 24 Vdc";
    }
    return kB787Groups[size_t(index)].caption;
}

// Revision A offers neither the ground-handling groups nor DC Type 6; the phase mode does not matter.
bool B787GroupAvailable(int index, int revision, bool threePhase)
{
    (void)threePhase;
    return !(revision == 0 && (index == 2 || index == 3 || index == 9));
}

QString B787GroupLabel(const TableProfile& profile, int revision, int group)
{
    return QStringLiteral("B787") + RevisionLetter(profile, revision) + QStringLiteral(", ")
           + PowerGroupCode(profile, group, revision);
}

QStringList B787FrequencyEntries()
{
    QStringList entries{QStringLiteral("DC")};
    for (int k = 9; k <= 20; ++k) entries << QString::number(k * 40) + QStringLiteral("_Hz");
    return entries;
}

// "DC" in DC output; else the entry of the nearest multiple of 40 Hz, kept within 360 and 800 Hz.
int B787StartFrequencyEntry(float freq, bool dcOutput, int)
{
    if (dcOutput) return 0;
    return std::clamp(RoundHalfEven(freq / 40.0f) - 8, 1, 12);
}

// ---- Measurement.

// The variable-frequency groups (115 and 235 V AC) are measured at every AC test frequency.
QList<int> B787SweepEntries(int group, int entryCount)
{
    QList<int> entries;
    if (group == 0 || group == 1)
        for (int i = 1; i < entryCount; ++i) entries << i;
    return entries;
}

float B787PfLeadLimit(const PfLimitInput& in)
{
    (void)in;
    return 0.98f;
}

float B787PfLagLimit(const PfLimitInput& in)
{
    if (in.freq > 500.0f) return 0.7f;
    return (in.freq - 360.0f) / 350.0f + 0.3f;
}

// The limits of the measured load: DC 0, one phase 1, three phases 2 up to 5000 VA and 3 above.
int B787PassLimitSet(bool dcOutput, bool threePhase, float total)
{
    if (dcOutput) return 0;
    if (!threePhase) return 1;
    return total > 5000.0f ? 3 : 2;
}

// Simulated peak current: closed, the current limit in AC and the current in DC; open, 0.15 A in AC and
// 0.05 A in DC.
float B787SimulatedPeak(bool relayClosed, bool dcOutput, float current, float currentLimit)
{
    if (!relayClosed) return dcOutput ? 0.05f : 0.15f;
    return dcOutput ? current : currentLimit;
}

const MeasProfile& B787MeasProfile()
{
    static const MeasProfile profile = [] {
        MeasProfile m;
        // The test frequencies are those of MIL-STD-704.
        m.frequencies = Ms704MeasProfile().frequencies;
        m.matchFrequencyIndex = Ms704MeasProfile().matchFrequencyIndex;
        m.sweepEntries = &B787SweepEntries;
        m.harmonicKinds = HarmonicKinds::CurrentAndVoltage;
        m.harmonicOrders = 40;
        m.tableColumns = 7;
        m.tableRows = 40;
        m.spectrumBars = 20;
        m.unbalanceRule = UnbalanceRule::AtAnyTotal;
        m.unbalanceLimit = &B787UnbalanceLimit;
        m.pfLeadLimit = &B787PfLeadLimit;
        m.pfLagLimit = &B787PfLagLimit;
        m.distortionFile = "B787_Distortion_Limits.ini";
        m.distortionFolder = DistortionLimitsFolder::Library;
        m.orderKeyCount = 40;
        m.distortionRead = DistortionLimitsRead::AfterEachPass;
        m.siclTimeoutBeforeFetch = true;
        m.lanDelayAfterReply = true;
        m.dataFilePrefix = "MeasData_B787_";
        m.thdDefault = "0.00";
        m.passLimitSet = &B787PassLimitSet;
        m.simulatedPeak = &B787SimulatedPeak;
        m.settingsRefuseLongRecord = true;
        return m;
    }();
    return profile;
}

// ---- Report.

QList<MeasurementSlot> B787Slots(int group)
{
    if (group <= 3) return {{4, 12}, {3, 7}, {2, 2}, {1, 1}};
    return {{0, 0}};
}

bool B787AcGroup(int group) { return group >= 0 && group <= 3; }

// Every value bookmark: "m", the slot, "Bk" and the value's code ("m4Bk20").
QString B787BlockBookmark(int slot, const QString& code)
{
    return QStringLiteral("m%1Bk").arg(slot) + code;
}

// The phases follow the phase mode whatever the group.
bool B787ThreePhaseGroup(int group)
{
    (void)group;
    return true;
}

int B787HarmonicFirstColumn(int group) { return B787AcGroup(group) ? 1 : 0; }

QString B787GroupText(const TableProfile& profile, const ReportSnapshot& s)
{
    return QStringLiteral("Rev ") + RevisionLetter(profile, s.testRevision) + QStringLiteral(", ")
           + PowerGroupCode(profile, s.loadedGroup, s.testRevision);
}

// "24" or "28": the voltage groups 5 and 6 show in the revision.
QString TypeVolts(int revision) { return revision == 0 ? QStringLiteral("24") : QStringLiteral("28"); }

QString B787TemplateName(int group, int revision)
{
    (void)revision;
    static const char* const kNames[] = {"B787_AC115", "B787_AC230",  "B787_GHE115",  "B787_GHE235",  "B787_DC2XTX",
                                         "B787_DC2XTX", "B787_DC2XTX", "B787_DC2XTX", "B787_DC270T5", "B787_DC130T6"};
    return QLatin1String(kNames[std::clamp(group, 0, 9)]) + QStringLiteral("_Template.docx");
}

// Group 9's prefix lacks the leading "B" of its template's name: stored report names follow it.
QString B787NamePrefix(int group, int revision)
{
    switch (std::clamp(group, 0, 9)) {
    case 0: return QStringLiteral("B787_AC115-");
    case 1: return QStringLiteral("B787_AC230-");
    case 2: return QStringLiteral("B787_GHE115-");
    case 3: return QStringLiteral("B787_GHE235-");
    case 4: return QStringLiteral("B787_DC28T1-");
    case 5: return QStringLiteral("B787_DC") + TypeVolts(revision) + QStringLiteral("T2-");
    case 6: return QStringLiteral("B787_DC") + TypeVolts(revision) + QStringLiteral("T3-");
    case 7: return QStringLiteral("B787_DC28T4-");
    case 8: return QStringLiteral("B787_DC270T5-");
    default: return QStringLiteral("787_DC130T6-");
    }
}

const TableReportProfile& B787ReportProfile()
{
    static const TableReportProfile profile = [] {
        TableReportProfile r{
            "Boeing B787B3-0147 Test Report",
            "B787_",
            "Print_B787T_Word",
            "Print processing: B787 Test Power Group ",
            &B787Slots,
            &B787AcGroup,
            &B787BlockBookmark,
            &B787ThreePhaseGroup,
            &B787HarmonicFirstColumn,
            &B787GroupText,
        };
        r.templateName = &B787TemplateName;
        r.namePrefix = &B787NamePrefix;
        r.stepTableSkipsTrig = true;
        r.harmonicStatusDigit = true;
        return r;
    }();
    return profile;
}

// The measurement coupling the window found at opening, put back when it closes.
int sSavedMeasCoupling = 0;

// Opening: the coupling kept, then DC coupling on the sources of the new syntax.
QStringList B787SetupCommands()
{
    sSavedMeasCoupling = gMeasCoupling;
    if (!UsesNewSyntax()) return {};
    gMeasCoupling = 1;
    return {QStringLiteral("sens:coup dc")};
}

// Closing: the coupling of the opening restored, and sent again on the sources of the new syntax.
QStringList B787ClosingCommands()
{
    gMeasCoupling = sSavedMeasCoupling;
    if (!UsesNewSyntax()) return {};
    if (gMeasCoupling == 0) return {QStringLiteral("sens:coup ac")};
    if (gMeasCoupling == 1) return {QStringLiteral("sens:coup dc")};
    return {};
}

const TableProfile kB787 = [] {
    TableProfile p{};
    p.key = "B787";
    p.windowName = "frmB787_Tables";
    p.revisionPrefix = "B787_Rev";
    p.revisionLetters = "ABC";
    p.highestRevision = 2;
    p.userLibraryList = "B787UserTestLibraries.txt";
    p.testTablePrefix = "787_Structure_Tbl_";
    p.revisionCaption = "Select Revision:";
    p.groupFrameCaption = "Power Group Test Table:";
    p.groups = kB787Groups;
    p.startGroups = {4, 0, 0};
    p.savedRevision = &gB787TestRev;
    p.testTableMaxCols = 12;
    p.stepFileMaxCols = 25;
    p.eutCategoryRevision = -1;
    p.groupAvailable = &B787GroupAvailable;
    p.groupLabel = &B787GroupLabel;

    p.caption = "Boeing 787B3-0147 Test Tables";
    p.helpTopic = 390;
    p.setupFailureText = "Error loading frmB787_Tables.";
    p.openFlag = &gB787TablesLoaded;
    p.settingsKey = "B787_Test_Rev";
    p.settingsDefault = 0;
    p.frequencyEntries = &B787FrequencyEntries;
    p.dcReplacementGroup = 4;
    p.acReplacementGroup = 0;
    // The warnings name the group ticked by its caption (the same in every revision).
    p.dcReplacementName = "DC Type 1: 28 Vdc";
    p.acReplacementName = "AC: 115V / 360 - 800 Hz VF";
    p.availabilityAtActivation = false;
    p.unbalanceCaptionAc = "Total VA";
    p.unbalanceCaptionDc = "Total W         ";
    p.limitSetDc = 0;
    p.limitSetSingle = 1;
    p.limitSetThree = 2;
    p.setupCommands = &B787SetupCommands;
    p.closingCommands = &B787ClosingCommands;
    p.waveformListPrefix = "B787";
    p.resetListFreqMask = "##0.00";
    p.groupCodeForRevision = &B787GroupCode;
    p.groupCaptionForRevision = &B787GroupCaption;

    p.startFrequencyEntry = &B787StartFrequencyEntry;
    p.frequencyListEnabledAtSetup = true;
    p.openRefusesOtherTypes = true;
    p.stepFileFilterName = "MS704";
    // The block transfer: on RS-232 500 ms before the definition and 2 s after it, then on every
    // interface 2 s; 600 ms after the last RS-232 block, no wait after the data otherwise.
    p.arbWaits.serialBeforeDefinitionMs = 500;
    p.arbWaits.serialExtraDefinitionMs = 2000;
    p.arbWaits.afterDefinitionMs = 2000;
    p.arbWaits.afterDataMs = 0;
    p.arbWaits.serialAfterDataMs = 600;
    p.arbWaits.definitionForm = "trac:def %1";
    p.arbWaits.dataForm = "trac:data %1";
    p.measurement = &B787MeasProfile();
    p.report = &B787ReportProfile();
    p.observationsPreset = "Observations:\r\n";
    p.texts.temperature = "25 °C";
    p.texts.measuredFrequency = "Freq.";
    p.texts.peakCurrent = "Inrush Current (A):";
    p.texts.currentDistortion = "Current Distortion (%):";
    p.texts.voltageDistortion = "Voltage Distortion (%):";
    p.texts.unbalance = "Unbal.";
    return p;
}();

} // namespace

const TableProfile& B787Profile()
{
    return kB787;
}

float B787UnbalanceLimit(float va)
{
    if (va >= 1000.0f) return float(193.09 * std::pow(double(va) / 1000.0, 0.4818));
    return 200.0f;
}
