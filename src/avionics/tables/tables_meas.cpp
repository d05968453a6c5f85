#include "avionics/tables/tables_meas.h"

#include "avionics/tables/tables_capture.h"
#include "avionics/tables/tables_datafile.h"
#include "avionics/tables/tables_run.h"
#include "core/conversions.h"
#include "core/listwords.h"
#include "io/exchange.h"
#include "io/queryanswer.h"
#include "link/runerrors.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "shell/programfiles.h"
#include "io/readpass.h"
#include "core/roundhalfeven.h"
#include "core/scopedflag.h"
#include "io/transports.h"
#include "io/waits.h"
#include "measure/state.h"
#include "measure/wavecapture.h"
#include "platform/events/clock.h"
#include "platform/system/inifile.h"
#include "platform/system/leadingnumber.h"
#include "platform/events/msgbox.h"
#include "platform/system/programerror.h"
#include "platform/system/rnd.h"
#include "platform/system/safefile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

// ---- MIL-STD-704 --------------------------------------------------------------------------------------------

constexpr TestFrequency kMs704Frequencies[] = {
    {"DC", 0},        {"360_Hz", 360}, {"400_Hz", 400}, {"440_Hz", 440}, {"480_Hz", 480},
    {"520_Hz", 520},  {"560_Hz", 560}, {"600_Hz", 600}, {"640_Hz", 640}, {"680_Hz", 680},
    {"720_Hz", 720},  {"760_Hz", 760}, {"800_Hz", 800},
};
// The totals at which a MIL-STD-704 power-factor limit changes its rule (revision A's lead limit at 40 and
// 500 VA, its lag limits at 40, 800 and 1000 VA; revision F's at 100 and 500 VA).
constexpr float kMs704PfLimitSteps[] = {40.0f, 100.0f, 500.0f, 800.0f, 1000.0f};

struct PassFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A pass the source left a reply out of (a reading, its error check, a closed connection), said by its text.
struct PassLost {
    QString text;
};
// A pass that a stop request ended: no message, no data file.
struct PassStopped {};
// A pass in which the source reported errors (its outcome holds them): its message, no data file.
struct PassRefused {};

const QString kNoReading = QLatin1String(kNoReadingText);

QString Fmt(double value, const char* mask) { return FormatDisplay(value, QLatin1String(mask)); }
// A value computed from readings in its mask; "n/a" where it is no finite number (a product or ratio
// beyond the single range).
QString FiniteText(float value, const char* mask) { return std::isfinite(value) ? Fmt(value, mask) : kNoReading; }

QString PhaseDigit(int phase) { return QString::number(phase + 1); }

} // namespace

QList<int> VariableGroupSweepEntries(int group, int entryCount)
{
    QList<int> entries;
    if (group == 2 || group == 3)
        for (int i = 1; i < entryCount; ++i) entries << i;
    return entries;
}

const MeasProfile& Ms704MeasProfile()
{
    static const MeasProfile profile = [] {
        MeasProfile m;
        m.frequencies = kMs704Frequencies;
        m.matchFrequencyIndex = &Ms704MatchFrequencyIndex;
        m.sweepEntries = &VariableGroupSweepEntries;   // SVF and TVF
        m.unbalanceLimit = &UnbalanceLimit;
        m.pfLeadLimit = &Ms704PowerFactorLeadLimit;
        m.pfLagLimit = &Ms704PowerFactorLagLimit;
        m.pfLimitSteps = kMs704PfLimitSteps;
        m.distortionFile = "MS704_Distortion_Limits.ini";
        m.dataFilePrefix = "MeasData_MS704_";
        return m;
    }();
    return profile;
}

int Ms704MatchFrequencyIndex(const MeasProfile& m, float freq, bool dcOutput)
{
    if (dcOutput) return 0;
    const int last = int(m.frequencies.size()) - 1;
    if (freq < 360) return 1;
    if (freq > 800) return last;
    return std::clamp(RoundHalfEven(double(freq) / 40.0) - 8, 1, last);
}

// ---- Shades ----------------------------------------------------------------------------------------------------

QColor ShadeColor(Shade shade)
{
    switch (shade) {
    case Shade::Judged: return QColor(255, 255, 192);
    case Shade::Failed: return QColor(255, 128, 128);
    case Shade::CellPass: return QColor(255, 255, 255);
    case Shade::CellFail: return QColor(255, 0, 0);
    case Shade::ButtonFace: break;
    }
    return QApplication::palette().color(QPalette::Button);
}

// ---- Harmonic tables ---------------------------------------------------------------------------------------------

SpectrumTable InitSpectrumGrid(const MeasProfile& m)
{
    SpectrumTable t;
    if (m.tableColumns >= 7)
        t.headers = {QStringLiteral("Freq (Hz)"),   QStringLiteral("Curr (A)"),        QStringLiteral("% Fund [E]"),
                     QStringLiteral("Limit [B]"),   QStringLiteral("% VFund [C]"),     QStringLiteral("Revised Lim [D]"),
                     QStringLiteral("P/F [F]")};
    else
        t.headers = {QStringLiteral("Freq (Hz)"), QStringLiteral("Curr (A)"), QStringLiteral("% Fund"),
                     QStringLiteral("Limit"), QStringLiteral("P/F")};
    t.cells.assign(size_t(std::max(m.tableRows, 0)), QStringList(t.headers.size(), QString()));
    t.verdictShade.assign(t.cells.size(), Shade::CellPass);
    return t;
}

std::optional<int> HighestEvaluatedOrder(float freq, bool newSyntax, bool threePhase)
{
    if (!(freq > 0)) return std::nullopt;
    const double f = freq;
    if (newSyntax) {
        const int n = RoundHalfEven(16000.0 / f);
        return threePhase ? n : n * 3;
    }
    return RoundHalfEven((threePhase ? 6500.0 : 19500.0) / f);
}

namespace {
float Percent(std::span<const float> values, int order)
{
    if (order >= int(values.size()) || values.size() < 2 || values[1] == 0) return 0;
    return values[size_t(order)] * 100.0f / values[1];
}
float At(std::span<const float> values, int order) { return order < int(values.size()) ? values[size_t(order)] : 0.0f; }
} // namespace

void DisplaySpectrumGrid(SpectrumTable& table, std::span<const float> harm, float freq, int highest,
                         std::span<const float> voltHarm, bool noData)
{
    const bool revised = table.Columns() >= 7;
    const int verdict = table.VerdictColumn() - 1;
    for (int r = 1; r <= table.Rows(); ++r) {
        QStringList& row = table.cells[size_t(r - 1)];
        Shade& shade = table.verdictShade[size_t(r - 1)];
        row[0] = FiniteText(float(r) * freq, "##0.0");
        shade = Shade::CellPass;
        if (r > highest) {
            row[1] = QStringLiteral("BWL");
            row[2].clear();
            if (revised) {
                row[4].clear();
                row[5].clear();
            }
            row[verdict] = QStringLiteral(" ");
            continue;
        }
        // A blank limit is a limit not known (the limits of the load measured could not be chosen): no
        // revised limit and no verdict.
        const bool known = !row[3].trimmed().isEmpty();
        if (noData) {
            // The phase's harmonics did not come whole: no value of them is shown, and none is judged.
            row[1] = row[2] = kNoReading;
            if (revised) {
                row[4] = kNoReading;
                row[5] = known ? kNoReading : QString();
            }
            row[verdict] = QStringLiteral(" ");
            continue;
        }
        row[1] = FiniteText(At(harm, r), "#0.000");
        const float p = Percent(harm, r);
        row[2] = FiniteText(p, "#0.00");
        float limit = ToSingle(row[3]);
        if (revised) {
            const float c = Percent(voltHarm, r);
            limit = c * 1.25f + limit;
            row[4] = FiniteText(c, "#0.00");
            row[5] = known ? FiniteText(limit, "#0.00") : QString();
        }
        // A percentage or limit that is no number (a fundamental next to nothing) judges nothing.
        if (limit == 0 || !known || !std::isfinite(p) || !std::isfinite(limit)) row[verdict] = QStringLiteral(" ");
        else if (p > limit) {
            row[verdict] = QStringLiteral("Fail");
            shade = Shade::CellFail;
        } else row[verdict] = QStringLiteral("Pass");
    }
}

