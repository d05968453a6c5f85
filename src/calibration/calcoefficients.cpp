#include "calibration/calcoefficients.h"
#include "calibration/calreading.h"

#include "calibration/calaccess.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "io/queryanswer.h"
#include "link/predicates.h"
#include "io/waits.h"
#include "platform/events/msgbox.h"
#include "io/replyread.h"
#include "io/readpass.h"

#include <QLocale>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kCoefficientsQueryTimeout = 2;
const char* const kFactorDefault = "1.0000,1.0000,1.0000,1.0000,1.0000,1.0000,1.0000";

QString CellName(const char* array, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index);
}

// Table rows of one phase before the cell index is known: n, label, query, write.
struct RowDef {
    int n;
    const char* label;
    const char* query;
    const char* write;
};

const RowDef kOldOutput[] = {
    {0, "DC offset adjust:", "CAL:VOLT:LRAN:ZERO?", "CAL:VOLT:LRAN:ZERO "},
    {1, "Full Scale 60 Hz:", "CAL:VOLT:LRAN?", "CAL:VOLT:LRAN "},
    {2, "Full Scale 400 Hz:", "CAL:VOLT:LRAN:HFR?", "CAL:VOLT:LRAN:HFR "},
    {3, "DC offset adjust:", "CAL:VOLT:DC:LRAN:ZERO?", "CAL:VOLT:DC:LRAN:ZERO "},
    {4, "Positive Full Scale:", "CAL:VOLT:DC:LRAN:POS?", "CAL:VOLT:DC:LRAN:POS "},
    {5, "Negative Full Scale:", "CAL:VOLT:DC:LRAN:NEG?", "CAL:VOLT:DC:LRAN:NEG "},
    {6, "DC offset adjust:", "CAL:VOLT:HRAN:ZERO?", "CAL:VOLT:HRAN:ZERO "},
    {7, "Full Scale 60 Hz:", "CAL:VOLT:HRAN?", "CAL:VOLT:HRAN "},
    {8, "Full Scale 400 Hz:", "CAL:VOLT:HRAN:HFR?", "CAL:VOLT:HRAN:HFR "},
    {9, "DC offset adjust:", "CAL:VOLT:DC:HRAN:ZERO?", "CAL:VOLT:DC:HRAN:ZERO "},
    {10, "Positive Full Scale:", "CAL:VOLT:DC:HRAN:POS?", "CAL:VOLT:DC:HRAN:POS "},
    {11, "Negative Full Scale:", "CAL:VOLT:DC:HRAN:NEG?", "CAL:VOLT:DC:HRAN:NEG "},
};

const RowDef kOldMeasure[] = {
    {0, "Volt AC Full Scale:", "CAL:MEAS:VOLT:FSC?", "CAL:MEAS:VOLT:FSC "},
    {1, "Volt DC Full Scale:", "CAL:MEAS:VOLT:DC:FSC?", "CAL:MEAS:VOLT:DC:FSC "},
    {2, "Volt DC Offset:     ", "CAL:MEAS:VOLT:DC:ZERO?", "CAL:MEAS:VOLT:DC:ZERO "},
    {3, "Curr AC Full Scale:", "CAL:MEAS:CURR:FSC?", "CAL:MEAS:CURR:FSC "},
    {4, "Curr DC Full Scale:", "CAL:MEAS:CURR:DC:FSC?", "CAL:MEAS:CURR:DC:FSC "},
    {5, "Curr DC Offset:        ", "CAL:MEAS:CURR:DC:ZERO?", "CAL:MEAS:CURR:DC:ZERO "},
    {6, "Volt AC Full Scale:", "CAL:MEAS:VOLT:TEMP:FSC?", "CAL:MEAS:VOLT:TEMP:FSC "},
    {7, "Volt DC Full Scale:", "CAL:MEAS:VOLT:TEMP:DC:FSC?", "CAL:MEAS:VOLT:TEMP:DC:FSC "},
    {8, "Volt DC Offset:     ", "CAL:MEAS:VOLT:TEMP:DC:ZERO?", "CAL:MEAS:VOLT:TEMP:DC:ZERO "},
    {9, "Curr AC Full Scale:", "CAL:MEAS:CURR:TEMP:FSC?", "CAL:MEAS:CURR:TEMP:FSC "},
    {10, "Curr DC Full Scale:", "CAL:MEAS:CURR:TEMP:DC:FSC?", "CAL:MEAS:CURR:TEMP:DC:FSC "},
    {11, "Curr DC Offset:        ", "CAL:MEAS:CURR:TEMP:DC:ZERO?", "CAL:MEAS:CURR:TEMP:DC:ZERO "},
};

