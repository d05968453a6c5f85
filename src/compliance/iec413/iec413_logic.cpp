#include "compliance/iec413/iec413_logic.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "core/roundhalfeven.h"
#include "io/waits.h"
#include "platform/system/inifile.h"
#include "platform/system/inputfile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kFlat = QStringLiteral("Flat Curve test");
const QString kOverswing = QStringLiteral("Over Swing Curve test");
const QString kSweep = QStringLiteral("Sweep Frequency test");
const QString kHarm = QStringLiteral("Individual Harmonic test");
const QString kInter = QStringLiteral("Interharmonics test");
const QString kMeister = QStringLiteral("Meister Curve test");
const QString kUserData = QStringLiteral("UserData");
const QString kNominal = QStringLiteral("Nominal");
const QString kNoTestText = QStringLiteral("No test");

// A value that is not what its key takes: it would have gone out as 0 (or as the number it begins with).
struct NotANumber {
    QString section, key, text;
};
// A number beyond what its key holds (a single, or a 16-bit whole number).
struct Overflow {
    QString section, key, text;
};

// The value of a text that is one number in point notation as a whole (blanks around it allowed).
std::optional<double> WholeTextNumber(const QString& text)
{
    const QString t = text.trimmed();
    for (QChar c : t)
        if (c.isSpace()) return std::nullopt;
    if (!IsPointNumber(t)) return std::nullopt;
    return LeadingNumber(t);
}


// The 16-bit whole number nearest `v` (halves to even); a value beyond the range is refused naming its key.
int16_t Int16OrOverflow(double v, const QString& section, const QString& key, const QString& text)
{
    const double r = std::isfinite(v) ? std::nearbyint(v) : v;
    if (!(r >= -32768.0 && r <= 32767.0)) throw Overflow{section, key, text};
    return int16_t(r);
}

// Reads the keys of one file as the profile functions do: trimmed, at most 254 characters; a missing
// key gives its default as text.
class KeyReader {
public:
    explicit KeyReader(const IniFile& f) : mFile(f) {}
    QString Text(const QString& section, const QString& key, const QString& def) const
    {
        return mFile.Value(section, key).value_or(def);
    }
    float Level(const QString& section, const QString& key, float def) const
    {
        const QString text = Text(section, key, GeneralNumberText(def));
        const double v = Number(section, key, text);
        if (!std::isfinite(float(v))) throw Overflow{section, key, text};   // beyond the single range
        return float(v);
    }
    int16_t Phase(const QString& section, const QString& key, int16_t def) const
    {
        const QString text = Text(section, key, QString::number(def));
        return Int16OrOverflow(Number(section, key, text), section, key, text);
    }
    int16_t HarmonicPhase(const QString& key) const
    {
        const QString t = Text(kHarm, key, kNoTestText);
        if (t.contains(kNoTestText, Qt::CaseInsensitive)) return kNoTestPhase;
        return Int16OrOverflow(Number(kHarm, key, t), kHarm, key, t);
    }
    // Times and steps: a whole number; the default when the key is missing or empty.
    int16_t Integer(const QString& section, const QString& key, int16_t def) const
    {
        const std::optional<QString> v = mFile.Value(section, key);
        if (!v || v->isEmpty()) return def;
        if (!IsIntegerText(*v)) throw NotANumber{section, key, *v};
        bool digits = false;
        const int n = LeadingInteger(*v, &digits);
        if (n < -32768 || n > 32767) throw Overflow{section, key, *v};
        return int16_t(n);
    }
    // A level or phase: an empty value reads 0; any other must be one number.
    static double Number(const QString& section, const QString& key, const QString& text)
    {
        if (text.trimmed().isEmpty()) return 0;
        const std::optional<double> v = WholeTextNumber(text);
        if (!v) throw NotANumber{section, key, text};
        return *v;
    }
    std::optional<QString> NonEmpty(const QString& section, const QString& key) const
    {
        const std::optional<QString> v = mFile.Value(section, key);
        if (!v || v->isEmpty()) return std::nullopt;
        return v;
    }

private:
    const IniFile& mFile;
};

