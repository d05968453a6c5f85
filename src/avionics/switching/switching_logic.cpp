#include "avionics/switching/switching_logic.h"

#include "core/conversions.h"
#include "core/globals.h"
#include "core/roundhalfeven.h"
#include "platform/system/inifile.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

// The builder's single-precision store: every result is kept as a float before the next step.
float S(double value) { return float(value); }

QString Level(float v) { return FormatNumber(v, QStringLiteral("##0.0")); }
QString Slew(float v) { return v == kMaxSlew ? QStringLiteral("max") : FormatNumber(v, QStringLiteral("#0.000")); }
QString Dwell(float v) { return FormatNumber(v, QStringLiteral("#0.000")); }

class RowBuilder {
public:
    explicit RowBuilder(const TransientRowInput& in)
        : mIn(in), mF1(FrequencyEntry(in.f1Text)), mF2(FrequencyEntry(in.f2Text))
    {
        mRow.preview.assign(kPreviewLast + 1, 0.0f);
        mVolt << Level(in.unom);
        mSlew << QStringLiteral("max");
        mDwell << QStringLiteral("0.01");
        mFreq << mF1;
        mRow.points = 1;
        Preview(kPreviewLeadIn, in.unom);
    }

    // One list point; `freq` null for the points of Figure A, which add no frequency.
    void Point(float level, float slew, float dwell, const QString* freq)
    {
        mVolt << Level(level);
        mSlew << Slew(slew);
        mDwell << Dwell(dwell);
        if (freq) mFreq << *freq;
        ++mRow.points;
    }
    // A value of the preview; those beyond the curve are dropped.
    void Preview(float value)
    {
        if (mNext <= kPreviewLast) mRow.preview[size_t(mNext)] = value;
        ++mNext;
    }
    void Preview(int count, float value)
    {
        for (int i = 0; i < count; ++i) Preview(value);
    }

    void FigureA()
    {
        const float u = mIn.unom;
        if (mIn.t2 > 1) {
            const float w = S(mIn.t2 / 1000.0);
            Point(0.0f, S(double(u) / double(w)), w, nullptr);
            for (int z = 1; z <= mIn.t2; ++z) Preview(S(u - S(double(z) * u / mIn.t2)));
        }
        Point(0.0f, kMaxSlew, S(mIn.t1 / 1000.0), nullptr);
        Preview(mIn.t1, 0.0f);
        if (mIn.t3 > 1) {
            const float w = S(mIn.t3 / 1000.0);
            Point(u, S(double(u) / double(w)), w, nullptr);
            for (int z = 1; z <= mIn.t3; ++z) Preview(S(double(z) * u / mIn.t3));
        }
    }

