#pragma once
// The test-table window's document report: its report record, and the report itself as a plain
// builder over a snapshot of the window that yields the ordered list of what goes where (status lines,
// page header and footer, texts and pictures at bookmarks), played by a thin writer on DocxDocument
// from the power group's template "<prefix><code>_Template.docx". No word processor is involved.
//
// Bookmarks of the template (the layout is the template's; the names bind):
//   summary   Bk102 Bk300 Bk301 Bk302 Bk107 Bk112 Bk113 Bk103 Bk104 Bk109 Bk108 Bk110 Bk500..Bk503
//             Bk105 Bk106 Bk114 Bk504 Bk511 Bk512 Bk513; the observations at Bk510
//   test table   "Ts" + row + column (two digits each at least): Ts0101 ..
//   step table   "S" + row + column (two digits each at least): S0101 ..
//   measurements "Bk" + slot + "m" + code (+ phase digit for the per-phase values): Bk2m10, Bk2m20 ..
//   graphs       Gbkvi0..2 (waveforms), Gbkch0..2 (current spectra)
//   harmonics    "Bk4h" + row + column + "p" + phase: Bk4h12p0 .. (column 0: the harmonic order)
// What the window did not measure or capture is said once, in the place of the first part it leaves
// empty (a section, a graph, a table); the other parts it leaves empty go. A pass the source cut short
// shows what it read and captured: a value whose reading did not come is marked "–", with one line under
// its block that says why.
#include "avionics/tables/gridini.h"
#include "avionics/tables/tables_meas.h"
#include "compliance/services/testreport.h"
#include "platform/documents/docx.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class Graph;
struct TableProfile;

// ---- The report record.

// The texts of the "User Data:" frame.
struct ReportUserData {
    QString eut, testedBy, comment, site, temperature, humidity, pressure;
};
// The record's seven user-data fields from the frame.
void CopyReportUserData(TestReportData& record, const ReportUserData& user);

// Fills the window's record for output mode `mode` (0 AC, 1 DC, 2 AC+DC) when the window opens and when
// a run starts: header lines, title, "Test completed", the test file (the bare name of the File-menu
// file, else the full path of the clicked row's step file), test type and nominal values, the user data
// and the start time (the locale's long date and its time). AC+DC keeps the type "Unknown" but takes
// the nominal voltage and frequency as AC does.
void FillReportRecord(TestReportData& record, const TableProfile& profile, int mode, const QString& openedStepFile,
                      const QString& stepFilePath, const ReportUserData& user,
                      const QDateTime& now = QDateTime::currentDateTime());

// Without a source (simulation) the nominal conditions are those of the run's first step, `row` of the
// step table: its phase A voltage ("Volt_A") and, but in DC output, its frequency ("Freq"), where the step
// gives them; the output settings panel holds no source's state then.
void UseStepNominal(TestReportData& record, const GridTable& steps, int row, int mode);

// The record's empty EUT, Comment, TestSite, Temperature, Humidity and Pressure become one blank, an
// empty TestResult "User Abort", as the report types them (the window's record keeps them so).
void BlankEmptyReportFields(TestReportData& record);

// ---- The snapshot of the window.