void ReadRanges(const KeyReader& r, const QString& section, const QString& stem, RangeLevels& out,
                const RangeLevels& def)
{
    for (int n = 1; n <= kRangeCount; ++n) {
        const size_t i = size_t(n - 1);
        out.level[i] = r.Level(section, QStringLiteral("%1%2_LEV").arg(stem).arg(n), def.level[i]);
        out.step[i] = r.Integer(section, QStringLiteral("%1%2_STP").arg(stem).arg(n), def.step[i]);
    }
}

void WriteRanges(IniFile& f, const QString& section, const QString& stem, const RangeLevels& ranges)
{
    for (int n = 1; n <= kRangeCount; ++n) {
        const size_t i = size_t(n - 1);
        f.WriteString(section, QStringLiteral("%1%2_LEV").arg(stem).arg(n), FormatNumber(ranges.level[i], QStringLiteral("#0.00")));
        f.WriteString(section, QStringLiteral("%1%2_STP").arg(stem).arg(n), IntegerText(ranges.step[i]));
    }
}

QString Joined(const QStringList& parts) { return parts.join(QLatin1Char(',')); }

} // namespace

// ---- The ".413" file.

bool ReadTestFile(const QString& path, Iec413Settings& settings, Iec413FileExtras& extras, QString* error)
{
    const IniFile f(path);
    if (!f.Refusal().isEmpty()) {
        // A file that is there but cannot be read is not read as the defaults.
        if (error) *error = WithFileName(f.Refusal(), path);
        return false;
    }
    const KeyReader r(f);
    const Iec413Settings d;
    Iec413Settings s;
    Iec413FileExtras x;
    try {
        s.FCURV_LEV = r.Level(kFlat, QStringLiteral("FCURV_LEV"), d.FCURV_LEV);
        s.FCURV_DWE = r.Integer(kFlat, QStringLiteral("FCURV_DWE"), d.FCURV_DWE);
        s.FCURV_PAU = r.Integer(kFlat, QStringLiteral("FCURV_PAU"), d.FCURV_PAU);
        s.OSWCURV3_LEV = r.Level(kOverswing, QStringLiteral("OSWCURV3_LEV"), d.OSWCURV3_LEV);
        s.OSWCURV3_PHS = r.Phase(kOverswing, QStringLiteral("OSWCURV3_PHS"), d.OSWCURV3_PHS);
        s.OSWCURV5_LEV = r.Level(kOverswing, QStringLiteral("OSWCURV5_LEV"), d.OSWCURV5_LEV);
        s.OSWCURV5_PHS = r.Phase(kOverswing, QStringLiteral("OSWCURV5_PHS"), d.OSWCURV5_PHS);
        s.OSWCURV_DWE = r.Integer(kOverswing, QStringLiteral("OSWCURV_DWE"), d.OSWCURV_DWE);
        s.OSWCURV_PAU = r.Integer(kOverswing, QStringLiteral("OSWCURV_PAU"), d.OSWCURV_PAU);
        ReadRanges(r, kSweep, QStringLiteral("SWEFREQ"), s.SWEFREQ, d.SWEFREQ);
        s.SWEFREQ_DWE = r.Integer(kSweep, QStringLiteral("SWEFREQ_DWE"), d.SWEFREQ_DWE);
        for (int n = kFirstHarmonic; n <= kLastHarmonic; ++n) {
            s.INDHARM_LEV[size_t(n)] = r.Level(kHarm, QStringLiteral("INDHARM%1_LEV").arg(n), d.INDHARM_LEV[size_t(n)]);
            s.INDHARM_PHS[size_t(n)] = r.HarmonicPhase(QStringLiteral("INDHARM%1_PHS").arg(n));
        }
        s.INDHARM_DWE = r.Integer(kHarm, QStringLiteral("INDHARM_DWE"), d.INDHARM_DWE);
        s.INDHARM_PAU = r.Integer(kHarm, QStringLiteral("INDHARM_PAU"), d.INDHARM_PAU);
        ReadRanges(r, kInter, QStringLiteral("INTERHARM"), s.INTERHARM, d.INTERHARM);
        s.INTERHARM_DWE = r.Integer(kInter, QStringLiteral("INTERHARM_DWE"), d.INTERHARM_DWE);
        s.INTERHARM_PAU = r.Integer(kInter, QStringLiteral("INTERHARM_PAU"), d.INTERHARM_PAU);
        ReadRanges(r, kMeister, QStringLiteral("MEISTERFREQ"), s.MEISTERFREQ, d.MEISTERFREQ);
        s.MEISTERFREQ_DWE = r.Integer(kMeister, QStringLiteral("MEISTERFREQ_DWE"), d.MEISTERFREQ_DWE);
        s.MEISTERFREQ_PAU = r.Integer(kMeister, QStringLiteral("MEISTERFREQ_PAU"), d.MEISTERFREQ_PAU);

        x.testedBy = r.NonEmpty(kUserData, QStringLiteral("TestedBy"));
        x.eut = r.NonEmpty(kUserData, QStringLiteral("EUT"));
        x.comment = r.NonEmpty(kUserData, QStringLiteral("Comment"));
        x.preTestText = r.NonEmpty(kUserData, QStringLiteral("PreTestDelay"));
        if (x.preTestText) {
            float delay = 0;
            if (!TryParseSingle(*x.preTestText, delay)) throw NotANumber{kUserData, QStringLiteral("PreTestDelay"), *x.preTestText};
            x.preTestDelay = Int16OrOverflow(double(delay), kUserData, QStringLiteral("PreTestDelay"), *x.preTestText);
        }
        x.voltage = r.NonEmpty(kNominal, QStringLiteral("Voltage"));
        if (const std::optional<QString> freq = r.NonEmpty(kNominal, QStringLiteral("Frequency"))) {
            const double hz = LeadingNumber(*freq);
            x.frequencyOption = hz == 50 ? 0 : hz == 60 ? 1 : -1;
        }
    } catch (const Overflow& e) {
        if (error)
            *error = WithFileName(QStringLiteral("Overflow: [%1] %2 = \"%3\" is out of range").arg(e.section, e.key, e.text), path);
        return false;
    } catch (const NotANumber& e) {
        if (error)
            *error = WithFileName(QStringLiteral("Type mismatch: [%1] %2 = \"%3\" is not a number").arg(e.section, e.key, e.text),
                                  path);
        return false;
    }
    settings = s;
    extras = x;
    return true;
}

