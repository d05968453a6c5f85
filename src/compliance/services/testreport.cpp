/*
 * Turns a test record and its grid into a report: a print job, a text file, or a .docx made by
 * filling a template's bookmarks. Each writer clears gLastReportFile first, builds its texts from
 * the record and one fixed time, and notes the file only after the output has succeeded.
 * ReportWrittenText then takes that name for the status line, so an empty name means that no file
 * was made. The three writers catch exceptions and show them in a box instead of passing them on,
 * and a cancelled print or dialog ends silently. They may also shorten the test file's name in the
 * caller's record.
 */
#include "compliance/services/testreport.h"

#include "compliance/services/state.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/documents/docx.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printer.h"
#include "platform/system/safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <utility>
#include <exception>
#include <stdexcept>

// ---- The record.

namespace {
// The position in this table is the field's number for operator[]: 0 is Header1, 7 TestResult, 32
// Phases. The number in each Spare name equals its position (Spare18 is entry 18), which shows
// whether an insertion has shifted the rest.
QString TestReportData::*const kFields[TestReportData::kFieldCount] = {
    &TestReportData::Header1, &TestReportData::Header2, &TestReportData::Title, &TestReportData::TestFile,
    &TestReportData::TestType, &TestReportData::NominalVoltage, &TestReportData::NominalFrequency,
    &TestReportData::TestResult, &TestReportData::EUT, &TestReportData::TestedBy, &TestReportData::Comment,
    &TestReportData::TestSite, &TestReportData::Temperature, &TestReportData::Humidity, &TestReportData::Pressure,
    &TestReportData::CommentsHeader, &TestReportData::StartTime, &TestReportData::EndTime, &TestReportData::Spare18,
    &TestReportData::PeakInrush, &TestReportData::RegulationCheck, &TestReportData::StandardEdition,
    &TestReportData::Spare22, &TestReportData::Spare23, &TestReportData::Spare24, &TestReportData::Spare25,
    &TestReportData::Spare26, &TestReportData::Spare27, &TestReportData::Spare28, &TestReportData::Spare29,
    &TestReportData::Spare30, &TestReportData::Spare31, &TestReportData::Phases,
};
// Runs parallel to kFields: a field added or moved there needs the same change here, or FieldName
// names the wrong member.
const char* const kFieldNames[TestReportData::kFieldCount] = {
    "Header1", "Header2", "Title", "TestFile", "TestType", "NominalVoltage", "NominalFrequency", "TestResult",
    "EUT", "TestedBy", "Comment", "TestSite", "Temperature", "Humidity", "Pressure", "CommentsHeader",
    "StartTime", "EndTime", "Spare18", "PeakInrush", "RegulationCheck", "StandardEdition", "Spare22", "Spare23",
    "Spare24", "Spare25", "Spare26", "Spare27", "Spare28", "Spare29", "Spare30", "Spare31", "Phases",
};

// Both tables are read only through this check, so a negative number or one past the last field
// throws instead of reading outside them.
int CheckedIndex(int index)
{
    if (index < 0 || index >= TestReportData::kFieldCount)
        throw std::out_of_range("TestReportData field index out of range");
    return index;
}

// The platform's error texts and numbers, for the report procedures' error boxes.
constexpr int kFileAccessError = 75;   // path/file access error
constexpr int kCancelError = 32755;

const QString kRule = QString(79, QLatin1Char('-'));
} // namespace

QString& TestReportData::operator[](int index) { return this->*kFields[CheckedIndex(index)]; }
const QString& TestReportData::operator[](int index) const { return this->*kFields[CheckedIndex(index)]; }
QString TestReportData::FieldName(int index) { return QLatin1String(kFieldNames[CheckedIndex(index)]); }

// Gives a number with the locale's decimal sign and leaves other text exactly as typed, blanks
// included. The text is edited rather than formatted anew, so its digits stay: with a decimal
// comma, "50.00" becomes "50,00".
QString ReportNumberText(const QString& typed)
{
    const QString text = typed.trimmed();
    bool ok = false;
    double value = 0;
    text.toDouble(&ok);   // the point form of a file
    if (!ok && !TryParseDouble(text, value)) return typed;   // nor as an entry reads it
    // No grouping mark in either form: the one "." or "," is the decimal sign.
    QString out = text;
    const QString sign = GetLocaleDecimal();
    for (QChar& c : out)
        if (c == u'.' || c == u',') c = sign.at(0);
    return out;
}

