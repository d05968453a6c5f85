/*
 * Turns the setup texts and the settings file into test settings, then derives from them the
 * waveforms, source frequency, dwell, regulation commands and display texts of a DC ripple run.
 * Settings come either from ControlsToSettings, which clamps to Iec417Limits, or from
 * ReadIec417File, which checks only that numbers are readable and fit their types. The ripple
 * functions share one index: 0 to 4 for positive waveforms, 5 to 9 for negative ones, in the same
 * level order. No function keeps state between calls, and the source is reached only through the
 * callbacks given to RegulateDcOutput.
 */
#include "compliance/iec417/iec417_logic.h"

#include "compliance/services/testrun.h"
#include "core/conversions.h"
#include "core/roundhalfeven.h"
#include "shell/stringtable.h"
#include "core/types.h"
#include "platform/system/inifile.h"
#include "waveforms/waveformfiles.h"

#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString kSetup = QStringLiteral("TestSetup");
const QString kUser = QStringLiteral("UserData");

// std::clamp requires lo <= hi, so the limits must be in order; for the DC pair this means the
// voltage maxima given to Iec417EntryLimits must not be negative.
float Clamp(float v, float lo, float hi) { return std::clamp(v, lo, hi); }

int16_t ClampMult(double v, const Iec417Limits& l)
{
    // Rounding comes before the limits, so with a maximum of 20 an entry of 20.4 becomes 20, while
    // 2.5 becomes 2 and 3.5 becomes 4. The narrowing to int16_t is last, when the value already
    // lies between two int16_t limits.
    const double r = std::nearbyint(std::clamp(v, -1e6, 1e6));   // halves to even
    return int16_t(std::clamp(r, double(l.FreqMultMin), double(l.FreqMultMax)));
}

QString Bool(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

} // namespace

// ---- Settings.

Iec417Limits Iec417EntryLimits(float freqMin, float freqMax, int voltRange, float vdcLowMax, float vdcHighMax)
{
    Iec417Limits l;
    // The factor 2 undoes the halving in SourceFrequency: at multiplier 1, a source range of 16 to
    // 500 Hz allows lines of 32 to 1000 Hz. Higher multipliers can still pass the source's
    // maximum, which RippleFrequencyRefused tests separately.
    l.LineFreqMin = 2 * freqMin;
    l.LineFreqMax = 2 * freqMax;
    l.DCVoltMax = voltRange == 1 ? vdcHighMax : vdcLowMax;
    l.DCVoltMin = -l.DCVoltMax;
    return l;
}

float FixedRippleLevel(int levelIndex)
{
    static constexpr float kLevels[4] = {2, 5, 10, 15};
    // The clamp keeps the lookup inside the table, but it also turns the user button's index 4
    // into 15 %. Callers must therefore branch on index 4 first, as ControlsToSettings does.
    return kLevels[std::clamp(levelIndex, 0, 3)];
}

int16_t FixedFreqMult(int freqIndex)
{
    static constexpr int16_t kMults[4] = {1, 2, 3, 6};
    return kMults[std::clamp(freqIndex, 0, 3)];
}

float EntryNumber(const QString& text) { return ToSingle(text); }

Iec417Settings ControlsToSettings(const Iec417Controls& c, const Iec417Limits& l)
{
    Iec417Settings s;
    s.PhaseMode = int16_t(std::clamp(c.phase, 0, 3));
    s.LevelIndex = int16_t(std::clamp(c.level, 0, 4));
    // Indexes 0 to 3 take the table's level and 4 takes the typed one; both pass through the same
    // limits, so changed limits would also affect the fixed buttons.
    s.DCRippleLevel = Clamp(s.LevelIndex < 4 ? FixedRippleLevel(s.LevelIndex) : EntryNumber(c.userLevel), l.UserLevelMin,
                            l.UserLevelMax);
    s.FreqIndex = int16_t(std::clamp(c.freq, 0, 4));
    s.FreqMult = s.FreqIndex < 4 ? ClampMult(FixedFreqMult(s.FreqIndex), l) : ClampMult(EntryNumber(c.userFreq), l);
    for (size_t i = 0; i < 3; ++i) {
        s.VDCNomSelect[i] = c.selected[i];
        // Each voltage is stored whether or not its level is selected, so an unselected level
        // keeps its number in the settings and in the file.
        s.DCVoltNom[i] = Clamp(EntryNumber(c.dcVolt[i]), l.DCVoltMin, l.DCVoltMax);
    }
    s.ACLineFreq = Clamp(EntryNumber(c.lineFreq), l.LineFreqMin, l.LineFreqMax);
    s.TestTime = Clamp(EntryNumber(c.testTime), l.TestTimeMin, l.TestTimeMax);
    return s;
}

