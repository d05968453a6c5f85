#include "avionics/tables/tables_setup.h"

#include "avionics/tables/tables_logic.h"
#include "avionics/tables/tables_measprofile.h"
#include "avionics/tables/tables_meas.h"
#include "avionics/tables/tables_run.h"
#include "avionics/tables/tables_waveforms.h"
#include "compliance/services/testreport.h"
#include "link/reading.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "shell/programfiles.h"
#include "io/readpass.h"
#include "core/roundhalfeven.h"
#include "shell/stringtable.h"
#include "io/transports.h"
#include "io/waits.h"
#include "measure/state.h"
#include "platform/events/clock.h"
#include "platform/system/leadingnumber.h"
#include "platform/events/msgbox.h"

#include <QWidget>
#include <cmath>
#include <stdexcept>

namespace {

const QString kNa = QStringLiteral("n/a");
const QString kMask = QStringLiteral("##0.0");

QString Shown(float value) { return FormatDisplay(value, kMask); }

bool DcOutput() { return gOutputMode == ModeDc; }
bool Three() { return gPhaseMode == PhaseThree; }

} // namespace

// ---- Panel.

OutputPanel SteadyStatePanel(const std::array<int, 3>& listCounts)
{
    OutputPanel panel;
    panel.mode = DcOutput() ? QStringLiteral("DC") : gOutputMode == ModeAcDc ? QStringLiteral("AC+DC") : QStringLiteral("AC");
    panel.freq = DcOutput() ? QStringLiteral("DC") : Shown(gFreq);
    const int shown = Three() ? 3 : 1;
    for (int p = 0; p < 3; ++p) {
        PanelPhase& c = panel.phases[size_t(p)];
        const PhaseSetting& s = gPhase[size_t(p)];
        if (p >= shown) {
            c.volt = c.current = c.angle = kNa;
            continue;
        }
        c.current = Shown(s.CurrLimit);
        if (DcOutput()) {
            c.volt = Shown(s.DcOffset);
            c.angle = kNa;
            continue;
        }
        c.volt = Shown(s.Voltage);
        c.angle = Shown(s.PhaseAngle);
        c.listVisible = true;
        int count = listCounts[size_t(p)];
        if (s.Waveform >= count) {
            for (int i = count; i <= gWaveCount && i < int(gWaveNames.size()); ++i)
                if (!gWaveNames[size_t(i)].isEmpty()) c.append << gWaveNames[size_t(i)];
            count += int(c.append.size());
        }
        if (count > 0 && s.Waveform >= 0 && s.Waveform < count) c.select = s.Waveform;
    }
    return panel;
}

QStringList CatalogueWaveNames()
{
    QStringList names;
    for (int i = 0; i <= gWaveCount && i < int(gWaveNames.size()); ++i)
        if (!gWaveNames[size_t(i)].isEmpty()) names << gWaveNames[size_t(i)];
    return names;
}

std::array<int, 3> StartWaveformSelection(int listCount)
{
    std::array<int, 3> select{};
    for (int p = 0; p < 3; ++p) {
        int& index = gPhase[size_t(p)].Waveform;
        if (index >= listCount || index < 0) index = 0;
        select[size_t(p)] = listCount > 0 ? index : -1;
    }
    return select;
}

int EntryFrequency(const QString& entry)
{
    return RoundHalfEven(LeadingNumber(entry.left(3)));
}

int StartTestFrequencyItem(const TableProfile& profile, const QStringList& entries)
{
    if (profile.startFrequencyEntry) return profile.startFrequencyEntry(gFreq, DcOutput(), int(entries.size()));
    int item = profile.startFrequencyItem;
    if (profile.startFrequencyFromFreq)
        for (int i = 1; i < entries.size(); ++i)
            if (EntryFrequency(entries[i]) == RoundHalfEven(gFreq)) item = i;
    return item;
}

QStringList StartTestFrequencyEntries(const TableProfile& profile, const QString& programFolder)
{
    if (profile.frequencyEntriesForRevision) {
        const int items = int(RevisionItems(profile, programFolder).size());
        const int saved = profile.savedRevision ? *profile.savedRevision : 0;
        return profile.frequencyEntriesForRevision(std::min(StartRevisionIndex(profile, saved, items), profile.highestRevision));
    }
    return profile.frequencyEntries ? profile.frequencyEntries() : TestFrequencyItems(MeasProfileOf(profile));
}
int WaveformSampleCount(float intervalUs, float freq, bool dc)
{
    double blocks = 1;
    if (!dc) {
        const double cycles = 3906.25 / (double(intervalUs) * double(freq));
        if (!std::isfinite(cycles) || cycles > 1e6) throw std::overflow_error("Overflow");
        blocks = std::nearbyint(cycles) + 1;   // halves to even
    }
    const double samples = blocks * 256;
    if (samples > 32767) throw std::overflow_error("Overflow");
    return int(samples);
}