// ---- Limits ----------------------------------------------------------------------------------------------------------

float UnbalanceLimit(float va)
{
    if (va < 500.0f) return 100.0f;
    if (va <= 30000.0f) return float(5.77350269169 * std::sqrt(double(va)));
    return float(0.0333 * double(va));
}

float Ms704PowerFactorLeadLimit(const PfLimitInput& in)
{
    const float va = in.va;
    if (in.revision == 0) {
        if (va > 500.0f) return 0.95f;
        if (va < 40.0f) return 0.62f;
        return float(0.5 + std::log(double(va) / 10.0) / 8.693384457);
    }
    if (in.revision >= 5) return va > 100.0f ? 1.0f : 0.0f;
    return 0;
}

float Ms704PowerFactorLagLimit(const PfLimitInput& in)
{
    const float va = in.va;
    if (in.revision == 0) {
        if (in.category == 2) {
            if (va > 1000.0f) return 0.5f;
            if (va >= 40.0f) return float(std::log(double(va)) / 13.64);
            return 0.1f;
        }
        if (va > 800.0f) return 0.75f;
        if (va >= 40.0f) return float(std::log(double(va) / 10.0) / 5.84);
        return 0.1f;
    }
    if (in.revision >= 5 && (in.group == 1 || in.group == 3) && va > 500.0f) return 0.85f;
    return 0;
}

QString DistortionLimitsPath(const MeasProfile& m, const QString& programFolder, const QString& libraryFolder)
{
    if (!m.distortionFile) return {};
    // The library folder is the revision's, "/<item>/" below the program folder.
    const QString folder = m.distortionFolder == DistortionLimitsFolder::Library && !libraryFolder.isEmpty()
                               ? programFolder + libraryFolder
                               : programFolder;
    return QDir(folder).filePath(QLatin1String(m.distortionFile));
}

DistortionLimits LoadDistortionLimits(const MeasProfile& m, const QString& path, int phaseCode)
{
    if (m.distortionSection) {
        const QString section = m.distortionSection(phaseCode);
        return LoadDistortionLimitsFrom(m, path, section, section);
    }
    const QString digit = QString(QChar(u'0' + std::clamp(phaseCode, 0, 9)));
    return LoadDistortionLimitsFrom(m, path, QLatin1String(m.thdSectionPrefix) + digit,
                                    QLatin1String(m.tableSectionPrefix) + digit);
}

DistortionLimits LoadDistortionLimitsFrom(const MeasProfile& m, const QString& path, const QString& thdSection,
                                          const QString& table)
{
    const IniFile ini(path);
    DistortionLimits limits;
    // The file spells it with a point; the box is read back by the locale's rules.
    limits.thd = ToLocaleDecimal(ini.ReadString(thdSection, QLatin1String(m.thdKey), QLatin1String(m.thdDefault)).trimmed());
    for (int n = 1; n <= m.orderKeyCount; ++n) {
        const QString text = ini.ReadString(table, QLatin1String(m.orderKeyPrefix) + QString::number(n),
                                            QStringLiteral(" "), n == 1 ? IniFile::kValueBuffer : 20);
        // The number the text begins with: a hand-written "4,5" is 4.
        limits.orders << Fmt(float(LeadingNumber(text.trimmed())), "##0.00");
    }
    return limits;
}

void ApplyOrderLimits(SpectrumTable& table, const DistortionLimits& limits)
{
    for (int r = 1; r <= table.Rows() && r <= int(limits.orders.size()); ++r)
        table.cells[size_t(r - 1)][3] = limits.orders[r - 1];
}

int DistortionPhaseCode(int outputMode, int phaseMode)
{
    if (outputMode == ModeDc) return 0;
    return phaseMode != 0 ? 3 : 1;
}

// ---- Verdicts ------------------------------------------------------------------------------------------------------------

bool IsMeasuredText(const QString& text)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && t != kNoReading;
}

void EvaluateDistortion(MeasPanel& panel, bool threePhase)
{
    panel.cDistShade = Shade::ButtonFace;
    // A limit that needed a reading which did not come judges nothing.
    if (panel.cDistLimit.trimmed() == kNoReading) {
        panel.cDistResult = QLatin1String(kVerdictNotMeasured);
        return;
    }
    const float limit = std::abs(ToSingle(panel.cDistLimit));
    bool unmeasured = false, fail = false;
    for (int p = 0; p < (threePhase ? 3 : 1); ++p) {
        const QString& value = panel.currDistortion[size_t(p)];
        if (!IsMeasuredText(value)) unmeasured = true;
        else if (limit != 0 && ToSingle(value) > limit) fail = true;
    }
    // Nothing to compare is no pass, and neither is a limit of 0.
    panel.cDistResult = fail         ? QStringLiteral("Fail")
                        : unmeasured ? QLatin1String(kVerdictNotMeasured)
                        : limit == 0 ? QLatin1String(kVerdictNoLimit)
                                     : QStringLiteral("Pass");
    if (fail) panel.cDistShade = Shade::Failed;
}

void JudgeUnbalance(MeasPanel& panel, const MeasProfile& m, std::span<const float, 3> powers)
{
    float total = 0, largest = 0, smallest = 999999.0f;
    for (float p : powers) {
        total += p;
        if (p > largest) largest = p;
        if (p < smallest) smallest = p;
    }
    panel.vaTotal = FiniteText(total, "####0.0");
    if (m.unbalanceRule == UnbalanceRule::Never) {
        panel.powerLev[3] = QStringLiteral("-- %");
        panel.unbalanceShade = Shade::Judged;
        return;
    }
    const bool judged = m.unbalanceRule == UnbalanceRule::AtAnyTotal || total >= m.unbalanceThreshold;
    if (!judged) {
        panel.powerLev[3] = QStringLiteral("-- %");
        panel.unbalanceShade = Shade::Judged;
        return;
    }
    const float limit = m.unbalanceLimit ? m.unbalanceLimit(total) : UnbalanceLimit(total);
    const float unbalance = largest - smallest;
    const float percent = total != 0 ? 100.0f * unbalance / total : 0.0f;
    // A total or difference beyond the single range is no value: nothing to show or judge.
    if (!std::isfinite(percent) || !std::isfinite(limit)) {
        panel.powerLev[3] = kNoReading;
        panel.unbalanceShade = Shade::Judged;
        return;
    }
    panel.unbalanceShade = unbalance > limit ? Shade::Failed : Shade::Judged;
    panel.powerLev[3] = Fmt(percent, "#0.00") + QStringLiteral(" %");
}

float NormalizeAngle(float angle) { return angle > 180.0f ? angle - 360.0f : angle; }