struct ReportSnapshot {
    // The window's record, its user data refreshed from the frame and its empty fields blanked
    // (BlankEmptyReportFields on the window's own record: it keeps the blanks).
    TestReportData record;
    // The record's end time is that of a run cut short (an Abort, a lost source, errors the source
    // reported): the report labels it "Time test aborted:", not as the time the test completed.
    bool endCutShort = false;
    int powerGroup = 0;          // the selected power group (template, name, plan)
    int loadedGroup = 0;         // the group whose table is loaded (Bk504)
    int testRevision = 0;
    int outputMode = 0;          // gOutputMode
    int phaseMode = 0;           // gPhaseMode
    QString appTitle, appVersion;
    QString airFrameItem;        // the chosen revision or library item
    QString testLabel;
    QString observations;        // txtObservations
    QDateTime printed;
    GridTable testTable;         // grdTestNumbers as shown
    GridTable stepTable;         // grdSettings as shown (the last column is the step's description)
    int trigColumn = 0;          // the step table's "Trig" column, 0 when none
    // The measurement panels by test-frequency list index: only the frequencies whose data exist and
    // (for the groups that reload them) could be read back; any other frequency is left out.
    QMap<int, MeasPanel> blocks;
    // The frequencies measured whose data file could not be read back (their sections say so).
    QSet<int> unreadableBlocks;
    // The frequencies whose last pass the source cut short, and why ("the source did not answer ..."): their
    // blocks hold what that pass read; a box whose reading did not come holds "n/a".
    QMap<int, QString> partialBlocks;
    // The frequencies whose last pass the source refused, with the errors it reported: no block, and their
    // sections name the refusal.
    QMap<int, QString> refusedBlocks;
    // Graphs and harmonic tables of the frequency selected in the list, when it has data: only what its
    // pass captured (a phase without a waveform has a null picture, one without harmonic currents a null
    // spectrum picture and an empty table).
    bool selectedHasData = false;
    int selectedIndex = -1;      // the test-frequency list index selected (-1: not named)
    PassCapture selectedCapture; // what the selected frequency's pass captured
    std::array<QImage, 3> waveformGraphs, spectrumGraphs;   // black on white (ReportGraphPicture)
    std::array<SpectrumTable, 3> harmonicTables;
    QString input;               // txtInput, where the window has one
};

// The measurement part of the snapshot: the panel of each of the group's frequencies whose data exist
// (the groups that reload read each one back from its data file, with the power-factor limits and
// verdict that pass judged, and leave out a file that cannot be read) or whose last pass the source cut
// short (what it read), then, for the groups that reload, the selected entry's file loaded into the
// display again (a pass cut short: its record shown again); what the selected entry's pass captured, and
// the harmonic tables of the display of the phases whose harmonic currents it measured. The window then
// adds the pictures of the graphs the pass captured.
void TakeReportMeasurements(ReportSnapshot& snapshot, const TableProfile& profile, MeasEngine& meas, int selected);

// ---- What differs between the standards' reports.

// A measurement block: its slot in the template and the test-frequency list index it shows.
struct MeasurementSlot {
    int slot;
    int listIndex;
};

struct TableReportProfile {
    const char* title;            // the record's Title
    const char* filePrefix;       // template "<prefix><code>_Template.docx", report "<prefix><code>-nnnnnn.docx"
    const char* writerName;       // the writer's name in its error box
    const char* groupStage;       // status of the first stage, before the group's code
    // The measurement blocks of a group, in writing order.
    QList<MeasurementSlot> (*measurementSlots)(int group);
    // Whether a group's blocks are read back from their data files (one frequency on display at a time).
    bool (*reloadsPerFrequency)(int group);
    // The bookmark of a block value: slot and value code.
    QString (*blockBookmark)(int slot, const QString& code);
    // Whether a group's measurements and step table cover three phases.
    bool (*threePhaseGroup)(int group);
    // First column of the harmonic tables written; 0 when the group has no harmonic tables.
    int (*harmonicFirstColumn)(int group);
    // The "Bk504" text: revision letter and group code.
    QString (*groupText)(const TableProfile& profile, const ReportSnapshot& s);

    // ---- RTCA DO-160 (null or default: the engine's rule).
    const char* (*templateCode)(int group) = nullptr;   // the group's code in template and document names
    QString (*groupStageName)(int group) = nullptr;     // the group's name after groupStage
    const char* writerModule = nullptr;                // the module its error box names (null: windowName)
    bool inputBookmark = false;                        // "bkInput" after "Bk503": the "Input:" box or " "
    // The step table: every column but the last (the description), the Trig column's bookmark taking the
    // column after it, and the bookmark after that left out.
    bool stepTableSkipsTrig = false;
    // ---- Boeing 787.
    // The template's file name and the automatic name's prefix of a group in a revision; null: the file
    // prefix and the group's code ("<prefix><code>_Template.docx", "<prefix><code>-").
    QString (*templateName)(int group, int revision) = nullptr;
    QString (*namePrefix)(int group, int revision) = nullptr;
    // The harmonic tables' status names the phase by its digit (1 to 3) instead of its letter.
    bool harmonicStatusDigit = false;
    // ---- Airbus (AMD24, ABD0100.1.8, A350).
    // The groups whose step table looks up its "PhsB" and "PhsC" columns (null: threePhaseGroup).
    bool (*stepPhaseColumns)(int group) = nullptr;
    // The column offset per phase column that the other groups' next-to-last step column takes.
    int stepOffsetOtherGroups = 0;
};
// The MIL-STD-704 report (the profile's `report`).
const TableReportProfile& Ms704ReportProfile();
// The report of a profile (the MIL-STD-704 one where the profile names none).
const TableReportProfile& ReportProfileOf(const TableProfile& profile);

