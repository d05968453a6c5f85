#include "waveforms/modulation_logic.h"

#include "core/conversions.h"
#include "core/globals.h"
#include "core/roundhalfeven.h"
#include "io/exchange.h"
#include "link/runerrors.h"
#include "platform/system/inifile.h"
#include "platform/system/leadingnumber.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString kVoltSection = QStringLiteral("Voltage_Modulation");
const QString kFreqSection = QStringLiteral("Frequency_Modulation");

QString Lines(const char* first, const char* second)
{
    return QString::fromLatin1(first) + QStringLiteral("\r\n") + QString::fromLatin1(second);
}

// Whole numbers of the single-precision kind, halves to even.
float RoundSingle(float value) { return float(RoundHalfEven(double(value))); }

} // namespace

bool ModulationContext::dc() const { return outputMode == ModeDc; }

ModulationContext ModulationContextFromProgramState()
{
    ModulationContext c;
    c.outputMode = gOutputMode;
    c.voltRange = gVoltRange;
    c.vacLow = gVacLowMax;
    c.vacHigh = gVacHighMax;
    c.vacOpt = gVacOptMax;
    c.vdcLow = gVdcLowMax;
    c.vdcHigh = gVdcHighMax;
    c.freqMin = gFreqMin;
    c.freqMax = gFreqMax;
    c.freq = gFreq;
    c.voltA = gPhase[0].Voltage;
    c.dcA = gPhase[0].DcOffset;
    c.series = gSeries;
    c.advanced = gOption[OptAdv] == 1;
    return c;
}

ModulationSettings ModulationDefaults(int mode, const ModulationContext& ctx)
{
    ModulationSettings s;
    if (mode == ModFrequency) s.Average = ctx.freq;
    else s.Average = ctx.dc() ? ctx.dcA : ctx.voltA;
    s.Depth = s.Average * 0.05f;
    s.RepetitionRate = 10.0f;
    s.RunTime = 1;
    s.PhaseSelection = 1;
    return s;
}

ModulationTexts ModulationEntryTexts(const ModulationSettings& s)
{
    return {FormatDisplay(s.Average, QStringLiteral("#0.0")), FormatDisplay(s.Depth, QStringLiteral("#0.0")),
            FormatDisplay(s.RepetitionRate, QStringLiteral("#0.00")), QString::number(s.RunTime)};
}

void ReadModulationEntries(ModulationSettings& s, const ModulationTexts& texts)
{
    s.Average = ToSingle(texts.average);
    s.Depth = std::fabs(ToSingle(texts.depth));
    s.RepetitionRate = std::fabs(ToSingle(texts.rate));
    // Rounded down before the sign goes; a box that was never normalised cannot start a run that never
    // ends (0 s) or overflow the count (beyond 32000 s).
    const double seconds = std::fabs(std::floor(double(ToSingle(texts.runTime))));
    s.RunTime = int16_t(std::clamp(seconds, 1.0, double(kMaxRunTime)));
}

QString NormalizeDepthEntry(const QString& text)
{
    const float x = std::fabs(ToSingle(text));
    const float rounded = RoundSingle(x * 10.0f) / 10.0f;
    return FormatDisplay(rounded, QStringLiteral("#0.0"));
}

QString NormalizeRepRateEntry(const QString& text)
{
    float x = std::fabs(ToSingle(text));
    if (x < 0.01f) x = 0.01f;
    else if (x > 250.0f) x = 500.0f;
    else if (x > 200.0f) x = RoundSingle(x / 25.0f) * 25.0f;
    else if (x > 100.0f) x = RoundSingle(x / 10.0f) * 10.0f;
    else return text;
    return FormatDisplay(x, QStringLiteral("#0.00"));
}

int NormalizeRunTime(double seconds)
{
    double x = std::fabs(seconds);
    if (!std::isfinite(x) || x > kMaxRunTime) x = kMaxRunTime;
    const int whole = RoundHalfEven(x);
    return whole == 0 ? 1 : whole;
}

QString NormalizeRunTimeEntry(const QString& text) { return QString::number(NormalizeRunTime(ToDouble(text))); }