    void FigureB()
    {
        const float u = mIn.unom;
        const int t1 = mIn.t1, t2 = mIn.t2, t3 = mIn.t3;
        const float ms1 = 0.001f;
        float x = u;
        if (t1 > 2) {
            if (t2 == 1) {
                x = S(0.1 * u);
                Point(x, S(0.9 * u / 0.001), ms1, &mF1);
                Preview(x);
            } else if (t2 >= 5) {
                float d = S(t2 / 5.0);
                const int p = RoundHalfEven(d);
                int n = 5;
                if (t2 > t1) {
                    n = RoundHalfEven(t1 / double(d));
                    if (n == 0) {
                        n = 1;
                        d = 1.0f;
                    }
                }
                const float w = S(d / 1000.0);
                for (int v = 1; v <= n; ++v) {
                    const float s = S(0.93 * u / std::pow(2.0, v));
                    const float b = x;
                    x = S(x - s);
                    const float slew = w == ms1 ? kMaxSlew : S(s / (double(w) - 0.001));
                    Point(x, slew, w, &mF1);
                    for (int z = 1; z <= p; ++z) Preview(S(b - S((z - 1) * double(s) / p)));
                }
            } else {
                for (int v = 1; v <= t2; ++v) {
                    const float s = S(0.93 * u / std::pow(2.0, v));
                    x = S(x - s);
                    Point(x, S(s / 0.001), ms1, &mF1);
                    Preview(x);
                }
            }
            if (t2 < t1) {
                const float w = S((t1 - t2) / 1000.0);
                float slew = kMaxSlew;
                if (w > ms1) slew = w <= 0.1f ? S(x / (double(w) - 0.001)) : S(x / (double(w) - 0.002));
                Point(0.0f, slew, w, &mF2);
                Preview(t1 - t2 + 1, 0.0f);
                x = 0.0f;
            }
        } else if (t2 == 1) {
            Point(0.0f, kMaxSlew, S(t1 / 1000.0), &mF1);
            Preview(t1, 0.0f);
            x = 0.0f;
        } else {
            x = S((1.0 - double(t1) / t2) * u);
            Point(x, kMaxSlew, ms1, &mF1);
            Preview(x);
            if (t1 == 2) {
                // Below 0 V (T2 of 2 or 3) would reverse the polarity of a DC output: held at 0 V.
                x = std::max(0.0f, S((1.0 - 4.0 / t2) * u));
                Point(x, kMaxSlew, ms1, &mF1);
                Preview(2, x);
            }
        }

        // The rise in halving steps towards 0.93 Unom, then the step to Unom.
        int n = t3, p = 1;
        float w = ms1;
        if (t3 >= 5) {
            const float d = S(t3 / 5.0);
            n = 5;
            p = RoundHalfEven(d);
            w = S(d / 1000.0);
        }
        const float x0 = x;
        float slew = kMaxSlew;
        for (int v = 1; v <= n; ++v) {
            const float r = S((0.93 * u - x0) / std::pow(2.0, v));
            const float b = x;
            x = S(x + r);
            slew = w > ms1 ? S(S(r / w) + 100) : kMaxSlew;
            Point(x, slew, w, &mF2);
            for (int z = 1; z <= p; ++z) Preview(S(b + S((z - 1) * double(r) / p)));
        }
        slew = w > ms1 ? S(S(u - x) / (double(w) - 0.001)) : kMaxSlew;
        Point(u, slew, w, &mF2);
        Preview(u);
    }

    TransientRow Finish()
    {
        float delay = mIn.delay;
        if (delay == 0.0f) {
            delay = 0.001f;
            mRow.delayReplaced = true;
        }
        mRow.delay = delay;
        Point(mIn.unom, kMaxSlew, delay, &mF2);
        for (int i = mNext; i <= kPreviewLast; ++i) mRow.preview[size_t(i)] = mIn.unom;
        mRow.voltList = QStringLiteral("list:volt ") + mVolt.join(QLatin1Char(','));
        mRow.slewList = QStringLiteral("list:volt:slew ") + mSlew.join(QLatin1Char(','));
        mRow.dwellList = QStringLiteral("list:dwell ") + mDwell.join(QLatin1Char(','));
        mRow.freqList = QStringLiteral("list:freq ") + mFreq.join(QLatin1Char(','));
        return std::move(mRow);
    }

private:
    const TransientRowInput& mIn;
    const QString mF1, mF2;
    QStringList mVolt, mSlew, mDwell, mFreq;
    TransientRow mRow;
    int mNext = 0;
};

const QString kPhaseSelection = QStringLiteral("PhaseSelection");
const QString kUserSettings = QStringLiteral("UserSettings");

} // namespace

int CellTime(double value)
{
    const int t = RoundHalfEven(value);
    return t < 1 ? 1 : t;
}

int CellTime(const QString& text)
{
    return CellTime(double(ToSingle(text)));
}

QString FrequencyEntry(const QString& text)
{
    // Typed in the box or read from a table file: a point or the locale's comma.
    float v = 0;
    return TryParseSingle(text, v) ? FormatNumber(v, QStringLiteral("#0.0")) : text;
}