int ActivationLimitSet(const TableProfile& profile, TablesWindowState& state)
{
    if (DcOutput() || !Three()) {
        state.chosenThreePhaseLimitSet = -1;
        return DcOutput() ? profile.limitSetDc : profile.limitSetSingle;
    }
    const int alt = profile.measurement ? profile.measurement->limitSetThreeAlt : -1;
    const int chosen = state.chosenThreePhaseLimitSet;
    return alt >= 0 && (chosen == alt || chosen == profile.limitSetThree) ? chosen : profile.limitSetThree;
}

QString MaxFreqSlewText(const QString& text)
{
    return ToSingle(text) == 0 ? QStringLiteral("100") : text;
}

QString UnsavedChangesQuestion()
{
    return LoadResString(2044) + QStringLiteral("\r\n") + LoadResString(2045);
}

// ---- Steps.

TableWindowSteps::TableWindowSteps(TableEngine& engine, TableRun& run, TablesView& tables, SetupView& view,
                                   TablesWindowState& state, const QString& programFolder)
    : mEngine(engine), mRun(run), mTables(tables), mView(view), mState(state), mProgramFolder(programFolder)
{
}

std::vector<TableWindowSteps::Step> TableWindowSteps::SetupSteps()
{
    const TableProfile& p = mEngine.Profile();
    const bool adv = gOption[OptAdv] == 1;
    return {
        {"status timer", [this] { mView.StopStatusTimer(); }},
        {"string table", [this] { mView.ApplyStringTable(); }},
        {"window state", [this] {
             mEngine.SetStepTableChanged(false);
             mEngine.SetOpenedStepFile(QString());
         }},
        {"first tab", [this] { mView.ShowSection(0); }},
        {"test frequency", [this, &p] {
             const QStringList entries = StartTestFrequencyEntries(p, mProgramFolder);
             mView.FillTestFrequencies(entries);
             mView.SelectTestFrequencyEntry(StartTestFrequencyItem(p, entries));
         }},
        {"measured data", [this] { mView.ClearMeasuredData(); }},
        {"first group", [this, &p] {
             mEngine.SetPowerGroup(0);
             mTables.TickGroup(0);
             mView.SetTestFrequencyEnabled(p.frequencyListEnabledAtSetup && !DcOutput());
         }},
        {"revisions", [this] {
             mEngine.FillRevisionList();
             mView.FillRevisions(mEngine.Revisions());
         }},
        {"first library item", [this, &p] {
             if (p.selectFirstRevisionWithLibraries && int(mEngine.Revisions().size()) > int(FixedRevisionItems(p).size()))
                 mView.SelectRevision(0);
         }},
        {"start revision", [this, &p] {
             mView.SelectRevision(StartRevisionIndex(p, p.savedRevision ? *p.savedRevision : 0, int(mEngine.Revisions().size())));
         }},
        {"start group", [this, &p] {
             const int group = StartPowerGroup(p, DcOutput(), Three());
             mEngine.SetPowerGroup(group);
             mTables.TickGroup(group);
             // The group is ticked as already chosen, so its own handling leaves the test frequency alone. A
             // constant-frequency group runs at its group's frequency as choosing it does: the entry the
             // opening took from the source's frequency (360 Hz from a 50 Hz output) would program, measure
             // and report a 400 Hz test at another frequency.
             if (group < 0 || group >= int(p.groups.size()) || DcOutput()) return;
             const ::PowerGroup& g = p.groups[size_t(group)];
             if (g.mode == GroupMode::Ac && !g.frequencyFree && mView.SelectedTestFrequencyEntry() != g.frequencyItem)
                 mTables.SelectTestFrequency(g.frequencyItem, false);
         }},
        {"restricted revision", [this, &p] {
             const int rev = mEngine.TestRevision();
             if (rev < p.restrictedRevisionFirst || rev > p.restrictedRevisionLast) return;
             for (int g = 0; g < int(p.groups.size()); ++g)
                 if (!p.groupAvailable(g, rev, true)) mTables.SetGroupEnabled(g, false);
             mTables.TickGroup(0);
         }},
        {"group table", [this] {
             mEngine.LoadPowerGroupTable(mEngine.PowerGroup());
             mEngine.LoadRowTestSequence(1);
         }},
        {"waveforms", [this, &p, adv] {
             if (!adv) return;
             // The list's letter: the capped revision, or the list's own index where every listed waveform
             // goes again (a user library after the fixed items names the next letters).
             const int downloaded = DownloadListedWaveforms(p, mProgramFolder, mEngine.LibraryFolder(),
                                                            p.redownloadAllWaveforms ? mView.SelectedRevision() : mEngine.TestRevision(),
                                                            [this](const QString& t) { mView.ShowStatus(t); });
             if (downloaded > 0 && p.resendVoltagesAfterDownload)
                 for (const QString& c : ResendVoltageCommands()) SendCommandNoCheck(0, c);
         }},
        {"errors after the waveforms", [&p] {
             if (p.redownloadAllWaveforms) (void)GetSourceErrors();   // read and dropped
         }},
        {"waveform lists", [this] {
             const QStringList names = CatalogueWaveNames();
             mView.FillWaveformLists(names, StartWaveformSelection(int(names.size())));
         }},
        {"output panel and list memory", [this, &p] {
             mView.ShowOutputPanel(SteadyStatePanel(mView.WaveformListCounts()));
             mRun.ResetListMemory(QLatin1String(p.resetListFreqMask));
         }},
        {"acquisition interval", [adv] {
             if (!adv) return;
             // Only an interval the source gave as a number is sent back to it or kept (not SCPI's "not
             // a number" or an infinity).
             const auto interval = [](const SourceReading& r) -> std::optional<float> {
                 if (!r.Taken() || !IsMeasuredValue(*r.Value())) return std::nullopt;
                 return r.Value();
             };
             const SourceReading min = QueryReading(0, QStringLiteral("sens:swe:tint? min"), 2);
             if (const std::optional<float> v = interval(min)) {
                 SendCommandNoCheck(0, QStringLiteral("sens:swe:tint ") + min.AsWritten());
                 gAcqInterval = *v;
             }
             WaitSeconds(0.05f);
             if (const std::optional<float> v = interval(QueryReading(0, QStringLiteral("sens:swe:tint?"), 2))) gAcqInterval = *v;
         }},
        {"acquisition offset", [this, adv] {
             if (!adv) return;
             gAcqOffset = 0;
             SendCommandNoCheck(0, QStringLiteral("sens:swe:offs 0"));
             if (gAcqInterval == 0) gAcqInterval = UsesNewSyntax() ? 10.4f : 25.6f;
             mView.InitMeasurementDisplays(WaveformSampleCount(gAcqInterval, gFreq, DcOutput()));
         }},
        {"string table again", [this] { mView.ApplyStringTable(); }},
        {"advanced displays", [this, adv] { mView.SetAdvancedDisplaysVisible(adv); }},
        {"correction factors", [] { ReadHFVoltCalFactors(); }},
        {"word processor", [] { StartWordProcessorOnce(); }},
        {"set-up commands", [&p] {
             if (p.setupCommands)
                 for (const QString& c : p.setupCommands()) SendCommandNoCheck(0, c);
         }},
        {"report record", [this] { mView.FillReportRecordAtSetup(); }},
    };
}