QString ReportDate(const QDateTime& when) { return when.toString(QStringLiteral("MM-dd-yyyy")); }
QString ReportTime(const QDateTime& when) { return when.toString(QStringLiteral("HH:mm:ss")); }
QString ReportDateTime(const QDateTime& when) { return ReportDate(when) + QStringLiteral(", ") + ReportTime(when); }
QString SystemDateTime(const QDateTime& when)
{
    const QLocale l;
    // The long time form without its time-zone field ("t" outside quoted text) and what only framed it:
    // its brackets ("H:mm:ss (t)", "Bh:mm:ss [t]"), the comma before it ("HH:mm:ss, t") and the blanks.
    const QString form = l.timeFormat(QLocale::LongFormat);
    QString time;
    bool quoted = false;
    for (const QChar c : form) {
        // The apostrophe itself is copied too, since the format still needs it around literal
        // text; a doubled one flips the flag twice and changes nothing.
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') continue;
        time += c;
    }
    // Traced: "HH:mm:ss (t)" has become "HH:mm:ss ()" and ends as "HH:mm:ss"; "HH:mm:ss, t" has
    // become "HH:mm:ss, ", and the loop below takes off its comma.
    time.remove(QStringLiteral("()"));
    time.remove(QStringLiteral("[]"));
    time = time.simplified();
    while (time.endsWith(u',') || time.endsWith(u' ')) time.chop(1);
    return l.toString(when.date(), QLocale::LongFormat) + u' ' + l.toString(when.time(), time);
}
QString GeneralDateTime(const QDateTime& when) { return QLocale().toString(when, QLocale::ShortFormat); }

void ReduceTestFileToName(TestReportData& record) { record.TestFile = FileNameOfPath(record.TestFile); }
// The standard is recognised by this part of the title alone, so the wording of a title decides
// the printed lines, the template and the file prefix.
bool IsIec411Title(const QString& title) { return title.contains(QLatin1String("4-11"), Qt::CaseInsensitive); }
bool IsAbortedResult(const QString& result)
{
    // "NONE" counts only in capitals, "Test aborted" in any case, and both anywhere in the text.
    // The answer chooses between the "aborted" and "completed" labels of the end time.
    return result.contains(QLatin1String("NONE")) || result.contains(QLatin1String("Test aborted"), Qt::CaseInsensitive);
}

// ---- Printer report.