TransientRow BuildRowTransient(const TransientRowInput& input)
{
    TransientRowInput in = input;
    in.t1 = std::max(1, in.t1);
    in.t2 = std::max(1, in.t2);
    in.t3 = std::max(1, in.t3);
    RowBuilder b(in);
    if (in.figure == FigureA) b.FigureA();
    else b.FigureB();
    return b.Finish();
}

// ---- The run's commands.

QStringList RowSendCommands(const TransientRow& row, bool table2, bool hvt)
{
    QStringList c;
    c << (hvt ? QStringLiteral("inst:coup all;:list:rep 0") : QStringLiteral("inst:coup all;:list:rep 0;:list:ttlt 1"));
    c << row.voltList << row.slewList << row.dwellList;
    if (table2) c << QStringLiteral("freq:mode list") << QStringLiteral("list:freq:slew max") << row.freqList;
    else c << QStringLiteral("freq:mode fix");
    return c;
}

QString SwitchingEndText(const QString& result, const QString& cause)
{
    if (result == QLatin1String(kSwitchingCompleted)) return QStringLiteral("Execution completed...");
    if (result == QLatin1String(kSwitchingAborted)) return QStringLiteral("Execution aborted by user...");
    if (result == QLatin1String(kSwitchingSourceError) && cause.isEmpty()) return QStringLiteral("Execution stopped: source error.");
    if (!cause.isEmpty()) return QStringLiteral("Execution stopped: ") + cause + QLatin1Char('.');
    return QStringLiteral("Execution stopped: not every row was run.");
}

SwitchingEndTexts SwitchingEndTextsFor(const RunEnd& end, bool everyRowRan)
{
    QString result, cause;
    switch (end.kind) {
    case RunEnd::Kind::Completed: result = QLatin1String(everyRowRan ? kSwitchingCompleted : kSwitchingNotCompleted); break;
    case RunEnd::Kind::Stopped:
        if (end.outputOpened) return {QLatin1String(kRunStoppedOutputOpenedResult), QLatin1String(kRunStoppedOutputOpenedText)};
        result = QLatin1String(kSwitchingAborted);
        break;
    case RunEnd::Kind::Refused:
        result = QLatin1String(kSwitchingSourceError);
        cause = QStringLiteral("the source reported ") + end.read.Named();
        break;
    case RunEnd::Kind::LinkLost:
        // Aborted, and why, as every report names a lost source; the status names the way back.
        return {LostRunResult(end), LostRunStatus(end)};
    case RunEnd::Kind::Failed:
        result = QLatin1String(kSwitchingNotCompleted);
        cause = end.failure;
        break;
    }
    return {result, SwitchingEndText(result, cause)};
}

QStringList NominalCommands(bool dc, bool threePhase, const std::array<bool, 3>& ticked, float voltage, float frequency)
{
    QStringList c;
    if (!dc) c << QStringLiteral("freq ") + FormatNumber(frequency, QStringLiteral("##0.0"));
    const int phases = threePhase ? 3 : 1;
    for (int i = 0; i < phases; ++i) {
        if (!ticked[size_t(i)]) continue;
        c << QStringLiteral("inst:nsel %1;:volt:%2 ").arg(i + 1).arg(dc ? QStringLiteral("dc") : QStringLiteral("ac"))
                 + FormatNumber(voltage, QStringLiteral("##0.0"));
    }
    return c;
}

QStringList SetPhaseListModesCommands(const std::array<bool, 3>& ticked, bool threePhase)
{
    if (ticked[0] && ticked[1] && ticked[2])
        return {QStringLiteral("inst:coup all"), QStringLiteral("volt:mode list;:volt:slew:mode list")};
    QStringList c{QStringLiteral("inst:coup none")};
    const int phases = threePhase ? 3 : 1;
    for (int i = 0; i < phases; ++i)
        c << QStringLiteral("inst:nsel %1").arg(i + 1)
                 + (ticked[size_t(i)] ? QStringLiteral(";:volt:mode list;:volt:slew:mode list")
                                      : QStringLiteral(";:volt:mode fix;:volt:slew:mode fix"));
    return c;
}

