#pragma once
// The test report record the IEC test windows fill, and the three report back-ends that read it:
// the printer report (the grid's own print with the record as page header), the text-file report and
// the document report (a .docx template filled at its bookmarks).
//
// The builders (header, footer, text lines, document texts, names) are plain functions; the back-ends
// are thin shells over them that talk to the printer, the file system and the message boxes.
#include "link/runsource.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>

class DocxDocument;
class Grid;
struct GridPrintOptions;

// What a report says, once, in place of a value, a verdict, a table or a graph whose reading was not
// taken (the source left the query unanswered, or answered it without a number).
inline constexpr const char* kNotMeasuredText = "Not measured";

// ---- The record.

// 33 texts, numbered 0 to 32 (at() / operator[] by number). Unset fields are empty.
struct TestReportData {
    QString Header1;           // 0  first header line (gReportHeader entry 0 at test start)
    QString Header2;           // 1  second header line
    QString Title;             // 2  report title
    QString TestFile;          // 3  setup file of the test (the back-ends reduce it to its file name)
    QString TestType;          // 4
    QString NominalVoltage;    // 5  V rms as typed
    QString NominalFrequency;  // 6  Hz as typed
    QString TestResult;        // 7  "PASS", "FAIL", "NONE, User abort", ...
    QString EUT;               // 8
    QString TestedBy;          // 9
    QString Comment;           // 10
    QString TestSite;          // 11
    QString Temperature;       // 12
    QString Humidity;          // 13
    QString Pressure;          // 14
    QString CommentsHeader;    // 15 observations during the test (lines joined by CR LF)
    QString StartTime;         // 16 ReportDateTime() at test start
    QString EndTime;           // 17 ReportDateTime() at the end of the run
    QString Spare18;           // 18
    QString PeakInrush;        // 19 result of the inrush pre-test
    QString RegulationCheck;   // 20
    QString StandardEdition;   // 21
    QString Spare22, Spare23, Spare24, Spare25, Spare26, Spare27, Spare28, Spare29, Spare30, Spare31; // 22-31
    QString Phases;            // 32 phases tested ("ABC")
    // Beside the texts: the source the run was made with, taken when the run starts (the reports that name
    // the source name it).
    RunSourceRecord Source;

    static constexpr int kFieldCount = 33;
    QString& operator[](int index);
    const QString& operator[](int index) const;
    QString& at(int index) { return (*this)[index]; }
    const QString& at(int index) const { return (*this)[index]; }
    // The field's name ("Header1" .. "Phases").
    static QString FieldName(int index);
};

// The fixed forms of the record's and the reports' dates and times, whatever the locale:
// "MM-dd-yyyy" and "HH:mm:ss".
QString ReportDate(const QDateTime& when);
QString ReportTime(const QDateTime& when);
// The record's StartTime / EndTime form: date, ", " and time.
QString ReportDateTime(const QDateTime& when);
// The system's long date, a blank and the system's time: the locale's long time form without its
// time-zone word ("Friday, 4 March 2026 15:05:44"), the same for a start and an end time.
QString SystemDateTime(const QDateTime& when);
// The locale's general date and time ("Printed on:" lines).
QString GeneralDateTime(const QDateTime& when);

// A number as a box holds it or a set-up file keeps it (as typed, with either decimal sign: "120,0",
// "115.5"), written with the present locale's decimal sign and its digits as they were, so a report
// shows every number in one sign; a text that is no number stays as it is.
QString ReportNumberText(const QString& typed);

// The record's TestFile reduced to its file name (the back-ends leave it so in the caller's record).
void ReduceTestFileToName(TestReportData& record);
// Whether the title names the IEC 61000-4-11 test ("4-11", letter case ignored).
bool IsIec411Title(const QString& title);
// Whether the result marks a run that ended without its verdict: stopped by the operator (it holds
// "NONE") or aborted (it holds "Test aborted", any case: a refused command, a lost source, a setting
// refused).
bool IsAbortedResult(const QString& result);

// The file the last report was written to (a PDF, text or document file); empty when the last report
// went to a printer or wrote nothing. Each back-end clears it when it starts.
QString LastReportFile();
// The status text after a report: "Report written to " and that file, or `otherwise` when none was
// (the file is forgotten then, so a later report that writes nothing does not name it again).
QString ReportWrittenText(const QString& otherwise);
// Notes the file a report back-end has written (a document, a PDF), for ReportWrittenText.
void NoteReportFile(const QString& path);

// ---- Printer report.

// The page header: the record's texts escaped so that only the report's own codes act; the
// observations (4-11 reports only) with each line break as "/n".
QString BuildPrinterHeader(const TestReportData& record, const QDateTime& when);
// The page footer: gManufacturer, " - Printed on: ", the general date and time, "/rPage #/p".
QString BuildPrinterFooter(const QDateTime& when);
// The whole print job's settings for the record (header, footer, job name, abort text, layout).
GridPrintOptions PrinterReportOptions(const TestReportData& record, const QDateTime& when);
// Prints the grid with the record as page header. Reduces the record's TestFile to its file name. A
// printer failure shows an information box with its text.
void PrintIECPrinterReport(Grid& grid, TestReportData& record);

