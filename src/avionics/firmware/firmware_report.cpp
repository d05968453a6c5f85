#include "avionics/firmware/firmware_report.h"

#include "avionics/firmware/firmware_run.h"
#include "compliance/services/dcreport.h"
#include "compliance/services/testreport.h"
#include "core/globals.h"
#include "core/host.h"
#include "shell/programfiles.h"
#include "platform/documents/docx.h"
#include "platform/system/leadingnumber.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printerreport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <memory>

namespace {

bool IsDo160(const FirmwareProfile& p) { return p.kind == FirmwareKind::Do160; }

const char* const kDo160Titles[] = {"RTCA/DO-160D Immunity Test Report", "EUROCAE ED-14D Immunity Test Report",
                                    "AIRBUS DO-160 Immunity Test Report"};
const char* const kDo160TestLines[] = {"RTCA/DO-160D TEST:", "EUROCAE ED-14D TEST:", "AIRBUS DO-160 TEST:"};

// The record's numbers are read by their leading number: an empty field (no run yet) reads 0.
double FieldNumber(const QString& text) { return LeadingNumber(text); }

// A shown number with one decimal in the operator's locale ("##0.0").
QString OneDecimal(double value) { return QLocale().toString(value, 'f', 1); }

// The bookmark bases of a tab: label base; the state base is ten more.
int LabelBase(int tab)
{
    constexpr int kBases[] = {115, 140, 160, 180};
    return kBases[qBound(0, tab, 3)];
}

PrintedLine Blank() { return {{1, QStringLiteral(" ")}}; }
PrintedLine Dashes() { return {{10, QString(147, QLatin1Char('-'))}}; }
PrintedLine Doubles() { return {{10, QString(86, QLatin1Char('='))}}; }

} // namespace

QString RecordNumber(float value) { return QString::number(double(value), 'g', 7); }

void FillReportRecord(TestReportData& r, const FirmwareProfile& p, int standard, const QString& testFileName,
                      int outputMode, const QDateTime& now)
{
    r.Header1 = gReportHeader[0];
    r.Header2 = gReportHeader[1];
    r.Title = IsDo160(p) ? QLatin1String(kDo160Titles[qBound(0, standard, 2)]) : QStringLiteral("MIL-STD 704 Immunity Test Report");
    r.TestFile = testFileName.isEmpty() ? QStringLiteral(" ") : QFileInfo(testFileName).fileName();
    switch (outputMode) {
    case ModeAc:
        r.TestType = QStringLiteral("AC Frequency and Voltage test");
        r.NominalVoltage = RecordNumber(gPhase[0].Voltage);
        r.NominalFrequency = RecordNumber(gFreq);
        break;
    case ModeDc:
        r.TestType = QStringLiteral("DC Voltage test");
        r.NominalVoltage = RecordNumber(gPhase[0].DcOffset);
        r.NominalFrequency = QStringLiteral("0");
        break;
    default:
        r.TestType = QStringLiteral("Unknown");
        r.NominalVoltage = QStringLiteral("0");
        r.NominalFrequency = QStringLiteral("0");
    }
    r.CommentsHeader = (IsDo160(p) ? QStringLiteral("User Comments") : QStringLiteral("User comments")) +
                       QStringLiteral("\r\n") + QString(72, QLatin1Char('-'));
    r.StartTime = SystemDateTime(now);
    r.Source.TakeAtRunStart();
}

QString ReportBoxLabel(const FirmwareProfile& p, const FirmwareReportView& v, int tab, int box)
{
    const QString caption = v.tabs.value(tab).boxes.value(box).caption;
    if (IsDo160(p) && tab == 0) {
        if (box == 3) return caption + QStringLiteral(" Level = ") + v.freqText + QLatin1Char(':');
        if (box == 5 && v.outputMode == ModeAc) return caption + QStringLiteral(" Depth = ") + v.vmodText + QLatin1Char(':');
        if (box == 7) return caption + QLatin1Char(' ') + v.intText + QStringLiteral(", Repeat= ") + v.repeatText + QLatin1Char(':');
    }
    return caption + QLatin1Char(':');
}

