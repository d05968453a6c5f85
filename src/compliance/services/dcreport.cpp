#include "compliance/services/dcreport.h"

#include "compliance/services/testreport.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "platform/documents/docx.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printer.h"
#include "platform/documents/printerreport.h"

#include <QBuffer>
#include <QDir>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>

#include <QStringList>

QString DcReportTestFile(const QString& path)
{
    if (path.isEmpty()) return QStringLiteral(" ");
    const QString name = FileNameOfPath(path);
    return name.isEmpty() ? QStringLiteral("None") : name;
}

QString DcReportPhaseModeText(int phaseMode)
{
    return phaseMode != 0 ? QStringLiteral("Three phase mode") : QStringLiteral("Single phase mode");
}

void BeginDcReportRecord(DcReportData& r, const QString& title, const QString& testFilePath,
                         const DcReportUserTexts& user, const QDateTime& when)
{
    r.Header1 = gReportHeader[0];
    r.Header2 = gReportHeader[1];
    r.Title = title;
    r.TestFile = DcReportTestFile(testFilePath);
    r.TestResult.clear();
    r.EUT = user.eut;
    r.TestedBy = user.testedBy;
    r.Comment = user.comment;
    r.TestSite = user.site;
    r.Temperature = user.temperature;
    r.Humidity = user.humidity;
    r.Pressure = user.pressure;
    r.StartTime = ReportDateTime(when);
    r.Source.TakeAtRunStart();
    r.EndTime.clear();
}

QString ReportResultText(const QString& result) { return result.isEmpty() ? QStringLiteral("User Abort") : result; }

QString DcReportRule() { return QString(85, u'='); }

PrintedLine DcReportDashLine() { return {{10, QString(147, u'-')}}; }

QList<PrintedLine> DcObservationLines(const QString& observations, int* counted)
{
    QList<PrintedLine> out;
    int count = 0;
    // The box's lines end in a line feed; a file's in CR LF.
    QString text = observations;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList pieces = text.split(QLatin1Char('\n'));
    if (!pieces.isEmpty() && pieces.last().isEmpty()) pieces.removeLast();
    for (const QString& line : pieces) {
        if (line.size() <= 100) {
            out.append({{10, line}});
            ++count;
            continue;
        }
        out.append({{10, line.left(100)}});
        if (line.size() - 100 > 100) {
            out.append({{10, line.mid(100, 100)}});
            out.append({{10, line.mid(200)}});
        } else {
            out.append({{10, line.mid(100)}});
        }
        count += 2;
    }
    if (counted) *counted = count;
    return out;
}

int DcFillerLines(int pageHeightPixels, int counted)
{
    const int l = pageHeightPixels > 3600 ? 25 : 32;
    return counted > l ? 0 : l - counted + 1;
}

PrintedLine DcReportFooter(const QString& manufacturer, const QDateTime& when, const QString& pageText)
{
    return {{10, manufacturer}, {50, QStringLiteral("Printed on: ") + GeneralDateTime(when)}, {110, pageText}};
}

QList<PrintedLine> ReportPageHeaderLines(const QString& header1, const QString& header2, const QString& title,
                                         const QString& pageText)
{
    return {{{10, header1}}, {{10, header2}}, {{10, QStringLiteral(" ")}}, {{10, DcReportRule()}},
            {{10, title}, {110, pageText}}, {{10, DcReportRule()}}};
}

QString ReportSourceIdentity(const RunSourceIdentity& source)
{
    return QStringLiteral("Model = ") + source.modelName + QStringLiteral(", Serial no.= ") + source.ReportSerial();
}

QList<PrintedLine> ReportSourceLines(const DcReportSource& source)
{
    return {{{10, QStringLiteral("  Program version:")}, {40, source.appTitle + QStringLiteral("; ") + source.appVersion}},
            {{10, source.label},
             {40, ReportSourceIdentity(source.identity)}}};
}

bool ReportRunAborted(const QString& result, const QString& end)
{
    return end.isEmpty() || result.isEmpty() || IsAbortedResult(result);
}

QList<PrintedLine> ReportRunLines(const QString& start, const QString& end, const QString& result, const QString& testFile,
                                  const QString& testType, const QString& testedBy)
{
    return {{{10, QStringLiteral("  Time test started:")}, {40, start}},
            {{10, ReportRunAborted(result, end) ? QStringLiteral("  Time test aborted:") : QStringLiteral("  Time test completed:")},
             {40, end}},
            {{10, QStringLiteral("  Selected test file:")}, {40, FileNameOfPath(testFile)}},
            {{10, QStringLiteral("  Selected test type:")}, {40, testType}},
            {{10, QStringLiteral("  Test operator:")}, {40, testedBy}}};
}

