/*
 * Turns the record, settings and grid texts of a test run into report content: positioned text
 * lines for the printed pages, header and footer strings for the grid that prints itself, and
 * name/text pairs for a document template. ReportPagePlan comes first, because the total page
 * number is written into the headers and footers as plain text; SetVthdSheets corrects that total
 * once the real sheet counts are known, so it must run before those texts are built. The functions
 * here print nothing themselves. They share one convention: a group that was not selected is
 * reported as skipped rather than with its stored result, and data that was not measured is named
 * as such instead of appearing as zeros.
 */
#include "compliance/iec413/iec413_report.h"

#include "compliance/iec413/iec413_logic.h"
#include "compliance/iec413/iec413_results.h"
#include "compliance/services/harmonicarray.h"
#include "compliance/services/testreport.h"
#include "core/conversions.h"
#include "shell/stringtable.h"
#include "platform/widgets/grid.h"

#include <algorithm>

namespace {

// Holds one space instead of being an empty list, so a blank row still has an item to print. Each
// item of a PrintedLine pairs a horizontal position with its text.
const PrintedLine kBlank{{10, QStringLiteral(" ")}};

// The caller supplies the negative wording because groups say "SKIPPED" while options say "NOT
// SELECTED".
QString Sel(bool selected, const char* no) { return selected ? QStringLiteral("SELECTED") : QLatin1String(no); }

} // namespace

// Phases are zero-based, so split phase {0, 2} prints as A and C; phaseAOnly wins over splitPhase.
// The distortion pages are counted at one sheet per phase here, and a sweep that did not run still
// takes one page. With three phases and both parts run the total is 1 + 3 + 2 + 3 = 9; with
// neither it is 1 + 0 + 2 + 1 = 4.
Iec413PagePlan ReportPagePlan(bool threePhase, bool splitPhase, bool phaseAOnly, bool vthdRan, bool sweepRan)
{
    Iec413PagePlan plan;
    if (!threePhase || phaseAOnly) plan.phases = {0};
    else if (splitPhase) plan.phases = {0, 2};
    else plan.phases = {0, 1, 2};
    plan.vthd = vthdRan;
    plan.sweep = sweepRan;
    const int n = int(plan.phases.size());
    plan.pages = 1 + (vthdRan ? n : 0) + 2 + (sweepRan ? n : 1);
    return plan;
}

// Replaces the sheet count of each phase and moves the page total by the difference, instead of
// recomputing it. A phase without an entry, or with one below 1, counts as one sheet. If the
// phases stood at one sheet each and the total at 9, sheets {2, 1, 3} add 1 + 0 + 2 and give 12.
void Iec413PagePlan::SetVthdSheets(const QList<int>& sheets)
{
    // The old counts are subtracted here, so this has to happen before vthdSheets is cleared and
    // refilled below. VthdSheets counts phases from 1, the list from 0. Without distortion pages
    // the total stays as it is.
    if (vthd)
        for (int k = 1; k <= int(phases.size()); ++k) pages += std::max(1, sheets.value(k - 1, 1)) - VthdSheets(k);
    vthdSheets.clear();
    for (int s : sheets) vthdSheets << std::max(1, s);
}

// An index outside 0 to 2 is clamped, so -1 gives "A" and 5 gives "C".
QString PhaseLetter(int phase) { return QString(QChar(u'A' + std::clamp(phase, 0, 2))); }

QList<PrintedLine> Iec413PageHeader(const Iec413ReportData& r, int page, int pages)
{
    return ReportPageHeaderLines(r.Header1, r.Header2, r.Title, QStringLiteral("Page %1 of %2").arg(page).arg(pages));
}