bool WriteTestFile(const QString& path, const Iec413Settings& s, const Iec413FileUserData& user, QString* error)
{
    IniFile f(path);
    auto integer = [&f](const QString& section, const char* key, int value) {
        f.WriteString(section, QLatin1String(key), IntegerText(value));
    };
    auto general = [&f](const QString& section, const char* key, float value) {
        f.WriteString(section, QLatin1String(key), GeneralNumberText(value));
    };
    general(kFlat, "FCURV_LEV", s.FCURV_LEV);
    integer(kFlat, "FCURV_DWE", s.FCURV_DWE);
    integer(kFlat, "FCURV_PAU", s.FCURV_PAU);
    general(kOverswing, "OSWCURV3_LEV", s.OSWCURV3_LEV);
    integer(kOverswing, "OSWCURV3_PHS", s.OSWCURV3_PHS);
    general(kOverswing, "OSWCURV5_LEV", s.OSWCURV5_LEV);
    integer(kOverswing, "OSWCURV5_PHS", s.OSWCURV5_PHS);
    integer(kOverswing, "OSWCURV_DWE", s.OSWCURV_DWE);
    integer(kOverswing, "OSWCURV_PAU", s.OSWCURV_PAU);
    WriteRanges(f, kSweep, QStringLiteral("SWEFREQ"), s.SWEFREQ);
    integer(kSweep, "SWEFREQ_DWE", s.SWEFREQ_DWE);
    for (int n = kFirstHarmonic; n <= kLastHarmonic; ++n) {
        f.WriteString(kHarm, QStringLiteral("INDHARM%1_LEV").arg(n), FormatNumber(s.INDHARM_LEV[size_t(n)], QStringLiteral("#0.00")));
        f.WriteString(kHarm, QStringLiteral("INDHARM%1_PHS").arg(n), IntegerText(s.INDHARM_PHS[size_t(n)]));
    }
    integer(kHarm, "INDHARM_DWE", s.INDHARM_DWE);
    integer(kHarm, "INDHARM_PAU", s.INDHARM_PAU);
    WriteRanges(f, kInter, QStringLiteral("INTERHARM"), s.INTERHARM);
    integer(kInter, "INTERHARM_DWE", s.INTERHARM_DWE);
    integer(kInter, "INTERHARM_PAU", s.INTERHARM_PAU);
    WriteRanges(f, kMeister, QStringLiteral("MEISTERFREQ"), s.MEISTERFREQ);
    integer(kMeister, "MEISTERFREQ_DWE", s.MEISTERFREQ_DWE);
    integer(kMeister, "MEISTERFREQ_PAU", s.MEISTERFREQ_PAU);
    f.WriteString(kUserData, QStringLiteral("TestedBy"), user.testedBy);
    f.WriteString(kUserData, QStringLiteral("EUT"), user.eut);
    f.WriteString(kUserData, QStringLiteral("Comment"), user.comment);
    integer(kUserData, "PreTestDelay", user.preTestDelay);
    f.WriteString(kNominal, QStringLiteral("Voltage"), user.voltage);
    f.WriteString(kNominal, QStringLiteral("Frequency"), user.sixtyHertz ? QStringLiteral("60") : QStringLiteral("50"));
    return f.Save(error);
}

