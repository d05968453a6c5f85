#include "calibration/calfile.h"

#include "core/conversions.h"
#include "core/globals.h"
#include "platform/system/inputfile.h"
#include "platform/events/msgbox.h"
#include "platform/system/safefile.h"

#include <QFile>
#include <QLocale>
#include <optional>

namespace {

const QString kEquals = QString(79, QLatin1Char('='));
const QString kDashes = QString(72, QLatin1Char('-'));
const QChar kTab = QLatin1Char('\t');

QString Plain(float v)
{
    return QString::number(double(v), 'g', 7);
}

QString Plain(double v)
{
    return QString::number(v, 'g', 15);
}

struct OptionCode {
    int option;   // -1: the high-frequency code (gFreqMax above 820)
    const char* oldText;
    const char* newText;
    int newOrder;
};

const OptionCode kOptionCodes[] = {
    {OptScpi, "SCPI", "SCPI", 1},   {OptMode, ", MODE", ",MODE", 2},      {OptAdv, ", ADV", ",-ADV", 3},
    {Opt160, ", -160", ",-160", 4}, {Opt704, ", -704", ",-704", 7},       {Opt704F, ", -704F", ",-704F", 8},
    {OptA350, nullptr, ",-A350", 9}, {OptAbd, ", -ABD", ",-ABD", 10},     {OptAmd, ", -AMD", ",-AMD", 11},
    {OptB787, ", -B787", ",-B787", 12}, {Opt411, ", -411", ",-411", 5},   {Opt413, ", -413", ",-413", 6},
    {OptClk, ", -CLK", ",-CLK", 13}, {OptLan, ",-LAN", ",-LAN", 14},      {OptSnk, ",-SNK", ",-SNK", 15},
    {OptWhm, ", -WHM", ",-WHM", 19}, {OptLf, ", -LF", ",-LF", 16},        {-1, ", -HF", ",-HF", 17},
    {OptMb, ", -MB", ",-MB", 18},    {OptFc, ", -FC", ",-FC", 20},        {OptSnkDc, ",-SNKDC", ",-SNKDC", 21},
    {OptMbCount, ",-MBCOUNT", ",-MBCOUNT", 22},
};

} // namespace

QString CalCell(const CalCoefficientSet& set, const char* array, int index)
{
    return set.Cell(QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index));
}


QString CalInstalledOptions(bool newer)
{
    QList<const OptionCode*> codes;
    for (const OptionCode& c : kOptionCodes) codes << &c;
    if (newer) std::sort(codes.begin(), codes.end(), [](auto a, auto b) { return a->newOrder < b->newOrder; });
    QString out;
    for (const OptionCode* c : codes) {
        const char* text = newer ? c->newText : c->oldText;
        if (!text) continue;
        const bool installed = c->option < 0 ? gFreqMax > 820 : gOption[size_t(c->option)] == 1;
        if (installed) out += QLatin1String(text);
    }
    return out;
}

namespace {

const char* const kOldOutLabels[] = {"DC offset adjust:", "Full Scale 60 Hz:", "Full Scale 400 Hz:",
                                     "DC offset adjust:", "Positive Full Scale:", "Negative Full Scale:"};
const char* const kOldMeasLabels[] = {"Volt AC Full Scale:", "Volt DC Full Scale:", "Volt DC Offset:     ",
                                      "Curr AC Full Scale:", "Curr DC Full Scale:", "Curr DC Offset:        "};
const char* const kNewOutLabels[] = {"DC offset adjust-AC:", "DC offset adjust-hiF:", "Full Scale 60 Hz:",
                                     "DC offset adjust-DC:"};
const char* const kNewMeasLabels[] = {"Volt AC Full Scale:", "Curr AC Full Scale:", "Volt DC Full Scale:",
                                      "Curr DC Full Scale:"};

} // namespace

QString CalRowLabel(CalDialect dialect, bool measurement, int n)
{
    if (dialect == CalDialect::New) return QLatin1String(measurement ? kNewMeasLabels[n % 4] : kNewOutLabels[n % 4]);
    return QLatin1String(measurement ? kOldMeasLabels[n % 6] : kOldOutLabels[n % 6]);
}

