#include "calibration/calreport_logic.h"

#include "calibration/calfile.h"
#include "core/conversions.h"
#include "core/listwords.h"
#include "core/globals.h"
#include "platform/documents/printerreport.h"

#include <QFileInfo>

namespace {


CalPrintLine Text(const QString& text)
{
    return {{text}, false};
}

CalPrintLine Zones(const QStringList& items)
{
    return {items, true};
}

CalPrintLine Equals()
{
    return Text(QString(79, QLatin1Char('=')));
}

CalPrintLine Dashes()
{
    return Text(QString(79, QLatin1Char('-')));
}

QStringList Row(const CalCoefficientSet& set, const QString& label, const char* array, int first)
{
    return {label, CalCell(set, array, first), CalCell(set, array, first + 1), CalCell(set, array, first + 2)};
}

void OldBlock(QList<CalPrintLine>& l, const CalCoefficientSet& set, int p)
{
    const QStringList acDc = {QStringLiteral("AC Mode"), QString(), QString(), QStringLiteral("DC Mode")};
    for (int range = 0; range < 2; ++range) {
        l << Text(QString())
          << Text(range == 0 ? QStringLiteral("Output calibration coefficients Low Voltage Range:")
                             : QStringLiteral("Output calibration coefficients High Voltage Range:"))
          << Zones(acDc) << Dashes();
        for (int j = 0; j < 3; ++j) {
            const int i = 6 * range + j;
            l << Zones({CalRowLabel(CalDialect::Old, false, i), CalCell(set, "OutCoef", 12 * p + i),
                        CalRowLabel(CalDialect::Old, false, i + 3), CalCell(set, "OutCoef", 12 * p + i + 3)});
        }
        l << Dashes();
    }
    l << Text(QString()) << Text(QStringLiteral("Measurement Data Coefficients:"))
      << Zones({QStringLiteral("Ambient Temperature"), QString(), QStringLiteral("Elevated Temperature")}) << Dashes();
    const QString temp = QString::fromUtf8("Temp \u00B0C :");
    for (int i = 0; i < 6; ++i) {
        l << Zones({CalRowLabel(CalDialect::Old, true, i), CalCell(set, "MeasCoef", 12 * p + i),
                    CalRowLabel(CalDialect::Old, true, i + 6), CalCell(set, "MeasCoef", 12 * p + i + 6)})
          << Zones({QStringLiteral("     "), temp, CalCell(set, "Temp", 12 * p + i), QStringLiteral(" "), temp,
                    CalCell(set, "Temp", 12 * p + i + 6)});
    }
}

void NewBlock(QList<CalPrintLine>& l, const CalCoefficientSet& set, int p)
{
    l << Zones({QStringLiteral("Output coefficients AC/DC High Range:"), QStringLiteral("Measurement Coefficients:")})
      << Dashes();
    for (int n = 0; n < 4; ++n)
        l << Zones({CalRowLabel(CalDialect::New, false, n), CalCell(set, "OutCoef", 4 * p + n),
                    CalRowLabel(CalDialect::New, true, n), CalCell(set, "MeasCoef", 4 * p + n)});
}

} // namespace

bool CalReportPasswordAccepted(const QString& entry)
{
    return entry.toLower() == QLatin1String(kCalReportPassword);
}