// Builds the body of page 1. The closing part with the curve results, the observations and the
// footer comes separately from Iec413SummaryTail, which leaves room for filler lines between the
// two. The positions 10, 40, 70 and 100 act as four columns.
QList<PrintedLine> Iec413SummaryLines(const Iec413SummaryInput& in)
{
    const Iec413ReportData& r = in.record;
    const Iec413Settings& s = in.settings;
    const auto one = [](double v) { return FormatDisplay(v, QStringLiteral("#0.0")); };
    QList<PrintedLine> out = Iec413PageHeader(r, 1, in.pages);
    out.append(ReportSourceLines(in.source));
    out.append({{10, QStringLiteral(" IEC TEST RESULT:")}, {40, ReportResultText(r.TestResult)}});
    out.append(DcReportDashLine());
    out.append(ReportRunLines(r.StartTime, r.EndTime, r.TestResult, r.TestFile, r.TestType, r.TestedBy));
    out.append({{10, QStringLiteral("  EUT description:")}, {40, r.EUT}});
    out.append({{10, QStringLiteral("  User Comment:")}, {40, r.Comment}});
    out.append({{10, QStringLiteral("  Test Site:")}, {40, r.TestSite}, {70, QStringLiteral("Ambient Temperature:")}, {100, r.Temperature}});
    out.append({{10, QStringLiteral("  Humidity:")}, {40, r.Humidity}, {70, QStringLiteral("Pressure:")}, {100, r.Pressure}});
    out.append({{10, QStringLiteral("TEST CONDITIONS:")}});
    out.append(DcReportDashLine());
    // Only a PhaseMode of exactly "0" prints as Phase A; any other text, an empty one included,
    // prints as All Phases.
    out.append({{10, QStringLiteral("  Nominal voltage (Un):")},
                {70, r.NominalVoltage + QStringLiteral(" Vrms") +
                         (r.PhaseMode == QLatin1String("0") ? QStringLiteral(", Phase A") : QStringLiteral(", All Phases"))},
                {100, QStringLiteral("TEST RESULT")}});
    out.append({{10, QStringLiteral("  Nominal freq. (Fn):")}, {70, r.NominalFrequency + QStringLiteral(" Hz.")},
                {100, QString(21, u'-')}});
    // A skipped group says so once: it has no result.
    for (int k = 0; k < kTestGroupCount; ++k)
        out.append({{10, QStringLiteral("  ") + in.groupCaptions[size_t(k)] + u':'},
                    {70, Sel(r.Selected[size_t(k)] != 0, "SKIPPED")},
                    {100, r.Selected[size_t(k)] != 0 ? r.GroupResult[size_t(k)] : QString()}});
    out.append({{10, QStringLiteral("TEST OPTIONS:")}});
    out.append(DcReportDashLine());
    // Fetched before the loop because it is used twice: its short form in the last option's row
    // and, when it holds a reason, as a line of its own after the loop.
    const QString regulation = Iec413RegulationVerdict(r);
    // Selected holds the test groups first and the four options at indexes 5 to 8, so k = 3 is the
    // regulation option at index 8.
    for (int k = 0; k < 4; ++k) {
        PrintedLine line{{10, QStringLiteral("  ") + in.optionCaptions[size_t(k)] + u':'},
                         {70, Sel(r.Selected[size_t(5 + k)] != 0, "NOT SELECTED")}};
        // Only the part before the first colon fits the result column: a verdict "A: b" shows "A"
        // here, and the full check text follows below the options.
        if (k == 3 && !regulation.isEmpty()) line.append({100, regulation.section(u':', 0, 0)});
        out.append(line);
    }
    // A check not measured says why, once.
    if (regulation.contains(u':')) out.append({{10, QStringLiteral("  ") + r.RegulationCheck}});
    out.append(DcReportDashLine());
    out.append({{10, QStringLiteral("Flat top curve")}, {70, QStringLiteral("Overswing curve")}});
    out.append({{10, QString(19, u'-')}, {70, QString(22, u'-')}});
    out.append({{10, QStringLiteral("Dwell time = ")}, {40, one(s.FCURV_DWE) + QStringLiteral(" sec")},
                {70, QStringLiteral("Dwell time = ")}, {100, one(s.OSWCURV_DWE) + QStringLiteral(" sec")}});
    out.append({{10, QStringLiteral("Pause time = ")}, {40, one(s.FCURV_PAU) + QStringLiteral(" sec")},
                {70, QStringLiteral("Pause time = ")}, {100, one(s.OSWCURV_PAU) + QStringLiteral(" sec")}});
    out.append({{10, QStringLiteral("Level = ")}, {40, one(s.FCURV_LEV) + QStringLiteral(" %")},
                {70, QStringLiteral("Harmonic 3 = ")}, {100, one(s.OSWCURV3_LEV) + QStringLiteral(" %")}});
    // The flat-top curve has no phase or harmonic settings, so from here on the rows fill only the
    // right half.
    out.append({{70, QStringLiteral("Phase 3 = ")}, {100, one(s.OSWCURV3_PHS) + QStringLiteral(" °")}});
    out.append({{70, QStringLiteral("Harmonic 5 = ")}, {100, one(s.OSWCURV5_LEV) + QStringLiteral(" %")}});
    out.append({{70, QStringLiteral("Phase 5 = ")}, {100, one(s.OSWCURV5_PHS) + QStringLiteral(" °")}});
    return out;
}