void TableWindowSteps::Setup()
{
    // A reply the source leaves out (a waveform download, the list memory, the acquisition interval) ends
    // set-up's part with the source there: nothing more is asked or sent, and the status names the query.
    ReadPass reading(QStringLiteral("Setting up the window"));
    try {
        for (const Step& s : SetupSteps()) s.run();
    } catch (const std::exception& e) {
        MsgBox(QLatin1String(mEngine.Profile().setupFailureText) + QStringLiteral("\r\n") + QString::fromUtf8(e.what()),
               vbCritical, gAppTitle);
    }
    if (reading.Lost()) {
        mView.ShowStatus(reading.Report());
        return;
    }
    DoEvents();   // a close the other end made reaches the interface's state through the event queue
    if (SourceConnectionClosed()) mView.ShowStatus(QStringLiteral("Setting up the window: ") + ConnectionClosedText() + QLatin1Char('.'));
}

void TableWindowSteps::ReplaceMismatchedGroup()
{
    const TableProfile& p = mEngine.Profile();
    const int group = mEngine.SelectedPowerGroup();
    if (group < 0 || group >= int(p.groups.size())) return;
    const bool dcGroup = p.groups[size_t(group)].mode == GroupMode::Dc;
    if (DcOutput() && !dcGroup) {
        mTables.TickGroup(p.dcReplacementGroup);
        MsgBox(ReplacementWarning(true, QLatin1String(p.dcReplacementName)), vbExclamation, gAppTitle);
    } else if (!DcOutput() && dcGroup) {
        // A single-phase source never gets a three-phase group it could not run.
        const bool single = !Three() && p.acReplacementGroupSingle >= 0;
        mTables.TickGroup(single ? p.acReplacementGroupSingle : p.acReplacementGroup);
        MsgBox(ReplacementWarning(false, QLatin1String(single ? p.acReplacementNameSingle : p.acReplacementName)), vbExclamation,
               gAppTitle);
    }
}