QString ClassFileName(int classIndex, bool sixtyHertz)
{
    if (classIndex < Class1 || classIndex > Class3) return QStringLiteral("ClassX.413");
    return QStringLiteral("Class%1_%2Hz.413").arg(classIndex + 1).arg(sixtyHertz ? 60 : 50);
}

std::optional<QString> OpenedTestFileName(const QString& chosen)
{
    QString name = chosen;
    if (!name.contains(QLatin1Char('.'))) name += QStringLiteral(".413");
    if (!name.contains(QStringLiteral(".413"), Qt::CaseInsensitive)) return std::nullopt;
    return name;
}

int ClassOfFileName(const QString& path)
{
    for (int k = Class1; k <= Class3; ++k)
        if (path.contains(QStringLiteral("Class%1.413").arg(k + 1), Qt::CaseInsensitive)) return k;
    return ClassUser;
}

// ---- Numbers.

QString GeneralNumberText(float value)
{
    if (!std::isfinite(value)) return QStringLiteral("0");
    QString t = QString::number(double(value), 'g', 7);   // "." whatever the locale
    if (t.contains(QLatin1Char('e'))) {
        // Very large or small: written out in full, seven significant digits at most.
        const int exponent = int(std::floor(std::log10(std::fabs(double(value)))));
        t = QString::number(double(value), 'f', std::max(0, 6 - exponent));
        if (t.contains(QLatin1Char('.'))) {
            while (t.endsWith(QLatin1Char('0'))) t.chop(1);
            if (t.endsWith(QLatin1Char('.'))) t.chop(1);
        }
    }
    if (t == QLatin1String("-0")) t = QStringLiteral("0");
    return t;
}

double BoxNumber(const QString& text) { return ToDouble(text); }

int16_t ToInt16(double value) { return ClampToInteger<int16_t>(value, Rounding::HalfEven); }

namespace {
// A reply (or one field of it) read back into a 16-bit setting: a reading by the one rule that, rounded,
// lies within the 16-bit range; nothing otherwise.
std::optional<int16_t> Int16Reading(const SourceReading& reply)
{
    const std::optional<double> v = reply.Exact();
    if (!v || std::nearbyint(*v) < -32768.0 || std::nearbyint(*v) > 32767.0) return std::nullopt;
    return ToInt16(*v);
}
} // namespace

// ---- Entry checks.

Iec413EntryCheck ClampEntry(const QString& text, double lo, double hi, bool integer)
{
    const double x = BoxNumber(text);
    Iec413EntryCheck c;
    c.store = true;
    if (x < lo || x > hi) {
        c.value = x < lo ? lo : hi;
        c.shown = IntegerText(int(c.value));
        c.beep = true;
        return c;
    }
    c.value = integer ? double(ToInt16(x)) : double(float(x));
    return c;
}