QString BuildPrinterHeader(const TestReportData& r, const QDateTime& when)
{
    // In print text a slash begins a code, "/n" being the line break. Texts that come from outside
    // are therefore escaped one by one, while the codes added here stay unescaped; escaping the
    // finished header would destroy its line breaks.
    const auto e = [](const QString& t) { return Grid::EscapePrintText(t); };
    // Both rules bring their own line break in front, so they are appended straight after the line
    // they underline.
    const QString eq = QStringLiteral("/n") + QString(62, QLatin1Char('='));
    const QString dash = QStringLiteral("/n") + QString(62, QLatin1Char('-'));
    QString h;
    h += e(r.Header1) + QStringLiteral("/n") + e(r.Header2) + eq + QStringLiteral("/n") + e(r.Title) + eq
        + QStringLiteral("/n");
    h += QStringLiteral("/n  Report Print Date = ") + ReportDate(when) + QLatin1Char(' ') + ReportTime(when);
    h += QStringLiteral("/n  Program version    = ") + e(gAppTitle) + QStringLiteral("; ") + e(gAppVersion)
        + QStringLiteral("/n");
    h += QStringLiteral("/n IEC TEST RESULT        = ") + e(r.TestResult) + dash;
    h += QStringLiteral("/n  Time test started        = ") + e(r.StartTime);
    // The end time is printed either way; only its label tells an aborted test from a completed
    // one.
    h += (IsAbortedResult(r.TestResult) ? QStringLiteral("/n  Time test aborted    = ")
                                         : QStringLiteral("/n  Time test completed  = "))
        + e(r.EndTime);
    h += QStringLiteral("/n  Selected test file        = ") + e(r.TestFile);
    h += QStringLiteral("/n  Selected test type      = ") + e(r.TestType);
    h += QStringLiteral("/n  Test operator             = ") + e(r.TestedBy) + QStringLiteral("/n");
    h += QStringLiteral("/nTEST CONDITIONS:") + dash;
    if (IsIec411Title(r.Title)) h += QStringLiteral("/n  Test Standard Edition= ") + e(r.StandardEdition);
    h += QStringLiteral("/n  Nominal voltage (Un)  = ") + e(r.NominalVoltage) + QStringLiteral(" Vrms.");
    h += QStringLiteral("/n  Nominal freq. (Fn)       = ") + e(r.NominalFrequency) + QStringLiteral(" Hz.");
    if (!r.Phases.isEmpty()) h += QStringLiteral("/n  Selected phase(s)         = ") + e(r.Phases);
    h += QStringLiteral("/n  Ambient Temperature = ") + e(r.Temperature);
    h += QStringLiteral("/n  Relative Humidity        = ") + e(r.Humidity);
    h += QStringLiteral("/n  Pressure                     = ") + e(r.Pressure);
    h += QStringLiteral("/n") + QString(98, QLatin1Char('-'));
    h += QStringLiteral("/n  Equipment under test description: /n  ") + e(r.EUT);
    h += QStringLiteral("/n  User comment regarding this test: /n  ") + e(r.Comment);
    if (!r.PeakInrush.isEmpty()) h += QStringLiteral("/n  Peak inrush current test: /n  ") + e(r.PeakInrush);
    // The window shows the regulation check's verdict: the page says it, with the readings behind it one
    // to a line below it (a header line never wraps).
    if (!r.RegulationCheck.isEmpty()) {
        // Escaped before the breaks go in, so that the "/n" codes survive. "OK: a; b" becomes
        // "OK:", "a" and "b" on three lines. Only the first ": " is split; a text without one, or
        // beginning with it, keeps its start as it is.
        QString check = e(r.RegulationCheck);
        const qsizetype colon = check.indexOf(QStringLiteral(": "));
        if (colon > 0) check.replace(colon, 2, QStringLiteral(":/n    "));
        h += QStringLiteral("/n  ") + check.replace(QStringLiteral("; "), QStringLiteral("/n    "));
    }
    h += QStringLiteral("/n");
    // The operator's comments appear on the printed page only under a 4-11 title; each line is
    // escaped by itself before the break codes join them.
    if (IsIec411Title(r.Title)) {
        QStringList lines = r.CommentsHeader.split(QStringLiteral("\r\n"));
        for (QString& l : lines) l = e(l);
        h += lines.join(QStringLiteral("/n")) + QStringLiteral("/n");
    }
    h += QStringLiteral("/nTEST PARAMETERS:") + dash + QStringLiteral("/n");
    return h;
}

QString BuildPrinterFooter(const QDateTime& when)
{
    // The codes "/r" and "/p" are added after the escaping so that they reach the grid as codes.
    return Grid::EscapePrintText(gManufacturer) + QStringLiteral(" - Printed on: ")
        + Grid::EscapePrintText(GeneralDateTime(when)) + QStringLiteral("/rPage #/p");
}

