#include "avionics/tables/profiles.h"

#include "avionics/tables/tables_measprofile.h"
#include "avionics/tables/tables_report.h"

#include "core/globals.h"

#include <array>

namespace {

// ---- MIL-STD-704 ----

constexpr PowerGroup kMs704Groups[] = {
    {"SAC", "SAC: 115V/400 Hz CF AC 1 Phs", GroupMode::Ac, 2, false},
    {"TAC", "TAC: 115V/400 Hz CF AC 3 Phs", GroupMode::Ac, 2, false},
    {"SVF", "SVF: 115V/360-800 Hz VF AC 1 Phs", GroupMode::Ac, 2, true},
    {"TVF", "TVF: 115V/360-800 Hz VF AC 3 Phs", GroupMode::Ac, 2, true},
    {"SXF", "SXF: 115V/60 Hz CF AC 1 Phs", GroupMode::Ac, 2, false},
    {"LDC", "LDC: 28V DC", GroupMode::Dc, 0, false},
    {"HDC", "HDC: 270V DC", GroupMode::Dc, 0, false},
};

// Revision A offers SAC, TAC, LDC; B and C add HDC; D and E only SAC and LDC; F (and a user library)
// all seven. The three-phase groups TAC and TVF need three-phase mode.
bool Ms704GroupAvailable(int index, int revision, bool threePhase)
{
    bool on = true;
    if (index == 2 || index == 3 || index == 4) on = revision == 5;
    if (index == 6) on = revision != 0;
    if (index == 1) on = threePhase;
    if (index == 3) on = threePhase && revision == 5;
    if ((revision == 3 || revision == 4) && index != 0 && index != 5) on = false;
    return on;
}

QStringList Ms704FrequencyEntries()
{
    QStringList entries{QStringLiteral("DC")};
    for (int f = 360; f <= 800; f += 40) entries << QString::number(f) + QStringLiteral("_Hz");
    return entries;
}

QString Ms704GroupLabel(const TableProfile& profile, int revision, int group)
{
    return QStringLiteral("MS704") + RevisionLetter(profile, revision) + QStringLiteral(", ")
           + PowerGroupCode(profile, group, revision);
}

const TableProfile kMs704 = [] {
    TableProfile p{};
    p.key = "MS704";
    p.windowName = "frmMS704_Tables";
    p.revisionPrefix = "MS704_Rev";
    p.revisionLetters = "ABCDEF";
    p.highestRevision = 5;
    p.userLibraryList = "MS704UserTestLibraries.txt";
    p.testTablePrefix = "MS704_Structure_Tbl_";
    p.revisionCaption = "Select Revision:";
    p.groupFrameCaption = "Power Group Test Table:";
    p.groups = kMs704Groups;
    p.startGroups = {6, 1, 0};
    p.savedRevision = &gMs704TestRev;
    p.testTableMaxCols = 12;
    p.stepFileMaxCols = 25;
    p.eutCategoryRevision = 0;
    p.report = &Ms704ReportProfile();
    p.groupAvailable = &Ms704GroupAvailable;
    p.groupLabel = &Ms704GroupLabel;

    p.caption = "Mil-Std 704 Test Tables";
    p.helpTopic = 359;
    p.setupFailureText = "Error loading frmMS704_Tables.";
    p.openFlag = &gMs704TablesLoaded;
    p.settingsKey = "MS704_Test_Rev";
    p.settingsDefault = 0;
    p.frequencyEntries = &Ms704FrequencyEntries;
    p.startFrequencyItem = 2;
    p.restrictedRevisionFirst = 3;
    p.restrictedRevisionLast = 4;
    p.dcReplacementGroup = 5;
    p.acReplacementGroup = 1;
    // The DC warning names the group that is ticked (LDC, which every revision offers).
    p.dcReplacementName = "LDC";
    p.acReplacementName = "TAC";
    p.waveformListPrefix = "MS704";
    p.measurement = &Ms704MeasProfile();
    return p;
}();

} // namespace

std::span<const TableProfile* const> AllTableProfiles()
{
    // Every profile, in menu order; a new standard is one more entry here. Built on first use: the
    // tests' parameter lists read it while the program's statics are still being set up.
    static const std::array<const TableProfile*, 6> kProfiles = {&kMs704,       &Do160Profile(), &B787Profile(),
                                                                 &AbdProfile(), &A350Profile(),  &Amd24Profile()};
    return kProfiles;
}

const TableProfile& Ms704Profile()
{
    return kMs704;
}

QStringList FixedRevisionItems(const TableProfile& profile)
{
    if (profile.revisionItems) return profile.revisionItems();
    QStringList items;
    for (const char* l = profile.revisionLetters; *l; ++l) {
        items << QLatin1String(profile.revisionPrefix) + QLatin1Char(*l);
        if (profile.unavailableRevisionSuffix && items.size() <= profile.firstAvailableRevision)
            items.last() += QLatin1String(profile.unavailableRevisionSuffix);
    }
    return items;
}

QString PowerGroupCode(const TableProfile& profile, int index, int revision)
{
    if (index < 0 || index >= int(profile.groups.size())) return {};
    if (profile.groupCodeForRevision && revision >= 0)
        return QLatin1String(profile.groupCodeForRevision(index, revision));
    return QLatin1String(profile.groups[size_t(index)].code);
}

QString PowerGroupCaption(const TableProfile& profile, int index, int revision)
{
    if (index < 0 || index >= int(profile.groups.size())) return {};
    if (profile.groupCaptionForRevision && revision >= 0)
        if (const char* caption = profile.groupCaptionForRevision(index, revision)) return QLatin1String(caption);
    return QLatin1String(profile.groups[size_t(index)].caption);
}

QString TestTableFileName(const TableProfile& profile, int group, int revision)
{
    return QLatin1String(profile.testTablePrefix) + PowerGroupCode(profile, group, revision) + QStringLiteral(".ini");
}

QString RevisionLetter(const TableProfile& profile, int revision)
{
    const QString letters = QLatin1String(profile.revisionLetters);
    if (letters.isEmpty()) return {};
    if (revision < 0) revision = 0;
    if (revision >= letters.size()) revision = int(letters.size()) - 1;
    return letters.mid(revision, 1);
}

QString ReplacementWarning(bool toDc, const QString& group)
{
    QString text = QStringLiteral("WARNING: Power source mode has been changed") + kCrLf;
    if (toDc)
        text += QStringLiteral("to DC mode. Power group ") + group + QStringLiteral(" has been") + kCrLf +
                QStringLiteral("selected since previously selected group") + kCrLf +
                QStringLiteral("was valid for AC or AC+DC mode only.") + kCrLf;
    else
        text += QStringLiteral("to AC or AC+DC mode. Power group ") + group + QStringLiteral(" has") + kCrLf +
                QStringLiteral("been selected since previously selected group") + kCrLf +
                QStringLiteral("was valid for DC mode only.") + kCrLf;
    return text + QStringLiteral("Switch output mode from main program if") + kCrLf +
           QStringLiteral("this was not your intention.");
}