// The stored check text is recognised by its lead, string 2056, and the rest is returned trimmed.
// The result is empty when the option at index 8 was not selected or the text starts differently;
// callers take empty as "nothing to add". A text after the lead may carry a reason behind a colon,
// which the summary splits off.
QString Iec413RegulationVerdict(const Iec413ReportData& r)
{
    const QString lead = LoadResString(2056);
    if (r.Selected[8] == 0 || !r.RegulationCheck.startsWith(lead)) return {};
    return r.RegulationCheck.mid(lead.size()).trimmed();
}

// The limit itself belongs to the first case: 3600 pixels give 20 lines, anything above gives 18.
int SummaryFillerLines(double pageHeightPixels) { return pageHeightPixels <= 3600 ? 20 : 18; }

// Completes page 1 after the summary body, so in.pages must be the same final total that was given
// to Iec413SummaryLines.
QList<PrintedLine> Iec413SummaryTail(const Iec413SummaryInput& in)
{
    const Iec413ReportData& r = in.record;
    // Here a skipped group must show the word itself, since this block has no separate selection
    // column as the summary body does.
    const auto result = [&r](int g) { return r.Selected[size_t(g)] != 0 ? r.GroupResult[size_t(g)] : QStringLiteral("SKIPPED"); };
    QList<PrintedLine> out;
    out.append(DcReportDashLine());
    out.append({{10, QStringLiteral("Test result Flattop Curve :")}, {40, result(GroupFlatTop)},
                {70, QStringLiteral("Test result OSwing Curve :")}, {100, result(GroupOverswing)}});
    out.append(DcReportDashLine());
    out.append({{10, QStringLiteral("User Observations during test")}});
    QString text = in.observations;
    // Windows line ends are reduced first; otherwise each line split off below would keep a
    // trailing carriage return. Empty observations still give one empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : text.split(u'\n')) out.append({{10, line}});
    out.append(DcReportFooter(in.manufacturer, in.printed, QStringLiteral("Page 1 of %1").arg(in.pages)));
    return out;
}

// Both limits are inclusive, so row 0 and column 0, the headers, are part of the copy. The
// functions that take GridTexts rely on this: they read row 0 as the heading row.
GridTexts GridTextsOf(const Grid& grid)
{
    GridTexts out;
    for (int r = 0; r <= grid.maxRows(); ++r) {
        QStringList row;
        for (int c = 0; c <= grid.maxCols(); ++c) row << grid.text(r, c);
        out << row;
    }
    return out;
}