// Only collects the options, nothing is printed yet, so a caller can still change them, for
// instance with LeaveTableOut. The test file appears as the record holds it, so it has to be
// reduced to its name beforehand.
GridPrintOptions PrinterReportOptions(const TestReportData& record, const QDateTime& when)
{
    GridPrintOptions o;
    o.abortMessage = QStringLiteral("Printing ") + record.Title + QStringLiteral(" - Click Cancel to quit");
    o.jobName = gAppTitle + record.Title;
    // The job's name runs the program's title and the report's together ("KQ GUIEN 61000-4-11 Test
    // Report"); the operator is told of it with a blank between them.
    o.shownName = gAppTitle.trimmed() + QLatin1Char(' ') + record.Title.trimmed();
    o.header = BuildPrinterHeader(record, when);
    o.footer = BuildPrinterFooter(when);
    o.border = true;
    o.orientation = 1;
    o.colHeaders = true;
    o.colour = true;
    o.gridLines = true;
    o.marginTop = o.marginBottom = 1440;
    o.marginLeft = o.marginRight = 720;
    o.rowHeaders = true;
    o.shadows = false;
    o.useDataMax = true;
    // Its "=" in one column and its rules of one length, whatever the font.
    o.headerAsForm = true;
    return o;
}

void LeaveTableOut(GridPrintOptions& o, const QString& inItsPlace)
{
    // Appends to the header already in the options, so PrinterReportOptions has to come first. An
    // empty text adds nothing.
    if (!inItsPlace.isEmpty()) o.header += QStringLiteral("/n/n") + Grid::EscapePrintText(inItsPlace);
    o.colHeaders = o.rowHeaders = o.border = false;
    // An empty range: rows 1 to 0 and columns 1 to 0.
    o.rangeRow1 = o.rangeCol1 = 1;
    o.rangeRow2 = o.rangeCol2 = 0;
}

namespace {
// The file of the last report made; empty while a report is being made, after a failure, and once
// ReportWrittenText has taken it.
QString gLastReportFile;
} // namespace

QString LastReportFile() { return gLastReportFile; }

void NoteReportFile(const QString& path) { gLastReportFile = path; }

QString ReportWrittenText(const QString& otherwise)
{
    // Taking the name also empties it: a second call without a new report in between returns
    // `otherwise` rather than naming the old file again.
    const QString file = std::exchange(gLastReportFile, QString());
    return file.isEmpty() ? otherwise : QStringLiteral("Report written to ") + QDir::toNativeSeparators(file);
}

namespace {
// The report procedures' error box: the cancel error ends silently, any other shows its text.
void ShowReportError(int number, const QString& text)
{
    if (number == kCancelError) return;
    MsgBox(text, vbInformation, gAppTitle);
}
} // namespace

void PrintIECPrinterReport(Grid& grid, TestReportData& record)
{
    try {
        // Cleared before anything can fail, so a print that throws does not leave the previous
        // report's name behind.
        gLastReportFile.clear();
        const QDateTime when = QDateTime::currentDateTime();
        ReduceTestFileToName(record);
        grid.print(PrinterReportOptions(record, when));
        // Asked only after print() has returned, since it is about the job just finished.
        gLastReportFile = LastPrintJobFile();
    } catch (const PlatformError& e) {
        // PlatformError derives from std::exception, so its handler must stand first: only here is
        // the error number handed on, and that number is what keeps a cancelled print silent.
        ShowReportError(e.number(), e.text());
    } catch (const std::exception& e) {
        ShowReportError(0, QString::fromStdString(e.what()));
    }
}

// ---- Text report.