QList<CalPrintLine> CalPrintLines(const CalCoefficientSet& set, const QDateTime& printed)
{
    const bool newer = set.Dialect() == CalDialect::New;
    QList<CalPrintLine> l;
    l << Text(gManufacturer)
      << Text(newer ? QStringLiteral("KQ Series AC Source Calibration Coefficient Report")
                    : QStringLiteral("KQ Series AC and DC Source Calibration Coefficient Report"))
      << Text(QStringLiteral("Print Date : ") + printed.toString(QStringLiteral("MM-dd-yyyy")) + QLatin1Char(' ')
              + printed.toString(QStringLiteral("HH:mm:ss")))
      << Equals();
    l << Text(QStringLiteral("AC Source Model:   ") + gModelName) << Text(QStringLiteral("Serial Number:     ") + gSerialNumber)
      << Text(QStringLiteral("Firmware Revision: ") + FormatNumber(gFirmwareRevNum, QStringLiteral("0.00"))) << Equals();
    QString options = CalInstalledOptions(newer);
    if (newer) options.remove(QStringLiteral(",-SNKDC"));
    l << Text(QStringLiteral("Installed Options: ") + options);
    l << Dashes() << Text(QStringLiteral("Configuration Data")) << Dashes();
    for (const QString& line : CalConfigurationLines(newer)) l << Text(line);
    l << Dashes();

    if (gPhaseMode == PhaseThree) {
        for (int p : CalVisitedPhases()) {
            l << Text(QStringLiteral("Phase ") + QLatin1String(kCalPhaseLetters[p]) + QStringLiteral(" Calibration Coefficients"));
            newer ? NewBlock(l, set, p) : OldBlock(l, set, p);
            l << Dashes();
        }
        l << Text(QString()) << Dashes();
        if (newer)
            l << Text(QStringLiteral("Phase Angle Calibrations: A= ") + CalCell(set, "PhaseCal", 0) + QStringLiteral(" B= ")
                      + CalCell(set, "PhaseCal", 1) + QStringLiteral(" C= ") + CalCell(set, "PhaseCal", 2));
        else
            l << Zones({QStringLiteral("Phase Angle Calibrations:"), QStringLiteral("A= ") + CalCell(set, "PhaseCal", 0),
                        QStringLiteral("B= ") + CalCell(set, "PhaseCal", 1), QStringLiteral("C= ") + CalCell(set, "PhaseCal", 2)});
    } else {
        newer ? NewBlock(l, set, 0) : OldBlock(l, set, 0);
        l << Dashes();
    }

    if (CalImpedanceCondition(set.Dialect())) {
        const QStringList phases = {QString(), QStringLiteral("Phs A"), QStringLiteral("Phs B"), QStringLiteral("Phs C")};
        l << Dashes() << Text(QStringLiteral("Programmable Impedance Coefficients:")) << Dashes()
          << Zones(QStringList{QStringLiteral("Resistance")} + phases) << Dashes()
          << Zones(Row(set, QStringLiteral("Min Resistance:"), "Z", 0)) << Zones(Row(set, QStringLiteral("Cal Resistance:"), "Z", 6))
          << Dashes() << Zones(QStringList{QStringLiteral("Inductance")} + phases) << Dashes()
          << Zones(Row(set, QStringLiteral("Min Inductance:"), "Z", 3)) << Zones(Row(set, QStringLiteral("Cal Inductance:"), "Z", 9));
    }
    if (newer && CalHarmonicsCondition()) {
        l << Dashes() << Text(QStringLiteral("IEC413 Option:")) << Dashes()
          << Zones(Row(set, QStringLiteral("I-Harmonic Cal:"), "IHarmCal", 0))
          << Zones(Row(set, QStringLiteral("I-Harm Freq:  "), "IHarmFCal", 0)) << Dashes();
        for (int p = 0; p < 3; ++p)
            l << Zones({QStringLiteral("Harm Cal %1: ").arg(QLatin1String(kCalPhaseLetters[p])), CalCell(set, "HarmCal", p)});
    }
    const QString notMeasured = CalNotMeasuredText(set);
    if (!notMeasured.isEmpty()) l << Dashes() << Text(notMeasured);
    l << Dashes() << Text(QStringLiteral("Program is ") + gAppTitle) << Text(QStringLiteral("Version is ") + gAppVersion)
      << Equals();
    return l;
}

QString CalNotMeasuredText(const CalCoefficientSet& set)
{
    QStringList parts;
    // The printed coefficients of each visited phase, by the read's rows (the phase angle prints in
    // three-phase mode only).
    for (int p : CalVisitedPhases()) {
        int unread = 0;
        for (const CalRow& row : CalReadRows(set.Dialect(), p))
            if (set.Cell(row.cell).trimmed().isEmpty() && (gPhaseMode == PhaseThree || !row.cell.startsWith(QLatin1String("PhaseCal"))))
                ++unread;
        if (unread == 0) continue;
        const QString what = parts.isEmpty() ? (unread == 1 ? QStringLiteral(" coefficient") : QStringLiteral(" coefficients")) : QString();
        parts << QString::number(unread) + what + QStringLiteral(" of phase ") + QLatin1String(kCalPhaseLetters[p]);
    }
    if (parts.isEmpty()) return {};
    return QStringLiteral("Not measured: ") + AndJoined(parts) + QStringLiteral("; their places are left empty.");
}

QString CalNotReadNote(const QStringList& notRead)
{
    if (notRead.isEmpty()) return {};
    return QStringLiteral("Not read, left empty:\n") + notRead.join(QLatin1Char('\n'));
}

void PrintCalReport(PrinterReport& printer, const QList<CalPrintLine>& lines)
{
    printer.setFontName(QStringLiteral("Courier New"));
    printer.setFontSize(10);
    for (const CalPrintLine& line : lines) {
        if (line.zones) printer.printZones(line.items);
        else printer.print(line.items.value(0));
    }
    printer.endDoc();
}

QString CalFileName(const QString& chosen)
{
    if (QFileInfo(chosen).fileName().contains(QLatin1Char('.'))) return chosen;
    return chosen + QStringLiteral(".cal");
}

QString CalOverwriteQuestion()
{
    return QStringLiteral("File specified already exists. Do you want to \r\noverwrite this file?");
}

QString CalPasswordRefused()
{
    return QStringLiteral("Invalid calibration password entered.\r\nOperation aborted.");
}

QString CalWriteQuestion()
{
    return QStringLiteral("New calibration coefficient data loaded. Do you want to\r\nwrite this data to the power source?");
}

QString CalWriteFailed(const QString& errors)
{
    return QStringLiteral("Error occurred during Cal Write operation.\n\r") + errors;
}

QString CalWriteCompleted()
{
    return QStringLiteral("Cal Write operation completed.\r\nPlease recycle power on source to reboot.");
}

QString CalFileUnreadable()
{
    return QStringLiteral("Error occurred reading calibration data file.\r\nFile may be older revision 3 phase cal data\r\n"
                          "without programmable impedance data fields.");
}

QString CalNotSavedQuestion()
{
    return QStringLiteral("Calibration data has not been save to disk. Do you want to \r\nsave this data to a file?");
}