// Two independent columns share the page: the range tables on the left and the individual
// harmonics on the right. The left one is collected completely first, because its length depends
// on the tables and on whether the Meister block is present, and is then merged row by row with
// the harmonics.
QList<PrintedLine> Iec413LevelsLines(const Iec413LevelsInput& in)
{
    QList<PrintedLine> out = Iec413PageHeader(in.record, in.page, in.pages);
    out.append(kBlank);
    out.append({{10, QStringLiteral(" IEC 413 TEST LEVELS")}});
    out.append(DcReportDashLine());
    out.append(kBlank);
    out.append({{10, in.sweepCaption}, {70, in.harmonicsCaption}});
    out.append(DcReportDashLine());

    // The left side, line by line.
    const PrintedLine empty;
    const QString dashes(59, u'-');
    QList<PrintedLine> left;
    // Cells are read with value(), so a row shorter than expected prints empty cells instead of
    // failing. The interharmonics table leaves out the third column.
    const auto table = [&left](const GridTexts& g, bool third) {
        for (const QStringList& row : g) {
            PrintedLine l{{10, row.value(0)}, {30, row.value(1)}};
            if (third) l.append({45, row.value(2)});
            left << l;
        }
    };
    const auto time = [&left](const QString& caption, const QString& value) {
        left << PrintedLine{{10, caption}, {45, value + QStringLiteral(" Sec")}};
    };
    // The time arrays are indexed by test group, the tables by grid: dwell and pause 0 belong to
    // the sweep, 1 to the interharmonics, 2 to the harmonics and 3 to the Meister curve, whose
    // table is ranges[2]. The sweep prints no pause time.
    table(in.ranges[0], true);
    left << empty;
    time(in.dwellCaption, in.dwell[0]);
    left << empty << PrintedLine{{10, in.interCaption}} << PrintedLine{{10, dashes}};
    table(in.ranges[1], false);
    left << empty;
    time(in.dwellCaption, in.dwell[1]);
    time(in.pauseCaption, in.pause[1]);
    if (in.meister) {
        left << empty << PrintedLine{{10, in.meisterCaption}} << PrintedLine{{10, dashes}};
        table(in.ranges[2], true);
        left << empty;
        time(in.dwellCaption, in.dwell[3]);
        time(in.pauseCaption, in.pause[3]);
    }
    // The longer side sets the row count. Past the end of the left side, value(r) yields an empty
    // line that can still take the harmonic cells at 70 and beyond.
    const int lines = std::max(int(in.harmonics.size()), int(left.size()));
    for (int r = 0; r < lines; ++r) {
        PrintedLine l = left.value(r);
        if (r < in.harmonics.size()) {
            const QStringList& h = in.harmonics[r];
            // Row 0 is the heading and the harmonics start at order 2, so row r stands for order r
            // + 1: row 1 prints "2", row 39 prints "40".
            l.append({70, r == 0 ? QStringLiteral("Harm no.") : QString::number(r + 1)});
            l.append({85, h.value(1)});
            l.append({100, h.value(2)});
        }
        // A spacer from the left side with no harmonic beside it is still empty here and is
        // replaced by the printable blank.
        out.append(l.isEmpty() ? kBlank : l);
    }
    out.append(kBlank);
    out.append({{70, in.dwellCaption}, {100, in.dwell[2] + QStringLiteral(" Sec")}});
    out.append({{70, in.pauseCaption}, {100, in.pause[2] + QStringLiteral(" Sec")}});
    out.append(kBlank);
    out.append({{10, DcReportRule()}});
    return out;
}