bool CheckVoltageEntries(const ModulationSettings& s, const ModulationContext& ctx, QString& reason)
{
    float limit;
    if (ctx.dc()) limit = ctx.voltRange == 1 ? ctx.vdcHigh : ctx.vdcLow;
    else if (ctx.voltRange == 1) limit = ctx.vacHigh;
    else if (ctx.voltRange == 2) limit = ctx.vacOpt;
    else limit = ctx.vacLow;
    const float a = std::fabs(s.Average);
    const float d = s.Depth;
    if (a > limit) {
        reason = Lines("Data entry error. Requested average", "voltage exceeds voltage range limit.");
        return false;
    }
    if (a + d > limit) {
        reason = Lines("Data entry error. Requested voltage", "modulation will exceed voltage range limit.");
        return false;
    }
    if (!(a < d)) return true;
    reason = Lines("Data entry error. Requested modulation", "depth exceeds average voltage.");
    return false;
}

bool CheckFrequencyEntries(const ModulationSettings& s, const ModulationContext& ctx, QString& reason)
{
    const float a = std::fabs(s.Average);
    const float d = s.Depth;
    if (a > ctx.freqMax || a < ctx.freqMin) {
        reason = Lines("Data entry error. Requested average frequency", "is outside AC source frequency range.");
        return false;
    }
    if (a + d > ctx.freqMax) {
        reason = Lines("Data entry error. Requested frequency modulation", "is above AC source frequency range high limit.");
        return false;
    }
    if (!(a - d < ctx.freqMin)) return true;
    reason = Lines("Data entry error. Requested frequency modulation", "is below AC source frequency range low limit.");
    return false;
}

double ModulationDwell(const ModulationSettings& s) { return 1.0 / (2.0 * double(s.RepetitionRate)); }

double ModulationSlew(const ModulationSettings& s)
{
    const double dwell = ModulationDwell(s);
    const double span = 2.0 * std::fabs(double(s.Depth));
    double slew = dwell > 0.001 ? span / (dwell - 0.001) : span / dwell;
    slew += 0.0001;
    return slew < 0.001 ? 0.001 : slew;
}

int ModulationCount(const ModulationSettings& s)
{
    const float product = float(s.RunTime) * s.RepetitionRate;
    const int count = RoundHalfEven(double(product));
    return count == 0 ? 1 : count;
}

namespace {

QString ListTail(const QString& node, const ModulationSettings& s)
{
    return QStringLiteral(";:list:") + node + QStringLiteral(":slew ") + FormatNumber(ModulationSlew(s), QStringLiteral("#0.0000"))
           + QStringLiteral(";:list:dwell ") + FormatNumber(ModulationDwell(s), QStringLiteral("#0.00000"))
           + QStringLiteral(";:list:coun ") + QString::number(ModulationCount(s));
}

} // namespace

QString BuildVoltageList(const ModulationSettings& s)
{
    const float hi = s.Average + s.Depth;
    const float lo = s.Average - s.Depth;
    return QStringLiteral("list:volt ") + FormatNumber(hi, QStringLiteral("#0.0")) + QLatin1Char(',')
           + FormatNumber(lo, QStringLiteral("#0.0")) + ListTail(QStringLiteral("volt"), s);
}

QString BuildFrequencyList(const ModulationSettings& s)
{
    const float hi = s.Average + s.Depth;
    const float lo = s.Average - s.Depth;
    return QStringLiteral("list:freq ") + FormatNumber(hi, QStringLiteral("#0.00")) + QLatin1Char(',')
           + FormatNumber(lo, QStringLiteral("#0.0")) + ListTail(QStringLiteral("freq"), s);
}

QString PositioningCommand(int mode, const ModulationSettings& s, const ModulationContext& ctx)
{
    const float lo = s.Average - s.Depth;
    if (mode == ModFrequency) return QStringLiteral("freq ") + FormatNumber(lo, QStringLiteral("#0.0"));
    return QStringLiteral(";:volt:slew ") + FormatNumber(s.Depth, QStringLiteral("#0.0"))
           + (ctx.dc() ? QStringLiteral(";:volt:dc ") : QStringLiteral(";:volt ")) + FormatNumber(lo, QStringLiteral("#0.0"));
}