Iec413EntryCheck PositiveEntry(const QString& text, int16_t present)
{
    const double x = BoxNumber(text);
    Iec413EntryCheck c;
    // A value that rounds to 0 or does not fit a 16-bit time is refused like one of 0 or less.
    if (x > 0 && x < 32767.5 && ToInt16(x) > 0) {
        c.store = true;
        c.value = ToInt16(x);
        return c;
    }
    c.value = present;
    c.shown = IntegerText(present);
    c.beep = true;
    return c;
}

Iec413EntryCheck PhaseEntry(const QString& text, int16_t present)
{
    const double x = BoxNumber(text);
    Iec413EntryCheck c;
    if (x >= 0 && x <= 360) {
        c.store = true;
        c.value = ToInt16(x);
        return c;
    }
    c.value = present;
    c.shown = IntegerText(present);
    c.beep = true;
    return c;
}

Iec413EntryCheck SweepPauseEntry()
{
    Iec413EntryCheck c;
    c.beep = true;
    return c;
}

const char* const kNominalRejected1 = "Requested test voltage is outside available voltage range or zero.";
const char* const kNominalRejected2 = "User entry was rejected.";

std::optional<float> NominalVoltageEntry(const QString& text, float maximum)
{
    const double x = BoxNumber(text);
    if (x <= 0 || x > double(maximum)) return std::nullopt;
    return float(x);
}

// ---- Level grids.

QStringList LevelGridRowHeaders(int grid, float freq, float firmware)
{
    const int f = RoundHalfEven(freq);
    auto range = [](int a, int b) { return QStringLiteral("%1-%2").arg(a).arg(b); };
    QStringList rows{f == 60 ? QStringLiteral("20-120") : QStringLiteral("16-100"), range(2 * f, 10 * f),
                     range(10 * f, 15 * f), range(15 * f, 20 * f), range(20 * f, 40 * f)};
    if (grid == 0 && firmware >= 0.31f) {
        rows[2] = range(10 * f, 20 * f);
        rows[3] = range(20 * f, 30 * f);
        rows[4] = range(30 * f, 40 * f);
    }
    return rows;
}

RangeRowCheck CheckRangeRow(int grid, int row, const QString& levelText, const QString& stepText,
                            const Iec413Limits& limits)
{
    RangeRowCheck c;
    float level = ToSingle(levelText);
    switch (grid) {
    case 0:   // sweep: 0 to 20, always written back
        level = std::clamp(level, 0.0f, 20.0f);
        c.rewriteLevel = true;
        break;
    case 2:   // Meister curve: 0 to 20 in range 1, to 10000 above
        level = std::clamp(level, 0.0f, row == 1 ? 20.0f : 10000.0f);
        c.rewriteLevel = true;
        break;
    default:   // interharmonics: only the upper bound
        if (level > 20) {
            level = 20;
            c.rewriteLevel = true;
        }
        break;
    }
    c.level = level;
    const size_t k = size_t(LimitStep1 + std::clamp(row, 1, kRangeCount) - 1);
    const double step = std::clamp(double(ToSingle(stepText)), double(limits.LimitMin[k]), double(limits.LimitMax[k]));
    c.step = ToInt16(step);
    c.rewriteStep = true;
    return c;
}

HarmonicRowCheck CheckHarmonicRow(const QString& levelText, const QString& phaseText)
{
    HarmonicRowCheck c;
    c.level = ToSingle(levelText);
    if (c.level > 20) {
        c.level = 20;
        c.rewriteLevel = true;
    }
    const QString phase = phaseText.trimmed();
    if (phase.compare(QLatin1String("no shift"), Qt::CaseInsensitive) == 0) {
        c.phase = kNoTestPhase;   // still untested
        return c;
    }
    // The first of the two angles ("90.0, 270.0"), in either decimal notation.
    const QString first = phase.section(QStringLiteral(", "), 0, 0);
    c.phase = ToInt16(LeadingNumber(CommaToPoint(first)));
    return c;
}

QString HarmonicPhaseText(int16_t phase)
{
    if (phase == kNoTestPhase) return QStringLiteral("no shift");
    return FormatDisplay(int(phase), QStringLiteral("##0.0")) + QStringLiteral(", ")
           + FormatDisplay((int(phase) + 180) % 360, QStringLiteral("##0.0"));
}

QString GridLevelText(float level, bool corrected)
{
    return corrected ? FormatDisplay(level, QStringLiteral("##0.00")) : ToLocaleDecimal(GeneralNumberText(level));
}