// The two flags are independent. If neither part was measured, a single line says so and the
// section ends; otherwise the missing part is named on its own line and the other is reported as
// usual. A measured table without any points gets the text for zero points instead of an empty
// table.
QList<PrintedLine> Iec413ResonanceLines(const ResonanceTable& t, int phase, bool resonanceMeasured, bool sweepMeasured)
{
    QList<PrintedLine> out;
    out.append(kBlank);
    out.append({{10, QStringLiteral(" IEC 413 RESONANCE DATA FOUND")}});
    out.append(DcReportDashLine());
    out.append(kBlank);
    const QString notMeasured = QLatin1String(kNotMeasuredText);
    if (!resonanceMeasured && !sweepMeasured) {
        out.append({{10, notMeasured}});
        out.append(DcReportDashLine());
        return out;
    }
    if (!resonanceMeasured) {
        out.append({{10, QStringLiteral("Resonance points:")}, {40, notMeasured}});
    } else if (const int found = ResonancePointsFound(t); found == 0) {
        out.append({{10, ResonancePointsText(0)}});
    } else {
        out.append({{10, QStringLiteral("Res. Point")}, {40, QStringLiteral("Frequency (Hz)")},
                    {70, QStringLiteral("Current (") + PhaseLetter(phase) + u')'}});
        out.append(DcReportDashLine());
        // The points found; the table's empty places are no points of 0 Hz.
        for (int i = 1; i <= kResonanceCapacity; ++i) {
            // Places are numbered from 1 and a frequency of 0 marks an unused one. The printed
            // number is the place, not a running count, so with places 1 and 3 filled the rows
            // read 1 and 3.
            if (t.frequency[size_t(i)] == 0) continue;
            out.append({{10, QString::number(i)},
                        {40, FormatDisplay(double(t.frequency[size_t(i)]), QStringLiteral("###0.0"))},
                        {70, FormatDisplay(double(t.current[size_t(i)]), QStringLiteral("###0.000"))}});
        }
    }
    if (!sweepMeasured) out.append({{10, QStringLiteral("Frequency sweep:")}, {40, notMeasured}});
    out.append(DcReportDashLine());
    return out;
}

// Keeps the heading and rules of Iec413ResonanceLines, with one sentence in place of the table.
QList<PrintedLine> Iec413ResonanceSkippedLines()
{
    return {kBlank, {{10, QStringLiteral(" IEC 413 RESONANCE DATA FOUND")}}, DcReportDashLine(), kBlank,
            {{10, Iec413SweepSkippedText()}}, DcReportDashLine()};
}

QString Iec413SweepSkippedText() { return QStringLiteral("Frequency sweep SKIPPED: no resonance data."); }