QString RestoringCommand(int mode, const ModulationSettings& s, const ModulationContext& ctx)
{
    const QString avg = FormatNumber(s.Average, QStringLiteral("#0.0"));
    if (mode == ModFrequency) return QStringLiteral("freq ") + avg;
    return (ctx.dc() ? QStringLiteral("inst:coup all;:volt:dc ") : QStringLiteral("inst:coup all;:volt ")) + avg;
}

QString PhasePositioningCommand(int selection, const QString& p)
{
    const QString nsel = QStringLiteral("inst:coup none;:inst:nsel ");
    switch (selection) {
    case 1: return nsel + QStringLiteral("1") + p;
    case 2: return nsel + QStringLiteral("2") + p;
    case 3: return nsel + QStringLiteral("2") + p + QStringLiteral(";:inst:nsel 1") + p;
    case 4: return nsel + QStringLiteral("3") + p;
    case 5: return nsel + QStringLiteral("3") + p + QStringLiteral(";:inst:nsel 1") + p;
    case 6: return nsel + QStringLiteral("3") + p + QStringLiteral(";:inst:nsel 2") + p;
    case 7: return QStringLiteral("inst:coup all") + p;
    default: return {};
    }
}

QStringList ModulationListCommands(int mode, const ModulationSettings& s)
{
    QStringList c;
    if (mode == ModFrequency) {
        c << QStringLiteral("volt:mode fix;:volt:slew:mode fix") << QStringLiteral("freq:mode list")
          << QStringLiteral("freq:slew:mode list") << BuildFrequencyList(s);
        return c;
    }
    c << QStringLiteral("freq:mode fix;:freq:slew:mode fix");
    const QString list = BuildVoltageList(s);
    const QStringList modes{QStringLiteral("volt:mode list"), QStringLiteral("volt:slew:mode list"), list};
    if (s.PhaseSelection == 7) {
        c << QStringLiteral("inst:coup all") << modes;
        return c;
    }
    for (int n = 1; n <= 3; ++n)
        if (s.PhaseSelection & (1 << (n - 1))) c << QStringLiteral("inst:coup none;:inst:nsel %1").arg(n) << modes;
    return c;
}

QString ModulationFixedModeCommand(int mode)
{
    return mode == ModFrequency ? QStringLiteral("freq:mode fix;:freq:slew:mode fix")
                                : QStringLiteral("volt:mode fix;:volt:slew:mode fix");
}

QString ModulationEndStatus(const RunEnd& end, bool sent)
{
    const QString aborted = QStringLiteral(" - Run aborted");
    switch (end.kind) {
    case RunEnd::Kind::Completed: return QStringLiteral("Modulation run time completed");
    case RunEnd::Kind::Stopped:
        if (end.outputOpened) return QString::fromLatin1(kRunStoppedOutputOpenedText);
        return QStringLiteral("Modulation aborted by operator");
    // The read's entries on one line: the status bar shows no line breaks.
    case RunEnd::Kind::Refused: return end.read.Named() + aborted;
    case RunEnd::Kind::LinkLost:
        if (sent && !end.read.text.isEmpty()) return SourceErrorEntries(end.read.text).join(QStringLiteral("; ")) + aborted;
        return SentenceStart(end.failure) + aborted;
    case RunEnd::Kind::Failed: break;
    }
    return SentenceStart(end.failure) + aborted;
}

QStringList ResetFixedModeCommands(const ModulationContext& ctx)
{
    QStringList c;
    if (!ctx.dc()) c << QStringLiteral("freq:mode fix;:freq:slew:mode fix");
    c << QStringLiteral("inst:coup all") << QStringLiteral("volt:mode fix;:volt:slew:mode fix");
    if (!ctx.hvt() && ctx.advanced && !ctx.dc()) c << QStringLiteral("func:mode fix");
    return c;
}

// ---- ".mod" files ----------------------------------------------------------------------------------------

