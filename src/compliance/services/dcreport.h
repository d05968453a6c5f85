#pragma once
// The report record of the DC tests (ripple, dips and variations): 22 texts in the order of the common
// test record's first 22 items, two of the window's own meaning at 5 and 6 and one at 19, then the five
// flags of the levels or tables the run covered. The run fills it at its start and adds the verdict and
// the end time; the printed and document reports read it.
#include "compliance/services/testreport.h"
#include "link/runsource.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QPair>
#include <QString>
#include <array>
#include <functional>
#include <cstdint>

struct DcReportData {
    QString Header1;            // 0  gReportHeader line 0
    QString Header2;            // 1  gReportHeader line 1
    QString Title;              // 2
    QString TestFile;           // 3  the settings file's name; " " without one, "None" for an empty name
    QString TestType;           // 4
    QString Item5;              // 5  the window's own (4-17: the nominal DC voltage as typed)
    QString Item6;              // 6  the window's own (4-17: the AC line frequency as typed)
    QString TestResult;         // 7  "PASS" or "FAIL"; empty until a run gives a verdict
    QString EUT;                // 8
    QString TestedBy;           // 9
    QString Comment;            // 10
    QString TestSite;           // 11
    QString Temperature;        // 12
    QString Humidity;           // 13
    QString Pressure;           // 14
    QString CommentsHeader;     // 15
    QString StartTime;          // 16 date, ", ", time at the run's start
    QString EndTime;            // 17 date, ", ", time at its end
    QString Spare18;            // 18
    QString PhaseModeText;      // 19 "Three phase mode" / "Single phase mode"
    QString RegulationCheck;    // 20
    QString StandardEdition;    // 21
    std::array<int16_t, 5> TestSelected{};   // -1 for each level (table) the run covers, else 0
    RunSourceRecord Source;     // the source the run was made with (taken at its start)
};

// The operator's texts of the record.
struct DcReportUserTexts {
    QString eut, testedBy, comment, site, temperature, humidity, pressure;
};

// The record's TestFile for a settings file path: " " without a path, "None" when its file name is
// empty, else the file name.
QString DcReportTestFile(const QString& path);
// The phase mode text of item 19.
QString DcReportPhaseModeText(int phaseMode);
// Starts the record of a run: the header lines, the title, the file, the operator's texts and the start
// time and the source the run is made with; the verdict of an earlier run and its end time are cleared.
void BeginDcReportRecord(DcReportData& record, const QString& title, const QString& testFilePath,
                         const DcReportUserTexts& user, const QDateTime& when);

// ---- The printed page.

class PrinterReport;
// The character columns a printed report page is laid out on: the title's page number stands at
// column 110.
inline constexpr int kReportPageColumns = 124;
// The lines begin at column 10: the room of the 9 columns before it stays free right of the last
// column too, so no line runs into the printer's border.
inline constexpr int kReportMarginColumns = 9;
// Sets up a printed report page of character columns: portrait, Arial 10; where the printer's page holds
// fewer than kReportPageColumns and the right margin's columns of that font (a narrow page, a wide
// stand-in for Arial), the font is made smaller until it holds them (6 points at the least), so every
// column stands on the page; the lines end at column kReportPageColumns.
void SetUpReportPage(PrinterReport& printer);
// The font SetUpReportPage gives a page of the print document open now (platform/documents/printer.h),
// found on a sheet of the document's printer before the document prints anything: a part that prints in
// that font (a table) can count its sheets ahead. Outside a document: on a sheet of the default size.
QFont ReportPageFont();

// One printed line: items at character columns.
using PrintedLine = QList<QPair<int, QString>>;
// 85 "=" characters.
QString DcReportRule();
// 147 "-" characters at column 10.
PrintedLine DcReportDashLine();
// The observation lines at column 10: the text cut at each line end (CR LF or LF) (a last piece only when not empty); a
// line of more than 100 characters printed as its first 100, the next 100 when more than 100 remain, then
// the rest. `counted` receives the lines counted (1 a short line, 2 a long one).
QList<PrintedLine> DcObservationLines(const QString& observations, int* counted);
// The blank lines after the observations: L - counted + 1 (none when counted exceeds L), with L 25 on a
// page more than 3600 pixels high and 32 otherwise.
int DcFillerLines(int pageHeightPixels, int counted);
// The last line: the maker, "Printed on: " with the print date and time, the page ("Page 1").
PrintedLine DcReportFooter(const QString& manufacturer, const QDateTime& when, const QString& pageText = QStringLiteral("Page 1"));
// What the page says of the program and the source.
struct DcReportSource {
    QString appTitle, appVersion;
    RunSourceIdentity identity;   // the source the run was made with (RunSourceRecord::Reported)
    QString label = QStringLiteral("  AC Source information:");   // "  Source information:" for a DC test
};
// The source's identity as the documents carry it (bookmark Bk302): "Model = ", the model, ", Serial no.= "
// and the serial number, as the printed page says it. A run made in simulation reads "Simulation" for the
// serial number, so that its report never passes for one of a real source.
QString ReportSourceIdentity(const RunSourceIdentity& source);
// The first six lines of a printed page: the two header lines, a blank, the rule, the title with
// `pageText` at column 110, the rule.
QList<PrintedLine> ReportPageHeaderLines(const QString& header1, const QString& header2, const QString& title,
                                         const QString& pageText);
