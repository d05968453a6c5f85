// The reports of the IEC 61000-4-27 window: the record filled at each start, the print request, the
// two-page printed report, the refusal of the text report and the document from its template.
#include "compliance/iec427/frmNewIEC427.h"

#include "compliance/services/dcreport.h"
#include "compliance/services/report_dispatch.h"
#include "compliance/services/testreport.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "shell/stringtable.h"
#include "platform/documents/docx.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printerreport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <algorithm>

namespace {

QString Selected(const QCheckBox* box) { return box->checkState() == Qt::Checked ? QStringLiteral("Selected") : QStringLiteral("Skipped"); }
QString OrBlank(QString& field)
{
    if (field.isEmpty()) field = QStringLiteral(" ");
    return field;
}

// The observation lines as printed: pieces of at most 100 characters (at most three), and how many lines
// they count for the filler.
struct ObservationLines {
    QStringList printed;
    int counted = 0;
};
ObservationLines SplitObservations(const QString& text)
{
    ObservationLines out;
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : t.split(QLatin1Char('\n'))) {
        if (line.size() <= 100) {
            out.printed << line;
            out.counted += 1;
            continue;
        }
        for (int piece = 0; piece < 3 && piece * 100 < line.size(); ++piece) out.printed << line.mid(piece * 100, 100);
        out.counted += 2;
    }
    return out;
}

} // namespace

void frmNewIEC427::FillReportRecord()
{
    Record.Header1 = gReportHeader[0];
    Record.Header2 = gReportHeader[1];
    Record.Title = LoadResString(2118);
    Record.TestType = LoadResString(2119);
    Record.TestFile = TestFileName.isEmpty() ? QStringLiteral(" ") : QFileInfo(TestFileName).fileName();
    if (Record.TestFile.isEmpty()) Record.TestFile = QStringLiteral("None");
    Record.NominalVoltage = ReportNumberText(QString::number(double(ToSingle(txtParm[0]->text()))));
    Record.NominalFrequency = optFrequency[0]->isChecked() ? QStringLiteral("50") : QStringLiteral("60");
    Record.EUT = txtEUT->text();
    Record.TestedBy = txtTestedBy->text();
    Record.Comment = txtComment->text();
    Record.StartTime = ReportDateTime(QDateTime::currentDateTime());
    Record.Source.TakeAtRunStart();
}

void frmNewIEC427::PrintReport()
{
    RunPrintRequest(mnuFPrint, cmdPrint, [this](const QString& t) { SetStatus(t); }, [this] {
        Record.EUT = txtEUT->text();
        Record.TestedBy = txtTestedBy->text();
        Record.Comment = txtComment->text();
        Record.Temperature = txtTemp->text();
        Record.TestSite = txtSite->text();
        Record.Humidity = txtHumidity->text();
        Record.Pressure = txtPressure->text();
        if (gReportFormat == ReportPrinter) Print_IEC427_Printer(Record, 2);
        else if (gReportFormat == ReportText) RefuseTextReport();
        else if (gReportFormat == ReportWord) Print_IEC427_Word();
    });
}

void frmNewIEC427::RefuseTextReport()
{
    MsgBox(QStringLiteral("Sorry, text file output in EN 61000-4-27") + kCrLf + QStringLiteral("mode not supported."),
           vbInformation, gAppTitle);
}