QString ReportBoxState(const FirmwareReportView::Box& box)
{
    if (!box.ticked) return QStringLiteral("SKIPPED");
    QString state = box.completed ? QStringLiteral("SELECTED") : QStringLiteral("SELECTED, not completed");
    if (!box.notes.isEmpty()) state += QStringLiteral(", the source reported errors");
    return state;
}

QList<PrintedLine> PrinterReportLines(const FirmwareProfile& p, const TestReportData& r, const FirmwareReportView& v)
{
    const bool do160 = IsDo160(p);
    const bool dc = FieldNumber(r.NominalFrequency) == 0;
    QList<PrintedLine> lines;
    lines << PrintedLine{{10, r.Header1}} << PrintedLine{{10, r.Header2}} << Blank() << Doubles()
          << PrintedLine{{10, r.Title}, {110, QStringLiteral("Page 1 of 1")}} << Doubles()
          << PrintedLine{{10, QStringLiteral("  Program version:")}, {40, gAppTitle + QStringLiteral("; ") + gAppVersion}}
          << PrintedLine{{10, QStringLiteral("  AC Source information:")},
                         {40, ReportSourceIdentity(r.Source.Reported())}}
          << Blank();
    const QString testLine = do160 ? QLatin1String(kDo160TestLines[qBound(0, v.standard, 2)])
                                   : QStringLiteral("MIL-STD ") + (v.standard == 0 ? QStringLiteral("704D-1980") : QStringLiteral("704E-1991")) +
                                         QStringLiteral(" TEST:");
    lines << PrintedLine{{10, testLine}, {40, r.TestResult}} << Dashes();
    // A run that ended with a test not completed ended, but did not complete.
    const bool aborted = QStringLiteral("NONE").contains(r.EndTime);
    const QString ended = aborted                                                 ? QStringLiteral("  Time test aborted:")
                          : r.TestResult == QLatin1String(kResultNotCompleted) ? QStringLiteral("  Time test ended:")
                                                                                : QStringLiteral("  Time test completed:");
    lines << PrintedLine{{10, QStringLiteral("  Time test started:")}, {40, r.StartTime}}
          << PrintedLine{{10, ended}, {40, r.EndTime}}
          << PrintedLine{{10, QStringLiteral("  Selected test file:")}, {40, r.TestFile}}
          << PrintedLine{{10, QStringLiteral("  Selected test type:")}, {40, r.TestType}}
          << PrintedLine{{10, QStringLiteral("  Test operator:")}, {40, r.TestedBy}}
          << PrintedLine{{10, QStringLiteral("  EUT description:")}, {40, r.EUT}}
          << PrintedLine{{10, QStringLiteral("  User Comment:")}, {40, r.Comment}}
          << PrintedLine{{10, QStringLiteral("  Test Site:")}, {40, r.TestSite}, {70, QStringLiteral("Ambient Temperature:")}, {100, r.Temperature}}
          << PrintedLine{{10, QStringLiteral("  Humidity:")}, {40, r.Humidity}, {70, QStringLiteral("Pressure:")}, {100, r.Pressure}}
          << Blank() << PrintedLine{{10, QStringLiteral("TEST CONDITIONS:")}} << Dashes();
    lines << PrintedLine{{10, QStringLiteral("  Nominal voltage (Un):")},
                         {40, r.NominalVoltage + (dc ? QStringLiteral(" V DC.") : QStringLiteral(" Vrms."))},
                         {70, do160 ? QStringLiteral("  Nominal freq. (Fn):") : QStringLiteral("Nominal freq. (Fn):")},
                         {100, dc ? QStringLiteral("DC.") : r.NominalFrequency + QStringLiteral(" Hz.")}};
    if (do160) {
        lines << PrintedLine{{10, QStringLiteral("  Selected phase(s):")}, {40, v.phaseCaption}};
        PrintedLine standard{{10, QStringLiteral("  Standard revision:")}, {40, v.standardCaption}};
        if (v.outputMode == ModeAc && v.standard == StdEurocae)
            standard << qMakePair(70, QStringLiteral("  Group number:")) << qMakePair(100, QString::number(qMax(0, v.group + 1)));
        lines << standard;
    } else {
        lines << PrintedLine{{10, QStringLiteral("  Standard revision:")}, {40, v.standardCaption},
                             {70, QStringLiteral("Selected phase(s):")}, {100, v.phaseCaption}};
    }
    lines << Blank() << PrintedLine{{10, QStringLiteral("TEST OPTIONS:")}} << Dashes();
    for (int t = 0; t < v.tabs.size(); ++t) {
        lines << PrintedLine{{10, v.tabs[t].caption + QStringLiteral(" Test options")}} << Dashes();
        for (int b = 0; b < v.tabs[t].boxes.size(); ++b) {
            const FirmwareReportView::Box& box = v.tabs[t].boxes[b];
            if (!box.shown) continue;
            // The state on the box's line; what the source reported around the test on lines of its own below,
            // each entry on its own.
            lines << PrintedLine{{10, QStringLiteral("  ") + ReportBoxLabel(p, v, t, b)},
                                 {70, ReportBoxState(box)}};
            if (box.ticked) {
                for (const FirmwareSourceNote& note : box.notes) {
                    const QStringList noteLines = FirmwareNoteLines(note);
                    for (qsizetype n = 0; n < noteLines.size(); ++n)
                        lines << PrintedLine{{n == 0 ? 12 : 14, QStringLiteral("  ") + noteLines[n]}};
                }
            }
        }
        if (do160 && t == v.tabs.size() - 1 && v.outputMode == ModeDc)
            lines << PrintedLine{{10, QStringLiteral("  DC product category selected:")}, {70, v.dcCategoryCaption}};
        lines << Dashes();
    }
    lines << PrintedLine{{10, QStringLiteral("User Observations during test")}} << Dashes()
          << PrintedLine{{10, v.observations}};
    return lines;
}