// The order of the tests matters: a deselected check is "NOT TESTED" whatever the other arguments
// say, and `passed` counts only when the check was judged. The not-measured text must stay at the
// front, because Iec413VthdHeader recognises the case by that beginning.
QString VthdVerdictText(const Iec413ReportData& record, bool passed, bool judged, const QString& missing)
{
    if (record.Selected[7] == 0) return QStringLiteral("NOT TESTED");
    if (!judged) return QLatin1String(kNotMeasuredText) + (missing.isEmpty() ? QString() : QStringLiteral(" (") + missing + u')');
    return passed ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

// The array is indexed by harmonic order. A missing fundamental is reported as no spectrum at all,
// without listing the rest. Otherwise neighbouring missing orders are joined into runs: 5, 6, 7
// and 9 missing become {5, 7} and {9, 9}. With nothing missing the text is empty, which
// VthdVerdictText takes as no reason to show.
QString VthdMissingText(const std::array<bool, kHarmonicOrders>& orders)
{
    if (!orders[1]) return QStringLiteral("no harmonic spectrum");
    QList<std::pair<int, int>> runs;
    for (int n = 2; n <= kVthdRows; ++n) {
        if (orders[size_t(n)]) continue;
        if (!runs.isEmpty() && runs.last().second == n - 1) runs.last().second = n;
        else runs.append({n, n});
    }
    return runs.isEmpty() ? QString() : QStringLiteral("harmonic ") + HarmonicOrderRunsText(runs) + QStringLiteral(" not read");
}

// The "/n" and "/p" sequences are print codes for the grid, so the record's texts pass through
// EscapePrintText to keep a slash in a title from being read as one. The page number is left to
// the grid, while the total is fixed text and must come from the corrected page plan.
QString Iec413VthdHeader(const Iec413ReportData& r, int phase, const QString& vthd, const QString& verdict, int pages)
{
    const auto e = [](const QString& t) { return Grid::EscapePrintText(t); };
    const QString rule(61, u'=');
    const QString head = e(r.Header1) + QStringLiteral("/n") + e(r.Header2) + QStringLiteral("/n/n") + rule + QStringLiteral("/n") +
                         e(r.Title) + QString(66, u' ') + QStringLiteral("Page /p of %1").arg(pages) +
                         QStringLiteral("/n") + rule + QStringLiteral("/n/nVoltage Distortion data phase ") + PhaseLetter(phase);
    const QString notMeasured = QLatin1String(kNotMeasuredText);
    // Nothing measured: the page says it once, below the header.
    if (vthd.isEmpty() && verdict.startsWith(notMeasured)) return head;
    // An empty value can still arrive here with another verdict, such as "NOT TESTED"; the value
    // then reads as not measured and the verdict stands beside it.
    return head + QStringLiteral(": VTHD = ") + e(vthd.isEmpty() ? notMeasured : vthd) + QStringLiteral("/nDistortion check: ") +
           verdict + QStringLiteral("/n");
}

// Only the manufacturer and the date are escaped; /c, /r and /p have to reach the grid as codes.
QString Iec413VthdFooter(const QString& manufacturer, const QDateTime& printed, int pages)
{
    return Grid::EscapePrintText(manufacturer) + QStringLiteral("/cPrinted on: ") + Grid::EscapePrintText(GeneralDateTime(printed)) +
           QStringLiteral("/rPage /p of %1").arg(pages);
}

// A three-phase source tested on phase A alone takes the single-phase template, in line with the
// one phase that ReportPagePlan lists for it.
QString Iec413TemplateName(bool threePhase, bool phaseAOnly)
{
    return threePhase && !phaseAOnly ? QStringLiteral("IEC413-3phase-Template.docx") : QStringLiteral("IEC413-1phase-Template.docx");
}

// A negative phase exports every column without a suffix; otherwise column 0 is left out and "p"
// plus the phase is appended. Exported columns are numbered from 1 in both cases, and row and
// column digits follow each other directly. For row 3, grid column 1 and the stem "X", phase -1
// gives "X32" and phase 2 gives "X31p2". An empty grid gives no pairs.
QList<QPair<QString, QString>> GridBookmarkTexts(const GridTexts& grid, int phase, const QString& headerStem,
                                                 const QString& cellStem)
{
    QList<QPair<QString, QString>> out;
    const QString suffix = phase < 0 ? QString() : QStringLiteral("p") + QString::number(phase);
    const int first = phase < 0 ? 0 : 1;
    if (grid.isEmpty()) return out;
    // The heading row fixes the width for all rows; cells missing from a shorter row are read as
    // empty.
    const int last = int(grid[0].size()) - 1;
    for (int c = first; c <= last; ++c) out.append({headerStem + QString::number(c + 1 - first) + suffix, grid[0].value(c)});
    for (int r = 1; r < grid.size(); ++r) {
        for (int c = first; c <= last; ++c) {
            QString text = grid[r].value(c);
            bool lastCell = false;
            // An unlabelled row gets its harmonic order, r + 1, as on the levels page. This can
            // happen only when column 0 is exported.
            if (c == 0 && text.isEmpty()) text = QString::number(r + 1);
            // An empty cell in column 1 marks the end of the data. That cell is still written, as
            // a space, and then the function returns, leaving out the rest of the row and the rows
            // after it.
            if (c == 1 && text.isEmpty()) lastCell = true;
            if (text.isEmpty()) text = QStringLiteral(" ");
            out.append({cellStem + QString::number(r) + QString::number(c + 1 - first) + suffix, text});
            if (lastCell) return out;
        }
    }
    return out;
}

// Starts from the bookmarks common to the reports and appends those of this test. The names must
// match the bookmarks in the chosen template. The record is passed on to CommonReportBookmarks by
// non-const reference; the code here only reads it.
QList<QPair<QString, QString>> Iec413DocumentTexts(Iec413ReportData& r, const Iec413Settings& s, const QString& appTitle,
                                                   const QString& appVersion, const QString& observations, const QDateTime& when)
{
    QList<QPair<QString, QString>> out = CommonReportBookmarks(r, appTitle, appVersion, when);
    const auto add = [&out](const QString& name, const QString& text) { out.append({name, text}); };
    const auto integer = [](int v) { return QString::number(v); };
    // GeneralNumberText writes a decimal point, so the text is converted to the locale's separator
    // for the document.
    const auto single = [](float v) { return ToLocaleDecimal(GeneralNumberText(v)); };
    const auto selected = [&r](int g) { return r.Selected[size_t(g)] != 0 ? QStringLiteral("Selected") : QStringLiteral("Skipped"); };
    add(QStringLiteral("Bk105"), r.NominalVoltage);
    add(QStringLiteral("Bk106"), r.NominalFrequency);
    // A skipped group says so once: its result is left out.
    const auto result = [&r](int g) { return r.Selected[size_t(g)] != 0 ? r.GroupResult[size_t(g)] : QString(); };
    // The first four groups take consecutive pairs, selection then result: group 0 uses Bk122 and
    // Bk123, group 3 uses Bk128 and Bk129. The Meister group has its own pair further down.
    for (int k = 0; k < 4; ++k) {
        add(QStringLiteral("Bk%1").arg(122 + 2 * k), selected(k));
        add(QStringLiteral("Bk%1").arg(123 + 2 * k), result(k));
    }
    // Fills Bk130 to Bk133 from Selected 5 to 8. The regulation option must stay the last pair
    // added, because its verdict is attached to out.last() right after the loop.
    for (int k = 0; k < 4; ++k)
        add(QStringLiteral("Bk%1").arg(130 + k), r.Selected[size_t(5 + k)] != 0 ? QStringLiteral("Selected") : QStringLiteral("Not Selected"));
    // The regulation option carries its verdict (and why a check was not measured).
    if (const QString regulation = Iec413RegulationVerdict(r); !regulation.isEmpty()) out.last().second += QStringLiteral(", ") + regulation;
    add(QStringLiteral("Bk150"), selected(GroupMeister));
    add(QStringLiteral("Bk151"), result(GroupMeister));
    add(QStringLiteral("Bk145"), integer(s.FCURV_DWE));
    add(QStringLiteral("Bk134"), integer(s.FCURV_PAU));
    add(QStringLiteral("Bk135"), single(s.FCURV_LEV));
    add(QStringLiteral("Bk136"), integer(s.OSWCURV_DWE));
    add(QStringLiteral("Bk137"), integer(s.OSWCURV_PAU));
    add(QStringLiteral("Bk138"), single(s.OSWCURV3_LEV));
    add(QStringLiteral("Bk139"), integer(s.OSWCURV3_PHS));
    add(QStringLiteral("Bk140"), single(s.OSWCURV5_LEV));
    add(QStringLiteral("Bk141"), integer(s.OSWCURV5_PHS));
    add(QStringLiteral("Bks73"), integer(s.SWEFREQ_DWE));
    add(QStringLiteral("Bkp73"), integer(s.INTERHARM_DWE));
    add(QStringLiteral("Bkp83"), integer(s.INTERHARM_PAU));
    add(QStringLiteral("Bkm73"), integer(s.MEISTERFREQ_DWE));
    add(QStringLiteral("Bkm83"), integer(s.MEISTERFREQ_PAU));
    add(QStringLiteral("Bki433"), integer(s.INDHARM_DWE));
    add(QStringLiteral("Bki443"), integer(s.INDHARM_PAU));
    add(QStringLiteral("Bk510"), observations);
    return out;
}