// Table 3 in the order Z(p), Z(p+3), Z(p+6), Z(p+9): old-syntax texts (the newer syntax writes them in
// lower case).
const RowDef kImpedance[] = {
    {0, "Min Resistance:", "CAL:IMP:REAL:ZERO?", "CAL:IMP:REAL:ZERO "},
    {3, "Min Inductance:", "CAL:IMP:REAC:ZERO?", "CAL:IMP:REAC:ZERO "},
    {6, "Cal Resistance:", "CAL:IMP:REAL:FSC?", "CAL:IMP:REAL:FSC "},
    {9, "Cal Inductance:", "CAL:IMP:REAC:FSC?", "CAL:IMP:REAC:FSC "},
};

const RowDef kNewOutput[] = {
    {0, "DC offset adjust-AC:", "cal:volt:lran:zero?", "cal:volt:lran:zero "},
    {1, "DC offset adjust-hiF:", "cal:volt:hran:zero?", "cal:volt:hran:zero "},
    {2, "Full Scale 60 Hz:", "cal:volt:hran?", "cal:volt:hran "},
    {3, "DC offset adjust-DC:", "cal:volt:dc:hran:zero?", "cal:volt:dc:hran:zero "},
};

const RowDef kNewMeasure[] = {
    {0, "Volt AC Full Scale:", "cal:meas:volt:fsc?", "cal:meas:volt:fsc "},
    {1, "Curr AC Full Scale:", "cal:meas:curr:fsc?", "cal:meas:curr:fsc "},
    {2, "Volt DC Full Scale:", "cal:meas:volt:dc:fsc?", "cal:meas:volt:dc:fsc "},
    {3, "Curr DC Full Scale:", "cal:meas:curr:dc:fsc?", "cal:meas:curr:dc:fsc "},
};

CalRow Row(const char* array, int index, const RowDef& d, CalShow show, bool lower = false)
{
    CalRow r;
    r.cell = CellName(array, index);
    r.label = QLatin1String(d.label);
    r.query = lower ? QString::fromLatin1(d.query).toLower() : QString::fromLatin1(d.query);
    r.write = lower ? QString::fromLatin1(d.write).toLower() : QString::fromLatin1(d.write);
    r.show = show;
    return r;
}

CalRow Row(const QString& cell, const char* label, const char* query, const char* write, CalShow show)
{
    return CalRow{cell, QLatin1String(label), QLatin1String(query), QLatin1String(write), show};
}

// A cell's number, always written with a point.
bool CellNumber(const QString& text, double& value)
{
    bool ok = false;
    value = QLocale::c().toDouble(text.trimmed(), &ok);
    // SCPI's codes for "not a number" and the infinities are no coefficient: never written to a source.
    return ok && CalNumberUsable(value);
}

// A reply's number: the one rule for a reply read as a number (a point whatever the locale).
// A reply shown with a mask: a reading formatted; an empty reply, and one that is no reading, no
// coefficient (the cell left empty, as an unanswered one).
QString Masked(const SourceReading& reply, const QString& mask)
{
    const std::optional<float> v = reply.Value();
    if (!v) return QString();
    return FormatNumber(*v, mask);
}

double Random()
{
    return QRandomGenerator::global()->generateDouble();
}