// ---- The builder.

// How the report lays out a table of the template as it fills it, so the table reads as the window
// showed it: rows added (copies of the last) or taken away to the number filled, the columns nothing
// goes to taken away, the column titles typed, and, once everything is typed, the column widths fitted
// to the texts across the page. Or the table gives way to a line that says why it is empty.
struct ReportTableLayout {
    QString pattern;             // the cells' bookmarks: {r}/{rr} the row (0 the titles), {c}/{cc} the column
    QString anchor;              // or a bookmark in a table whose cells follow no pattern
    int rows = -1;               // the data rows kept; -1: as the template has them
    QMap<int, QString> titles;   // column -> title, typed in row 0 where the template has its bookmark
    QList<int> columns;          // the pattern's columns kept; empty: all
    QStringList dropColumnsOf;   // bookmarks whose columns leave the table
    bool numberRows = false;     // column 0 of each data row gets the row's number
    QString replaceWith;         // not empty: the table gives way to this line
    // The table, or the paragraph of `anchor`, goes as a part of the body (DocxDocument::removeBodyPartOf):
    // with the captions above it, and with its heading when nothing else stands under that. `replaceWith`,
    // when given, stands in its place under the heading, which then reads `heading` when that is given.
    bool wholePart = false;
    QString heading;
    QStringList dropRowsOf;      // bookmarks whose table rows leave the table
    QString noteBelow;           // not empty: a line of its own right under the table of `anchor`
    QString what;                // the table as the question about rows the template lacks names it
    int cols = 0;                // the columns of the table as the window shows it (0: those laid out)
    bool operator==(const ReportTableLayout&) const = default;
};

struct ReportItem;
// The texts of a table's cells as one entry of the report: the table itself (shared with the snapshot, not
// copied) and which of its columns each bookmark column takes. It stands for a text per cell, row by row and
// in the columns' order within a row, each at "<prefix>" + row + bookmark column (two digits each at least).
struct ReportCells {
    QString prefix;                          // "S": S0101 ..
    GridTable table;
    QList<std::pair<int, int>> columns;      // bookmark column, grid column, in writing order
    // The number of texts, and the Text item of text `i` (0 the first row's first column), made when asked.
    qsizetype Count() const { return qsizetype(table.Rows()) * columns.size(); }
    ReportItem At(qsizetype i) const;
    bool operator==(const ReportCells& o) const
    {
        return prefix == o.prefix && columns == o.columns && table.titles == o.table.titles && table.rows == o.table.rows;
    }
};

struct ReportItem {
    // Table: a layout, before the table's texts. Note: a text typed where the template has the bookmark,
    // and left out silently where it has not (what a part of the report that stays empty says). Cells: the
    // texts of a table's cells, each played as a Text item of its own. Paragraph: the paragraph that holds
    // the bookmark gives way to the text, in the paragraph's style (its label with it).
    enum class Kind { Status, Header, Footer, Text, Picture, Table, Note, Cells, Paragraph };
    Kind kind = Kind::Text;
    QString bookmark;    // Text, Picture, Note, Paragraph
    QString text;        // Status, Header, Footer, Text, Note, Paragraph
    QImage picture;      // Picture
    // Table (held apart from the item: a report has a few tables and a text for each of their cells).
    std::shared_ptr<const ReportTableLayout> table;
    std::shared_ptr<const ReportCells> cells;   // Cells
    bool operator==(const ReportItem& o) const
    {
        const bool sameTable = table == o.table || (table && o.table && *table == *o.table);
        const bool sameCells = cells == o.cells || (cells && o.cells && *cells == *o.cells);
        return kind == o.kind && bookmark == o.bookmark && text == o.text && picture == o.picture && sameTable && sameCells;
    }
};