namespace {

// The lowest and the highest of the values taken.
struct PfLimitSpan {
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -std::numeric_limits<float>::infinity();
    void Take(float v)
    {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    bool Single() const { return lowest == highest; }
};

// The totals a power factor's limits are judged at: the total itself, or, when the phases not read could
// add any power, the known part and every total above it at which a limit may take its lowest or highest
// value (either side of each step of the limits' rules, and beyond the last).
std::vector<float> PfJudgedTotals(const MeasProfile& m, float va, bool totalKnown)
{
    if (totalKnown) return {va};
    constexpr float kNone = std::numeric_limits<float>::max();
    std::vector<float> totals{va, kNone};
    for (float step : m.pfLimitSteps)
        for (float at : {std::nextafter(step, 0.0f), step, std::nextafter(step, kNone)})
            if (at > va) totals.push_back(at);
    return totals;
}

} // namespace

void JudgePowerFactor(MeasPanel& panel, const MeasProfile& m, bool dcOutput, bool threePhase, const PfLimitInput& in,
                      std::optional<float> angle, bool totalKnown)
{
    if (dcOutput || !m.pfLeadLimit || !m.pfLagLimit) {
        panel.pfLeadLimit = panel.pfLagLimit = panel.pfResult = QStringLiteral("n/a");
        panel.pfShade = Shade::ButtonFace;
        return;
    }
    auto applied = [&](float limit) { return m.pfLimitMagnitude ? std::abs(limit) : limit; };
    // The limits of every total the power not read could make, as shown and as judged on either side.
    PfLimitSpan lead, lag, judgedLead, judgedLag;
    for (float va : PfJudgedTotals(m, in.va, totalKnown)) {
        PfLimitInput at = in;
        at.va = va;
        const float leadAt = m.pfLeadLimit(at), lagAt = m.pfLagLimit(at);
        lead.Take(leadAt);
        lag.Take(lagAt);
        judgedLead.Take(applied(leadAt));
        judgedLag.Take(applied(lagAt));
    }
    // A limit is shown where every such total gives it.
    panel.pfLeadLimit = lead.Single() ? Fmt(lead.lowest, "0.00") : kNoReading;
    panel.pfLagLimit = lag.Single() ? Fmt(lag.lowest, "0.00") : kNoReading;
    // The worst of the measured phases: phase A's value, replaced by a later phase's of smaller magnitude.
    std::optional<float> worst;
    bool unmeasured = false;
    for (int p = 0; p < (threePhase ? 3 : 1); ++p) {
        const QString& text = panel.powerFactor[size_t(p)];
        if (!IsMeasuredText(text)) {
            unmeasured = true;
            continue;
        }
        const float v = ToSingle(text);
        if (!worst || std::abs(v) < *worst) worst = v;
    }
    // Against the limits of one side: below the lowest it fails whatever the rest; it passes only at or
    // above the highest, with every phase read.
    auto verdictOf = [&](const PfLimitSpan& judged) -> QString {
        if (worst && *worst < judged.lowest) return QStringLiteral("Fail");
        if (unmeasured || !worst || *worst < judged.highest) return QLatin1String(kVerdictNotMeasured);
        return judged.highest == 0 ? QLatin1String(kVerdictNoLimit) : QStringLiteral("Pass");
    };
    // The angle chooses the side (0 or more: lag); where it was not read, the verdict is the one both
    // sides give: both accepting ("No limit" accepts every power factor) is a Pass, both failing a Fail,
    // and "Not measured" where they differ.
    if (angle) {
        panel.pfResult = verdictOf(*angle >= 0 ? judgedLag : judgedLead);
    } else {
        const QString onLead = verdictOf(judgedLead), onLag = verdictOf(judgedLag);
        const auto accepts = [](const QString& v) { return v == QLatin1String("Pass") || v == QLatin1String(kVerdictNoLimit); };
        if (onLead == onLag) panel.pfResult = onLead;
        else if (accepts(onLead) && accepts(onLag)) panel.pfResult = QStringLiteral("Pass");
        else panel.pfResult = QLatin1String(kVerdictNotMeasured);
    }
    panel.pfShade = panel.pfResult == QLatin1String("Fail") ? Shade::Failed : Shade::ButtonFace;
}

bool IsMeasuredValue(float value) { return IsReadingValue(double(value)); }

bool SplitHarmonicReply(const ReplyFields& reply, std::span<float> harm)
{
    std::fill(harm.begin(), harm.end(), kValueNotTaken);
    if (reply.Count() == 0) return false;
    // A field that is no number is no harmonic value: the reply is not whole (its verdicts stay blank).
    bool whole = true;
    for (qsizetype k = 0; k < reply.Count() && k < qsizetype(harm.size()); ++k) {
        float& value = harm[size_t(k)];
        const SourceReading field = reply.Field(k);
        value = field.ValueOr(0.0f);
        if (!field.Taken() || !IsMeasuredValue(value)) {
            value = kValueNotTaken;
            whole = false;
        }
    }
    return whole;
}

// ---- Test frequencies ---------------------------------------------------------------------------------------------------

QString FrequencySuffix(const MeasProfile& m, int index)
{
    if (index < 0 || index >= int(m.frequencies.size())) return {};
    return QLatin1String(m.frequencies[size_t(index)].suffix);
}

QStringList TestFrequencyItems(const MeasProfile& m)
{
    QStringList items;
    for (const TestFrequency& f : m.frequencies) items << QLatin1String(f.suffix);
    return items;
}

int MatchFrequencyIndex(const MeasProfile& m, float freq, bool dcOutput)
{
    if (m.matchFrequencyIndex) return m.matchFrequencyIndex(m, freq, dcOutput);
    if (dcOutput || m.frequencies.empty()) return 0;
    int best = -1;
    for (int i = 0; i < int(m.frequencies.size()); ++i) {
        if (m.frequencies[size_t(i)].freq <= 0) continue;
        if (best < 0 || std::abs(m.frequencies[size_t(i)].freq - freq) < std::abs(m.frequencies[size_t(best)].freq - freq))
            best = i;
    }
    return std::max(best, 0);
}

QList<int> SweepEntries(const MeasProfile& m, int group)
{
    return m.sweepEntries ? m.sweepEntries(group, int(m.frequencies.size())) : QList<int>{};
}

qint64 CaptureBlocks(bool dcOutput, float interval, float freq, int dcBlocks)
{
    if (dcOutput) return std::max(dcBlocks, 1);
    const double product = double(interval) * double(freq);
    if (!(product > 0)) return 1;
    const double q = 3906.25 / product;
    if (q > 1e12) return qint64(1e12);
    return qint64(std::nearbyint(q)) + 1;   // the default rounding mode: halves to even
}

const MeasProfile& MeasProfileOf(const TableProfile& profile)
{
    return profile.measurement ? *profile.measurement : Ms704MeasProfile();
}

QString MeasDataFileName(const TableProfile& profile, int index)
{
    const MeasProfile& m = MeasProfileOf(profile);
    return QLatin1String(m.dataFilePrefix) + FrequencySuffix(m, index) + QStringLiteral(".txt");
}

QString MeasDataFilePath(const TableProfile& profile, int index)
{
    const QString folder = gReportFolder.isEmpty() ? QDir(ProgramFolder()).filePath(QStringLiteral("Reports")) : gReportFolder;
    return QDir(folder).filePath(MeasDataFileName(profile, index));
}

void ForgetReadings(MeasRecord& record)
{
    for (int p = 0; p < 3; ++p) {
        std::fill(record.wave[size_t(p)].begin(), record.wave[size_t(p)].end(), kValueNotTaken);
        std::fill(record.harm[size_t(p)].begin(), record.harm[size_t(p)].end(), kValueNotTaken);
        std::fill(record.voltHarm[size_t(p)].begin(), record.voltHarm[size_t(p)].end(), kValueNotTaken);
    }
}

MeasRecord::MeasRecord()
{
    for (int p = 0; p < 3; ++p) {
        wave[size_t(p)].assign(kWaveGraphValues, 0.0f);
        harm[size_t(p)].assign(kHarmonicValues, 0.0f);
        voltHarm[size_t(p)].assign(kHarmonicValues, 0.0f);
    }
}

// ---- The engine ------------------------------------------------------------------------------------------------------------

namespace {

// The capture's window: the engine's view, and "Abort Meas.".
class EngineCaptureView : public CaptureView {
public:
    EngineCaptureView(MeasView& view, const bool& abort, const bool& stop, QString& sourceErrors, RunOutcome& pass)
        : mView(view), mAbort(abort), mStop(stop), mSourceErrors(sourceErrors), mPass(pass)
    {
    }
    void SetStatusText(const QString& text) override
    {
        mLastStatus = text;
        mView.SetStatusText(text);
    }
    // The capture's last status: once it has failed, what failed (a sample that is no number, no reply).
    const QString& LastStatus() const { return mLastStatus; }
    void SetBusy(bool busy) override { mView.SetBusy(busy); }
    bool AbortRequested() const override { return mAbort; }
    bool StopRequested() const override { return mStop; }
    void SourceErrors(const RunErrors& errors) override
    {
        mPass.TakeEndsRun(errors);
        mSourceErrors += errors.text;
        mView.SetStatusText(errors.text);
    }

private:
    MeasView& mView;
    const bool& mAbort;
    const bool& mStop;
    QString& mSourceErrors;
    RunOutcome& mPass;
    QString mLastStatus;
};

} // namespace

MeasEngine::MeasEngine(const TableProfile& profile, MeasView& view, const QString& programFolder)
    : mProfile(profile), mView(view), mProgramFolder(programFolder)
{
    InitMeasurement();
}

void MeasEngine::InitMeasurement()
{
    for (int p = 0; p < 3; ++p) {
        std::fill(mRecord.wave[size_t(p)].begin(), mRecord.wave[size_t(p)].end(), 0.0f);
        std::fill(mRecord.harm[size_t(p)].begin(), mRecord.harm[size_t(p)].end(), 0.0f);
        std::fill(mRecord.voltHarm[size_t(p)].begin(), mRecord.voltHarm[size_t(p)].end(), 0.0f);
        mRecord.tables[size_t(p)] = InitSpectrumGrid(Meas());
    }
    mRecord.samples = int(std::min<qint64>(PresentBlocks(), 16)) * 256;
    ClearMeasDataAcquired();
}

qint64 MeasEngine::PresentBlocks() const
{
    return CaptureBlocks(gOutputMode == ModeDc, gAcqInterval, gFreq, Meas().dcWaveformBlocks);
}

bool MeasEngine::MeasDataAcquired(int index) const
{
    return index >= 0 && index < int(mMeasDataAcquired.size()) && mMeasDataAcquired[size_t(index)];
}

void MeasEngine::ClearMeasDataAcquired()
{
    mMeasDataAcquired.assign(Meas().frequencies.size(), false);
    mPowerFactorAt.clear();
    mCaptureAt.clear();
    mPartialAt.clear();
    mRefusedAt.clear();
}

std::optional<PowerFactorVerdict> MeasEngine::PowerFactorAt(int index) const
{
    const auto it = mPowerFactorAt.constFind(index);
    if (it == mPowerFactorAt.constEnd()) return std::nullopt;
    return *it;
}

std::optional<PassCapture> MeasEngine::CaptureAt(int index) const
{
    const auto it = mCaptureAt.constFind(index);
    if (it == mCaptureAt.constEnd()) return std::nullopt;
    return *it;
}

const PartialPass* MeasEngine::PartialPassAt(int index) const
{
    const auto it = mPartialAt.constFind(index);
    return it == mPartialAt.constEnd() ? nullptr : &*it;
}

std::optional<QString> MeasEngine::RefusedPassAt(int index) const
{
    const auto it = mRefusedAt.constFind(index);
    if (it == mRefusedAt.constEnd()) return std::nullopt;
    return *it;
}

bool MeasEngine::ShowPartialPass(int index)
{
    const PartialPass* pass = PartialPassAt(index);
    if (!pass) return false;
    mRecord = pass->record;
    mView.ShowPanel();
    for (int p = 0; p < 3; ++p) {
        mView.ShowWaveform(p);
        mView.ShowSpectrum(p);
        mView.ShowSpectrumTable(p);
    }
    return true;
}

QString DataFilesWrittenText(const QStringList& paths)
{
    if (paths.isEmpty()) return {};
    const QString lead = QStringLiteral("Measurement data written to ");
    if (paths.size() == 1) return lead + QDir::toNativeSeparators(paths.first());
    QStringList names;
    for (const QString& path : paths) names << QFileInfo(path).fileName();
    return lead + QDir::toNativeSeparators(QFileInfo(paths.first()).absolutePath()) + QStringLiteral(": ")
           + names.join(QStringLiteral(", "));
}

QString PassRefusedText(const QString& suffix, const QString& errors)
{
    return QStringLiteral("Measurement at ") + suffix + QStringLiteral(": the source reported ")
           + SourceErrorEntries(errors).join(QStringLiteral("; ")) + QStringLiteral("; no data kept for this frequency.");
}

namespace {

// The frequencies of refused passes, and each distinct error their passes read once.
std::pair<QStringList, QStringList> RefusedNamesAndErrors(const QList<RefusedFrequency>& refused)
{
    QStringList suffixes, errors;
    for (const RefusedFrequency& r : refused) {
        suffixes << r.suffix;
        for (const QString& e : SourceErrorEntries(r.errors))
            if (!errors.contains(e)) errors << e;
    }
    return {suffixes, errors};
}

} // namespace

QString RefusedFrequenciesText(const QList<RefusedFrequency>& refused)
{
    const auto [suffixes, errors] = RefusedNamesAndErrors(refused);
    return QStringLiteral("Data acquisition incomplete: the source refused the measurement at ") + AndJoined(suffixes)
           + QStringLiteral(" (no data kept): ") + errors.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QString RefusedSectionsText(const QList<RefusedFrequency>& refused)
{
    const auto [suffixes, errors] = RefusedNamesAndErrors(refused);
    return QStringLiteral("Not measured at ") + AndJoined(suffixes) + QStringLiteral(": the source refused the measurement (")
           + errors.join(QStringLiteral("; ")) + QStringLiteral(").");
}

PfLimitInput MeasEngine::LimitInput(float va) const
{
    PfLimitInput in;
    in.revision = mView.TestRevision();
    in.category = mView.EutCategory();
    in.group = mView.PowerGroup();
    in.va = va;
    in.freq = gFreq;
    return in;
}

int MeasEngine::TestFrequencyClick(int index)
{
    if (gOutputMode == ModeDc) return index;
    const MeasProfile& m = Meas();
    if (index < 0 || index >= int(m.frequencies.size())) return index;
    if (m.frequencies[size_t(index)].freq <= 0) index = std::min(index + 1, int(m.frequencies.size()) - 1);
    const float f = std::round(m.frequencies[size_t(index)].freq);
    const QString value = FormatNumber(f, QStringLiteral("##0.0"));
    ScopedFlag sending(mSending);
    if (UsesNewSyntax()) {
        SendCommandNoCheck(0, QStringLiteral("freq:slew 440;:freq ") + value);
        mView.SetBusy(true);
        Delay(1000);
        SendCommandNoCheck(0, QStringLiteral("abort;:freq:slew max"));
        mView.SetBusy(false);
    } else {
        SendCommandNoCheck(0, QStringLiteral("freq ") + value);
    }
    gFreq = f;
    return index;
}

MeasPassEndTexts MeasPassEndTextsFor(const RunEnd& end, const QString& suffix, const QString& passErrors)
{
    MeasPassEndTexts texts;
    const QString module = QStringLiteral("\r\nError occurred in module AcquireMeasData.");
    switch (end.kind) {
    case RunEnd::Kind::Stopped:
        texts.failure = texts.status = QLatin1String(end.outputOpened ? kRunStoppedOutputOpenedText : kStatusMeasurementAborted);
        break;
    case RunEnd::Kind::Refused:
        texts.failure = texts.status = texts.box = PassRefusedText(suffix, passErrors);
        texts.boxStyle = vbExclamation;
        break;
    case RunEnd::Kind::LinkLost:
        // A lost source's text stands in the status while the pass is still shown busy.
        texts.failure = texts.busyStatus = end.failure;
        texts.box = end.failure + module;
        texts.boxStyle = vbInformation;
        break;
    case RunEnd::Kind::Failed:
        texts.failure = end.failure;
        texts.box = end.failure + module;
        texts.boxStyle = vbInformation;
        break;
    case RunEnd::Kind::Completed: break;
    }
    return texts;
}

void MeasEngine::SayPassEnd(const QString& suffix)
{
    // The first refusal, lost source or failure of the pass is its end, also when a stop came after it.
    const RunEnd end = mPass.TheEnd();
    const MeasPassEndTexts texts = MeasPassEndTextsFor(end, suffix, mPassErrors);
    mLastFailure = texts.failure;
    // A refused pass leaves its frequency unmeasured and an acquisition goes on; a stop ends the acquisition,
    // and so does a pass that lost the source (nothing more is asked of it).
    mLastPassRefused = end.kind == RunEnd::Kind::Refused && !mPass.LinkLost() && !mPass.StopAsked();
    mLastPassStopped = end.kind == RunEnd::Kind::Stopped || (end.kind == RunEnd::Kind::Refused && mPass.StopAsked());
    if (!texts.busyStatus.isEmpty()) mView.SetStatusText(texts.busyStatus);
    mView.SetBusy(false);
    if (!texts.status.isEmpty()) mView.SetStatusText(texts.status);
    if (!texts.box.isEmpty()) MsgBox(texts.box, texts.boxStyle, gAppTitle);
}

void MeasEngine::CheckStop() const
{
    if (mStopRequested) throw PassStopped{};
}

namespace {
// A reading of the source: nothing when the query got no reply (or the pass has lost the source). A reply
// that is no number is no reading either, nor is SCPI's "not a number" or one of its infinities, nor a
// value that does not fit a single in the unit the pass keeps it in (`scale` times the reply): the pass
// ends as at a reply that did not come, naming it.
std::optional<float> Reading(int offset, const QString& query, float scale = 1.0f)
{
    const SourceReading reply = AskSource(offset, query, 2).Reading();
    if (reply.state() == SourceReading::State::NoReply || ReadPass::LinkLost()) return std::nullopt;
    const QString shown = reply.Quoted();
    const float value = reply.ValueOr(0.0f);
    if (!reply.Taken() || !IsMeasuredValue(value)) {
        // SCPI's codes and values beyond a single's range are numbers that stand for no reading: said so.
        const QString meaning = reply.NoReadingMeaning();
        ReadPass::NoteLoss(LinkLoss::Unreadable(query, meaning.isEmpty() ? QStringLiteral("\"%1\" is not a number").arg(shown)
                                                                         : QStringLiteral("the source sent %1, %2").arg(shown, meaning)));
        return std::nullopt;
    }
    const float scaled = value * scale;
    if (!std::isfinite(scaled)) {
        ReadPass::NoteLoss(LinkLoss::Unreadable(query, QStringLiteral("\"%1\" is beyond the range of the reading").arg(shown)));
        return std::nullopt;
    }
    return scaled;
}
// A reading's box text: the value (scaled) in its mask, or "n/a" for a reading that did not come.
QString ReadingText(const std::optional<float>& value, const char* mask, float scale = 1.0f)
{
    return value ? Fmt(*value * scale, mask) : kNoReading;
}
} // namespace

std::optional<float> MeasEngine::MeasureScalarData(int phase)
{
    MeasPanel& panel = mRecord.panel;
    const size_t p = size_t(phase);
    const bool dc = gOutputMode == ModeDc;
    if (!SourceConnected()) return SimulateScalarData(phase);
    const bool multi = bIsMultiController(gModelIndex);
    const int offset = multi ? phase : 0;
    const QString select = QStringLiteral("inst:coup none;:inst:nsel ") + (multi ? QStringLiteral("1") : PhaseDigit(phase));
    auto ask = [this, offset](const QString& query, float scale = 1.0f) {
        CheckStop();
        return Reading(offset, query, scale);
    };
    if (phase == 0) {
        if (dc) panel.freqMeas = QStringLiteral("DC");
        else panel.freqMeas = ReadingText(ask(QStringLiteral("fetc:freq?")), "##0.0");
    }
    CheckStop();
    const RunErrors selected = mPass.Send(offset, select);
    // A source error leaves the phase's boxes, and the pass keeps no data (its frequency command may be the
    // one refused); a check the source did not answer is a reading that failed.
    if (selected.IsRefused() && !ReadPass::LinkLost()) {
        mPass.TakeEndsRun(selected);
        mPassErrors += selected.text;
        return std::nullopt;
    }
    const QString fetc = QStringLiteral("fetc:");
    // A distortion this pass does not read (without the waveform option, or in DC) is no earlier pass's:
    // its box stays empty, and the verdict "Not measured".
    panel.currDistortion[p].clear();
    panel.voltDistortion[p].clear();
    panel.voltRms[p] = ReadingText(ask(dc ? QStringLiteral("meas:volt:dc?") : QStringLiteral("meas:volt:ac?")), "##0.00");
    panel.currRms[p] = ReadingText(ask(fetc + (dc ? QStringLiteral("curr:dc?") : QStringLiteral("curr:ac?"))), "##0.000");
    // kVA as the source gives it, VA as shown and judged.
    const std::optional<float> power = ask(fetc + (dc ? QStringLiteral("pow:dc?") : QStringLiteral("pow:ac:app?")), 1000.0f);
    panel.powerLev[p] = ReadingText(power, "###0.0");
    panel.inrush[p] = ReadingText(ask(QStringLiteral("meas:curr:ampl:max?")), "##0.00");
    if (dc && Meas().dcScalarStopsAfterPeak) return power;
    if (!dc) panel.powerFactor[p] = ReadingText(ask(fetc + QStringLiteral("pow:ac:pfac?")), "0.000");
    if (gOption[OptAdv] == 1) {
        panel.currDistortion[p] = ReadingText(ask(fetc + QStringLiteral("curr:harm:thd?")), "##0.00");
        panel.voltDistortion[p] = ReadingText(ask(fetc + QStringLiteral("volt:harm:thd?")), "##0.00");
    }
    return power;
}

std::optional<float> MeasEngine::SimulateScalarData(int phase)
{
    MeasPanel& panel = mRecord.panel;
    const size_t p = size_t(phase);
    const bool dc = gOutputMode == ModeDc;
    const PhaseSetting& s = gPhase[p];
    std::optional<float> power;
    // The number alone, as a measured frequency is shown: the "Hz" label stands beside the box.
    panel.freqMeas = dc ? QStringLiteral("DC") : Fmt(gFreq, "##0.0");
    if (gOutputOn != 0) {
        const float level = dc ? s.DcOffset : s.Voltage;
        const float r = Rnd();
        panel.voltRms[p] = Fmt(level, "##0.00");
        const float current = s.CurrLimit * (r + 100.0f) * 0.7f / 100.0f;
        panel.currRms[p] = Fmt(current, "##0.000");
        power = level * s.CurrLimit * 0.7f + 10.0f * float(phase);
        panel.powerLev[p] = Fmt(*power, "##0.00");
        panel.inrush[p] = Meas().simulatedPeak
                              ? Fmt(Meas().simulatedPeak(true, dc, current, s.CurrLimit), "##0.00")
                              : Fmt(2.0f * s.CurrLimit, "##0.00");
        if (!dc) {
            panel.powerFactor[p] = Fmt(double(Meas().simulatedPowerFactor), "0.000");
            panel.currDistortion[p] = Fmt(2.3, "##0.00");
            panel.voltDistortion[p] = Fmt(0.8, "##0.00");
        }
    } else {
        panel.voltRms[p] = Fmt(0.05, "##0.00");
        panel.currRms[p] = Fmt(0.0, "##0.000");
        power = 0.0f;
        panel.powerLev[p] = Fmt(*power, "##0.00");
        panel.inrush[p] = Fmt(Meas().simulatedPeak ? Meas().simulatedPeak(false, dc, 0, s.CurrLimit) : 0.15f, "##0.00");
        if (!dc) {
            panel.powerFactor[p] = Fmt(1.0, "0.000");
            panel.currDistortion[p] = Fmt(0.0, "##0.00");
            panel.voltDistortion[p] = Fmt(0.0, "##0.00");
        }
    }
    return power;
}

std::optional<float> MeasEngine::ReadFundamentalCurrentPhase(int phase)
{
    if (!SourceConnected()) return 30.0f;
    CheckStop();
    const std::optional<float> angle =
        Reading(0, QStringLiteral("inst:nsel ") + PhaseDigit(phase) + QStringLiteral(";:fetc:curr:harm:phas? 1"));
    if (!angle) return std::nullopt;
    return NormalizeAngle(*angle);
}

bool MeasEngine::MeasureHarmData(int phase)
{
    std::vector<float>& harm = mRecord.harm[size_t(phase)];
    if (!SourceConnected()) {
        SimulateHarmData(phase);
        return true;
    }
    const int orders = std::clamp(Meas().harmonicOrders, 1, kHarmonicValues - 1);
    const std::span<float> used(harm.data(), size_t(orders + 1));
    std::vector<float>& volt = mRecord.voltHarm[size_t(phase)];
    std::fill(harm.begin(), harm.end(), kValueNotTaken);
    std::fill(volt.begin(), volt.end(), kValueNotTaken);
    const QString head = QStringLiteral("inst:nsel ") + PhaseDigit(phase);
    auto ask = [this](const QString& query) {
        CheckStop();
        return AskSource(0, query, 2).Fields();
    };
    bool whole = SplitHarmonicReply(ask(head + QStringLiteral(";:fetc:arr:curr:harm?")), used);
    if (Meas().harmonicKinds == HarmonicKinds::CurrentAndVoltage)
        whole = SplitHarmonicReply(ask(head + QStringLiteral(";:fetc:arr:volt:harm?")),
                                   std::span<float>(volt.data(), size_t(orders + 1))) && whole;
    // Harmonics that did not come whole are none: their table, graph and data file show no value of them.
    if (!whole || ReadPass::LinkLost()) {
        std::fill(harm.begin(), harm.end(), kValueNotTaken);
        std::fill(volt.begin(), volt.end(), kValueNotTaken);
    }
    // A reply that did not come is the pass's failure, named once at its end.
    if (ReadPass::LinkLost()) return false;
    if (!whole)
        MsgBox(QStringLiteral("Error in Measure_Harm_Data\r\n") + QLatin1String(kMsgNoHarmonicData), vbCritical, gAppTitle);
    return whole;
}

void MeasEngine::SimulateHarmData(int phase)
{
    const int orders = std::clamp(Meas().harmonicOrders, 2, kHarmonicValues - 1);
    auto simulate = [orders](std::vector<float>& harm, float x) {
        std::fill(harm.begin(), harm.begin() + orders + 1, 0.0f);
        harm[1] = 0.8f * x;
        for (int k = 2; k <= orders; k += 2) harm[size_t(k)] = Rnd() * float(orders - k) * 0.0001f * x;
        for (int k = 3; k < orders; k += 2) harm[size_t(k)] = Rnd() * float(orders - k) * 3.0f * 0.0001f * x;
    };
    simulate(mRecord.harm[size_t(phase)], gPhase[size_t(phase)].CurrLimit);
    if (Meas().harmonicKinds == HarmonicKinds::CurrentAndVoltage)
        simulate(mRecord.voltHarm[size_t(phase)], gPhase[size_t(phase)].Voltage);
}

void MeasEngine::ShowTable(int phase, bool noData)
{
    const std::optional<int> highest = HighestEvaluatedOrder(gFreq, UsesNewSyntax(), gPhaseMode != 0);
    if (!highest) {
        MsgBox(QStringLiteral("Error in Display_Spectrum_Grid\r\nDivision by zero"), vbExclamation, gAppTitle);
        return;
    }
    DisplaySpectrumGrid(mRecord.tables[size_t(phase)], mRecord.harm[size_t(phase)], gFreq, *highest,
                        mRecord.voltHarm[size_t(phase)], noData);
    mView.ShowSpectrumTable(phase);
}

bool MeasEngine::AcquireMeasData(int threePhase)
{
    if (mPassing) return false;
    bool done = false;
    if (!mSweeping) mWrittenDataFiles.clear();   // a sweep names all it wrote
    {
        ScopedFlag passing(mPassing);
        UpdateControls();
        done = RunPass(threePhase);
    }
    UpdateControls();
    return done;
}

bool MeasEngine::RunPass(int threePhase)
{
    const bool three = threePhase != 0;
    const bool dc = gOutputMode == ModeDc;
    const int index = mView.TestFrequencyIndex();
    mView.SetBusy(true);
    mLastFailure.clear();
    mLastPassStopped = false;
    mLastPassRefused = false;
    mPassErrors.clear();
    // The pass is a run of its own: it sends through its outcome, its reads cover the units it commands, and
    // what the source refused of it is its outcome's.
    const auto scope = mPass.Begin();
    bool done = false;
    bool selecting = false;   // the per-phase selection may stand: "inst:coup all" ends it
    const QString suffix = FrequencySuffix(Meas(), index);
    try {
        const QString path = MeasDataFilePath(mProfile, index);
        if (suffix.isEmpty()) throw PassFailure("No test frequency is selected.");
        if (!QFileInfo(path).absoluteDir().exists())
            throw PassFailure(QStringLiteral("Path not found: %1").arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())).toStdString());
        CheckStop();
        // A pass of its own (not one of an acquisition, which empties the queue before its first pass): what
        // the queue holds before its first command is not the pass's.
        if (!mSweeping) {
            if (const RunErrors before = DiscardRunErrors(); before.IsLost())
                throw PassLost{QStringLiteral("Measurement at ") + suffix + QStringLiteral(": ") + before.text.trimmed()};
        }
        // The record holds this pass's readings alone: what it does not take (a phase, a quantity, a capture
        // shorter than an earlier one) is not taken, never an earlier pass's value.
        ForgetReadings(mRecord);
        const PassReadings readings = AcquirePass(three, dc, suffix, selecting);
        JudgePass(readings, three, dc);
        RecordPass(readings, index, suffix, path, selecting);
        done = true;
    } catch (const PassStopped&) {
        mPass.Stop();
    } catch (const PassRefused&) {
        // The pass's outcome holds what the source refused.
    } catch (const PassLost& e) {
        mPass.LoseLink(e.text);
    } catch (const ProgramError& e) {
        mPass.Fail(e.Description());
    } catch (const std::exception& e) {
        mPass.Fail(QString::fromStdString(e.what()));
    }
    if (!done) SayPassEnd(suffix);
    // The pass's restore: the phases coupled again (its last command, also after a failure).
    if (selecting && SourceConnected()) mPass.SendNoCheck(0, QStringLiteral("inst:coup all"));
    mView.ShowPanel();
    if (done) mView.SetBusy(false);
    return done;
}