QStringList SetupTriggerCommands(const QString& repeatText, bool retrigger)
{
    return {QStringLiteral("trig:tran:source imm;:list:step auto;:list:coun ") + repeatText,
            retrigger ? QStringLiteral("trig:coun all") : QStringLiteral("trig:coun none"),
            QStringLiteral("outp:ttlt 1;ttlt:sour bot"), QStringLiteral(":init:cont 0;:trig:sync:sour imm")};
}

QString GetListResetCommand(int index, const ListResetConditions& c)
{
    switch (index) {
    case 1: return QStringLiteral("list:dwell 1");
    case 2: return QStringLiteral("list:freq ") + FormatNumber(c.frequency, QStringLiteral("#0.0"));
    case 3: case 5: case 8: case 11: return QStringLiteral("list:volt:slew max");
    case 4: case 7: case 10: return QStringLiteral("list:volt 0");
    case 6: case 9: case 12: return c.hvt ? QString() : QStringLiteral("list:func sine");
    case 13: return QStringLiteral("list:rep 0");
    case 14: return c.hvt ? QString() : QStringLiteral("list:ttlt 0");
    default: return {};
    }
}

QStringList ResetListCommands(const ListResetConditions& c)
{
    QStringList out;
    auto entry = [&](int i) { out << GetListResetCommand(i, c); };
    entry(1);
    if (!c.dc) {
        entry(2);
        entry(3);
    }
    out << QStringLiteral("inst:coup none;:inst:nsel 1");
    entry(4);
    entry(5);
    if (!c.dc) entry(6);
    if (c.threePhase) {
        if (!c.splitPhase) {
            out << QStringLiteral("inst:nsel 2");
            entry(7);
            entry(8);
            if (!c.dc) entry(9);
        }
        out << QStringLiteral("inst:nsel 3");
        entry(10);
        entry(11);
        if (!c.dc) entry(12);
    }
    entry(13);
    entry(14);
    return out;
}

QStringList SetFixedModesCommands(bool dc, bool optAdv, bool hvt)
{
    QStringList c;
    if (!dc) c << QStringLiteral("freq:mode fix;:freq:slew:mode fix");
    c << QStringLiteral("inst:coup all") << QStringLiteral("volt:mode fix;:volt:slew:mode fix");
    if (optAdv && !dc && !hvt) c << QStringLiteral("func:mode fix");
    return c;
}

bool IsBusyReply(const StateReply& reply) { return reply.StartsWith(QStringLiteral("BUSY")); }

double RunLimitSeconds(const TransientRow& row, const QString& repeatText)
{
    double seconds = 0;
    const QString dwells = row.dwellList.section(QLatin1Char(' '), 1);
    for (const QString& d : dwells.split(QLatin1Char(','), Qt::SkipEmptyParts)) seconds += std::fabs(LeadingNumber(d));
    const double repeat = std::clamp(std::fabs(LeadingNumber(repeatText)), 1.0, 1.0e6);
    return seconds * repeat + 60.0;
}

// ---- Entry checks.

std::optional<float> CheckNominalVoltage(const QString& text, float maxVoltage)
{
    float v = 0;
    if (!TryParseSingle(text, v) || std::fabs(v) > maxVoltage) return std::nullopt;
    return v;
}

std::optional<float> CheckNominalFrequency(const QString& text, float minFreq, float maxFreq)
{
    float v = 0;
    if (!TryParseSingle(text, v) || v < minFreq || v > maxFreq) return std::nullopt;
    return v;
}

float CheckDelay(const QString& text) { return std::max(ToSingle(text), 0.001f); }

float PresentMaxVoltage()
{
    if (gOutputMode == ModeDc) return gVoltRange == RangeLow ? gVdcLowMax : gVdcHighMax;
    if (gVoltRange == RangeLow) return gVacLowMax;
    return gVoltRange == RangeHigh ? gVacHighMax : gVacOptMax;
}