void frmNewIEC427::Print_IEC427_Printer(TestReportData& record, int pages)
{
    const QDateTime when = QDateTime::currentDateTime();
    PrinterReport p(QStringLiteral("EN 61000-4-27 Test Report"));
    SetUpReportPage(p);
    const QString equals(85, QLatin1Char('='));
    auto at10 = [&](const QString& text) { p.printAtColumns({{10, text}}); };
    auto pair = [&](const QString& label, const QString& value) { p.printAtColumns({{10, label}, {40, value}}); };
    auto dash = [&] { p.printAtColumns({{10, QString(147, QLatin1Char('-'))}}); };
    auto heading = [&](int page) {
        at10(record.Header1);
        at10(record.Header2);
        at10(QStringLiteral(" "));
        at10(equals);
        p.printAtColumns({{10, record.Title}, {110, QStringLiteral("Page %1 of %2").arg(page).arg(pages)}});
        at10(equals);
    };

    heading(1);
    pair(QStringLiteral("  Program version:"), gAppTitle + QStringLiteral("; ") + gAppVersion);
    pair(QStringLiteral("  AC Source information:"), ReportSourceIdentity(record.Source.Reported()));
    at10(QStringLiteral(" "));
    pair(QStringLiteral(" IEC TEST RESULT:"), ReportResultText(record.TestResult));
    dash();
    pair(QStringLiteral("  Time test started:"), record.StartTime);
    pair(ReportRunAborted(record.TestResult, record.EndTime) ? QStringLiteral("  Time test aborted:") : QStringLiteral("  Time test completed:"),
         record.EndTime);
    if (record.TestFile.size() > 70) record.TestFile = QStringLiteral("...") + record.TestFile.right(70);
    pair(QStringLiteral("  Selected test file:"), record.TestFile);
    pair(QStringLiteral("  Selected test type:"), record.TestType);
    pair(QStringLiteral("  Test operator:"), record.TestedBy);
    pair(QStringLiteral("  EUT description:"), record.EUT);
    pair(QStringLiteral("  User Comment:"), record.Comment);
    at10(QStringLiteral(" "));
    at10(QStringLiteral("TEST CONDITIONS:"));
    dash();
    pair(QStringLiteral("  Nominal voltage (Vac):"), record.NominalVoltage + QStringLiteral(" VRMS"));
    pair(QStringLiteral("  Nominal Frequency:"), record.NominalFrequency + QStringLiteral(" Hz."));
    pair(QStringLiteral("  EUT Class:"), SelectedClassCaption());
    pair(QStringLiteral("  Performance Criterion:"), SelectedCriterionCaption());
    pair(QStringLiteral("  No of Sequences:"), QString::number(Run.sequences));
    pair(QStringLiteral("  Delay between Sequences:"), QString::number(Run.seqDelay) + QStringLiteral(" minutes"));
    pair(QStringLiteral("  Pre-Test Delay:"), QString::number(Run.preTest) + QStringLiteral(" seconds"));
    for (int k = 0; k < 3; ++k) pair(QStringLiteral("  Test %1:").arg(k + 1), Selected(chkTestNo[size_t(k)]));
    dash();
    at10(QStringLiteral("TEST LEVELS:"));
    dash();
    // The level grid, a line per row from the header row on, each cell at a tab stop of its own.
    for (int r = 0; r <= grdLevels->maxRows(); ++r) {
        QList<QPair<int, QString>> cells;
        for (int c = 1; c <= grdLevels->maxCols(); ++c) cells.append({2 + 12 * c + (r > 0 && c == 4 ? 4 : 0), grdLevels->text(r, c)});
        p.printAtColumns(cells);
    }
    dash();
    at10(QStringLiteral("USER OBSERVATIONS OF EUT DURING TEST:"));
    dash();
    const ObservationLines obs = SplitObservations(txtObservation->toPlainText());
    for (const QString& line : obs.printed) at10(line);
    p.setScaleMode(PrinterReport::Pixels);
    const double width = p.scaleWidth(), height = p.scaleHeight();
    p.setScaleMode(PrinterReport::Twips);
    // The filler never pushes the closing line and the footer onto a page of their own.
    const int room = int((p.scaleHeight() - p.currentY()) / p.textHeight()) - 2;
    const int filler = std::min((height > 3600 ? 25 : 12) - obs.counted + 1, room);
    for (int i = 0; i < filler; ++i) at10(QStringLiteral(" "));
    dash();
    p.printAtColumns({{10, gManufacturer}, {50, QStringLiteral("Printed on: ") + GeneralDateTime(when)}, {110, QStringLiteral("Page 1 of %1").arg(pages)}});

    p.newPage();
    heading(2);
    at10(QStringLiteral(" "));
    dash();
    at10(QStringLiteral("WAVEFORM CAPTURE - LAST UNBALANCE EVENT:"));
    dash();
    if (!CaptureShown()) {
        // No capture, no graph: said once in its place.
        at10(QLatin1String(kNotMeasuredText));
        p.endDoc();
        return;
    }
    // The phases the capture did not give are named, and not drawn.
    if (const QString missing = UncapturedPhasesText(PhaseCaptured); !missing.isEmpty()) at10(missing);
    p.setScaleMode(PrinterReport::Pixels);
    SetGraphColors(*pegoScope, true);
    ShowScopeData();   // the graph draws the captured phases alone
    // The graph laid out at a screen size, scaled into the page's picture area.
    p.paintWith(width * 0.1, height * 0.2, width / 1.3, height / 2, [this](QPainter& painter, const QRectF& target) {
        pegoScope->renderTo(painter, target, QSize(1000, 640));
    });
    SetGraphColors(*pegoScope, false);
    pegoScope->redraw();
    p.endDoc();
}