namespace {
// An entry's value held within [lo, hi], `clamped` when it was outside.
Iec417EntryCheck WithinLimits(float value, float lo, float hi)
{
    Iec417EntryCheck c;
    c.value = value;
    // A value equal to a limit is not a clamp. The text is left null here, because the callers
    // differ in when they rewrite the box.
    if (value < lo || value > hi) {
        c.value = value < lo ? lo : hi;
        c.clamped = true;
    }
    return c;
}
} // namespace

Iec417EntryCheck CheckTestTimeEntry(const QString& text, const Iec417Limits& l)
{
    Iec417EntryCheck c = WithinLimits(EntryNumber(text), l.TestTimeMin, l.TestTimeMax);
    // The box is rewritten only after a clamp: 0.05 becomes 0.1 and is shown so, while 12.34 stays
    // as typed.
    if (c.clamped) c.text = FormatDisplay(c.value, QStringLiteral("##0.0"));
    return c;
}

Iec417EntryCheck CheckLineFreqEntry(const QString& text, const Iec417Limits& l)
{
    Iec417EntryCheck c = WithinLimits(EntryNumber(text), l.LineFreqMin, l.LineFreqMax);
    // Unlike the test time, the text is set even without a clamp. The value keeps the digits that
    // the one-decimal text drops.
    c.text = FormatDisplay(c.value, QStringLiteral("##0.0"));
    return c;
}

Iec417EntryCheck CheckUserFreqEntry(const QString& text, const Iec417Limits& l)
{
    // A whole number of at most a million is exact as a float.
    const double r = std::nearbyint(std::clamp(double(EntryNumber(text)), -1e6, 1e6));
    // The limits see the rounded number. With limits 1 to 20, an entry of 20.4 gives 20 with no
    // clamp and the box unchanged, 20.6 rounds to 21 and is clamped to 20, and 0.5 rounds to 0 and
    // is clamped to 1.
    Iec417EntryCheck c = WithinLimits(float(r), float(l.FreqMultMin), float(l.FreqMultMax));
    if (c.clamped) c.text = QString::number(int(c.value));
    return c;
}

Iec417EntryCheck CheckUserLevelEntry(const QString& text, const Iec417Limits& l)
{
    Iec417EntryCheck c;
    c.value = EntryNumber(text);
    if (c.value < l.UserLevelMin || c.value > l.UserLevelMax) {
        c.value = c.value < l.UserLevelMin ? l.UserLevelMin : l.UserLevelMax;
        c.clamped = true;
        // PlainNumber writes a point whatever the locale, so its result goes through
        // ToLocaleDecimal before it is shown in the box.
        c.text = ToLocaleDecimal(PlainNumber(c.value));
    }
    return c;
}

Iec417EntryCheck CheckTestVoltageEntry(const QString& text, const Iec417Limits& l)
{
    Iec417EntryCheck c;
    c.value = EntryNumber(text);
    if (c.value < l.DCVoltMin || c.value > l.DCVoltMax) {
        c.value = c.value < l.DCVoltMin ? l.DCVoltMin : l.DCVoltMax;
        c.clamped = true;
    }
    // Set on both paths, so an accepted voltage is also reshown with one decimal.
    c.text = FormatDisplay(c.value, QStringLiteral("##0.0"));
    return c;
}