MeasEngine::PassReadings MeasEngine::AcquirePass(bool three, bool dc, const QString& suffix, bool& selecting)
{
    const int phases = three ? 3 : 1;
    // A profile that loads the limits of the measured load judges its tables after that load.
    const bool limitsAfterPass = Meas().distortionRead == DistortionLimitsRead::AfterEachPass;
    PassReadings r;
    {
        // The readings of the pass: the first one the source leaves out ends the source's part of the
        // pass (the rest come back at once, unread) and the pass reports it once.
        ReadPass reading(QStringLiteral("Measurement at ") + suffix);
        selecting = true;
        if (SourceConnected() && !dc) {
            CheckStop();
            if (const std::optional<float> f = Reading(0, QStringLiteral("freq?"))) gFreq = *f;
        }
        const qint64 blocks = CaptureBlocks(dc, gAcqInterval, gFreq);
        if (gOption[OptAdv] == 1) {
            std::vector<float> volt(kCaptureSamples, 0.0f), curr(kCaptureSamples, 0.0f);
            EngineCaptureView capture(mView, mAbortMeas, mStopRequested, mPassErrors, mPass);
            for (int p = 0; p < phases && !reading.Lost(); ++p) {
                CheckStop();
                if (!AcquireWaveforms(volt, blocks, p == 0, 0, p, capture, Meas(), &mPass) ||
                    !AcquireWaveforms(curr, blocks, false, 1, p, capture, Meas(), &mPass)) {
                    CheckStop();
                    if (mAbortMeas) throw PassStopped{};   // "Abort Meas." ended the block read
                    if (reading.Lost()) break;
                    // The box names the cause the capture's status gave, under the transfer's own line.
                    const QString cause = capture.LastStatus();
                    const QString failed = QLatin1String(kWaveTransferError);
                    throw PassFailure((cause.isEmpty() || cause == failed ? failed : failed + QStringLiteral("\r\n") + cause)
                                          .toStdString());
                }
                const int m = int(blocks) * 256;
                std::vector<float>& wave = mRecord.wave[size_t(p)];
                std::copy_n(volt.begin(), m, wave.begin());
                std::copy_n(curr.begin(), m, wave.begin() + m);
                mRecord.samples = m;
                r.captured.waveform[size_t(p)] = true;
                mView.ShowWaveform(p);
            }
            if (!dc && !reading.Lost()) {
                for (int p = 0; p < phases && !reading.Lost(); ++p) {
                    r.whole[size_t(p)] = MeasureHarmData(p);
                    if (reading.Lost()) break;
                    r.harmonicsAsked[size_t(p)] = true;
                    r.captured.spectrum[size_t(p)] = r.whole[size_t(p)];
                    mView.ShowSpectrum(p);
                    if (!limitsAfterPass) ShowTable(p, !r.whole[size_t(p)]);
                }
                r.tablesDue = limitsAfterPass;
            }
        }
        // The powers as read: one not read counts nothing here, and the judgement below knows it.
        if (three) {
            for (int p = 0; p < 3; ++p) {
                r.phasePower[size_t(p)] = MeasureScalarData(p);
                r.powers[size_t(p)] = r.phasePower[size_t(p)].value_or(0.0f);
                r.total += r.powers[size_t(p)];
                mView.ShowPanel();
            }
        } else {
            r.phasePower[0] = MeasureScalarData(0);
            // One phase: the limits and the verdict use phase A's power as the total.
            r.total = r.phasePower[0].value_or(0.0f);
        }
        // Without power-factor limits the fundamental's angle is not needed and not read.
        if (!dc && Meas().pfLeadLimit) r.angle = ReadFundamentalCurrentPhase(0);
        r.lost = reading.Report();
    }
    return r;
}