int PrintReportToPrinter(const FirmwareProfile& p, const TestReportData& r, const FirmwareReportView& v, QString* failure)
{
    std::unique_ptr<PrinterReport> job;
    try {
        job = std::make_unique<PrinterReport>(QLatin1String(p.title));
        PrinterReport& printer = *job;
        SetUpReportPage(printer);
        // (The printer keeps the title line's "Page 1 of 1" at column 110 whole on a narrow page.)
        for (const PrintedLine& line : PrinterReportLines(p, r, v)) printer.printAtColumns(line);
        printer.endDoc();
        return 0;
    } catch (const PlatformError& e) {
        if (failure) *failure = QStringLiteral("Print operation failed. ") + e.text();
        // What was printed before the failure still goes out.
        try {
            if (job) job->endDoc();
        } catch (const PlatformError&) {
        }
        return e.number();
    }
}

QString TextReportRefusal(const FirmwareProfile& p)
{
    return (IsDo160(p) ? QStringLiteral("Sorry, text file output in RTCA/DO-160") : QStringLiteral("Sorry, text file output in MIL-STD 704")) +
           QStringLiteral("\r\nmode not supported.");
}

void RefuseTextReport(const FirmwareProfile& p) { MsgBox(TextReportRefusal(p), vbInformation, gAppTitle); }

FirmwareDocumentNames DocumentNamesFor(const FirmwareProfile& p)
{
    if (IsDo160(p))
        return {QStringLiteral("DO160Template.docx"), QStringLiteral("DO160-"), QStringLiteral("Print_DO160_Word"), QStringLiteral("frmRTCA")};
    return {QStringLiteral("MIL704Template.docx"), QStringLiteral("MIL704-"), QStringLiteral("Print_MIL704_Word"), QStringLiteral("frmMil704")};
}