// ---- Rules of the controls.

bool HarmonicTableChoiceShown(bool newSyntax, float firmware)
{
    return newSyntax ? firmware >= 4.4f : firmware > 1.17f;
}

bool MeisterEnabledAtLoad(float firmware) { return firmware >= 4.08f; }

bool MeisterEnabledByClassChoice(int classIndex, bool newSyntax, float firmware)
{
    if (classIndex == Class1) return false;
    if (firmware < 0.31f) return false;
    return !(newSyntax && firmware < 4.08f);
}

bool TableChoiceEnabled(int classIndex) { return classIndex == Class3 || classIndex == ClassUser; }

bool CurveLevelsEditable(int classIndex, bool classSetByProgram)
{
    return classIndex == ClassUser && !classSetByProgram;
}

bool HarmonicEditMarksChanged(int classIndex)
{
    return classIndex == Class1 || classIndex == ClassUser || classIndex < 0;
}

// ---- Load and close.

float SimulatedAcquisitionInterval(bool newSyntax, bool singlePhase)
{
    const float interval = newSyntax ? 10.4f : 25.6f;
    return singlePhase ? interval : interval * 3;
}

int ScopeTraceLength(bool newSyntax, bool singlePhase)
{
    if (newSyntax) return singlePhase ? 1923 : 641;
    return singlePhase ? 781 : 266;
}

int TestModeOffSeconds(int waveListCount, bool newSyntax)
{
    return newSyntax ? RoundHalfEven(waveListCount * 0.2) + 2 : RoundHalfEven(waveListCount * 0.5) + 6;
}

QString TestModeOffText(int seconds)
{
    return QStringLiteral("Turning off IEC413 mode, please wait %1 seconds.").arg(seconds);
}

const char* const kCloseWhileRunning1 = "Test still in progress. Terminate IEC413 test";
const char* const kCloseWhileRunning2 = "before closing test window.";

QString CurrentProtectionCommand(bool on)
{
    return on ? QStringLiteral("curr:prot:stat on") : QStringLiteral("curr:prot:stat off");
}

QString ReleaseImpedanceCommand(bool znet)
{
    return znet ? QStringLiteral("outp:znet byp") : QStringLiteral("outp:imp:stat off");
}

// ---- Programming the test groups.

QString IntegerText(int value) { return QString::number(value); }

QString OneDecimalText(float value) { return FormatNumber(value, QStringLiteral("#0.0")); }

namespace {

QString Levels(const RangeLevels& r)
{
    QStringList l;
    for (float v : r.level) l << OneDecimalText(v);
    return Joined(l);
}

QString Steps(const RangeLevels& r)
{
    QStringList l;
    for (int16_t v : r.step) l << IntegerText(v);
    return Joined(l);
}

QString DwellPause(const char* group, int dwell, int pause)
{
    return QStringLiteral("iec413:%1:dwel %2;paus %3").arg(QLatin1String(group)).arg(dwell).arg(pause);
}

const RangeLevels* RangesOf(int group, const Iec413Settings& s)
{
    switch (group) {
    case GroupSweep: return &s.SWEFREQ;
    case GroupHarmonics: return &s.INTERHARM;
    case GroupMeister: return &s.MEISTERFREQ;
    default: return nullptr;
    }
}

} // namespace

