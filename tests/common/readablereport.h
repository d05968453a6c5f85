#pragma once
// Checks of a report as a reader sees it, for the rendering tests of the report families: the filled
// document converted and read page by page (common/docrender.h), and the document's own tables.
#include "common/docrender.h"

#include <QString>
#include <QStringList>

// The texts typed into the bookmarks of a saved document (body, header and footer), one per bookmark
// that holds text.
QStringList FilledBookmarkTexts(const QString& docxPath);

// Every table of the document: a heading paragraph stands right above it, its first row holds text
// (column titles), and no row is only empty cells (a row holds text or a picture).
void ExpectTablesHeadedAndFilled(const QString& docxPath);

// The rendered report as a reader sees it:
// - every value of `values` of up to 8 characters stands whole on one line, and every word of a longer
//   one does (a text breaks only between words);
// - no page holds only the page furniture: `furniture` (the header lines, the footer's "Printed") and
//   blank lines.
void ExpectReadablePages(const RenderedDocument& rendered, const QStringList& values, const QStringList& furniture);

// Renders the report (a .docx converted, a .pdf read), keeps its PDF in $KQZT_RENDER_KEEP when that is
// set (for a look with pdftoppm), and says its page count in the test's output. `timeoutMs`: the office
// suite's cap (RenderDocument's, stretched as it stretches it); a report of thousands of rows takes more.
RenderedDocument RenderReportForTest(const QString& path, const QString& family, int timeoutMs = 180000);

// RenderReportForTest for several reports with one run of the office suite; `families` names each.
QList<RenderedDocument> RenderReportsForTest(const QStringList& paths, const QStringList& families);
// Every word of the rendered report stands on its page at least `marginPt` points from the page's left and
// right edges: no column of a table runs past the page's side margins.
void ExpectWordsWithinPage(const RenderedDocument& rendered, double marginPt = 36);

// The program, maker and source the rendering tests' reports name (the source's serial number is
// `serial`), their two header lines, and documents named automatically in `reportFolder`.
void SetReportIdentityForTest(const QString& serial, const QString& reportFolder);
// The page furniture of those reports: the two header lines and the footer's "Printed".
QStringList ReportFurnitureForTest();
// The one document written into `folder`, rendered and checked as a reader sees it (the filled values,
// the pages, the tables). Its path goes to `docx` when given.
RenderedDocument ExpectReadableDocumentIn(const QString& folder, const QString& family, QString* docx = nullptr);
// The one PDF printed since the test sent printing to PDF files, rendered and checked: no page of
// furniture only.
RenderedDocument ExpectReadablePrintedReport(const QString& family);

// Every word of the PDF stands within its page (nothing runs past an edge).
void ExpectEveryWordWithinThePage(const QString& pdf, const QString& family);
// The pictures (graphs) a saved document holds.
int DocumentPictureCount(const QString& docxPath);
// A report of a run with nothing measured, as a reader sees it: it says "Not measured", no line holds a
// verdict ("PASS", "FAIL", "Pass", "Fail", "OK,", "TOO HIGH") beside "Not measured", and none of
// `absent` (a graph's axis title, the heading of a table of limits) is there.
void ExpectNothingMeasuredSaidSo(const RenderedDocument& rendered, const QStringList& absent, const QString& family);
// A report of a run measured in part, as a reader sees it (its text with every run of blanks and line
// ends read as one blank, so a phrase may wrap): each of `shown` (a reading as the window shows it, a
// measured reading beyond its limit with the word that fails it) stands in it, and "Not measured" stands
// only within the phrases of `unread` (each of which is there), never for what was read.
void ExpectPartlyMeasuredSaidSo(const RenderedDocument& rendered, const QStringList& shown, const QStringList& unread,
                                const QString& family);
// Every line of a printed report stays within the page's margins: a rule ("=" or "-", 40 or more) ends as
// far from the right edge as the page's leftmost word begins from the left, and no word comes nearer the
// right edge than half an inch. Returns the rules seen.
int ExpectLinesWithinMargins(const QString& pdf, const QString& family);
