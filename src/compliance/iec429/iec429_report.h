#pragma once
// The DC dips test's printed report: the page's lines as plain data.
#include "compliance/services/dcreport.h"

#include <QStringList>
#include <array>

// A step grid as it shows: the header texts, then the cell texts of rows 1 to the last.
struct StepGridTexts {
    QStringList headers;
    QList<QStringList> rows;
};
// The grid's lines: "Step #" and the headers, each step's number and cells (cell j at column 20 j + 10,
// closer where the grid's columns would not all stand within kReportPageColumns; a header too long for
// its column breaks between words onto a second header line), the first row without a level closing with
// its number and "End of list" at column 30; a blank line after.
QList<PrintedLine> StepListLines(const StepGridTexts& grid);

struct Iec429PrintInput {
    DcReportData record;
    DcReportSource source;
    std::array<QString, 2> voltCaptions;    // the captions of the EUT voltage boxes
    std::array<QString, 2> testCaptions;    // the captions of the test boxes
    std::array<bool, 2> testsTicked{};      // the test boxes now
    StepGridTexts dips, vars;
    QString observations;
    std::array<QString, 2> regulationNotes;   // per EUT voltage: the run went on without the 2 % check
};
// The line of a note on the 2 % check: `lead` (a line break in a document), "2 % regulation check: " and
// the note.
QString Iec429RegulationLabel(const QString& note, const QString& lead = {});
// Every line of the page down to the observations, the dash line before the footer included.
QList<PrintedLine> Iec429PageLines(const Iec429PrintInput& in);
QString Iec429TextRefusal();
// The grid's document bookmarks: header c at `headStem` + c, the cells of rows 1 to 32 at `cellStem` + r + c
// (an empty cell as " "), ending at the first row without a level.
QList<QPair<QString, QString>> GridBookmarks(const StepGridTexts& grid, const QString& headStem, const QString& cellStem);