QStringList BuildTextReportLines(const Grid& grid, const TestReportData& r, const QDateTime& when)
{
    QStringList l;
    l << r.Header1 << r.Header2 << QString() << r.Title << kRule;
    l << QStringLiteral("Print Date           = ") + ReportDate(when) + QLatin1Char(' ') + ReportTime(when);
    l << QStringLiteral("Program version      = ") + gAppTitle + QStringLiteral("; ") + gAppVersion;
    l << kRule << QStringLiteral("IEC TEST RESULT      = ") + r.TestResult << kRule;
    l << QStringLiteral("Time test started    = ") + r.StartTime;
    l << (IsAbortedResult(r.TestResult) ? QStringLiteral("Time test aborted    = ")
                                        : QStringLiteral("Time test completed  = "))
            + r.EndTime;
    // Reduced to the name here as well, so a caller that passes a record with the full path gets
    // the same line.
    l << QStringLiteral("Selected test file   = ") + FileNameOfPath(r.TestFile);
    l << QStringLiteral("Selected test type   = ") + r.TestType;
    l << QStringLiteral("Test operator        = ") + r.TestedBy;
    l << kRule << QStringLiteral("TEST CONDITIONS:") << kRule;
    l << QStringLiteral("Nominal voltage (Un) = ") + r.NominalVoltage + QStringLiteral(" Vrms.");
    l << QStringLiteral("Nominal freq. (Fn)   = ") + r.NominalFrequency + QStringLiteral(" Hz.");
    if (!r.Phases.isEmpty()) l << QStringLiteral("Selected phase(s)    = ") + r.Phases;
    l << QStringLiteral("Ambient Temperature  = ") + r.Temperature;
    l << QStringLiteral("Relative Humidity    = ") + r.Humidity;
    l << QStringLiteral("Pressure             = ") + r.Pressure;
    // The label and the operator's text go in as two entries, so the text starts on a line of its
    // own.
    l << QStringLiteral("Equipment under test description: ") << r.EUT;
    l << QStringLiteral("User comment regarding this test: ") << r.Comment;
    l << kRule;
    if (!r.PeakInrush.isEmpty()) l << QStringLiteral("Peak inrush current test: ") << r.PeakInrush << kRule;
    if (!r.RegulationCheck.isEmpty()) l << r.RegulationCheck << kRule;
    l << kRule;
    // The grid table: every column, from the caption row down; a row whose first cell is empty is
    // written in full and ends the table.
    for (int row = 0; row <= grid.maxRows(); ++row) {
        // Row 0 gives "Step no." and the captions, row 3 gives "3" and its cells, all separated by
        // tabs. The row number is made here and is not a cell of the grid.
        QString line = row == 0 ? QStringLiteral("Step no.") : QString::number(row);
        for (int col = 1; col <= grid.maxCols(); ++col) line += QLatin1Char('\t') + grid.text(row, col);
        l << line;
        if (row > 0 && grid.text(row, 1).isEmpty()) break;
    }
    l << QString();
    l << gManufacturer + QStringLiteral("Printed on: ") + GeneralDateTime(when);
    return l;
}

int WriteIECTextReport(const Grid& grid, TestReportData& record, const QString& path, const QDateTime& when)
{
    gLastReportFile.clear();
    try {
        ReduceTestFileToName(record);
        const QStringList lines = BuildTextReportLines(grid, record, when);
        QByteArray data;
        // The whole text is gathered in memory and written in one call, so an exception while the
        // lines are built leaves the target file untouched. The last line gets its line end too.
        for (const QString& line : lines) data += line.toUtf8() + "\r\n";
        QString error;
        if (!WriteFileAtomically(path, data, &error)) {
            // The writer's own message is preferred; the general one stands in when it gave none.
            // The caller gets the same number for this failure as for an exception.
            ShowReportError(kFileAccessError, error.isEmpty() ? QStringLiteral("Path/File access error") : error);
            return kFileAccessError;
        }
        gLastReportFile = path;
        return 0;
    } catch (const std::exception& e) {
        ShowReportError(kFileAccessError, QString::fromStdString(e.what()));
        return kFileAccessError;
    }
}

// ---- Document report.

ReportTemplateChoice ReportTemplateFor(const QString& title)
{
    // The first match decides: 4-11, then 4-14, and any other title gets the 428 template. The
    // prefix begins the report's file name and the numbering in NextReportFileName.
    if (IsIec411Title(title)) return {QStringLiteral("IEC411Template.docx"), QStringLiteral("IEC411-")};
    if (title.contains(QLatin1String("4-14"), Qt::CaseInsensitive))
        return {QStringLiteral("IEC414Template.docx"), QStringLiteral("IEC414-")};
    return {QStringLiteral("IEC428Template.docx"), QStringLiteral("IEC428-")};
}

namespace {
QString& TemplateFolderOverride()
{
    // Created at the first call, so it exists even if the folder is set while other static objects
    // are still being initialised.
    static QString folder;
    return folder;
}
} // namespace

QString ReportTemplateFolder()
{
    // An empty override means the Reports folder beside the program, so setting an empty folder
    // undoes an earlier override.
    return TemplateFolderOverride().isEmpty() ? QDir(ProgramFolder()).filePath(QStringLiteral("Reports")) : TemplateFolderOverride();
}