YRange GraphYRange(bool dc, float v)
{
    const float top = S(1.1 * v);
    if (dc) return {-std::fabs(top), std::fabs(top)};
    return {0.0f, top};
}

QString GraphTitle(int titleNumber, const QString& userTestFileName)
{
    return QStringLiteral("Transient Type N = ")
           + (titleNumber > 0 ? QString::number(titleNumber) : FileNameOfPath(userTestFileName));
}

QString GraphPointLabel(int point) { return FormatNumber(point - kPreviewLeadIn, QStringLiteral("##0")); }

int PreviewEventPoints(const std::vector<float>& preview)
{
    const int size = int(preview.size());
    if (size == 0) return 0;
    const float unom = preview.front();
    int last = -1;
    for (int i = size - 1; i >= 0 && last < 0; --i)
        if (preview[size_t(i)] != unom) last = i;
    // The event's span and its lead-in, with the lead-in again after it, on whole tens (the labels').
    const int end = last + 1 + kPreviewLeadIn;
    const int points = std::max(100, (end + 9) / 10 * 10 + 1);
    return std::min(size, points);
}

// ---- Figures and tables.

const TableChoice& TableChoiceFor(int figure)
{
    static const TableChoice kChoices[] = {
        {"ABD010018_TransTableA.ini", 5,
         {"1", "2", "3", "4", "5", "10", "20", "50", "100", "200"}, "Time Tt:", true, 1455},
        {"ABD010018_TransTable11.ini", 4,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}, "Type No:", false, 1215},
        {"ABD010018_TransTable12.ini", 4, {"1", "2", "3", "4", "5"}, "Type No:", false, 1215},
        {"ABD010018_TransTable2.ini", 1, {"I", "II", "III", "IV", "V", "VI"}, "Type No:", false, 495},
    };
    return kChoices[std::clamp(figure, 0, 3)];
}

bool ReadTransientTable(const QString& path, SwitchingTable& table, QString* error)
{
    const IniFile ini(path);
    if (!ini.Exists() && QFileInfo::exists(path)) {
        if (error) *error = QStringLiteral("The file ") + path + QStringLiteral(" cannot be read.");
        return false;
    }
    SwitchingTable read = table;
    for (int i = 0; i < 11; ++i) {
        const QString section = QStringLiteral("TransientType%1").arg(i + 1);
        for (int j = 0; j < 5; ++j) {
            // The times are 16-bit integers.
            const int v = ini.ReadInt(section, QStringLiteral("Time%1").arg(j + 1), 1);
            read.times[size_t(i)][size_t(j)] = std::clamp(v, -32768, 32767);
        }
        for (int k = 0; k < 2; ++k) {
            const QString f = ini.ReadString(section, QStringLiteral("FreqF%1").arg(k + 1), QStringLiteral("400")).trimmed();
            if (!f.isEmpty()) read.freqTexts[size_t(i)][size_t(k)] = f;
        }
    }
    table = read;
    return true;
}

QList<std::array<int, 3>> TableTypeRows(const SwitchingTable& table, int type, int rows)
{
    const auto& t = table.times[size_t(std::clamp(type, 1, 11) - 1)];
    // Row 1 (Time2, Time4), row 2 (Time2, Time5), row 3 (Time3, Time4), row 4 and 5 (Time3, Time5).
    static const int kPairs[5][2] = {{1, 3}, {1, 4}, {2, 3}, {2, 4}, {2, 4}};
    QList<std::array<int, 3>> out;
    for (int r = 0; r < std::min(rows, 5); ++r) {
        if (r == 4 && rows != 5) break;
        out.append({t[0], t[size_t(kPairs[r][0])], t[size_t(kPairs[r][1])]});
    }
    return out;
}

// ---- User test files.