std::vector<TableWindowSteps::Step> TableWindowSteps::ActivationSteps(bool displayOnly)
{
    const TableProfile& p = mEngine.Profile();
    std::vector<Step> steps = {
        {"connection", [this] {
             if (SourceConnected()) {
                 DoEvents();
                 if (gInterfaceType == InterfaceRs232) WaitSeconds(0.5f);
             }
             mView.SetDemoVisible(gInterfaceType == InterfaceSimulation);
         }},
        {"output displays", [this] {
             mView.ShowOutputPanel(SteadyStatePanel(mView.WaveformListCounts()));
             mView.ShowOutputState();
             mView.ShowPhaseBCDisplays(Three());
         }},
        {"phase display", [this] {
             if (!Three() && mTables.PhaseDisplayTicked()) mTables.UntickPhaseDisplay();
             mView.SetPhaseDisplayEnabled(Three());
         }},
        {"frequency columns", [this] { mView.ShowFrequencyColumns(!DcOutput()); }},
        {"captions", [this, &p] {
             mView.SetMeasurementCaptions(DcOutput(), QLatin1String(DcOutput() ? p.unbalanceCaptionDc : p.unbalanceCaptionAc));
         }},
    };
    if (displayOnly) return steps;
    std::vector<Step> rest = {
        {"limits", [this, &p] { mView.LoadDistortionLimits(ActivationLimitSet(p, mState)); }},
        {"group for the output mode", [this] { ReplaceMismatchedGroup(); }},
        {"window state", [this, &p] {
             mEngine.SetPowerGroup(mEngine.SelectedPowerGroup());
             mEngine.SetTestRevision(p.revisionIsListIndex ? mView.SelectedRevision()
                                                           : std::min(mView.SelectedRevision(), p.highestRevision));
         }},
        {"availability", [this, &p] {
             if (p.availabilityAtActivation) mEngine.ApplyGroupAvailability();
         }},
        {"source errors", [this] {
             const QString errors = GetSourceErrors();
             if (errors.isEmpty()) return;
             // A read the source did not answer is no error it reported: the status names it. A box would
             // come back at every activation, each one's close activating the window again, and would
             // take with it the click that activated the window (Print, Start).
             if (ErrorCheckLost(errors)) mView.ShowStatus(errors);
             else MsgBox(errors, vbExclamation, gAppTitle);
         }},
        {"restricted revision", [this, &p] {
             const int rev = mEngine.TestRevision();
             if (rev < p.restrictedRevisionFirst || rev > p.restrictedRevisionLast) return;
             for (int g = 0; g < int(p.groups.size()); ++g)
                 if (!p.groupAvailable(g, rev, true)) mTables.SetGroupEnabled(g, false);
         }},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

void TableWindowSteps::Activate()
{
    // While a run or an acquisition goes on, nothing that could load another test or query the source.
    const bool busy = mRun.TestRunning() || mState.acquisitionRunning;
    for (const Step& s : ActivationSteps(busy)) s.run();
}

bool TableWindowSteps::QueryClose()
{
    bool close = true;
    if (mEngine.StepTableChanged() && MsgBox(UnsavedChangesQuestion(), vbYesNo | vbQuestion, gAppTitle) == vbYes) {
        mView.SaveStepTableAs();
        close = false;
    }
    const TableProfile& p = mEngine.Profile();
    // Closed during another window's run, which owns the source: nothing of the close goes out.
    const bool ownSource = AdmissionRefusal(WirePurpose::WindowCode).isEmpty();
    if (close) {
        if (ownSource) mRun.ResetListMemory(QLatin1String(p.resetListFreqMask));
        if (p.savedRevision) *p.savedRevision = mView.SelectedRevision();
        if (p.openFlag) *p.openFlag = false;
        if (p.closingCommands && ownSource)
            for (const QString& c : p.closingCommands()) SendCommandNoCheck(0, c);
    }
    if (!ownSource) return close;
    SendCommandNoCheck(0, QStringLiteral("OUTP:TTLT:STAT OFF"));
    SendCommandNoCheck(0, QStringLiteral("OUTP:TTLT:MODE FSTR"));
    return close;
}