QString TestVoltageRangeMessage()
{
    return QStringLiteral("Requested test voltage exceeds voltage range.\r\nUser entry adjusted.");
}

// ---- The ".417" file.

QString PlainNumber(float value)
{
    // std::to_chars would write an infinity or a NaN as a word, which is no number to a reader of
    // the file.
    if (!std::isfinite(value)) return QStringLiteral("0");
    char buf[48];
    // Without a precision, to_chars gives the shortest form that restores the same float, far
    // below 48 characters, so the error code needs no test. It writes no terminating null, hence
    // the length taken from r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

bool WriteIec417File(const QString& path, const Iec417Settings& s, const Iec417UserTexts& user, QString* error)
{
    IniFile ini(path);
    // The path exists on disk but IniFile did not take it in. Going on would save without the
    // other lines of that file, so the write stops before any key is set.
    if (QFileInfo::exists(path) && !ini.Exists()) {
        if (error) *error = QStringLiteral("The file ") + path + QStringLiteral(" could not be read.");
        return false;
    }
    ini.WriteString(kSetup, QStringLiteral("PhaseMode"), QString::number(s.PhaseMode));
    ini.WriteString(kSetup, QStringLiteral("LevelIndex"), QString::number(s.LevelIndex));
    ini.WriteString(kSetup, QStringLiteral("FreqIndex"), QString::number(s.FreqIndex));
    ini.WriteString(kSetup, QStringLiteral("FreqMult"), QString::number(s.FreqMult));
    for (int i = 0; i < 3; ++i)
        ini.WriteString(kSetup, QStringLiteral("VDCNomSelect%1").arg(i), Bool(s.VDCNomSelect[size_t(i)]));
    ini.WriteString(kSetup, QStringLiteral("TestTime"), PlainNumber(s.TestTime));
    ini.WriteString(kSetup, QStringLiteral("ACLineFreq"), PlainNumber(s.ACLineFreq));
    ini.WriteString(kSetup, QStringLiteral("DCRippleLevel"), PlainNumber(s.DCRippleLevel));
    for (int i = 0; i < 3; ++i)
        ini.WriteString(kSetup, QStringLiteral("DCVoltNom%1").arg(i), PlainNumber(s.DCVoltNom[size_t(i)]));
    ini.WriteString(kUser, QStringLiteral("TestedBy"), user.testedBy);
    ini.WriteString(kUser, QStringLiteral("Test_Location"), user.site);
    ini.WriteString(kUser, QStringLiteral("EUT"), user.eut);
    ini.WriteString(kUser, QStringLiteral("Comment"), user.comment);
    return ini.Save(error);
}

bool ReadIec417File(const QString& path, Iec417Settings& settings, Iec417UserTexts& user, QString* error)
{
    const IniFile ini(path);
    if (QFileInfo::exists(path) && !ini.Exists()) {
        if (error) *error = QStringLiteral("The file ") + path + QStringLiteral(" could not be read.");
        return false;
    }
    // A value that is not what its key takes would be read as 0 (or as the number it begins with) and
    // programmed, and one beyond what its key holds as another number: the file is refused naming the key.
    QString mismatch;
    // Only the first problem is kept, so the message names the first bad key in reading order. A
    // missing or blank value passes, leaving the key to its default handling.
    auto check = [&](const QString& key, bool (*takes)(const QString&)) {
        const std::optional<QString> v = ini.Value(kSetup, key);
        if (mismatch.isEmpty() && v && !v->trimmed().isEmpty() && !takes(*v))
            mismatch = QStringLiteral("Type mismatch: [%1] %2 = \"%3\" is not a number").arg(kSetup, key, *v);
    };
    auto range = [&](const QString& key, bool held) {
        if (mismatch.isEmpty() && !held)
            mismatch = QStringLiteral("Overflow: [%1] %2 = \"%3\" is out of range").arg(kSetup, key, ini.ReadString(kSetup, key));
    };
    auto whole = [&](const char* key, int def) {
        // The text is checked before the range, so a word is reported as a type mismatch and not
        // as an overflow.
        check(QLatin1String(key), &IsIntegerText);
        const int v = ini.ReadInt(kSetup, QLatin1String(key), def);
        range(QLatin1String(key), v >= -32768 && v <= 32767);
        // The clamp only keeps the narrowing well defined. For 40000 it gives 32767, but range()
        // has already recorded the overflow and the result is discarded at the end.
        return int16_t(std::clamp(v, -32768, 32767));
    };
    auto number = [&](const QString& key, double def) {
        check(key, &IsPointNumber);
        const double v = ini.ReadNumber(kSetup, key, def);
        // Tested while still a double, because converting a value beyond float's range, such as
        // 1e39, to float is undefined.
        const bool held = std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max());
        range(key, held);
        return held ? float(v) : 0.0f;
    };
    // All reading goes into copies, which reach the caller only after the mismatch test at the
    // end; a bad last key therefore leaves both arguments untouched. Each field is overwritten,
    // and the defaults for missing keys are not those of the struct: FreqMult takes 0 rather than
    // 4, DCRippleLevel 2 rather than 15.
    Iec417Settings s = settings;
    s.PhaseMode = whole("PhaseMode", 0);
    s.LevelIndex = whole("LevelIndex", 0);
    s.FreqIndex = whole("FreqIndex", 0);
    s.FreqMult = whole("FreqMult", 0);
    // Flags are not type checked: text beginning with "true" in any letter case is true, and
    // anything else, including "1", is false.
    for (int i = 0; i < 3; ++i)
        s.VDCNomSelect[size_t(i)] = ini.ReadString(kSetup, QStringLiteral("VDCNomSelect%1").arg(i), QStringLiteral("False"))
                                        .trimmed()
                                        .toUpper()
                                        .startsWith(QLatin1String("TRUE"));
    s.TestTime = number(QStringLiteral("TestTime"), 10);
    s.ACLineFreq = number(QStringLiteral("ACLineFreq"), 50);
    s.DCRippleLevel = number(QStringLiteral("DCRippleLevel"), 2);
    for (int i = 0; i < 3; ++i) s.DCVoltNom[size_t(i)] = number(QStringLiteral("DCVoltNom%1").arg(i), 0);
    Iec417UserTexts u = user;
    auto text = [&](const char* key, QString& into) {
        const QString v = ini.ReadString(kUser, QLatin1String(key));
        if (!v.isEmpty()) into = v;
    };
    text("TestedBy", u.testedBy);
    text("Test_Location", u.site);
    text("EUT", u.eut);
    text("Comment", u.comment);
    if (!mismatch.isEmpty()) {
        if (error) *error = mismatch;
        return false;
    }
    settings = s;
    user = u;
    return true;
}