// A grid print without its table (not even its column headers): the page header, then `inItsPlace`
// (when not empty) on a line of its own below it, and the footer. A table that holds no reading gives
// way to kNotMeasuredText so.
void LeaveTableOut(GridPrintOptions& options, const QString& inItsPlace);

// ---- Text report.

// The lines of the text report (without line ends): the record, then the grid table (every column;
// rows from the caption row down to the first row whose first cell is empty, written in full, or the
// last row), an empty line and the "Printed on: " line.
QStringList BuildTextReportLines(const Grid& grid, const TestReportData& record, const QDateTime& when);
// Writes the text report to `path` (CR LF line ends, atomically: a failure leaves no half report and
// any earlier file untouched). Returns 0, or an error number after showing the error in an
// information box. Reduces the record's TestFile to its file name.
int WriteIECTextReport(const Grid& grid, TestReportData& record, const QString& path,
                       const QDateTime& when = QDateTime::currentDateTime());

// ---- Document report.

// The template and the document-name prefix of a report title: "4-11" -> IEC411, "4-14" -> IEC414,
// anything else -> IEC428.
struct ReportTemplateChoice {
    QString templateName;   // "IEC411Template.docx"
    QString prefix;         // "IEC411-"
};
ReportTemplateChoice ReportTemplateFor(const QString& title);
// The folder of the templates: the program folder's "Reports".
QString ReportTemplateFolder();
// Test hook: the templates are read from `folder` from now on (empty: the program folder's "Reports" again).
void SetReportTemplateFolder(const QString& folder);
// The folder of document reports: gReportFolder, or the program folder's "Reports" when it is empty.
QString DocumentReportFolder();
// The automatic document name in `folder`: the prefix and the number after the highest one already
// there (six digits), ".docx". When 999999 is taken, the lowest free number. Empty when every number
// is taken.
QString NextReportFileName(const QString& folder, const QString& prefix);
// The 27 report texts of a record (entry 0 and 1 the page header, entry i >= 2 for bookmark "Bk" 100+i).
// A TestFile longer than 60 characters becomes "..." and its last 60 characters, also in the record.
std::array<QString, 27> BuildDocumentTexts(TestReportData& record, const QDateTime& when);

// The report document: template in, filled document out.
class rptTestReport {
public:
    QString save_name;      // full path of the document written
    QString template_doc;   // full path of the template read
    // Fills the template with the texts and the grid and saves it under save_name. Empty texts from
    // index 2 on become " " in the caller's array. A template that cannot be read or a document that
    // cannot be written shows a critical error box and writes nothing; the result is then false.
    bool gen_IECText(const Grid& grdGrid, std::array<QString, 27>& strArray, const QDateTime& when = QDateTime::currentDateTime());

private:
    class DocxDocument* mDoc = nullptr;
    void FillGridBookmarks(const Grid& grid);
    void WriteHeaderFooter(const QString& h0, const QString& h1, const QDateTime& when);
};

// The page header (the two header lines, CR LF between) and footer ("Printed:", a tab, date and time, a
// tab, the page field, " of ", the page-count field) of a document report; typing goes on in the body.
void WriteDocumentHeaderFooter(DocxDocument& doc, const QString& h0, const QString& h1, const QDateTime& when);

// The document a report writes: by gFileNamePrompt the next free automatic name ("<prefix>000001.docx"
// in DocumentReportFolder()), or the name the operator gives (`defaultReply` offered) in that folder.
// Empty when nothing is to be written (no free number, which is said; Cancel or an empty name).
QString DocumentReportName(const QString& prefix, const QString& defaultReply);
// The name the operator typed for a report: `answer` and ".docx" in `folder`. Empty when nothing is to be
// written: an empty answer (Cancel); an answer that is no file name in the folder ("../x", "/abs/x",
// "sub/x", "."), which is said; a name that exists (a link or a folder too) and that the operator does
// not want replaced.
QString TypedReportPath(const QString& folder, const QString& answer);
// The report-name box ("Test Report Filename Input Request", `defaultReply` offered), its answer checked
// by TypedReportPath.
QString AskReportFileName(const QString& folder, const QString& defaultReply);

// Writes the document report of the grid and the record: template by the title, name by
// gFileNamePrompt (automatic: NextReportFileName; prompt: the operator's name in the report folder,
// nothing written when the answer is empty or cancelled).
void PrintIECWordReport(const Grid& grid, TestReportData& record);

// The document report format as Report Setup names it ("Options" > "Report Setup..."), and the texts of
// the windows that write document reports only: the refusal of another format, and the status that
// opens a print.
inline constexpr const char* kDocumentReportFormatName = "Generate a Word Document (.docx)";
QString DocumentReportOnlyText();
QString DocumentReportStartText();

// The test windows' load step for document reports: when gReportFormat is the document and the start
// has not been made in this program run, makes it (sets gWordStarted; no word processor is started).
void StartWordProcessorOnce();