QString Whole(double v)
{
    return QString::number(qint64(std::floor(v)));
}

const char* PhaseLetterText(int phase)
{
    static const char* const kLetters[] = {"A", "B", "C"};
    return kLetters[phase];
}

} // namespace

QString DefaultCellText(const QString& cell)
{
    if (cell.startsWith(QLatin1String("Temp("))) return QStringLiteral("23.0");
    if (cell.startsWith(QLatin1String("HarmCal("))) return QLatin1String(kFactorDefault);
    return QStringLiteral("0");
}

CalCoefficientSet::CalCoefficientSet(CalDialect dialect)
    : mDialect(dialect)
{
    const bool old = dialect == CalDialect::Old;
    const int perPhase = old ? 12 : 4;
    for (int i = 0; i < 3 * perPhase; ++i) {
        mCells[CellName("OutCoef", i)] = QStringLiteral("0");
        mCells[CellName("MeasCoef", i)] = QStringLiteral("0");
        if (old) mCells[CellName("Temp", i)] = DefaultCellText(QStringLiteral("Temp("));
    }
    for (int i = 0; i < 12; ++i) mCells[CellName("Z", i)] = QStringLiteral("0");
    for (int p = 0; p < 3; ++p) {
        mCells[CellName("PhaseCal", p)] = QStringLiteral("0");
        if (!old) {
            mCells[CellName("IHarmCal", p)] = QStringLiteral("0");
            mCells[CellName("IHarmFCal", p)] = QStringLiteral("0");
            mCells[CellName("HarmCal", p)] = QLatin1String(kFactorDefault);
        }
    }
}

void CalCoefficientSet::SetCell(const QString& name, const QString& text)
{
    if (mCells.contains(name)) mCells[name] = text;
}

bool CalImpedanceCondition(CalDialect dialect)
{
    if (dialect == CalDialect::New) return HasProgrammableImpedance(gModelIndex);
    return gPhaseMode == PhaseThree
           && (gModelIndex == 0 || gModelIndex == 5 || gModelIndex == 28 || gModelIndex == 40);
}

bool CalHarmonicsCondition()
{
    return gOption[Opt413] == 1;
}

bool CalReadsHighFrequencyFactors()
{
    const float threshold = gModelName == QLatin1String("KQ15-1Ze") ? 0.4f : 4.2f;
    return gFirmwareRevNum >= threshold;
}

bool CalWritesHighFrequencyFactors()
{
    return gFirmwareRevNum >= 4.2f;
}

QList<int> CalVisitedPhases()
{
    if (gPhaseMode != PhaseThree) return {0};
    if (IsSplitPhase(gModelIndex)) return {0, 2};
    return {0, 1, 2};
}

QList<CalRow> CalReadRows(CalDialect dialect, int p)
{
    QList<CalRow> rows;
    const bool impedance = CalImpedanceCondition(dialect);
    if (dialect == CalDialect::Old) {
        for (const RowDef& d : kOldOutput) rows << Row("OutCoef", 12 * p + d.n, d, CalShow::AsReceived);
        if (impedance)
            for (const RowDef& d : kImpedance) rows << Row("Z", p + d.n, d, CalShow::AsReceived);
        for (const RowDef& d : kOldMeasure) rows << Row("MeasCoef", 12 * p + d.n, d, CalShow::CoefTemp);
        rows << Row(CellName("PhaseCal", p), "Phase Angle Coefficients:", "CAL:PHASE?", "CAL:PHASE ", CalShow::AsReceived);
        return rows;
    }
    for (const RowDef& d : kNewOutput)
        rows << Row("OutCoef", 4 * p + d.n, d, d.n < 2 ? CalShow::WholeValue : CalShow::WholeText);
    if (impedance)
        for (const RowDef& d : kImpedance) rows << Row("Z", p + d.n, d, CalShow::TwoDecimals, true);
    for (const RowDef& d : kNewMeasure) rows << Row("MeasCoef", 4 * p + d.n, d, CalShow::AsReceived);
    rows << Row(CellName("PhaseCal", p), "Phase Angle Coefficients:", "cal:phase?", "cal:phase ", CalShow::OneDecimal);
    if (CalHarmonicsCondition()) {
        rows << Row(CellName("IHarmCal", p), "I-Harmonic Cal:", "cal:ihar?", "cal:ihar ", CalShow::IHarm);
        if (CalReadsHighFrequencyFactors())
            rows << CalRow{CellName("HarmCal", p), QStringLiteral("Harm Cal %1: ").arg(QLatin1String(PhaseLetterText(p))),
                           QStringLiteral("cal:volt:hfr?"), QStringLiteral("cal:volt:hfr "), CalShow::AsReceived};
    }
    return rows;
}