QList<QPair<QString, QString>> DocumentBookmarks(const FirmwareProfile& p, TestReportData& r, const FirmwareReportView& v,
                                                 const QDateTime& now)
{
    const bool do160 = IsDo160(p);
    const double volts = FieldNumber(r.NominalVoltage);
    const double hertz = FieldNumber(r.NominalFrequency);
    QList<QPair<QString, QString>> out{
        {QStringLiteral("Bk102"), r.Title},
        {QStringLiteral("Bk300"), ReportDate(now) + QLatin1Char(' ') + ReportTime(now)},
        {QStringLiteral("Bk301"), gAppTitle + QStringLiteral(" ,version: ") + gAppVersion},
        {QStringLiteral("Bk302"), ReportSourceIdentity(r.Source.Reported())},
    };
    out.append(RecordReportBookmarks(r));
    out.append({
        {QStringLiteral("Bk105"), OneDecimal(volts) + (hertz != 0 ? QStringLiteral(" V AC") : QStringLiteral(" V DC"))},
        {QStringLiteral("Bk106"), hertz != 0 ? OneDecimal(hertz) + QStringLiteral(" Hz") : QStringLiteral("DC")},
        {QStringLiteral("Bk114"), v.phaseCaption},
        {QStringLiteral("Bk504"), v.standardCaption},
    });
    if (do160)
        out << qMakePair(QStringLiteral("Bk505"), v.outputMode == ModeAc && v.standard == StdEurocae
                                                      ? QStringLiteral("Group ") + QString::number(qMax(0, v.group + 1))
                                                      : QStringLiteral("N/A"));
    for (int t = 0; t < v.tabs.size(); ++t) {
        const int base = LabelBase(t);
        for (int b = 0; b < v.tabs[t].boxes.size(); ++b) {
            const FirmwareReportView::Box& box = v.tabs[t].boxes[b];
            const QString label = box.shown ? ReportBoxLabel(p, v, t, b) : QStringLiteral(" ");
            // In the document's narrow state column each of the source's entries starts a line of its own.
            QString state = box.shown ? ReportBoxState(box) : QStringLiteral(" ");
            if (box.shown && box.ticked)
                for (const FirmwareSourceNote& note : box.notes)
                    state += QStringLiteral("\r\n") + FirmwareNoteLines(note).join(QStringLiteral("\r\n"));
            out << qMakePair(QStringLiteral("Bk%1").arg(base + b), label) << qMakePair(QStringLiteral("Bk%1").arg(base + 10 + b), state);
        }
    }
    if (do160) {
        const bool dc = v.outputMode == ModeDc;
        out << qMakePair(QStringLiteral("Bk166"), dc ? QStringLiteral("DC product category selected:") : QStringLiteral(" "))
            << qMakePair(QStringLiteral("Bk176"), dc ? v.dcCategoryCaption : QStringLiteral(" "));
    }
    out << qMakePair(QStringLiteral("Bk510"), v.observations);
    return out;
}

void WriteFirmwareDocument(const FirmwareProfile& p, TestReportData& r, const FirmwareReportView& v, const rptTestReport& report,
                           const QDateTime& now)
{
    DocxDocument doc;
    doc.open(report.template_doc);
    WriteDocumentHeaderFooter(doc, r.Header1, r.Header2, now);
    for (const auto& [bookmark, text] : DocumentBookmarks(p, r, v, now)) {
        if (!doc.goToBookmark(bookmark))
            throw PlatformError(kBookmarkMissingError, QStringLiteral("The template has no bookmark \"") + bookmark +
                                                           QStringLiteral("\": ") + report.template_doc);
        doc.typeText(text);
    }
    // The rows of the boxes the panel does not show stay unfilled and go.
    doc.removeUnfilledTableRows();
    doc.saveAs(report.save_name);
    doc.close();
    NoteReportFile(report.save_name);
}

QString PrintFirmwareWordReport(const FirmwareProfile& p, TestReportData& r, const FirmwareReportView& v,
                                const QString& templateFolder)
{
    const FirmwareDocumentNames names = DocumentNamesFor(p);
    try {
        rptTestReport report;
        report.template_doc =
            QDir(templateFolder.isEmpty() ? ReportTemplateFolder() : templateFolder).filePath(names.templateName);
        report.save_name = DocumentReportName(names.prefix, names.prefix);
        if (report.save_name.isEmpty()) return {};
        WriteFirmwareDocument(p, r, v, report, QDateTime::currentDateTime());
        return report.save_name;
    } catch (const PlatformError& e) {
        MsgBox(QStringLiteral("Error in function ") + names.procedure + QStringLiteral(" of module ") + names.module +
                   QStringLiteral(".\r\n") + e.text(),
               vbCritical, gAppTitle);
    } catch (const std::exception& e) {
        MsgBox(QStringLiteral("Error in function ") + names.procedure + QStringLiteral(" of module ") + names.module +
                   QStringLiteral(".\r\n") + QString::fromStdString(e.what()),
               vbCritical, gAppTitle);
    }
    return {};
}