QString CompleteIec417Name(const QString& name)
{
    // A dot anywhere in the file name counts as an extension, so "run1.5" is returned unchanged.
    // Dots in folder names do not count, because only fileName() is searched.
    if (name.isEmpty() || QFileInfo(name).fileName().contains(QLatin1Char('.'))) return name;
    return name + QLatin1String(kIec417Extension);
}

bool HasIec417Extension(const QString& name)
{
    return QFileInfo(name).suffix().compare(QLatin1String("417"), Qt::CaseInsensitive) == 0;
}

QString Iec417WrongTypeMessage()
{
    return LoadResString(2046) + QStringLiteral("\r\n") + LoadResString(2047) + QLatin1String(kIec417Extension) +
           QLatin1Char('.');
}

// ---- Ripple shape and waveforms.

QStringList RippleWaveformNames()
{
    // The order is a contract: RippleWaveName picks by position, and RippleOffsets and
    // RippleWaveform use the same positions. Entries 4 and 9 belong to the user level.
    return {QStringLiteral("I417DCPR2"), QStringLiteral("I417DCPR5"), QStringLiteral("I417DCPR10"),
            QStringLiteral("I417DCPR15"), QStringLiteral("I417DCPRU"), QStringLiteral("I417DCNR2"),
            QStringLiteral("I417DCNR5"), QStringLiteral("I417DCNR10"), QStringLiteral("I417DCNR15"),
            QStringLiteral("I417DCNRU")};
}