void StoreCalReply(CalCoefficientSet& set, const CalRow& row, const QueryAnswer& answer)
{
    const ReplyFields fields = answer.Fields();
    const SourceReading reply = answer.Reading();
    // No reply is no coefficient: its cells are left empty (never a 0 or a default shown as read); nor is
    // a reply that holds SCPI's "not a number" in place of one of its values.
    if (answer.NothingCame() || CalReplyHoldsCode(fields)) {
        set.SetCell(row.cell, QString());
        if (row.show == CalShow::CoefTemp) set.SetCell(QString(row.cell).replace(QLatin1String("MeasCoef"), QLatin1String("Temp")), QString());
        if (row.show == CalShow::IHarm) set.SetCell(QString(row.cell).replace(QLatin1String("IHarmCal"), QLatin1String("IHarmFCal")), QString());
        return;
    }
    switch (row.show) {
    case CalShow::AsReceived:
        // Kept as the source wrote it when each of its comma-separated values is a reading; else no coefficient.
        set.SetCell(row.cell, fields.AsWritten());
        break;
    case CalShow::WholeValue:
        // A reply that is no number is no coefficient: its cell is left empty, as an unanswered one, and
        // the write-back refuses it (never a 0 written back for it).
        set.SetCell(row.cell, Masked(reply, QStringLiteral("##0")));
        break;
    case CalShow::WholeText: set.SetCell(row.cell, Masked(reply, QStringLiteral("##0"))); break;
    case CalShow::TwoDecimals: set.SetCell(row.cell, Masked(reply, QStringLiteral("##0.00"))); break;
    case CalShow::OneDecimal: set.SetCell(row.cell, Masked(reply, QStringLiteral("##0.0"))); break;
    case CalShow::CoefTemp: {
        if (fields.Count() < 2) break;
        // Each field as the source wrote it when it is a reading; a field that is none leaves its cell empty
        // (the temperature is all that follows the first comma: one reading, or none).
        const SourceReading none;
        set.SetCell(row.cell, fields.Field(0).AsWritten());
        set.SetCell(QString(row.cell).replace(QLatin1String("MeasCoef"), QLatin1String("Temp")),
                    (fields.Count() == 2 ? fields.Field(1) : none).AsWritten());
        break;
    }
    case CalShow::IHarm: {
        const SourceReading none;
        set.SetCell(row.cell, Masked(fields.Field(0), QStringLiteral("##0")));
        set.SetCell(QString(row.cell).replace(QLatin1String("IHarmCal"), QLatin1String("IHarmFCal")),
                    fields.Count() < 2 ? QStringLiteral("1500")
                                       : Masked(fields.Count() == 2 ? fields.Field(1) : none, QStringLiteral("##0")));
        break;
    }
    }
}