void frmNewIEC427::Print_IEC427_Word()
{
    try {
        const QDateTime when = QDateTime::currentDateTime();
        rptTestReport report;
        report.template_doc = QDir(ReportTemplateFolder()).filePath(QStringLiteral("IEC427Template.docx"));
        report.save_name = DocumentReportName(QStringLiteral("IEC427-"), QStringLiteral("IEC427_"));
        if (report.save_name.isEmpty()) return;
        DocxDocument doc;
        doc.open(report.template_doc);
        WriteDocumentHeaderFooter(doc, Record.Header1, Record.Header2, when);
        Record.TestResult = ReportResultText(Record.TestResult);
        const QList<QPair<const char*, QString>> texts = {
            {"Bk102", Record.Title},
            {"Bk120", ReportDate(when) + QLatin1Char(' ') + ReportTime(when)},
            {"Bk121", gAppTitle + QStringLiteral(" ,version: ") + gAppVersion},
            {"Bk107", Record.TestResult},
            {"Bk112", Record.StartTime},
            {"Bk113", Record.EndTime},
            {"Bk103", Record.TestFile},
            {"Bk104", Record.TestType},
            {"Bk109", Record.TestedBy},
            {"Bk108", OrBlank(Record.EUT)},
            {"Bk110", OrBlank(Record.Comment)},
            {"Bk500", OrBlank(Record.TestSite)},
            {"Bk501", OrBlank(Record.Temperature)},
            {"Bk502", OrBlank(Record.Humidity)},
            {"Bk503", OrBlank(Record.Pressure)},
            {"Bk105", FormatNumber(Run.unom, QStringLiteral("##0.0"))},
            {"Bk106", FormatNumber(Run.fnom, QStringLiteral("##0.0"))},
            {"Bk115", SelectedClassCaption()},
            {"Bk116", SelectedCriterionCaption()},
            {"Bk117", QString::number(Run.sequences)},
            {"Bk118", QString::number(Run.seqDelay)},
            {"Bk119", QString::number(Run.preTest)},
            {"Bk125", Selected(chkTestNo[0])},
            {"Bk126", Selected(chkTestNo[1])},
            {"Bk127", Selected(chkTestNo[2])},
            {"Bk510", txtObservation->toPlainText()},
            {"Bk302", ReportSourceIdentity(Record.Source.Reported())},
        };
        for (const auto& [name, text] : texts)
            if (doc.goToBookmark(QLatin1String(name))) doc.typeText(text);
        // The grid: header texts, then the rows up to the first whose test number is empty.
        const int cols = grdLevels->maxCols();
        for (int c = 1; c <= cols; ++c)
            if (doc.goToBookmark(QStringLiteral("Bdh%1").arg(c))) doc.typeText(grdLevels->text(0, c));
        for (int r = 1; r <= std::min(grdLevels->maxRows(), 32) && !grdLevels->text(r, 1).isEmpty(); ++r) {
            // The levels of a test the run leaves out (clear or greyed) stay unfilled and leave the report.
            const int test = grdLevels->text(r, 1).toInt();
            if (test >= 1 && test <= int(chkTestNo.size()) && chkTestNo[size_t(test - 1)]->checkState() != Qt::Checked) continue;
            for (int c = 1; c <= cols; ++c) {
                const QString t = grdLevels->text(r, c);
                if (doc.goToBookmark(QStringLiteral("Bkd%1%2").arg(r).arg(c))) doc.typeText(t.isEmpty() ? QStringLiteral(" ") : t);
            }
        }
        if (!CaptureShown()) {
            doc.replaceParagraphOf(QStringLiteral("gbk1"), QLatin1String(kNotMeasuredText));
        } else if (doc.goToBookmark(QStringLiteral("gbk1"))) {
            SetGraphColors(*pegoScope, true);
            ShowScopeData();   // the graph draws the captured phases alone
            const QImage picture = pegoScope->toImage(QSize(808, 480));
            SetGraphColors(*pegoScope, false);
            pegoScope->redraw();
            doc.insertPicture(picture, 12120 * 0.6, 7200 * 0.6);
            // The phases the capture did not give are named below it.
            if (const QString missing = UncapturedPhasesText(PhaseCaptured); !missing.isEmpty()) doc.typeText(QStringLiteral("\r\n") + missing);
        }
        // Only the level rows the test filled are handed in.
        doc.removeUnfilledTableRows();
        doc.saveAs(report.save_name);
        doc.close();
        NoteReportFile(report.save_name);
    } catch (const PlatformError& e) {
        MsgBox(QStringLiteral("Error in function Print_IEC427_Word of module frmNewIEC427.") + kCrLf + e.text(), vbCritical,
               gAppTitle);
    } catch (const std::exception& e) {
        MsgBox(QStringLiteral("Error in function Print_IEC427_Word of module frmNewIEC427.") + kCrLf +
                   QString::fromStdString(e.what()),
               vbCritical, gAppTitle);
    }
}