QStringList TestLevelCommands(int group, const Iec413Settings& s)
{
    switch (group) {
    case GroupFlatTop:
        return {QStringLiteral("iec413:fcur:lev %1;dwel %2;paus %3")
                    .arg(GeneralNumberText(s.FCURV_LEV)).arg(s.FCURV_DWE).arg(s.FCURV_PAU)};
    case GroupOverswing:
        return {QStringLiteral("iec413:osw:lev %1,%2;phas %3,%4;dwel %5;paus %6")
                    .arg(GeneralNumberText(s.OSWCURV3_LEV), GeneralNumberText(s.OSWCURV5_LEV))
                    .arg(s.OSWCURV3_PHS).arg(s.OSWCURV5_PHS).arg(s.OSWCURV_DWE).arg(s.OSWCURV_PAU)};
    case GroupSweep:
        return {QStringLiteral("iec413:swe:dwel %1").arg(s.SWEFREQ_DWE),
                QStringLiteral("iec413:swe:lev ") + Levels(s.SWEFREQ), StepListCommand(GroupSweep, s)};
    case GroupHarmonics: {
        QStringList levels, phases;
        for (int n = kFirstHarmonic; n <= kLastHarmonic; ++n) {
            levels << OneDecimalText(s.INDHARM_LEV[size_t(n)]);
            const int16_t p = s.INDHARM_PHS[size_t(n)];
            phases << IntegerText(p == kNoTestPhase ? 0 : p);
        }
        return {DwellPause("harm", s.INDHARM_DWE, s.INDHARM_PAU), QStringLiteral("iec413:harm:lev ") + Joined(levels),
                QStringLiteral("iec413:harm:phas ") + Joined(phases),
                DwellPause("ihar", s.INTERHARM_DWE, s.INTERHARM_PAU),
                QStringLiteral("iec413:ihar:lev ") + Levels(s.INTERHARM), StepListCommand(GroupHarmonics, s)};
    }
    case GroupMeister:
        return {DwellPause("mcur", s.MEISTERFREQ_DWE, s.MEISTERFREQ_PAU),
                QStringLiteral("iec413:mcur:lev ") + Levels(s.MEISTERFREQ), StepListCommand(GroupMeister, s)};
    default: return {};
    }
}

QString StepListCommand(int group, const Iec413Settings& s)
{
    const RangeLevels* r = RangesOf(group, s);
    return r ? QStringLiteral("iec413:step ") + Steps(*r) : QString();
}

QList<DwellPauseStep> DwellPauseSteps(int group, const Iec413Settings& s)
{
    auto q = [](const char* query, int value) { return QPair<QString, int>(QLatin1String(query), value); };
    switch (group) {
    case GroupFlatTop: return {{DwellPause("fcur", s.FCURV_DWE, s.FCURV_PAU), 0, {}}};
    case GroupOverswing: return {{DwellPause("osw", s.OSWCURV_DWE, s.OSWCURV_PAU), 0, {}}};
    case GroupSweep:
        return {{QStringLiteral("iec413:swe:dwel %1").arg(s.SWEFREQ_DWE), 0.5f, {q("iec413:swe:dwel?", s.SWEFREQ_DWE)}}};
    case GroupHarmonics:
        return {{DwellPause("harm", s.INDHARM_DWE, s.INDHARM_PAU), 0,
                 {q("iec413:harm:dwel?", s.INDHARM_DWE), q("iec413:harm:paus?", s.INDHARM_PAU)}},
                {DwellPause("ihar", s.INTERHARM_DWE, s.INTERHARM_PAU), 0,
                 {q("iec413:ihar:dwel?", s.INTERHARM_DWE), q("iec413:ihar:paus?", s.INTERHARM_PAU)}}};
    case GroupMeister:
        return {{DwellPause("mcur", s.MEISTERFREQ_DWE, s.MEISTERFREQ_PAU), 0.5f,
                 {q("iec413:mcur:dwel?", s.MEISTERFREQ_DWE), q("iec413:mcur:paus?", s.MEISTERFREQ_PAU)}}};
    default: return {};
    }
}

Iec413Exchange LinkExchange()
{
    Iec413Exchange x;
    x.send = [](const QString& c) { SendCommandNoCheck(0, c); };
    x.query = [](const QString& q) { return AskSource(0, q, 2); };
    x.wait = [](float s) { WaitSeconds(s); };
    x.simulation = gInterfaceType == InterfaceSimulation;
    return x;
}