namespace {
void Simulate(CalCoefficientSet& set, int p)
{
    const bool old = set.Dialect() == CalDialect::Old;
    const bool impedance = CalImpedanceCondition(set.Dialect());
    if (old) {
        for (int n = 0; n < 12; ++n) {
            set.SetCell(CellName("OutCoef", 12 * p + n), Whole(Random() * 255 - 128));
            set.SetCell(CellName("MeasCoef", 12 * p + n), Whole(Random() * 255 - 128));
            set.SetCell(CellName("Temp", 12 * p + n), FormatNumber(Random() + (n < 6 ? 23 : 35), QStringLiteral("##.000")));
        }
        set.SetCell(CellName("PhaseCal", p), QStringLiteral("0.0"));
        if (impedance) {
            set.SetCell(CellName("Z", p), QStringLiteral("1.0"));
            set.SetCell(CellName("Z", p + 3), FormatNumber(std::floor(Random() * 20 + 10), QStringLiteral("0.0")));
            set.SetCell(CellName("Z", p + 6), QStringLiteral("50.0"));
            set.SetCell(CellName("Z", p + 9), QStringLiteral("150.0"));
        }
        return;
    }
    for (int n : {0, 1, 3}) set.SetCell(CellName("OutCoef", 4 * p + n), Whole(Random() * 100 - 50));
    set.SetCell(CellName("OutCoef", 4 * p + 2), QStringLiteral("21000"));
    for (int n = 0; n < 4; ++n) set.SetCell(CellName("MeasCoef", 4 * p + n), Whole(Random() * 8000 - 4000));
    set.SetCell(CellName("PhaseCal", p), FormatNumber(std::floor(Random() * 10 - 5) / 10.0, QStringLiteral("#0.0")));
    if (impedance) {
        set.SetCell(CellName("Z", p), QStringLiteral("10.0"));
        set.SetCell(CellName("Z", p + 3), FormatNumber(std::floor(Random() * 60 + 80), QStringLiteral("0.0")));
        set.SetCell(CellName("Z", p + 6), QStringLiteral("50.0"));
        set.SetCell(CellName("Z", p + 9), QStringLiteral("150.0"));
    }
    set.SetCell(CellName("IHarmCal", p), Whole(Random() * 2000));
    set.SetCell(CellName("IHarmFCal", p), QStringLiteral("1500"));
    QStringList factors;
    for (int i = 0; i < 7; ++i) factors << FormatNumber(1.0 + std::round(Random()), QStringLiteral("#0.0000"));
    set.SetCell(CellName("HarmCal", p), factors.join(QLatin1Char(',')));
}
} // namespace

QString CalNotReadReason(const QueryAnswer& answer)
{
    // A coefficient the source answered with more than one line (its reply among lines nobody asked for).
    if (answer.Loss().kind == LinkLoss::Kind::Unreadable && answer.Loss().reason == QLatin1String(kMoreThanOneReply))
        return QStringLiteral("answered twice");
    if (!answer.Came()) return QStringLiteral("no reply");
    // Not asked: the read lost the source at an earlier coefficient.
    if (answer.Blank() && ReadPass::Skipping()) return QStringLiteral("not asked");
    for (const SourceReading& field : answer.Fields().Readings()) {
        const QString sent = field.SentText();
        if (!sent.isEmpty()) return sent;
    }
    const QString sent = answer.Reading().SentText();
    return sent.isEmpty() ? QStringLiteral("an empty reply") : sent;
}

namespace {
// The cells a row fills: its own, and the temperature or frequency that comes with it.
QStringList RowCells(const CalRow& row)
{
    QStringList cells{row.cell};
    if (row.show == CalShow::CoefTemp) cells << QString(row.cell).replace(QLatin1String("MeasCoef"), QLatin1String("Temp"));
    if (row.show == CalShow::IHarm) cells << QString(row.cell).replace(QLatin1String("IHarmCal"), QLatin1String("IHarmFCal"));
    return cells;
}

// The note's name of a row: its label without the colon, and its phase when more than one is read.
QString CalRowNotReadName(const CalRow& row, int phase, bool phases)
{
    QString name = row.label.trimmed();
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    name = name.trimmed();
    if (phases) name += QStringLiteral(", phase ") + QLatin1String(PhaseLetterText(phase));
    return name;
}
} // namespace