bool SaveModulationFile(const QString& path, const ModulationRecords& records, QString* error)
{
    const ModulationSettings& v = records[ModVoltage];
    const ModulationSettings& f = records[ModFrequency];
    IniFile ini(path);
    ini.WriteString(kVoltSection, QStringLiteral("Average_Voltage"), FormatNumber(v.Average, QStringLiteral("##0.0")));
    ini.WriteString(kVoltSection, QStringLiteral("Depth"), FormatNumber(v.Depth, QStringLiteral("##0.0")));
    ini.WriteString(kVoltSection, QStringLiteral("Repetition_Rate"), FormatNumber(v.RepetitionRate, QStringLiteral("##0.00")));
    ini.WriteString(kVoltSection, QStringLiteral("Run_Time"), QString::number(v.RunTime));
    ini.WriteString(kVoltSection, QStringLiteral("Phase_Selection"), QString::number(v.PhaseSelection));
    ini.WriteString(kFreqSection, QStringLiteral("Nominal_Frequency"), FormatNumber(f.Average, QStringLiteral("##0.00")));
    ini.WriteString(kFreqSection, QStringLiteral("Depth"), FormatNumber(f.Depth, QStringLiteral("##0.0")));
    ini.WriteString(kFreqSection, QStringLiteral("Repetition_Rate"), FormatNumber(f.RepetitionRate, QStringLiteral("##0.00")));
    ini.WriteString(kFreqSection, QStringLiteral("Run_Time"), QString::number(f.RunTime));
    return ini.Save(error);
}

namespace {

float TextKey(const IniFile& ini, const QString& section, const QString& key)
{
    return float(LeadingNumber(ini.ReadString(section, key, QStringLiteral("0.0")).trimmed()));
}

// An integer key as a 16-bit integer; nothing (and the reason) beyond that range.
std::optional<int16_t> IntegerKey(const IniFile& ini, const QString& section, const QString& key, int defaultValue,
                                  QString* error)
{
    const int value = ini.ReadInt(section, key, defaultValue);
    if (value < -32768 || value > 32767) {
        if (error) *error = QStringLiteral("Overflow");
        return std::nullopt;
    }
    return int16_t(value);
}

} // namespace

bool ReadModulationFile(const QString& path, ModulationRecords& records, QString* error)
{
    QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        if (error) *error = QStringLiteral("File not found");
        return false;
    }
    const IniFile ini(path);
    if (!ini.Exists()) {
        if (error) *error = QStringLiteral("Path/File access error");
        return false;
    }
    ModulationRecords r = records;
    ModulationSettings& v = r[ModVoltage];
    ModulationSettings& f = r[ModFrequency];
    v.Average = TextKey(ini, kVoltSection, QStringLiteral("Average_Voltage"));
    v.Depth = TextKey(ini, kVoltSection, QStringLiteral("Depth"));
    v.RepetitionRate = TextKey(ini, kVoltSection, QStringLiteral("Repetition_Rate"));
    const auto vRun = IntegerKey(ini, kVoltSection, QStringLiteral("Run_Time"), 60, error);
    if (!vRun) return false;
    const auto phases = IntegerKey(ini, kVoltSection, QStringLiteral("Phase_Selection"), 1, error);
    if (!phases) return false;
    f.Average = TextKey(ini, kFreqSection, QStringLiteral("Nominal_Frequency"));
    f.Depth = TextKey(ini, kFreqSection, QStringLiteral("Depth"));
    f.RepetitionRate = TextKey(ini, kFreqSection, QStringLiteral("Repetition_Rate"));
    const auto fRun = IntegerKey(ini, kFreqSection, QStringLiteral("Run_Time"), 60, error);
    if (!fRun) return false;
    // A run time of 0 or less would start a run that never counts down to its end.
    v.RunTime = int16_t(NormalizeRunTime(*vRun));
    v.PhaseSelection = *phases;
    f.RunTime = int16_t(NormalizeRunTime(*fRun));
    records = r;
    return true;
}

QString WithModExtension(const QString& path)
{
    if (path.isEmpty() || QFileInfo(path).fileName().contains(QLatin1Char('.'))) return path;
    return path + QStringLiteral(".mod");
}

bool IsModFileName(const QString& path)
{
    return QFileInfo(path).fileName().contains(QStringLiteral(".mod"), Qt::CaseInsensitive);
}