bool ReadUserTestFile(const QString& path, int rowCount, bool dc, UserTestFile& file, QString* error)
{
    const IniFile ini(path);
    if (!ini.Exists()) {
        if (error)
            *error = QFileInfo::exists(path) ? QStringLiteral("The file ") + path + QStringLiteral(" cannot be read.")
                                             : QStringLiteral("File not found: ") + path;
        return false;
    }
    UserTestFile read;
    for (int i = 1; i <= rowCount; ++i) {
        std::array<int, 3> row{};
        for (int j = 0; j < 3; ++j)
            row[size_t(j)] = ini.ReadInt(QStringLiteral("Row%1").arg(i), QStringLiteral("Time%1").arg(j + 1), 1);
        read.rows.append(row);
    }
    auto text = [&](const char* key, const QString& def) -> std::optional<QString> {
        const QString v = ini.ReadString(kUserSettings, QLatin1String(key), def).trimmed();
        if (v.isEmpty()) return std::nullopt;
        return v;
    };
    read.vnom = text("Vnom", QStringLiteral("5"));
    read.fnom = text("Fnom", dc ? QStringLiteral("DC") : QStringLiteral("400"));
    read.delay = text("Delay", QStringLiteral("1"));
    read.repeat = text("Repeat", QStringLiteral("1"));
    read.retrigger = ini.ReadInt(kUserSettings, QStringLiteral("RetriggerFlag"), 0);
    read.freqF1 = text("FreqF1", QStringLiteral("400"));
    read.freqF2 = text("FreqF2", QStringLiteral("400"));
    for (int j = 0; j < 3; ++j) read.phases[size_t(j)] = ini.ReadInt(kPhaseSelection, QStringLiteral("Phase%1").arg(j), 1);
    file = read;
    return true;
}

bool WriteUserTestFile(const QString& path, const QList<std::array<QString, 3>>& rows, const UserTestSettings& s,
                       QString* error)
{
    // Every cell first: a grid that cannot be saved whole leaves the file as it was.
    QList<std::array<int, 3>> times;
    for (int i = 0; i < rows.size(); ++i) {
        std::array<int, 3> row{};
        for (int j = 0; j < 3; ++j) {
            float v = 0;
            if (!TryParseSingle(rows[i][size_t(j)], v)) {
                if (error)
                    *error = QStringLiteral("Row %1, column %2 of the grid holds no time. The file was not saved.")
                                 .arg(i + 1)
                                 .arg(j + 1);
                return false;
            }
            row[size_t(j)] = RoundHalfEven(v);
        }
        times.append(row);
    }
    IniFile ini(path);
    for (int i = 0; i < times.size(); ++i)
        for (int j = 0; j < 3; ++j)
            ini.WriteString(QStringLiteral("Row%1").arg(i + 1), QStringLiteral("Time%1").arg(j + 1),
                            QString::number(times[i][size_t(j)]));
    ini.WriteString(kUserSettings, QStringLiteral("Vnom"), s.vnom);
    ini.WriteString(kUserSettings, QStringLiteral("Fnom"), s.fnom);
    ini.WriteString(kUserSettings, QStringLiteral("Delay"), s.delay);
    ini.WriteString(kUserSettings, QStringLiteral("Repeat"), s.repeat);
    ini.WriteString(kUserSettings, QStringLiteral("RetriggerFlag"), s.retrigger ? QStringLiteral("1") : QStringLiteral("0"));
    ini.WriteString(kUserSettings, QStringLiteral("FreqF1"), s.freqF1);
    ini.WriteString(kUserSettings, QStringLiteral("FreqF2"), s.freqF2);
    for (int j = 0; j < 3; ++j)
        ini.WriteString(kPhaseSelection, QStringLiteral("Phase%1").arg(j), s.phases[size_t(j)] ? QStringLiteral("1") : QStringLiteral("0"));
    return ini.Save(error);
}

QString WithUserFileExtension(const QString& name)
{
    return name.contains(QLatin1Char('.')) ? name : name + QLatin1String(kUserFileExtension);
}

bool HasUserFileExtension(const QString& name)
{
    return name.endsWith(QLatin1String(kUserFileExtension), Qt::CaseInsensitive);
}