void SetReportTemplateFolder(const QString& folder) { TemplateFolderOverride() = folder; }

QString DocumentReportFolder()
{
    // A report folder of blanks counts as not set; the documents then go into the folder of the
    // templates.
    return gReportFolder.trimmed().isEmpty() ? ReportTemplateFolder() : gReportFolder;
}

// Gives the path after the highest number in use: with IEC411-000003 and IEC411-000007 present the
// next is IEC411-000008.docx, and an empty folder starts at 000000. Gaps are filled only once
// 999999 is taken. The file is not created here, so the number is not reserved.
QString NextReportFileName(const QString& folder, const QString& prefix)
{
    const QDir dir(folder);
    // The prefix is escaped to be matched literally, and exactly six digits must follow; names
    // with fewer or more digits do not count. Case is ignored.
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(prefix)
                                         + QStringLiteral("(\\d{6})\\.docx$"),
                                     QRegularExpression::CaseInsensitiveOption);
    QList<int> taken;
    // Every name there counts, whatever it names: a link (a dangling one too) or a folder of a report's name
    // is taken, and a report never goes through it.
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const auto m = pattern.match(name);
        if (m.hasMatch()) taken.append(m.captured(1).toInt());
    }
    int next = 0;
    for (int n : taken) next = std::max(next, n + 1);
    if (next > 999999) {
        // The sorted numbers are walked beside a counter until they differ: 0, 1, 3 stops at 2,
        // the lowest free number. If the walk passes 999999 there is no gap, and the empty result
        // tells the caller so.
        std::sort(taken.begin(), taken.end());
        next = 0;
        for (int n : taken) {
            if (n != next) break;
            ++next;
        }
        if (next > 999999) return {};
    }
    return dir.filePath(prefix + QStringLiteral("%1.docx").arg(next, 6, 10, QLatin1Char('0')));
}

// The index is part of the template's contract: gen_IECText types entry i at bookmark "Bk" plus
// 100 + i, so t[7], the result, goes to Bk107. Entries 0 and 1 go into the page header instead.
// The order differs from the record's field numbers from entry 11 on.
std::array<QString, 27> BuildDocumentTexts(TestReportData& r, const QDateTime& when)
{
    // Keeps the end of a long path, where the file name stands: 80 characters become "..." and the
    // last 60. The change is made in the caller's record; a second pass over the 63 characters
    // gives the same text.
    if (r.TestFile.size() > 60) r.TestFile = QStringLiteral("...") + r.TestFile.right(60);
    std::array<QString, 27> t;
    t[0] = r.Header1;
    t[1] = r.Header2;
    t[2] = r.Title;
    t[3] = r.TestFile;
    t[4] = r.TestType;
    t[5] = r.NominalVoltage;
    t[6] = r.NominalFrequency;
    t[7] = r.TestResult;
    t[8] = r.EUT;
    t[9] = r.TestedBy;
    t[10] = r.Comment;
    t[11] = r.CommentsHeader;
    t[12] = r.StartTime;
    t[13] = r.EndTime;
    t[14] = r.Spare18;
    t[15] = r.PeakInrush;
    t[16] = r.RegulationCheck;
    t[17] = r.StandardEdition;
    t[18] = QStringLiteral(" ");
    // The same value as t[15] but with its label in front. Without a value this one ends up as a
    // blank, while the paragraph of t[15] is removed.
    t[19] = r.PeakInrush.isEmpty() ? QString() : QStringLiteral("Peak inrush current test: ") + r.PeakInrush;
    t[20] = ReportDate(when) + QLatin1Char(' ') + ReportTime(when);
    t[21] = gAppTitle + QStringLiteral(" ,version: ") + gAppVersion;
    t[22] = r.TestSite;
    t[23] = r.Temperature;
    t[24] = r.Humidity;
    t[25] = r.Pressure;
    t[26] = r.Phases;
    return t;
}