void ReadCalCoefficients(CalCoefficientSet& set, QStringList* notRead)
{
    const QList<int> phases = CalVisitedPhases();
    if (!SourceConnected()) {
        for (int p : phases) Simulate(set, p);
        return;
    }
    const bool old = set.Dialect() == CalDialect::Old;
    const bool multi = bIsMultiController(gModelIndex);
    for (int p : phases) {
        if (!multi)
            SendCommandNoCheck(0, (old ? QStringLiteral("INST:COUP NONE;NSEL ") : QStringLiteral("inst:coup none;nsel "))
                                      + QString::number(p + 1));
        const int unit = multi ? p : 0;
        for (const CalRow& row : CalReadRows(set.Dialect(), p)) {
            const QueryAnswer answer = AskSource(unit, row.query, kCoefficientsQueryTimeout);
            StoreCalReply(set, row, answer);
            const QStringList cells = RowCells(row);
            const bool empty = std::any_of(cells.begin(), cells.end(), [&set](const QString& c) { return set.Cell(c).trimmed().isEmpty(); });
            if (notRead && empty) *notRead << CalRowNotReadName(row, p, phases.size() > 1) + QStringLiteral(": ") + CalNotReadReason(answer);
        }
    }
}

namespace {

// The value a row writes from the set, or an empty text (with `error`) when its cell holds no number.
QString WriteValue(const CalCoefficientSet& set, const CalRow& row, int phase, QString* error)
{
    const QString text = set.Cell(row.cell).trimmed();
    auto refuse = [&](const QString& shown) {
        if (error && error->isEmpty())
            *error = QStringLiteral("The calibration coefficient \"%1\" of phase %2 holds no number (\"%3\").\r\n"
                                    "Nothing was written to the power source.")
                         .arg(row.label.trimmed(), QLatin1String(PhaseLetterText(phase)), shown);
        return QString();
    };
    double v = 0;
    switch (row.show) {
    case CalShow::CoefTemp: {
        const QString temp = set.Cell(QString(row.cell).replace(QLatin1String("MeasCoef"), QLatin1String("Temp")));
        double t = 0;
        if (!CellNumber(text, v)) return refuse(text);
        if (!CellNumber(temp, t)) return refuse(temp);
        return text + QLatin1Char(',') + FormatNumber(t, QStringLiteral("#0.000"));
    }
    case CalShow::IHarm:
        if (!CellNumber(text, v)) return refuse(text);
        return FormatNumber(v, QStringLiteral("#0"));
    default: break;
    }
    if (row.cell.startsWith(QLatin1String("PhaseCal("))) {
        if (!CellNumber(text, v)) return refuse(text);
        return FormatNumber(v, QStringLiteral("#0.0"));
    }
    if (row.cell.startsWith(QLatin1String("HarmCal("))) {
        const QStringList parts = text.split(QLatin1Char(','));
        if (parts.size() != 7) return refuse(text);
        for (const QString& part : parts)
            if (!CellNumber(part, v)) return refuse(text);
        return text;
    }
    // The newer syntax's measurement cells hold the reply as received: a coefficient, or a coefficient
    // and its temperature.
    if (set.Dialect() == CalDialect::New && row.cell.startsWith(QLatin1String("MeasCoef("))) {
        const QStringList parts = text.split(QLatin1Char(','));
        if (parts.size() > 2) return refuse(text);
        for (const QString& part : parts)
            if (!CellNumber(part, v)) return refuse(text);
        return text;
    }
    if (!CellNumber(text, v)) return refuse(text);
    return text;
}

} // namespace