std::array<float, kRippleWaveCount> RippleOffsets(const QString& userLevelText)
{
    // The user level as its entry check takes it: a 0 or a text would divide by zero.
    const float x = Clamp(EntryNumber(userLevelText), 1, 25);
    const std::array<float, 5> levels{2, 5, 10, 15, x};
    std::array<float, kRippleWaveCount> offsets{};
    for (size_t i = 0; i < 5; ++i) {
        // The offset sets the ripple's share of the DC level. For a shape running from -1 to 1, a
        // 10 % level gives offset 20 and a wave from 19 to 21, which is 5 % either side or 10 %
        // peak to peak.
        offsets[i] = 200.0f / levels[i];
        offsets[i + 5] = -offsets[i];
    }
    return offsets;
}

QList<int> DueRippleIndexes(bool loaded, bool userChanged)
{
    QList<int> due;
    // The two flags move the ends of the loops: nothing loaded and no user change gives 0 to 3 and
    // 5 to 8, loaded with a user change gives just 4 and 9, and loaded without a change gives an
    // empty list because the start lies past the end.
    for (int j = loaded ? 4 : 0; j <= (userChanged ? 4 : 3); ++j) due << j;
    for (int k = loaded ? 9 : 5; k <= (userChanged ? 9 : 8); ++k) due << k;
    return due;
}

std::vector<float> RippleWaveform(int index, std::span<const float> shape, const std::array<float, kRippleWaveCount>& offsets)
{
    std::vector<float> buffer(kRipplePoints, 0.0f);
    const float offset = offsets[size_t(std::clamp(index, 0, kRippleWaveCount - 1))];
    for (size_t i = 0; i < buffer.size(); ++i) {
        // A shape shorter than the period is filled with 0, which leaves the rest of the wave flat
        // at the offset.
        const float s = i < shape.size() ? shape[i] : 0.0f;
        // Negative waves already have a negative offset, so offset - s equals -(|offset| + s):
        // with offset -20 and s = 1 the point is -21, the mirror of 21.
        buffer[i] = index < 5 ? s + offset : offset - s;
    }
    return buffer;
}

QString DownloadDurationText(int interfaceType, int baudIndex)
{
    if (interfaceType != InterfaceRs232) return QStringLiteral("15 secs.");
    switch (baudIndex) {
    case 2: return QStringLiteral("2 mins., 30 secs.");
    case 3: return QStringLiteral("1 min, 45 secs.");
    case 4: return QStringLiteral("1 min, 20 secs.");
    default: return QStringLiteral("> 3 mins.");
    }
}

QString ReadRippleShape(const QString& path, std::array<float, kRipplePoints>& shape)
{
    ArbPoints points{};
    const QString error = ReadAbwFile(path, points);
    // Copying only on success keeps the caller's shape after a failed read. The copy runs over the
    // length of ArbPoints, which must not exceed kRipplePoints.
    if (error.isEmpty()) std::copy(points.begin(), points.end(), shape.begin());
    return error;
}

QString RippleShapeMessage(const QString& reason, const QString& fullPath)
{
    return reason + QStringLiteral("\rThe required DC Ripple waveform file \r") + fullPath +
           QStringLiteral("\rcould no be found. Test will be aborted.");
}

// ---- The run.

float SourceFrequency(float lineFreq, int16_t freqMult) { return lineFreq / 2.0f * float(freqMult); }

// The maximum itself is accepted: a 50 Hz line with multiplier 6 gives 150 Hz, which a 150 Hz
// maximum allows.
bool RippleFrequencyRefused(float sourceFreq, float freqMax) { return sourceFreq > freqMax; }