void WriteDocumentHeaderFooter(DocxDocument& doc, const QString& h0, const QString& h1, const QDateTime& when)
{
    doc.seekHeader();
    doc.typeText(h0);
    doc.typeText(QStringLiteral("\r\n") + h1);
    doc.seekFooter();
    // "Page 3 of 5": the page and page-count fields with the words that make them read as a page number.
    doc.typeText(QStringLiteral("Printed:\t") + ReportDate(when) + QLatin1Char(' ') + ReportTime(when) + QStringLiteral("\tPage "));
    doc.insertField(DocxDocument::Field::Page);
    doc.typeText(QStringLiteral(" of "));
    doc.insertField(DocxDocument::Field::NumPages);
    // Typing goes to the part chosen last, so the main text is selected again before the caller
    // fills its bookmarks.
    doc.seekMainDocument();
}

void rptTestReport::WriteHeaderFooter(const QString& h0, const QString& h1, const QDateTime& when)
{
    WriteDocumentHeaderFooter(*mDoc, h0, h1, when);
}

void rptTestReport::FillGridBookmarks(const Grid& grid)
{
    constexpr int kTemplateRows = 32;
    const int cols = grid.maxCols();
    // The template holds 32 step rows; steps of the grid beyond the 32nd do not appear in the
    // document.
    const int rows = std::min(grid.maxRows(), kTemplateRows);
    for (int c = 1; c <= cols; ++c)
        if (mDoc->goToBookmark(QStringLiteral("Bkh%1").arg(c))) mDoc->typeText(grid.text(0, c));
    // Declared outside the loop because the removal below goes on from where filling stopped: with
    // five filled steps, rows 6 to 32 are removed, and with an empty first step all 32 are.
    int r = 1;
    for (; r <= rows; ++r) {
        // An empty first cell ends the table.
        if (grid.text(r, 1).isEmpty()) break;
        for (int c = 1; c <= grid.maxCols(); ++c) {
            QString text = grid.text(r, c);
            // An empty cell is typed as one blank, so its bookmark still receives a text.
            if (text.isEmpty()) text = QStringLiteral(" ");
            // A template without this cell's bookmark leaves the cell out.
            if (mDoc->goToBookmark(QStringLiteral("bkc%1%2").arg(r).arg(c))) mDoc->typeText(text);
        }
    }
    // The template's rows below the last one filled are left out of the report.
    for (; r <= kTemplateRows; ++r) mDoc->removeTableRowOf(QStringLiteral("bkc%1%2").arg(r).arg(1));
}

bool rptTestReport::gen_IECText(const Grid& grdGrid, std::array<QString, 27>& strArray, const QDateTime& when)
{
    DocxDocument doc;
    // FillGridBookmarks and WriteHeaderFooter work through this pointer. It points at a local
    // object, so both ways out have to set it back to null.
    mDoc = &doc;
    gLastReportFile.clear();
    try {
        doc.open(template_doc);
        WriteHeaderFooter(strArray[0], strArray[1], when);
        // Starts at 2, since the first two texts have just gone into the page header.
        for (size_t i = 2; i < strArray.size(); ++i) {
            // Noted before the blank is put in, because the choice below between removing the
            // paragraph and typing has to know the original state.
            const bool empty = strArray[i].isEmpty();
            if (empty) strArray[i] = QStringLiteral(" ");
            const QString bookmark = QStringLiteral("Bk%1").arg(100 + int(i));
            // The line of a check the test did not make (the inrush current of a fluctuation test, the
            // regulation check of a dips test) is left out rather than shown without a value.
            if (empty && (i == 15 || i == 16)) doc.replaceParagraphOf(bookmark, QString());
            else if (doc.goToBookmark(bookmark)) doc.typeText(strArray[i]);
        }
        FillGridBookmarks(grdGrid);
        doc.saveAs(save_name);
        doc.close();
        // Noted only after saving and closing have both succeeded; an exception before this leaves
        // the name empty.
        gLastReportFile = save_name;
        mDoc = nullptr;
        return true;
    } catch (const std::exception& e) {
        mDoc = nullptr;
        // A PlatformError carries its message in text(), any other exception in what().
        const QString text = dynamic_cast<const PlatformError*>(&e) ? static_cast<const PlatformError&>(e).text()
                                                                    : QString::fromStdString(e.what());
        MsgBox(text + QStringLiteral("\r\nError in function genIECText of module rptTestReport."), vbCritical, gAppTitle);
        return false;
    }
}

