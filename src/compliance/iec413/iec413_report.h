#pragma once
// The IEC 61000-4-13 reports as plain data: the page plan of the printed report, the lines of its text
// pages, the header and footer of its distortion pages, and the texts of the document report's
// bookmarks, grids included. The window prints and types them.
#include "compliance/iec413/state.h"
#include "compliance/services/dcreport.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <array>

class Grid;

// ---- The page plan.

// Which phases are printed and on which pages: the summary is page 1, the distortion page of the k-th
// printed phase (k = 1..n) page 1 + k when the distortion pre-test ran, then the test levels, the
// output voltage trace and the resonance page of each phase when the sweep ran (else one page that says
// the sweep was skipped). Every page says "Page <k> of <pages>".
struct Iec413PagePlan {
    QList<int> phases;      // phase indexes printed, in order (0; 0 and 2; 0, 1 and 2)
    bool vthd = true;       // the distortion pre-test ran: a distortion page per phase
    bool sweep = true;      // the sweep ran: a resonance page per phase
    int pages = 5;
    QList<int> vthdSheets;  // the sheets each phase's distortion table takes (one each until counted)
    int VthdSheets(int k) const { return k >= 1 && k <= vthdSheets.size() ? vthdSheets[k - 1] : 1; }
    int VthdPage(int k) const
    {
        int page = 2;
        for (int i = 1; i < k; ++i) page += VthdSheets(i);
        return page;
    }
    int LevelsPage() const { return vthd ? VthdPage(int(phases.size()) + 1) : 2; }
    // The distortion tables' sheets as counted (one a phase, in the order of `phases`): the pages after
    // them and the count of pages follow.
    void SetVthdSheets(const QList<int>& sheets);
    int TracePage() const { return LevelsPage() + 1; }
    int ResonancePage(int k) const { return TracePage() + k; }
};
// Phase A alone in single phase or when asked; A and C on a split-phase source; else A, B and C.
Iec413PagePlan ReportPagePlan(bool threePhase, bool splitPhase, bool phaseAOnly, bool vthdRan = true, bool sweepRan = true);

// The phase letter of a phase index ("A" for 0).
QString PhaseLetter(int phase);

// ---- The printed text pages.

// The six header lines of a text page: the two header lines, a blank, the rule, the title with
// "Page <n> of <P>" at column 110, the rule.
QList<PrintedLine> Iec413PageHeader(const Iec413ReportData& record, int page, int pages);

struct Iec413SummaryInput {
    Iec413ReportData record;
    DcReportSource source;
    QString manufacturer;
    std::array<QString, kTestGroupCount> groupCaptions;   // the captions of the group boxes
    std::array<QString, 4> optionCaptions;                // the captions of the option boxes
    Iec413Settings settings;
    QString observations;
    int pages = 5;
    QDateTime printed;
};
// The source regulation check's verdict as the record holds it (its text after "Source voltage regulation
// check "): "PASS", "FAIL" or "Not measured: <why>"; empty when the option was not ticked or the check
// did not run.
QString Iec413RegulationVerdict(const Iec413ReportData& record);
// The summary page's lines down to the curve settings (the record's TestFile reduced to its file
// name; the regulation option carries its verdict, and a check not measured a line saying why); then
// come the blank lines that make room for the two curve pictures (20 on a page up to 3600
// pixels high, else 18), then the tail: the curve results, the observations and the footer.
QList<PrintedLine> Iec413SummaryLines(const Iec413SummaryInput& in);
int SummaryFillerLines(double pageHeightPixels);
QList<PrintedLine> Iec413SummaryTail(const Iec413SummaryInput& in);

// The texts of a level grid as shown: rows from the header row (0) down, columns from the row-header
// column (0) on.
using GridTexts = QList<QStringList>;
GridTexts GridTextsOf(const Grid& grid);

struct Iec413LevelsInput {
    Iec413ReportData record;
    int pages = 5;
    std::array<GridTexts, 3> ranges;   // sweep, interharmonics, Meister curve
    GridTexts harmonics;
    QString sweepCaption, harmonicsCaption, interCaption, meisterCaption;
    QString dwellCaption, pauseCaption;
    std::array<QString, 4> dwell, pause;   // the texts of the dwell and pause boxes (0 sweep .. 3 Meister)
    bool meister = true;                   // the source knows the Meister curve (firmware 0.31 or later)
    int page = 3;                          // this page's number
};
// The test-levels page: the sweep, interharmonic and (with `meister`) Meister tables on the left beside
// the individual harmonics on the right, then the harmonics' dwell and pause.
QList<PrintedLine> Iec413LevelsLines(const Iec413LevelsInput& in);

// The resonance page's table: a heading, the points found of the phase (the table's empty places left
// out; none found: the line that says so) and a rule. What was not measured says so in place of its
// table (`resonanceMeasured`) or of the sweep's graph (`sweepMeasured`, which the page then leaves out):
// once, when neither was.
QList<PrintedLine> Iec413ResonanceLines(const ResonanceTable& table, int phase, bool resonanceMeasured = true,
                                        bool sweepMeasured = true);
// The one resonance page of a run without the sweep: the heading and that the sweep was skipped.
QList<PrintedLine> Iec413ResonanceSkippedLines();
// What the document says in place of a phase's resonance table and graph when the sweep was skipped.
QString Iec413SweepSkippedText();

// The distortion page printed by the grid: its header (the record's texts printed as written) and
// footer with the grid's print codes. An empty `vthd` (no reading) reads "Not measured"; with the
// verdict not measured too, the header names the phase only and the page says it once below. Each
// sheet's number is the grid's page code: the print's first page number set to the table's first page.
QString Iec413VthdHeader(const Iec413ReportData& record, int phase, const QString& vthd, const QString& verdict, int pages);
QString Iec413VthdFooter(const QString& manufacturer, const QDateTime& printed, int pages);
// "PASS" / "FAIL" from the phase's verdict, "NOT TESTED" when the pre-test was not selected, or "Not
// measured" when it ran without a spectrum to judge (`judged` false), followed by what was missing
// (`missing`, VthdMissingText) in brackets when that is known.
QString VthdVerdictText(const Iec413ReportData& record, bool passed, bool judged = true, const QString& missing = {});
// What the distortion check lacked to be judged, from the orders measured: "no harmonic spectrum" without
// the fundamental, else the orders 2 to 40 not read ("harmonic orders 7-40 not read"); "" when none is
// missing.
QString VthdMissingText(const std::array<bool, kHarmonicOrders>& orders);

// ---- The document report.

// The template: the three-phase one unless the test is single phase or phase A alone is reported.
QString Iec413TemplateName(bool threePhase, bool phaseAOnly);
// A grid's cells as bookmark texts, in the order typed: the header row at <header stem><n><suffix>, then
// row r's cells at <cell stem><r><n><suffix> (n counts from 1 at the first column). With phase -1 the
// row-header column is the first and no suffix follows, else column 1 is the first and the suffix is
// "p" and the phase. An empty row header becomes r + 1, an empty level (column 1) is written as " " and
// ends the grid, any other empty cell becomes " ".
QList<QPair<QString, QString>> GridBookmarkTexts(const GridTexts& grid, int phase, const QString& headerStem,
                                                 const QString& cellStem);
// The record's and settings' texts (the common ones, the groups, options and curves, the level times,
// the observations), in the order typed; the record keeps "User Abort" and the blanks put in.
QList<QPair<QString, QString>> Iec413DocumentTexts(Iec413ReportData& record, const Iec413Settings& settings,
                                                   const QString& appTitle, const QString& appVersion,
                                                   const QString& observations, const QDateTime& when);