QString RippleFrequencyMessage()
{
    return LoadResString(2510) + QStringLiteral("\r\n") + LoadResString(2511) + QStringLiteral("\r\n") +
           LoadResString(2512) + QStringLiteral("\r\n") + LoadResString(2513);
}

int32_t DwellSeconds(float testTimeMinutes)
{
    // Rounding matters because decimal minutes are inexact as floats: 0.7 minutes comes to
    // slightly less than 42 seconds and would truncate to 41. The clamp then keeps the conversion
    // to int32_t in range.
    const double s = std::nearbyint(double(testTimeMinutes) * 60.0);
    return int32_t(std::clamp(s, 0.0, 2147483647.0));
}

QString FlatWaveName(float volts)
{
    // Zero volts counts as positive, as in RippleWaveName, so the flat and ripple waves of one
    // level have the same polarity.
    return QLatin1String(volts >= 0 ? kFlatPositiveWave : kFlatNegativeWave);
}

QString RippleWaveName(int levelIndex, float volts)
{
    // Level button 2 at -12 V gives 2 + 5 = 7, which is "I417DCNR10".
    const int index = std::clamp(levelIndex, 0, 4) + (volts >= 0 ? 0 : 5);
    return RippleWaveformNames().at(index);
}

QString PreTestStatus(int second)
{
    return LoadResString(2324) + QString::number(second) + LoadResString(2325) + QString::number(kPreTestSeconds) +
           LoadResString(2515);
}

QString DwellStatus(int second, int32_t total)
{
    return LoadResString(2324) + QString::number(second) + LoadResString(2325) + QString::number(total) +
           LoadResString(2326);
}

int32_t DwellAfterUpdate(int32_t j, int32_t total, int interfaceType, bool asciiTransfers)
{
    const int32_t step = interfaceType != InterfaceNiGpib && asciiTransfers ? 2 : 1;
    return std::min(j + step, total);
}

QStringList RegulateDcOutput(float volts, const std::function<std::optional<float>()>& measure,
                             const std::function<void(const QString&)>& send)
{
    QStringList sent;
    // Regulation works on magnitudes, so the commands carry no sign.
    const float target = std::fabs(volts);
    if (target <= 5.0f) return sent;
    float h = target;
    // No wait is made between a command and the next measurement, so any settling time has to come
    // from the callbacks. The sixth pass may still send a command, which is then not measured
    // again.
    for (int pass = 0; pass < 6; ++pass) {
        const std::optional<float> reading = measure();
        if (!reading) break;   // no reading: nothing more is made of it
        const float m = std::fabs(*reading);
        const float e = m - target;
        const float r = std::fabs(e / volts);
        // Written as a negated condition so that a NaN reading also stops the loop. The lower
        // bound is relative to the wanted voltage, the upper one to the present setpoint; an error
        // of 10 % or more ends the regulation uncorrected.
        if (!(r > 0.002f && std::fabs(e) < 0.1f * h)) break;
        // With 100 V wanted and 98 V read, e is -2 and the setpoint rises to 101. Later
        // corrections build on h and not on the target, so they accumulate.
        h -= e / 2.0f;
        const QString command = QStringLiteral("volt:ac ") + FormatNumber(std::fabs(h), QStringLiteral("##0.00"));
        send(command);
        sent << command;
    }
    return sent;
}

// ---- Scope.

int ScopeLabelStep(bool newSyntax, float interval)
{
    // The negated test also catches a NaN interval, and the 0 returned tells ScopeTimeLabels that
    // no step exists.
    if (!(interval > 0)) return 0;
    // The interval is in microseconds: at 40, the new syntax gives 250 samples per label and the
    // old one 50. An interval much longer than the label spacing rounds to 0.
    return RoundHalfEven((newSyntax ? 10000.0 : 2000.0) / double(interval));
}