// "  Program version:" and the source's label ("  AC Source information:") with its identity.
QList<PrintedLine> ReportSourceLines(const DcReportSource& source);
// The start, the end ("  Time test aborted:" while it is empty, and after a run that ended without its
// verdict: `result` empty, the operator's stop, or naming why it was aborted; else "  Time test
// completed:"), the test file reduced to its name, the test type and the operator.
QList<PrintedLine> ReportRunLines(const QString& start, const QString& end, const QString& result, const QString& testFile,
                                  const QString& testType, const QString& testedBy);
// Whether the end time of a record with `result` and `end` is that of a run that was aborted (see
// ReportRunLines).
bool ReportRunAborted(const QString& result, const QString& end);
// Lines 1 to 23 of both pages: headers, title with `pageText` at column 110, program and source, the
// result, times (the file reduced to its name), operator data, and "TEST CONDITIONS:" with its dash line.
QList<PrintedLine> DcReportHeadLines(const DcReportData& record, const DcReportSource& source, const QString& pageText);

// ---- The document report.

class DocxDocument;
struct DcDocumentPlan {
    QString templateName;    // "IEC417Template.docx"
    QString prefix;          // "IEC417-": automatic names and the name box's default answer stem
    QString procedure;       // "Print_IEC417_Word of module frmNewIEC417": named in an error
    QList<QPair<QString, QString>> bookmarks;       // in the order written
    std::function<void(DocxDocument&)> extra;       // pictures and tables after the texts
};
// The name of the document: the next free number in the report folder (gReportFolder, else the
// program folder's "Reports") or, in prompt mode, the operator's name there. Empty: nothing to write
// (Cancel, an empty answer, no free number).
QString DcDocumentName(const QString& prefix);
// Writes the document: the template from the program folder's "Reports", the two header lines, the
// footer ("Printed:", date and time, page of pages), the bookmarks (a missing one is a failure), the
// extra; saved under `saveName`. False after a message naming the failure; nothing is written then.
bool WriteReportDocument(const DcDocumentPlan& plan, const QString& header1, const QString& header2, const QString& saveName,
                         const QDateTime& when);
bool WriteDcDocument(const DcDocumentPlan& plan, const DcReportData& record, const QString& saveName, const QDateTime& when);
// The result a report shows: the record's, or "User Abort" while it is empty (a run that ended before
// its verdict), as the documents say it, so a page never shows the result's line empty.
QString ReportResultText(const QString& result);
// The texts of the record's bookmarks every document report shares, Bk107 to Bk503 (result, times, test
// file and type, operator, EUT, comment, site and climate): an empty result becomes "User Abort" and
// empty user data " ", also in the record.
template <class Record> QList<QPair<QString, QString>> RecordReportBookmarks(Record& r)
{
    r.TestResult = ReportResultText(r.TestResult);
    auto filled = [](QString& field) -> const QString& {
        if (field.isEmpty()) field = QStringLiteral(" ");
        return field;
    };
    return {
        {QStringLiteral("Bk107"), r.TestResult},
        {QStringLiteral("Bk112"), r.StartTime},
        {QStringLiteral("Bk113"), r.EndTime},
        {QStringLiteral("Bk103"), r.TestFile},
        {QStringLiteral("Bk104"), r.TestType},
        {QStringLiteral("Bk109"), r.TestedBy},
        {QStringLiteral("Bk108"), filled(r.EUT)},
        {QStringLiteral("Bk110"), filled(r.Comment)},
        {QStringLiteral("Bk500"), filled(r.TestSite)},
        {QStringLiteral("Bk501"), filled(r.Temperature)},
        {QStringLiteral("Bk502"), filled(r.Humidity)},
        {QStringLiteral("Bk503"), filled(r.Pressure)},
    };
}
// The texts of the bookmarks every such document shares, Bk102 to Bk503, from a report record with the
// common items (see RecordReportBookmarks).
template <class Record>
QList<QPair<QString, QString>> CommonReportBookmarks(Record& r, const QString& appTitle, const QString& appVersion,
                                                     const QDateTime& when)
{
    QList<QPair<QString, QString>> out{
        {QStringLiteral("Bk102"), r.Title},
        {QStringLiteral("Bk120"), ReportDate(when) + u' ' + ReportTime(when)},
        {QStringLiteral("Bk121"), appTitle + QStringLiteral(" ,version: ") + appVersion},
    };
    out.append(RecordReportBookmarks(r));
    return out;
}
inline QList<QPair<QString, QString>> DcCommonBookmarks(DcReportData& record, const QString& appTitle,
                                                        const QString& appVersion, const QDateTime& when)
{
    return CommonReportBookmarks(record, appTitle, appVersion, when);
}