QList<CalCommand> CalWriteCommands(const CalCoefficientSet& set, QString* error)
{
    QList<CalCommand> out;
    QString problem;
    const bool old = set.Dialect() == CalDialect::Old;
    const bool multi = bIsMultiController(gModelIndex);
    const int pause = old ? 150 : 120;
    QList<int> unitsWritten;
    auto add = [&](int unit, const QString& command, int waitMs) { out << CalCommand{unit, command, waitMs}; };
    auto value = [&](const CalRow& row, int p) { return row.write + WriteValue(set, row, p, &problem); };

    if (!old && !multi) add(0, QStringLiteral("source:mode ac"), 120);
    for (int p : CalVisitedPhases()) {
        const int unit = multi ? p : 0;
        if (!unitsWritten.contains(unit)) unitsWritten << unit;
        const QList<CalRow> rows = CalReadRows(set.Dialect(), p);
        auto rowsOf = [&](const QString& array) {
            QList<CalRow> r;
            for (const CalRow& row : rows)
                if (row.cell.startsWith(array + QLatin1Char('('))) r << row;
            return r;
        };
        const QList<CalRow> output = rowsOf(QStringLiteral("OutCoef"));
        const QList<CalRow> impedance = rowsOf(QStringLiteral("Z"));
        const QList<CalRow> measure = rowsOf(QStringLiteral("MeasCoef"));
        const CalRow phase = rowsOf(QStringLiteral("PhaseCal")).value(0);
        if (!multi) add(0, QStringLiteral("inst:coup none;nsel ") + QString::number(p + 1), 0);
        if (old) {
            add(unit, QStringLiteral("source:mode dc"), 500);
            for (const CalRow& r : output) add(unit, value(r, p), pause);
            for (const CalRow& r : impedance) add(unit, value(r, p), pause);
            for (int n : {1, 2, 4, 5, 7, 8, 10, 11}) add(unit, value(measure[n], p), pause);
            add(unit, QStringLiteral("source:mode ac"), 500);
            for (int n : {0, 3, 6, 9}) add(unit, value(measure[n], p), pause);
            add(unit, value(phase, p), pause);
            continue;
        }
        if (multi) add(unit, QStringLiteral("source:mode ac"), 120);
        for (const CalRow& r : output) add(unit, value(r, p), pause);
        for (const CalRow& r : impedance) add(unit, value(r, p), pause);
        for (const CalRow& r : measure) add(unit, value(r, p), pause);
        add(unit, value(phase, p), pause);
        if (CalHarmonicsCondition()) {
            const CalRow ihar = rowsOf(QStringLiteral("IHarmCal")).value(0);
            add(unit, QStringLiteral("ihar:stat 1"), 0);
            add(unit, value(ihar, p), pause);
            add(unit, QStringLiteral("ihar:stat 0"), 0);
            if (CalWritesHighFrequencyFactors()) {
                const CalRow hfr{QStringLiteral("HarmCal(%1)").arg(p), QStringLiteral("Harm Cal %1:").arg(QLatin1String(PhaseLetterText(p))),
                                 QStringLiteral("cal:volt:hfr?"), QStringLiteral("cal:volt:hfr "), CalShow::AsReceived};
                add(unit, value(hfr, p), pause);
            }
        }
    }
    for (int unit : unitsWritten) add(unit, CalSaveCommand(old), 1000);
    if (!problem.isEmpty()) {
        if (error) *error = problem;
        return {};
    }
    return out;
}

bool WriteCalCoefficients(const CalCoefficientSet& set)
{
    if (!SourceConnected()) return false;
    QString problem;
    const QList<CalCommand> commands = CalWriteCommands(set, &problem);
    if (!problem.isEmpty()) {
        MsgBox(problem, vbExclamation, gAppTitle);
        return false;
    }
    const bool old = set.Dialect() == CalDialect::Old;
    if (!UnlockCalibrationUnits(old, old ? 0.1f : 0).isEmpty()) {
        MsgBox(QLatin1String(kCalUnlockFailed), vbExclamation, gAppTitle);
        return false;
    }
    for (const CalCommand& c : commands) {
        SendCommandNoCheck(c.unit, c.command);
        if (c.waitMs > 0) Delay(float(c.waitMs));
    }
    return true;
}