QList<ScopeLabel> ScopeTimeLabels(int points, float interval, int32_t offset, bool newSyntax)
{
    QList<ScopeLabel> labels;
    const QString mask = QStringLiteral("##0.0");
    labels.append({0, FormatDisplay(double(offset), mask)});
    const int step = ScopeLabelStep(newSyntax, interval);
    // Guards the division below; only the label at point 0 is returned then.
    if (step <= 0) return labels;
    // For 2047 points and a step of 250 this is 8 + 1 = 9, so the last label, at point 2250, lies
    // past the data. Dividing by 1000 turns microseconds into the milliseconds of the offset.
    const int count = RoundHalfEven(double(points) / step) + 1;
    for (int k = 1; k <= count; ++k)
        labels.append({k * step, FormatDisplay(double(interval) * k * step / 1000.0 + offset, mask)});
    return labels;
}

ScopeRange ScopeYRange(float voltage)
{
    if (voltage > 0) return {0.8 * voltage, 1.2 * voltage};
    // The factors swap for a negative voltage to keep min below max: -10 V gives -12 to -8.
    if (voltage < 0) return {1.2 * voltage, 0.8 * voltage};
    return {-1, 1};
}

std::array<float, kScopeSamples> SimulatedScopeTrace(std::span<const float> shape, float level, float volts)
{
    std::array<float, kScopeSamples> trace{};
    for (size_t i = 0; i < kRipplePoints; ++i) {
        const float s = i < shape.size() ? shape[i] : 0.0f;
        // This is the downloaded wave (shape + 200 / level) scaled so that its offset equals
        // volts. At level 10 and 12 V, a shape value of 1 gives 12.6 V.
        trace[i] = (s * level / 200.0f + 1.0f) * volts;
    }
    // Must come before the copy below, so that the second period takes over the replaced last
    // point too.
    trace[kRipplePoints - 1] = trace[0];
    for (size_t i = kRipplePoints; i < kScopeSamples; ++i) trace[i] = trace[i - kRipplePoints];
    return trace;
}

std::array<QString, 3> SimulatedMeasurementTexts(float volts)
{
    return {FormatDisplay(volts, QStringLiteral("##0.00")), FormatDisplay(volts / 10.0f, QStringLiteral("##0.000")),
            FormatDisplay(volts * volts / 10.0f, QStringLiteral("###0.0"))};
}

std::array<QString, 3> MeasurementTexts(const SourceReading& voltReply, const SourceReading& currReply,
                                        const SourceReading& powerReply)
{
    // A reply without a number, or with one no reading is (SCPI's 9.91E37), is no reading: its text stays
    // empty rather than reading 0; so does a value scaled beyond a double's range.
    auto text = [](const SourceReading& reply, double scale, const char* mask) {
        const std::optional<double> v = reply.Exact();
        return v && std::isfinite(*v * scale) ? FormatDisplay(*v * scale, QLatin1String(mask)) : QString();
    };
    return {text(voltReply, 1.0, "##0.00"), text(currReply, 1.0, "##0.000"), text(powerReply, 1000.0, "###0.0")};
}

QString ScopeFetchQuery(bool newSyntax)
{
    return QStringLiteral("fetc:array:volt? 0,8") + (newSyntax ? QString() : QStringLiteral(";*wai"));
}

TestEndTexts Iec417EndTextsFor(const RunEnd& end, const QString& refusedWhat)
{
    // The common texts come first and only the box is replaced, for a failure or a refusal; other
    // kinds of end keep the box TestEndTextsFor gave them.
    TestEndTexts texts = TestEndTextsFor(end, QStringLiteral("Test aborted"));
    // A failure (the trigger system still busy at the wait's bound) is named in a box too.
    if (end.kind == RunEnd::Kind::Failed) texts.box = end.failure;
    if (end.kind == RunEnd::Kind::Refused)
        texts.box = QStringLiteral("The source reported an error ") + refusedWhat + QStringLiteral(":\r\n") + end.read.text
                    + QStringLiteral("Test aborted.");
    return texts;
}