void MeasEngine::JudgePass(const PassReadings& r, bool three, bool dc)
{
    MeasPanel& panel = mRecord.panel;
    const int phases = three ? 3 : 1;
    const bool limitsAfterPass = Meas().distortionRead == DistortionLimitsRead::AfterEachPass;
    const auto& phasePower = r.phasePower;
    const float total = r.total;
    // What was read is judged, also when the source cut the pass short: a verdict that needs a reading
    // which did not come reads "Not measured" (its limits "n/a"), and a value read beyond its limit
    // fails whatever else is missing.
    const bool cut = !r.lost.isEmpty();
    const bool totalKnown = three ? std::all_of(phasePower.begin(), phasePower.end(), [](const auto& v) { return v.has_value(); })
                                  : phasePower[0].has_value();
    if (three) {
        // A phase power not read leaves nothing to total or judge.
        if (totalKnown) {
            JudgeUnbalance(panel, Meas(), r.powers);
        } else {
            panel.vaTotal = cut ? kNoReading : QString();
            // A profile that judges no unbalance shows that as ever.
            panel.powerLev[3] = Meas().unbalanceRule == UnbalanceRule::Never ? QStringLiteral("-- %")
                                : cut                                       ? kNoReading
                                                                            : QLatin1String(kVerdictNotMeasured);
            panel.unbalanceShade = Shade::Judged;
        }
    }
    // The limits follow the total: while a phase power is missing, every total it could make is judged,
    // from the powers read up.
    float knownTotal = 0;
    for (int p = 0; p < (three ? 3 : 1); ++p) knownTotal += phasePower[size_t(p)].value_or(0.0f);
    JudgePowerFactor(panel, Meas(), dc, three, LimitInput(totalKnown ? total : knownTotal), r.angle, totalKnown);
    if (limitsAfterPass) {
        // The limits of the load measured: from the total, or, while that is not known, the one set every
        // total from the powers read upward gives (a set grows with the load).
        std::optional<int> set;
        if (!Meas().passLimitSet) set = -1;
        else if (const int atLeast = Meas().passLimitSet(dc, three, total);
                 totalKnown || atLeast == Meas().passLimitSet(dc, three, std::numeric_limits<float>::max()))
            set = atLeast;
        if (set) LoadDistortionLimits(mView.LibraryFolder(), *set);
        else ForgetDistortionLimits();
        if (r.tablesDue)
            for (int p = 0; p < phases; ++p)
                if (r.harmonicsAsked[size_t(p)]) ShowTable(p, !r.whole[size_t(p)]);
    }
    EvaluateDistortion(panel, three);
}

