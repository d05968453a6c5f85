// The RTCA DO-160 profile of the test-table engine: power groups, revisions, test frequencies,
// measurement and report data, and the hooks where the DO-160 window differs from the engine.
#include "avionics/tables/gridini.h"
#include "avionics/tables/profiles.h"
#include "avionics/tables/tables_do160.h"
#include "avionics/tables/tables_measprofile.h"
#include "avionics/tables/tables_report.h"

#include "core/globals.h"

namespace {

constexpr PowerGroup kDo160Groups[] = {
    {"ACF115", "A (CF): 115V/400Hz", GroupMode::Ac, 2, false},
    {"ACF230", "A (CF): 230V/400Hz AC", GroupMode::Ac, 2, false},
    {"ANF115", "A (NF): 115V/360-650Hz", GroupMode::Ac, 2, true},
    {"ANF230", "A (NF): 230V/360-650Hz", GroupMode::Ac, 2, true},
    {"AWF115", "A (WF): 115V/360-900Hz", GroupMode::Ac, 2, true},
    {"AWF230", "A (WF): 230V/360-900Hz", GroupMode::Ac, 2, true},
    {"ADC28", "A: Conventional 28V DC", GroupMode::Dc, 0, false},
    {"ADC14", "A: Conventional 14V DC", GroupMode::Dc, 0, false},
    {"BDC28", "B: 28V DC", GroupMode::Dc, 0, false},
    {"BDC14", "B: 14V DC", GroupMode::Dc, 0, false},
    {"ZDC28", "Z: Other 28V DC", GroupMode::Dc, 0, false},
    {"ZDC14", "Z: Other 14V DC", GroupMode::Dc, 0, false},
    {"DDC270", "D: Other 270V DC", GroupMode::Dc, 0, false},
    {"DDC135", "D: Other 135V DC", GroupMode::Dc, 0, false},
};
static_assert(std::size(kDo160Groups) == size_t(kDo160GroupCount));

constexpr TestFrequency kDo160Frequencies[] = {
    {"DC", 0},        {"360_Hz", 360}, {"400_Hz", 400}, {"450_Hz", 450}, {"500_Hz", 500}, {"550_Hz", 550},
    {"600_Hz", 600},  {"650_Hz", 650}, {"700_Hz", 700}, {"750_Hz", 750}, {"800_Hz", 800},
};

// Every group is offered whatever the revision and phase mode; only the "D: Other" groups are hidden
// before revision F.
bool Do160GroupAvailable(int, int, bool) { return true; }
bool Do160GroupHidden(int index, int revision) { return (index == 12 || index == 13) && revision < 5; }

// Revision E's wide-frequency category ends at 800 Hz; the other revisions show the design captions.
const char* Do160GroupCaption(int index, int revision)
{
    if (revision != 4) return nullptr;
    if (index == 4) return "A (WF): 115V/360-800Hz";
    if (index == 5) return "A (WF): 230V/360-800Hz";
    return nullptr;
}

// The label of a loaded table is the caption of its group's option.
QString Do160GroupLabel(const TableProfile& profile, int revision, int group)
{
    return PowerGroupCaption(profile, group, revision);
}

QStringList Do160FrequencyEntries()
{
    QStringList entries;
    for (const TestFrequency& f : kDo160Frequencies) entries << QLatin1String(f.suffix);
    return entries;
}

// "DO160" and the letter of the list's own index ("H", "I", ... for the user libraries).
QString Do160WaveformListName(int revision)
{
    return QStringLiteral("DO160") + QChar(u'A' + std::max(revision, 0)) + QStringLiteral("_WaveformList.txt");
}

constexpr StepFileFormat kDo160StepFiles{true, "##0.000", 1024};

// ---- The document report.

bool AcGroup(int group) { return group >= 0 && group <= 5; }
bool VariableFrequencyGroup(int group) { return group >= 2 && group <= 5; }

// The report slots of a group and the test-frequency index each shows: the constant-frequency groups
// 400 Hz from the display, the narrow ones 650, 400 and 360 Hz, the wide ones 800, 650, 400 and 360 Hz,
// the DC groups "DC".
QList<MeasurementSlot> Do160Slots(int group)
{
    if (group == 0 || group == 1) return {{2, 2}};
    if (group == 2 || group == 3) return {{3, 7}, {2, 2}, {1, 1}};
    if (group == 4 || group == 5) return {{4, 10}, {3, 7}, {2, 2}, {1, 1}};
    return {{0, 0}};
}

QString Do160BlockBookmark(int slot, const QString& code) { return QStringLiteral("m%1Bk").arg(slot) + code; }

// Every group reports the phases the output has.
bool Do160ThreePhaseGroup(int) { return true; }

int Do160HarmonicFirstColumn(int group)
{
    if (!AcGroup(group)) return 0;
    return VariableFrequencyGroup(group) ? 1 : 2;
}

QString Do160GroupText(const TableProfile&, const ReportSnapshot& s)
{
    return QStringLiteral("Rev ") + QChar(u'A' + s.testRevision) + QStringLiteral(", ") + Do160PowerGroupTitle(s.loadedGroup);
}

// Templates and document names by group pairs.
const char* Do160TemplateCode(int group)
{
    static const char* const kCodes[] = {"ACF", "ANF", "AWF", "ADC", "BDC", "ZDC", "DDC"};
    return group >= 0 && group < kDo160GroupCount ? kCodes[group / 2] : "";
}

MeasProfile MakeDo160Meas()
{
    MeasProfile m;
    m.frequencies = kDo160Frequencies;
    m.matchFrequencyIndex = &Do160MatchFrequencyIndex;
    m.sweepEntries = &Do160SweepEntries;
    m.harmonicKinds = HarmonicKinds::CurrentAndVoltage;
    m.harmonicOrders = 40;
    m.tableColumns = 7;
    m.tableRows = 40;
    m.spectrumBars = 20;
    m.unbalanceRule = UnbalanceRule::Never;
    m.distortionFile = "DO160_Distortion_Limits.ini";
    m.distortionFolder = DistortionLimitsFolder::Library;
    m.orderKeyCount = 40;
    m.distortionRead = DistortionLimitsRead::AtActivation;
    m.readErrorsAtEnd = false;
    m.siclTimeoutBeforeFetch = true;
    m.lanDelayAfterReply = true;
    m.dcWaveformBlocks = 1;
    m.dataFilePrefix = "MeasData_DO160_";
    m.thdDefault = "0.0";
    m.spectrumReadError = "Error Reading Harmonic data from disk";
    m.settingsRefuseLongRecord = true;   // the graphs are the 787 window's
    return m;
}

TableProfile MakeDo160()
{
    TableProfile p{};
    p.key = "DO160";
    p.windowName = "frmDO160Tables";
    p.revisionPrefix = "DO160_Rev";
    p.revisionLetters = "ABCDEFG";
    p.highestRevision = 6;
    p.userLibraryList = "DO160UserTestLibraries.txt";
    p.testTablePrefix = "DO160_Structure_";
    p.revisionCaption = "Select Revision:";
    p.groupFrameCaption = "Power Group Test Category:";
    p.groups = kDo160Groups;
    p.startGroups = {6, 0, 0};
    p.savedRevision = &gDo160TestRev;
    p.testTableMaxCols = 12;
    p.stepFileMaxCols = 25;
    p.eutCategoryRevision = -1;
    p.report = &Do160ReportProfile();
    p.groupAvailable = &Do160GroupAvailable;
    p.groupLabel = &Do160GroupLabel;

    p.caption = "RTCA DO160 Test Tables";
    p.helpTopic = 365;
    p.setupFailureText = "Error loading frmDO160Tables.";
    p.openFlag = &gDo160TablesLoaded;
    p.settingsKey = "DO160_Test_Rev";
    p.settingsDefault = 4;
    p.frequencyEntries = &Do160FrequencyEntries;
    p.startFrequencyItem = 2;
    p.dcReplacementGroup = 6;
    p.acReplacementGroup = 0;
    p.dcReplacementName = "Category A(DC)";
    // The warning names the group that is ticked: A (CF), which every output needs no revision for.
    p.acReplacementName = "Category A(CF)";
    p.availabilityAtActivation = false;
    p.hasInputControl = true;
    p.waveformListPrefix = "DO160";
    p.waveformListName = &Do160WaveformListName;
    p.resendVoltagesAfterDownload = false;
    p.resetListFreqMask = "##0.0";
    // The text as the standard's window shows it, spelling included.
    p.noteAtStart = "The limit values are based on a linear load condition at 25C. The user should verify the test "
                    "limits under actual load to ensure accurary of the test.";
    p.groupCaptionForRevision = &Do160GroupCaption;
    p.groupHidden = &Do160GroupHidden;
    p.measurement = &Do160MeasProfile();

    p.startFrequencyEntry = &Do160StartFrequencyEntry;
    p.startGroup = &Do160StartGroup;
    p.selectFirstRevisionWithLibraries = true;
    p.revisionLoadsOnlyNewFolder = true;
    p.redownloadAllWaveforms = true;
    p.serialWaitAfterWaveformMs = 600;
    p.stepFileFormat = &kDo160StepFiles;
    p.stepFileFilterName = "RTCA/DO160";
    p.userDataFrameOffset = 1850;
    p.fallbackRevision = 5;
    p.unavailableRevisionSuffix = " - Not Available";
    p.firstAvailableRevision = 4;
    return p;
}

} // namespace

// Made on first use: other files' static set-up may ask for them.
const TableReportProfile& Do160ReportProfile()
{
    static const TableReportProfile profile = [] {
        TableReportProfile r{
            "RTCA/DO160 Test Report",
            "DO160_",
            "Print_DO160_Word",
            "Print processing: DO160 Test Power Group ",
            &Do160Slots,
            &VariableFrequencyGroup,
            &Do160BlockBookmark,
            &Do160ThreePhaseGroup,
            &Do160HarmonicFirstColumn,
            &Do160GroupText,
        };
        r.templateCode = &Do160TemplateCode;
        r.groupStageName = &Do160PowerGroupTitle;
        r.writerModule = "frmDO160";
        r.inputBookmark = true;
        r.stepTableSkipsTrig = true;
        return r;
    }();
    return profile;
}

const TableProfile& Do160Profile()
{
    static const TableProfile profile = MakeDo160();
    return profile;
}

const MeasProfile& Do160MeasProfile()
{
    static const MeasProfile profile = MakeDo160Meas();
    return profile;
}
