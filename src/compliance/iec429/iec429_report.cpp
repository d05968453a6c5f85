/*
 * Turns a DC dips and variations test record into plain data: printed lines made of texts at
 * column positions, and name and text pairs for a document's bookmarks. Iec429PageLines builds the
 * page from top to bottom and has StepListLines lay out the table of each ticked test.
 * GridBookmarks walks a grid by itself, but like StepListLines it ends at the first row whose
 * first cell is empty.
 */
#include "compliance/iec429/iec429_report.h"

#include <algorithm>

namespace {
// Room the last column keeps for its text.
constexpr int kLastColumnRoom = 12;
} // namespace

QList<PrintedLine> StepListLines(const StepGridTexts& grid)
{
    // Columns 20 apart from column 30, closer when the last would not stand within the page.
    const int n = int(grid.headers.size());
    // The spacing shrinks only if the last column's start plus kLastColumnRoom passes the page
    // width: six columns need 30 + 20 * 5 + 12 = 142. Testing n > 1 also keeps the divisor above
    // zero, and the spacing never falls below 10.
    int step = 20;
    if (n > 1 && 30 + step * (n - 1) + kLastColumnRoom > kReportPageColumns)
        step = std::max(10, (kReportPageColumns - 30 - kLastColumnRoom) / (n - 1));
    const auto column = [step](int j) { return 30 + step * (j - 1); };
    // A header longer than its column breaks between words; the rest goes on a second header line.
    const int room = step - 2;
    PrintedLine head{{10, QStringLiteral("Step #")}}, second;
    for (int j = 1; j <= n; ++j) {
        const QString h = grid.headers[j - 1];
        // Searching backwards from index `room` accepts a blank exactly there, so the first part
        // has at most `room` characters (18 at spacing 20). Without a blank, or with only a
        // leading one, the header stays whole. The rest is not broken again.
        const qsizetype cut = h.size() > room ? h.lastIndexOf(u' ', room) : -1;
        head.append({column(j), cut > 0 ? h.left(cut) : h});
        if (cut > 0) second.append({column(j), h.mid(cut + 1)});
    }
    QList<PrintedLine> out{head};
    if (!second.isEmpty()) out.append(second);
    for (int i = 1; i <= grid.rows.size(); ++i) {
        PrintedLine line{{10, QString::number(i)}};
        const QStringList& cells = grid.rows[i - 1];
        bool end = false;
        for (int j = 1; j <= n; ++j) {
            // value() gives an empty text for a cell the row lacks, so a short row prints blanks
            // and an empty row ends the list.
            const QString text = cells.value(j - 1);
            if (j == 1 && text.isEmpty()) {
                line.append({30, QStringLiteral("End of list")});
                end = true;
                break;
            }
            line.append({column(j), text});
        }
        out.append(line);
        if (end) break;
    }
    out.append({{10, QStringLiteral(" ")}});
    return out;
}

QList<PrintedLine> Iec429PageLines(const Iec429PrintInput& in)
{
    const DcReportData& r = in.record;
    QList<PrintedLine> out = DcReportHeadLines(r, in.source, QStringLiteral("Page 1 of 1"));
    const int phase = r.PhaseModeText.toInt();
    // A mode text that is no number reads as 0, Channel A. Values other than 3 are clamped: 1
    // gives Channel B, 7 gives Channel C.
    const QString channel = phase == 3 ? QStringLiteral(", All Channels")
                                       : QStringLiteral(", Channel ") + QChar(u'A' + std::clamp(phase, 0, 2));
    const auto note = [&](size_t i) {
        if (!in.regulationNotes[i].isEmpty()) out.append({{10, QStringLiteral("    ") + Iec429RegulationLabel(in.regulationNotes[i])}});
    };
    out.append({{10, QStringLiteral("  Maximum EUT DC voltage (Vdc):")}, {70, r.Item5 + QStringLiteral(" VDC") + channel}});
    note(0);
    out.append({{10, QStringLiteral("  Minimum EUT DC voltage (Vdc):")}, {70, r.Item6 + QStringLiteral(" VDC") + channel}});
    note(1);
    for (size_t i = 0; i < 2; ++i)
        out.append({{10, in.voltCaptions[i] + QStringLiteral("  ")},
                    {70, r.TestSelected[i] ? QStringLiteral("SELECTED") : QStringLiteral("SKIPPED")}});
    out.append(DcReportDashLine());
    // The voltage lines above take their state from the record; these take it from testsTicked,
    // which also decides the sequences printed below.
    for (size_t i = 0; i < 2; ++i)
        out.append({{10, in.testCaptions[i] + QStringLiteral("  ")},
                    {70, in.testsTicked[i] ? QStringLiteral("SELECTED") : QStringLiteral("SKIPPED")}});
    if (in.testsTicked[0]) {
        out.append(DcReportDashLine());
        out.append({{10, QStringLiteral("DC Voltage Dips and Short Interruptions Test Sequence")}});
        out.append(DcReportDashLine());
        out.append(StepListLines(in.dips));
    }
    if (in.testsTicked[1]) {
        out.append(DcReportDashLine());
        out.append({{10, QStringLiteral("DC Voltage Variations Test Sequence")}});
        out.append(DcReportDashLine());
        out.append(StepListLines(in.vars));
    }
    out.append({{10, DcReportRule()}});
    out.append({{10, QStringLiteral("USER OBSERVATIONS OF EUT DURING TEST:")}});
    out.append({{10, DcReportRule()}});
    out.append(DcObservationLines(in.observations, nullptr));
    out.append(DcReportDashLine());
    return out;
}

QString Iec429RegulationLabel(const QString& note, const QString& lead)
{
    return lead + QStringLiteral("2 % regulation check: ") + note;
}

QString Iec429TextRefusal() { return QStringLiteral("Sorry, text file output in EN 61000-4-29\r\nmode not supported."); }

QList<QPair<QString, QString>> GridBookmarks(const StepGridTexts& grid, const QString& headStem, const QString& cellStem)
{
    QList<QPair<QString, QString>> out;
    for (int c = 1; c <= grid.headers.size(); ++c) out.append({headStem + QString::number(c), grid.headers[c - 1]});
    const int rows = std::min<int>(int(grid.rows.size()), 32);
    for (int r = 1; r <= rows; ++r) {
        const QStringList& row = grid.rows[r - 1];
        if (row.value(0).isEmpty()) break;
        for (int c = 1; c <= grid.headers.size(); ++c) {
            const QString t = row.value(c - 1);
            // Row and column are joined without a separator: row 11, column 2 ends in 112. The
            // names stay distinct up to nine columns, where the last digit is the column.
            out.append({cellStem + QString::number(r) + QString::number(c), t.isEmpty() ? QStringLiteral(" ") : t});
        }
    }
    return out;
}