QList<PrintedLine> DcReportHeadLines(const DcReportData& r, const DcReportSource& source, const QString& pageText)
{
    const PrintedLine blank{{10, QStringLiteral(" ")}};
    QList<PrintedLine> out = ReportPageHeaderLines(r.Header1, r.Header2, r.Title, pageText);
    out.append(ReportSourceLines(source));
    out.append(blank);
    out.append({{10, QStringLiteral(" IEC TEST RESULT:")}, {40, ReportResultText(r.TestResult)}});
    out.append(DcReportDashLine());
    out.append(ReportRunLines(r.StartTime, r.EndTime, r.TestResult, r.TestFile, r.TestType, r.TestedBy));
    out.append({{10, QStringLiteral("  Test Site:")}, {40, r.TestSite}, {70, QStringLiteral("Ambient Temperature:")},
                {100, r.Temperature}});
    out.append({{10, QStringLiteral("  Humidity:")}, {40, r.Humidity}, {70, QStringLiteral("Pressure:")}, {100, r.Pressure}});
    out.append({{10, QStringLiteral("  EUT description:")}, {40, r.EUT}});
    out.append({{10, QStringLiteral("  User Comment:")}, {40, r.Comment}});
    out.append(blank);
    out.append({{10, QStringLiteral("TEST CONDITIONS:")}});
    out.append(DcReportDashLine());
    return out;
}

QString DcDocumentName(const QString& prefix)
{
    const QString folder = DocumentReportFolder();
    if (gFileNamePrompt != NamePrompt) return NextReportFileName(folder, prefix);
    QString stem = prefix;
    stem.replace(u'-', u'_');
    return AskReportFileName(folder, stem);
}

bool WriteReportDocument(const DcDocumentPlan& plan, const QString& header1, const QString& header2, const QString& saveName,
                         const QDateTime& when)
{
    try {
        DocxDocument doc;
        doc.open(QDir(ReportTemplateFolder()).filePath(plan.templateName));
        WriteDocumentHeaderFooter(doc, header1, header2, when);
        for (const auto& [bookmark, text] : plan.bookmarks) {
            if (!doc.goToBookmark(bookmark))
                throw PlatformError(kDocumentError, QStringLiteral("The template has no bookmark ") + bookmark + u'.');
            doc.typeText(text);
        }
        if (plan.extra) plan.extra(doc);
        // Only the rows the report filled are handed in; a table it left empty goes whole.
        doc.removeUnfilledTableRows();
        doc.saveAs(saveName);
        doc.close();
        NoteReportFile(saveName);
        return true;
    } catch (const std::exception& e) {
        MsgBox(QStringLiteral("Error in function ") + plan.procedure + QStringLiteral(".\r\n") + QString::fromUtf8(e.what()),
               vbCritical, gAppTitle);
        return false;
    }
}

bool WriteDcDocument(const DcDocumentPlan& plan, const DcReportData& record, const QString& saveName, const QDateTime& when)
{
    return WriteReportDocument(plan, record.Header1, record.Header2, saveName, when);
}

QFont ReportPageFont()
{
    // A page set up on a throwaway sheet of the same size and resolution, never printed.
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter sheet(&sink);
    if (PrintDocument* document = PrintDocument::Current()) {
        const QPrinter& printer = document->printer();
        sheet.setResolution(printer.resolution());
        QPageLayout layout = printer.pageLayout();
        layout.setOrientation(QPageLayout::Portrait);
        sheet.setPageLayout(layout);
    }
    PrinterReport page(&sheet);
    SetUpReportPage(page);
    return page.font();
}

void SetUpReportPage(PrinterReport& p)
{
    p.setOrientation(1);
    p.setFontName(QStringLiteral("Arial"));
    p.setFontSize(10);
    constexpr int need = kReportPageColumns + kReportMarginColumns;
    const int across = p.columnsAcross();
    if (across > 0 && across < need) {
        double size = std::max(6.0, 10.0 * across / need);
        p.setFontSize(size);
        // The font's widths do not shrink in proportion to the last point.
        for (int k = 0; k < 20 && size > 6.0 && p.columnsAcross() < need; ++k) p.setFontSize(size = std::max(6.0, size - 0.1));
    }
    p.setLineColumns(kReportPageColumns);
}