QStringList CalConfigurationLines(bool newer)
{
    QStringList l;
    l << QStringLiteral("Frequency Range: %1 to %2 Hz").arg(Plain(gFreqMin), Plain(gFreqMax));
    if (newer && gVacOptMax != 0)
        l << QStringLiteral("Voltage Ranges : Low = %1 Volt, High = %2 Volt, HV = %3 Volt")
                 .arg(Plain(gVacLowMax), Plain(gVacHighMax), Plain(gVacOptMax));
    else
        l << QStringLiteral("Voltage Ranges : Low range = %1 Volt, High Range = %2 Volt").arg(Plain(gVacLowMax), Plain(gVacHighMax));
    l << QStringLiteral("Current Limit  : %1 Amps in Low Voltage Range").arg(Plain(gImax))
      << QStringLiteral("VA Rating      : %1 VA").arg(newer ? Plain(gVaRating) : Plain(float(gImax * gVacLowMax)));
    return l;
}

namespace {

QString TwoDecimals(const QString& caption)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(caption.trimmed(), &ok);
    return ok ? FormatNumber(v, QStringLiteral("0.00")) : caption;
}

} // namespace

QByteArray CalReportText(const CalCoefficientSet& set, const QString& path, const QDateTime& when)
{
    const bool newer = set.Dialect() == CalDialect::New;
    QStringList l;
    l << gManufacturer << QStringLiteral("Cal Data File:") + kTab + path
      << (newer ? QStringLiteral("KQ Series AC Source Calibration Coefficient Report")
                : QStringLiteral("KQ Series AC and DC Source Calibration Coefficient Report"))
      << QStringLiteral("Date:") + kTab + when.toString(QStringLiteral("MM-dd-yyyy")) + kTab + QStringLiteral("Time:")
             + kTab + when.toString(QStringLiteral("HH:mm:ss"))
      << kEquals << QStringLiteral("AC Source Model:   ") + kTab + gModelName
      << QStringLiteral("Serial Number:     ") + kTab + gSerialNumber
      << QStringLiteral("Firmware Revision: ") + kTab + FormatNumber(gFirmwareRevNum, QStringLiteral("0.00")) << kEquals
      << QStringLiteral("Installed Options: ") + CalInstalledOptions(newer) << kEquals << QStringLiteral("Configuration Data")
      << kEquals << CalConfigurationLines(newer) << kEquals;
    for (int p = 0; p < 3; ++p) {
        l << kDashes << QStringLiteral("Calibration coefficients for Phase ") + QLatin1String(kCalPhaseLetters[p]) << kDashes;
        if (newer) {
            l << QStringLiteral("Output coefficients AC Range:") + kTab + QStringLiteral("Measurement Data Coefficients:") << kDashes;
            for (int n = 0; n < 4; ++n)
                l << QLatin1String(kNewOutLabels[n]) + kTab + CalCell(set, "OutCoef", 4 * p + n) + kTab
                         + QLatin1String(kNewMeasLabels[n]) + kTab + TwoDecimals(CalCell(set, "MeasCoef", 4 * p + n));
            continue;
        }
        for (int range = 0; range < 2; ++range) {
            if (range == 1) l << kDashes;
            l << (range == 0 ? QStringLiteral("Output calibration coefficients Low Voltage Range:")
                             : QStringLiteral("Output calibration coefficients High Voltage Range:"))
              << kDashes << QStringLiteral("AC Mode") + kTab + kTab + QStringLiteral("DC Mode");
            for (int j = 0; j < 3; ++j) {
                const int n = 6 * range + j;
                l << QLatin1String(kOldOutLabels[j]) + kTab + CalCell(set, "OutCoef", 12 * p + n) + kTab
                         + QLatin1String(kOldOutLabels[j + 3]) + kTab + CalCell(set, "OutCoef", 12 * p + n + 3);
            }
        }
        l << kDashes << QStringLiteral("Measurement Data Coefficients:") << kDashes
          << QStringLiteral("Ambient Temperature") + kTab + kTab + QStringLiteral("Elevated Temperature");
        const QString temp = QString::fromUtf8("Temp \u00B0C :");
        for (int j = 0; j < 6; ++j) {
            l << QLatin1String(kOldMeasLabels[j]) + kTab + CalCell(set, "MeasCoef", 12 * p + j) + kTab
                     + QLatin1String(kOldMeasLabels[j]) + kTab + CalCell(set, "MeasCoef", 12 * p + j + 6);
            l << temp + kTab + CalCell(set, "Temp", 12 * p + j) + kTab + temp + kTab + CalCell(set, "Temp", 12 * p + j + 6);
        }
    }
    l << kEquals;
    l << QStringLiteral("Phase Angle Calibrations:") + kTab + QStringLiteral("A= ") + kTab + CalCell(set, "PhaseCal", 0) + kTab
             + QStringLiteral("B= ") + kTab + CalCell(set, "PhaseCal", 1) + kTab + QStringLiteral("C= ") + kTab
             + CalCell(set, "PhaseCal", 2);
    if (CalImpedanceCondition(set.Dialect())) {
        auto row = [&](const char* label, int first) {
            return QLatin1String(label) + kTab + CalCell(set, "Z", first) + kTab + CalCell(set, "Z", first + 1) + kTab
                   + CalCell(set, "Z", first + 2);
        };
        const QString phs = kTab + QStringLiteral("Phs A") + kTab + QStringLiteral("Phs B") + kTab + QStringLiteral("Phs C");
        l << kEquals << QStringLiteral("Programmable Impedance Coefficients:") << kDashes << QStringLiteral("Resistance") + phs
          << kDashes << row("Min Resistance:", 0) << row("Cal Resistance:", 6) << kDashes << QStringLiteral("Inductance") + phs
          << kDashes << row("Min Inductance:", 3) << row("Cal Inductance:", 9);
    }
    if (newer && CalHarmonicsCondition()) {
        auto row = [&](const char* label, const char* array) {
            return QLatin1String(label) + kTab + CalCell(set, array, 0) + kTab + CalCell(set, array, 1) + kTab + CalCell(set, array, 2);
        };
        l << kEquals << QStringLiteral("IEC413 Option:") << kDashes << row("I-Harmonic Cal:", "IHarmCal")
          << row("I-Harm Freq:  ", "IHarmFCal") << kDashes;
        for (int p = 0; p < 3; ++p)
            l << QStringLiteral("Harm Cal %1: ").arg(QLatin1String(kCalPhaseLetters[p])) + kTab + CalCell(set, "HarmCal", p);
    }
    l << kEquals << QStringLiteral("Program is ") + kTab + gAppTitle << QStringLiteral("Version is ") + kTab + gAppVersion
      << kEquals;
    return (l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
}

bool WriteCalReport(const CalCoefficientSet& set, const QString& path, QString* error, const QDateTime& when)
{
    return WriteFileAtomically(path, CalReportText(set, path, when), error);
}

namespace {

// The sequential field reader: a field ends at a comma or at the end of a line; blanks before a field
// are skipped. Reading past the end throws.
class FieldReader {
public:
    explicit FieldReader(const QString& text)
        : mLines(text.split(QStringLiteral("\r\n")))
    {
        if (!mLines.isEmpty() && mLines.last().isEmpty()) mLines.removeLast();
    }
    QString Field()
    {
        if (mLine >= mLines.size()) throw std::runtime_error("Input past end of file");
        const QString& line = mLines[mLine];
        int start = mPos;
        while (start < line.size() && line[start] == QLatin1Char(' ')) ++start;
        const int comma = line.indexOf(QLatin1Char(','), start);
        QString field;
        if (comma < 0) {
            field = line.mid(start);
            ++mLine;
            mPos = 0;
        } else {
            field = line.mid(start, comma - start);
            mPos = comma + 1;
        }
        return field;
    }
    QString Line()
    {
        if (mLine >= mLines.size()) throw std::runtime_error("Input past end of file");
        const QString rest = mLines[mLine].mid(mPos);
        ++mLine;
        mPos = 0;
        return rest;
    }
    QString FindField(const QString& label)
    {
        for (;;) {
            const QString f = Field();
            if (f.startsWith(label, Qt::CaseInsensitive)) return f;
        }
    }
    void Skip(int fields)
    {
        for (int i = 0; i < fields; ++i) Field();
    }

private:
    QStringList mLines;
    qsizetype mLine = 0;
    qsizetype mPos = 0;
};

QString AfterFirstTab(const QString& field)
{
    const int tab = field.indexOf(QLatin1Char('\t'));
    return tab < 0 ? QString() : field.mid(tab + 1);
}

std::pair<QString, QString> SplitCoefficientLine(const QString& field, bool newer)
{
    const QStringList parts = field.split(QLatin1Char('\t'));
    QString v1 = QStringLiteral("0"), v2 = QStringLiteral("0");
    if (parts.size() >= 3) v1 = parts[1];
    else if (newer && parts.size() == 2) v1 = parts[1];
    if (parts.size() >= 4) v2 = QStringList(parts.mid(3)).join(QLatin1Char('\t'));
    return {v1, v2};
}

QStringList ValueList(const QString& field, bool dropLabels)
{
    QString rest = AfterFirstTab(field);
    auto next = [&rest]() {
        const int tab = rest.indexOf(QLatin1Char('\t'));
        QString v = tab < 0 ? rest : rest.left(tab);
        rest = tab < 0 ? QString() : rest.mid(tab + 1);
        return v;
    };
    QStringList out;
    for (int i = 0; i < 3; ++i) {
        if (dropLabels) next();
        out << next();
    }
    return out;
}

void SetList(CalCoefficientSet& set, const char* array, const QList<int>& cells, const QStringList& values)
{
    for (int i = 0; i < cells.size(); ++i)
        set.SetCell(QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(cells[i]), values.value(i));
}

bool Confirm(const QString& subject)
{
    return MsgBox(QStringLiteral("Source %1 does not match file. Do you want to \r\ncontinue loading anyway?").arg(subject),
                  vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle)
           == vbYes;
}

} // namespace

CalLoadResult LoadCalFile(CalCoefficientSet& set, const QString& path)
{
    const auto data = ReadInputFile(path, kSmallTextFileMax);
    if (!data) return CalLoadResult::Unreadable;
    FieldReader in(QString::fromLatin1(*data));
    CalCoefficientSet copy = set;
    const bool newer = set.Dialect() == CalDialect::New;
    try {
        // The first five lines as lines: a comma in the manufacturer or the path shifts nothing.
        for (int i = 0; i < 5; ++i) in.Line();
        QString f = in.Field();
        const QString model = f.startsWith(QLatin1String("AC Source Model:"), Qt::CaseInsensitive) ? AfterFirstTab(f) : QString();
        if (model != gModelName && !Confirm(QStringLiteral("model number"))) return CalLoadResult::Declined;
        f = in.Field();
        const QString serial = f.startsWith(QLatin1String("Serial Number:"), Qt::CaseInsensitive) ? AfterFirstTab(f) : QString();
        if (serial != gSerialNumber && !Confirm(QStringLiteral("serial number"))) return CalLoadResult::Declined;

        for (int p = 0; p < 3; ++p) {
            in.FindField(QStringLiteral("Calibration coefficients for Phase ") + QLatin1String(kCalPhaseLetters[p]));
            if (newer) {
                in.Skip(3);
                for (int n = 0; n < 4; ++n) {
                    const auto [v1, v2] = SplitCoefficientLine(in.Field(), true);
                    SetList(copy, "OutCoef", {4 * p + n}, {v1});
                    SetList(copy, "MeasCoef", {4 * p + n}, {v2});
                }
                continue;
            }
            for (int range = 0; range < 2; ++range) {
                in.Skip(4);
                for (int j = 0; j < 3; ++j) {
                    const int n = 6 * range + j;
                    const auto [v1, v2] = SplitCoefficientLine(in.Field(), false);
                    SetList(copy, "OutCoef", {12 * p + n, 12 * p + n + 3}, {v1, v2});
                }
            }
            in.Skip(4);
            for (int j = 0; j < 6; ++j) {
                auto [m1, m2] = SplitCoefficientLine(in.Field(), false);
                SetList(copy, "MeasCoef", {12 * p + j, 12 * p + j + 6}, {m1, m2});
                auto [t1, t2] = SplitCoefficientLine(in.Field(), false);
                SetList(copy, "Temp", {12 * p + j, 12 * p + j + 6}, {t1, t2});
            }
        }
        SetList(copy, "PhaseCal", {0, 1, 2}, ValueList(in.FindField(QStringLiteral("Phase Angle Calibrations:")), true));
        if (CalImpedanceCondition(set.Dialect())) {
            SetList(copy, "Z", {0, 1, 2}, ValueList(in.FindField(QStringLiteral("Min Resistance:")), false));
            SetList(copy, "Z", {6, 7, 8}, ValueList(in.Field(), false));
            in.Skip(3);
            SetList(copy, "Z", {3, 4, 5}, ValueList(in.Field(), false));
            SetList(copy, "Z", {9, 10, 11}, ValueList(in.Field(), false));
        }
        if (newer && CalHarmonicsCondition()) {
            SetList(copy, "IHarmCal", {0, 1, 2}, ValueList(in.FindField(QStringLiteral("I-Harmonic Cal:")), false));
            SetList(copy, "IHarmFCal", {0, 1, 2}, ValueList(in.FindField(QStringLiteral("I-Harm Freq:  ")), false));
            for (int p = 0; p < 3; ++p) {
                const QString label = QStringLiteral("Harm Cal %1: ").arg(QLatin1String(kCalPhaseLetters[p]));
                QString line;
                do line = in.Line();
                while (!line.startsWith(label, Qt::CaseInsensitive));
                const int tab = line.indexOf(QLatin1Char('\t'));
                SetList(copy, "HarmCal", {p}, {tab < 0 ? line : line.mid(tab + 1)});
            }
        }
    } catch (const std::exception&) {
        return CalLoadResult::Unreadable;
    }
    set = copy;
    return CalLoadResult::Loaded;
}