void MeasEngine::RecordPass(const PassReadings& r, int index, const QString& suffix, const QString& path, bool& selecting)
{
    MeasPanel& panel = mRecord.panel;
    const PassCapture& captured = r.captured;
    // The pass's record as the window shows it, kept for the report where the pass ends early.
    const QString lead = QStringLiteral("Measurement at ") + suffix + QStringLiteral(": ");
    // The frequency is not measured: nothing of an earlier pass there stands for it.
    auto forgetMeasured = [&] {
        if (index >= 0 && index < int(mMeasDataAcquired.size())) mMeasDataAcquired[size_t(index)] = false;
        mPowerFactorAt.remove(index);
        mCaptureAt.remove(index);
        mPartialAt.remove(index);
        mRefusedAt.remove(index);
    };
    auto keepPartial = [&](const QString& failure) {
        forgetMeasured();
        // What was read after the source refused a command of the pass may not be of this frequency:
        // nothing of such a pass is kept for the report.
        if (!mPass.Refused())
            mPartialAt.insert(index, {mRecord, captured, failure.startsWith(lead) ? failure.mid(lead.size()) : failure});
        else
            mRefusedAt.insert(index, mPassErrors);   // the report names the refusal
    };
    if (!r.lost.isEmpty()) {
        mView.ShowPanel();
        keepPartial(r.lost);
        throw PassLost{r.lost};
    }
    mPass.SendNoCheck(0, QStringLiteral("inst:coup all"));
    selecting = false;
    mView.ShowPanel();
    DoEvents();   // a close the other end made reaches the interface's state through the event queue
    if (SourceConnectionClosed()) {
        const QString text = lead + ConnectionClosedText() + QLatin1Char('.');
        keepPartial(text);
        throw PassLost{text};
    }
    // The error queue closes the pass; a source that does not answer it has failed the pass, which then
    // keeps no data file.
    if (Meas().readErrorsAtEnd) {
        const RunErrors errors = mPass.ReadErrors();
        if (errors.IsLost()) {
            const QString text = lead + errors.text.trimmed();
            keepPartial(text);
            throw PassLost{text};
        }
        mPass.TakeEndsRun(errors);
        mPassErrors += errors.text;
    }
    // Errors the source reported during the pass (its frequency command refused, a selection refused):
    // what the pass read may not be of the frequency the file would name. No file, and the frequency is
    // not measured.
    if (mPass.Refused()) {
        forgetMeasured();
        mRefusedAt.insert(index, mPassErrors);
        throw PassRefused{};
    }
    QString error;
    // The file's name is the program's own: a link standing there is replaced, never written through.
    if (!WriteFileAtomically(path, MeasDataFileText(mRecord, Meas()), &error, true)) throw PassFailure(error.toStdString());
    if (index >= 0 && index < int(mMeasDataAcquired.size())) mMeasDataAcquired[size_t(index)] = true;
    mPowerFactorAt.insert(index, {panel.pfLeadLimit, panel.pfLagLimit, panel.pfResult});
    mCaptureAt.insert(index, captured);
    mPartialAt.remove(index);
    mRefusedAt.remove(index);
    mWrittenDataFiles.removeAll(path);
    mWrittenDataFiles << path;
    mView.SetStatusText(DataFilesWrittenText({path}));
}