bool SendDwellPause(int group, const Iec413Settings& s, const Iec413Exchange& x,
                    const std::function<bool()>& stopped, QString* failure)
{
    for (const DwellPauseStep& step : DwellPauseSteps(group, s)) {
        QString why;
        bool matched = false;
        for (int attempt = 0; attempt < kDwellPauseTries && !matched; ++attempt) {
            if (stopped && stopped()) {
                if (failure) *failure = QStringLiteral("Stopped while setting the dwell and pause times");
                return false;
            }
            x.send(step.command);
            if (step.waitSeconds > 0) x.wait(step.waitSeconds);
            matched = true;
            for (const auto& [query, value] : step.readBack) {
                if (x.simulation) continue;   // the reply would be the value itself
                const SourceReading reply = x.query(query).Reading();
                const std::optional<double> got = reply.Exact();
                if (got && *got == double(value)) continue;
                why = reply.state() == SourceReading::State::Empty || reply.state() == SourceReading::State::NoReply
                          ? QStringLiteral("no reply to \"%1\"").arg(query)
                          : QStringLiteral("\"%1\" returned %2 instead of %3").arg(query, reply.Quoted()).arg(value);
                matched = false;
                break;
            }
            if (!matched) x.send(QStringLiteral("abort"));
        }
        if (!matched) {
            if (failure)
                *failure = QStringLiteral("Dwell and pause times not accepted after %1 tries: %2").arg(kDwellPauseTries).arg(why);
            return false;
        }
    }
    return true;
}

void SendTestLevels(int group, const Iec413Settings& s, const Iec413Exchange& x)
{
    for (const QString& c : TestLevelCommands(group, s)) x.send(c);
}

void SendStepList(int group, const Iec413Settings& s, const Iec413Exchange& x)
{
    const QString c = StepListCommand(group, s);
    if (c.isEmpty()) return;
    x.send(c);
    x.wait(0.5f);
}

bool QuerySourceLimits(Iec413Limits& limits, const Iec413Exchange& x, QString* failure)
{
    const Iec413Limits sim;
    limits.LimitMin[LimitSweepDwell] = sim.LimitMin[LimitSweepDwell];
    limits.LimitMax[LimitSweepDwell] = sim.LimitMax[LimitSweepDwell];
    if (x.simulation) {
        limits = sim;
        return true;
    }
    QStringList failed;
    auto single = [&](const char* query, int16_t& target, int16_t simulated) {
        const std::optional<int16_t> v = Int16Reading(x.query(QLatin1String(query)).Reading());
        if (!v) {
            target = simulated;
            failed << QLatin1String(query);
            return;
        }
        target = *v;
    };
    auto list = [&](const char* query, std::array<int16_t, kLimitCount>& target) {
        const ReplyFields reply = x.query(QLatin1String(query)).Fields();
        if (reply.Count() == 0) {
            failed << QLatin1String(query);
            return;
        }
        bool bad = false;
        for (int i = 0; i < reply.Count() && i < kRangeCount; ++i) {
            const std::optional<int16_t> v = Int16Reading(reply.Field(i));
            if (!v) {
                bad = true;
                continue;
            }
            target[size_t(LimitStep1 + i)] = *v;
        }
        if (bad) failed << QLatin1String(query);
    };
    single("iec413:fcur:dwell? min", limits.LimitMin[LimitDwell], sim.LimitMin[LimitDwell]);
    single("iec413:fcur:dwell? max", limits.LimitMax[LimitDwell], sim.LimitMax[LimitDwell]);
    single("iec413:fcur:paus? min", limits.LimitMin[LimitPause], sim.LimitMin[LimitPause]);
    single("iec413:fcur:paus? max", limits.LimitMax[LimitPause], sim.LimitMax[LimitPause]);
    list("iec413:step? min", limits.LimitMin);
    list("iec413:step? max", limits.LimitMax);
    single("iec413:fcur:level? min", limits.LimitMin[LimitFlatTopLevel], sim.LimitMin[LimitFlatTopLevel]);
    single("iec413:fcur:level? max", limits.LimitMax[LimitFlatTopLevel], sim.LimitMax[LimitFlatTopLevel]);
    single("iec413:osw:level? min", limits.LimitMin[LimitOverswing3], sim.LimitMin[LimitOverswing3]);
    single("iec413:osw:level? max", limits.LimitMax[LimitOverswing3], sim.LimitMax[LimitOverswing3]);
    limits.LimitMin[LimitOverswing5] = limits.LimitMin[LimitOverswing3];
    limits.LimitMax[LimitOverswing5] = limits.LimitMax[LimitOverswing3];
    if (failed.isEmpty()) return true;
    if (failure) *failure = QStringLiteral("No valid reply to the limit queries: ") + failed.join(QStringLiteral(", "));
    return false;
}