QString DocumentReportName(const QString& prefix, const QString& defaultReply)
{
    const QString folder = DocumentReportFolder();
    // Without the prompt the next free number is taken and no question is asked. An empty result
    // means in both cases that no report is to be written, and the operator has then cancelled,
    // left the name empty or been told the reason in a box.
    if (gFileNamePrompt != NamePrompt) {
        const QString name = NextReportFileName(folder, prefix);
        if (name.isEmpty()) MsgBox(QStringLiteral("No free report number left in ") + folder, vbInformation, gAppTitle);
        return name;
    }
    return AskReportFileName(folder, defaultReply);
}

QString TypedReportPath(const QString& folder, const QString& answer)
{
    if (answer.trimmed().isEmpty()) return {};   // Cancel or no name: nothing is written
    // The name of a file in the report folder, never a way out of it or a path of its own.
    if (answer.contains(u'/') || answer.contains(u'\\') || answer == QLatin1String(".") || answer == QLatin1String("..")) {
        MsgBox(QStringLiteral("The report name ") + answer
                   + QStringLiteral(" is not a file name: type a name without a folder.\r\nReport will be saved in:\r\n") + folder,
               vbExclamation, gAppTitle);
        return {};
    }
    const QString path = QDir(folder).filePath(answer + QStringLiteral(".docx"));
    const QFileInfo info(path);
    // exists() follows a link and answers false for one whose target is gone, so links are asked
    // about separately. The second button is the default, so Enter alone does not overwrite.
    if ((info.exists() || info.isSymLink())
        && MsgBox(QStringLiteral("File specified already exists. Do you want to \r\noverwrite this file?"),
                  vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes)
        return {};
    return path;
}

QString AskReportFileName(const QString& folder, const QString& defaultReply)
{
    const QString answer = InputBox(
        QStringLiteral("Enter filename for test report. The '.docx'\r\nextension will be added "
                       "automatically.\r\nReport will be saved in:\r\n")
            + folder,
        QStringLiteral("Test Report Filename Input Request"), defaultReply);
    return TypedReportPath(folder, answer);
}

void PrintIECWordReport(const Grid& grid, TestReportData& record)
{
    gLastReportFile.clear();
    try {
        // One moment is taken for the whole report, so the footer and the text show the same date
        // and time.
        const QDateTime when = QDateTime::currentDateTime();
        rptTestReport report;
        const ReportTemplateChoice choice = ReportTemplateFor(record.Title);
        report.template_doc = QDir(ReportTemplateFolder()).filePath(choice.templateName);
        report.save_name = DocumentReportName(choice.prefix, choice.prefix);
        // Left before BuildDocumentTexts, so a cancelled name leaves the caller's record
        // unchanged.
        if (report.save_name.isEmpty()) return;
        std::array<QString, 27> texts = BuildDocumentTexts(record, when);
        // Filling errors are shown inside gen_IECText; the handlers below serve the steps before
        // it. The result is not needed, as a failure leaves gLastReportFile empty.
        report.gen_IECText(grid, texts, when);
    } catch (const PlatformError& e) {
        ShowReportError(e.number(), e.text());
    } catch (const std::exception& e) {
        ShowReportError(0, QString::fromStdString(e.what()));
    }
}

QString DocumentReportOnlyText()
{
    return QStringLiteral("Selected print format not supported.\r\nChoose \"") + QLatin1String(kDocumentReportFormatName)
           + QStringLiteral("\" in Options > Report Setup.");
}

QString DocumentReportStartText() { return QStringLiteral("Print processing: Initializing the Word document (.docx)."); }

void StartWordProcessorOnce()
{
    // With another report format the mark stays unset, so a later change to the document format
    // still gets its one start.
    if (gReportFormat != ReportWord || gWordStarted) return;
    // Documents are written directly: there is no program to start, only the once-per-run mark.
    gWordShellResult = 0;
    gWordStarted = true;
}