void MeasEngine::RequestStop()
{
    if (!mSweeping && !mPassing) return;
    mAbortMeas = true;
    mStopRequested = true;
}

bool MeasEngine::GetTestDataFromPowerSupply()
{
    ScopedFlag sweeping(mSweeping);
    mWrittenDataFiles.clear();
    mSweepCutShort = false;
    UpdateControls();
    bool whole = false;
    try {
        const int remembered = mView.TestFrequencyIndex();
        const QList<int> entries = SweepEntries(Meas(), mView.PowerGroup());
        bool failed = false;
        bool stopped = false;   // a pass was ended by "Abort Meas." or a stop: not a completed acquisition
        // Frequencies whose pass met the source's errors: no data there, and the run goes on.
        QList<RefusedFrequency> refused;
        // What the queue holds before the acquisition's first command is not the acquisition's; a read left
        // unanswered ends it before anything is sent.
        if (const RunErrors before = DiscardRunErrors(); before.IsLost()) throw PassFailure(before.text.trimmed().toStdString());
        if (!entries.isEmpty()) {
            for (int i : entries) {
                if (mStopRequested) break;
                // "Abort Meas." clicked during the pass of the frequency before: no further frequency.
                if (mAbortMeas && i != entries.first()) {
                    mSweepCutShort = true;
                    break;
                }
                mView.SelectTestFrequencyIndex(i);
                mView.SetStatusText(QStringLiteral("Measuring EUT Performance Data at ") + FrequencySuffix(Meas(), i) +
                                    QStringLiteral(", please wait..."));
                const int seconds = SourceConnected() ? 2 : 5;
                bool last = false;
                for (int s = 0; s < seconds; ++s) {
                    WaitSeconds(1.0f);
                    mView.ProcessEvents();
                    if (mAbortMeas) {
                        last = true;
                        break;
                    }
                }
                // A close measures nothing more; "Abort Meas." still measures this frequency: its pass starts
                // with the click taken, so that only a further click ends the pass's waveform read.
                if (mStopRequested) break;
                if (last) mAbortMeas = false;
                if (last && i != entries.last()) mSweepCutShort = true;
                if (!AcquireMeasData(gPhaseMode)) {
                    if (mLastPassRefused) {
                        refused.append({FrequencySuffix(Meas(), i), mPassErrors});
                        if (last) break;
                        continue;
                    }
                    // "Abort Meas." that ended the pass itself ends the run as it ends the wait.
                    stopped = mLastPassStopped;
                    failed = !mLastPassStopped;
                    break;
                }
                if (last) break;
            }
        } else {
            mView.SetStatusText(QStringLiteral("Acquiring EUT Data at ") + FrequencySuffix(Meas(), remembered) +
                                QStringLiteral(", please wait..."));
            if (!AcquireMeasData(gPhaseMode)) {
                if (mLastPassRefused) refused.append({FrequencySuffix(Meas(), remembered), mPassErrors});
                stopped = mLastPassStopped;
                failed = !mLastPassStopped && !mLastPassRefused;
            }
        }
        if (mStopRequested || stopped) {
            mView.SetStatusText(QLatin1String(kStatusMeasurementAborted));
        } else if (failed) {
            // The run stops at the pass that failed: no later frequency, no success.
            throw PassFailure(mLastFailure.toStdString());
        } else {
            whole = refused.isEmpty();
        }
        // Not stopped: every frequency was measured or refused ("Abort Meas." in a wait ends the run after
        // that frequency's pass, as it always has, and counts as done).
        const bool ranItsCourse = !mStopRequested && !stopped;
        mView.SelectTestFrequencyIndex(remembered);
        // The frequency set back went to a closed connection: the source is not where the run leaves it.
        DoEvents();
        if (SourceConnectionClosed()) {
            whole = false;
            throw PassFailure((ConnectionClosedText() + QLatin1Char('.')).toStdString());
        }
        // An acquisition cut short by a stop leaves frequencies without data: Print acquires again. One that
        // ran its course is done, its refused frequencies not measured (the report says so).
        if (ranItsCourse) mEutDataAcquired = true;
        if (ranItsCourse && !refused.isEmpty()) {
            const QString written = WrittenDataFilesText();
            mView.SetStatusText(RefusedFrequenciesText(refused) + (written.isEmpty() ? QString() : QLatin1Char(' ') + written));
        }
    } catch (const ProgramError& e) {
        mView.SetStatusText(QStringLiteral("Error in acquiring EUT Data: ") + e.Description());
    } catch (const std::exception& e) {
        // One line in the status: a failure whose box gives its cause on a line of its own.
        mView.SetStatusText(QStringLiteral("Error in acquiring EUT Data: ")
                            + QString::fromStdString(e.what()).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    }
    mSweeping = false;
    if (!mPassing) mStopRequested = false;
    UpdateControls();
    return whole;
}

void MeasEngine::UpdateMeasClick()
{
    if (mSweeping || mRunActive) return;
    mAbortMeas = false;
    mStopRequested = false;
    AcquireMeasData(gPhaseMode);
    mAbortMeas = false;
    mStopRequested = false;
}

void MeasEngine::AutoAcquireClick()
{
    if (mSweeping || mPassing || mRunActive) return;
    mAbortMeas = false;
    mStopRequested = false;
    mControls.abortMeas = true;
    if (GetTestDataFromPowerSupply()) {
        // A sweep "Abort Meas." ended early keeps what it wrote, and says it was aborted.
        const QString written = WrittenDataFilesText();
        const QString lead = mSweepCutShort ? QLatin1String(kStatusMeasurementAborted) : QStringLiteral("Data acquisition completed.");
        mView.SetStatusText(lead + (written.isEmpty() ? QString() : QLatin1Char(' ') + written));
    }
    mAbortMeas = false;
    UpdateControls();
}

void MeasEngine::SetRunActive(bool running)
{
    mRunActive = running;
    UpdateControls();
}

void MeasEngine::UpdateControls()
{
    const bool busy = mRunActive || mSweeping || mPassing;
    const bool abortShown = mControls.abortMeas && mSweeping;
    mControls.updateMeas = mControls.autoAcquire = mControls.resetPeak = !busy;
    mControls.fileRead = mControls.frequencyList = mControls.print = !busy;
    mControls.start = !(mSweeping || mPassing);
    mControls.abortMeas = abortShown;
    mView.ControlsChanged();
}

void MeasEngine::ResetPeakClick()
{
    ScopedFlag sending(mSending);
    MeasPanel& panel = mRecord.panel;
    // The held peak is cleared, not read: no value until the next measurement reads one.
    const QString& cleared = kNoReading;
    if (gPhaseMode != 0) {
        for (int p = 0; p < 3; ++p) {
            if (p == 1 && IsSplitPhase(gModelIndex)) continue;
            SendCommandNoCheck(0, QStringLiteral("inst:nsel ") + PhaseDigit(p) + QStringLiteral(";:meas:curr:ampl:res"));
            panel.inrush[size_t(p)] = cleared;
        }
    } else {
        SendCommandNoCheck(0, QStringLiteral("meas:curr:ampl:reset"));
        panel.inrush[0] = cleared;
    }
    mView.ShowPanel();
}

void MeasEngine::ForgetDistortionLimits()
{
    mRecord.panel.cDistLimit = kNoReading;
    for (int p = 0; p < 3; ++p) {
        SpectrumTable& table = mRecord.tables[size_t(p)];
        ApplyOrderLimits(table, DistortionLimits{kNoReading, QStringList(table.Rows(), QString())});
        mView.ShowSpectrumTable(p);
    }
    mView.ShowPanel();
}

void MeasEngine::LoadDistortionLimits(const QString& libraryFolder, int limitSet)
{
    const QString path = DistortionLimitsPath(Meas(), mProgramFolder, libraryFolder);
    if (path.isEmpty()) return;
    const int set = limitSet >= 0 ? limitSet : DistortionPhaseCode(gOutputMode, gPhaseMode);
    const DistortionLimits limits = ::LoadDistortionLimits(Meas(), path, set);
    mRecord.panel.cDistLimit = limits.thd;
    for (int p = 0; p < 3; ++p) {
        ApplyOrderLimits(mRecord.tables[size_t(p)], limits);
        mView.ShowSpectrumTable(p);
    }
    mView.ShowPanel();
}

bool MeasEngine::LoadMeasDataFile(int index)
{
    const QString name = MeasDataFileName(mProfile, index);
    const QString path = MeasDataFilePath(mProfile, index);
    if (!QFileInfo(path).isFile()) {
        MsgBox(MeasDataFileMissingText(name), vbCritical, gAppTitle);
        return false;
    }
    QString error;
    std::optional<MeasDataFile> data;
    bool spectrumError = false;
    if (const std::optional<QByteArray> bytes = ReadMeasDataFileBytes(path, &error))
        data = ReadMeasDataFile(*bytes, Meas(), &error, &spectrumError);
    if (!data && spectrumError && Meas().spectrumReadError) {
        // Nothing of a half-read file is shown.
        MsgBox(QLatin1String(Meas().spectrumReadError) + QStringLiteral("\r\n") + error, vbExclamation, gAppTitle);
        return false;
    }
    if (!data) {
        MsgBox(QStringLiteral("File ") + name + QStringLiteral(" could not be read:\r\n") + error, vbExclamation, gAppTitle);
        return false;
    }
    mView.SetBusy(true);
    const bool dc = gOutputMode == ModeDc;
    const bool adv = gOption[OptAdv] == 1;
    ApplyMeasDataFile(mRecord, *data, dc && !Meas().fileFillsDcFactors, adv);
    mView.ShowPanel();
    if (adv) {
        mRecord.samples = int(std::min<qint64>(PresentBlocks(), 16)) * 256;
        for (int p = 0; p < 3; ++p) mView.ShowWaveform(p);
        for (int p = 0; p < 3; ++p) {
            mView.ShowSpectrum(p);
            ShowTable(p, false);
        }
    }
    mView.SetBusy(false);
    return true;
}