// Everything the report writes, in order, as the writer plays it: the step table's cells one Cells item, so
// that a long step table costs the list nothing beside the table the snapshot holds. Empty record fields are
// blanked (BlankEmptyReportFields) in the builder's copy.
QList<ReportItem> BuildTableReportPlan(const TableProfile& profile, const ReportSnapshot& snapshot);
// The list with each Cells item given as the Text items it stands for, in their order.
QList<ReportItem> ExpandReportCells(const QList<ReportItem>& items);
// Everything the report writes, in order, every text an item of its own (ExpandReportCells of the plan).
QList<ReportItem> BuildTableReport(const TableProfile& profile, const ReportSnapshot& snapshot);

// The last phase the body writes (0 phase A only, 2 phases A to C): the three-phase groups in three-
// phase mode.
int ReportLastPhase(const TableProfile& profile, int group, int phaseMode);

// A graph as the report shows it: black lines and texts on white, 152.4 mm x 65.8 mm. The graph's
// colours are restored afterwards.
QImage ReportGraphPicture(Graph& graph);
inline constexpr double kReportGraphWidthTwips = 152.4 / 25.4 * 1440;
inline constexpr double kReportGraphHeightTwips = 65.8 / 25.4 * 1440;

// ---- The writer.

// The first line of the writer's error box: "Error in function <writer> of module <module>.".
QString WriterErrorHead(const TableProfile& profile);

// The template of a group: the program folder's "Reports", "<prefix><code>_Template.docx".
QString TableReportTemplate(const TableProfile& profile, int group, const QString& programFolder, int revision = -1);
// The report's path by gFileNamePrompt: automatic (the next free number in the report folder) or the
// operator's name (Cancel or an empty answer: nothing, and nothing is written). The report folder is
// gReportFolder, or the program folder's "Reports" when that is empty.
std::optional<QString> ChooseTableReportPath(const TableProfile& profile, int group, const QString& programFolder,
                                             int revision = -1);

// Plays the list on the template and saves the document under `reportPath`. A template that is missing
// (also one found only as ".doc") is named in the writer's error box and nothing is written. A failing
// step (a bookmark the template lacks) asks whether to go on: Yes skips that step's text, No saves the
// document as it is and stops ("Print processing: Aborted."). Rows of a table the template lacks and
// cannot be given, and columns it has no bookmarks for, are named in one question for the table, and their
// texts then left out. A table's rows the template lacks are added as repeats of the row above them, held
// once. A table whose rows would take the report past the memory it may take (DocxDocument::
// kMaxFilledBytes, reckoned from what the report itself takes: the document as filled, the rows and the
// rest of the report; not from what the program holds beside it) is named, with its rows and columns, in one
// box before its rows are added, and nothing is written. Returns the failure text for the
// print command when saving or closing failed after No; else empty.
struct ReportPlayResult {
    bool written = false;
    bool aborted = false;   // stopped at a question: what was filled is written
    QString failure;
    DocxDocument::Work work;   // what filling the document in took (for tests that count it)
};
ReportPlayResult PlayTableReport(const TableProfile& profile, const QList<ReportItem>& items, const QString& templatePath,
                                 const QString& reportPath, const std::function<void(const QString&)>& status);

// The print command (File, Print...) for the selected power group: when the report format is the
// document, picks the name, then takes the snapshot, builds the report and writes it; otherwise the
// "Selected print format not supported." warning and nothing. Returns the status line to show
// afterwards: the report's file ("Report written to ..."), what became of a report stopped on the way,
// "Ready..." when nothing was asked for, or "Print request failed..." and the failure.
// `revision` is the chosen revision index (the 787 names follow it; -1 none).
QString PrintTableReport(const TableProfile& profile, int group, const QString& programFolder,
                         const std::function<ReportSnapshot()>& snapshot,
                         const std::function<void(const QString&)>& status, int revision = -1);

// The Print button: the acquisition at every test frequency first when no EUT data were acquired since
// the last run, then the print command. A failure of either step is shown in the status panel ("source:
// description") and the next step still runs.
void PrintButtonClick(bool eutDataAcquired, const std::function<void()>& autoAcquire, const std::function<void()>& print,
                      const std::function<void(const QString&)>& statusPanel);
