#pragma once
// The DC ripple test's printed report: the page's lines as plain data (the back-end prints them, then
// the scope picture).
#include "compliance/services/dcreport.h"

#include <QDateTime>
#include <array>
#include <optional>

struct Iec417PrintInput {
    DcReportData record;
    QString appTitle, appVersion, manufacturer;
    RunSourceIdentity source;   // the source the run was made with
    std::array<QString, 3> levelCaptions;   // the captions of the level boxes
    std::array<QString, 3> levelTexts;      // the texts of the DC voltage boxes
    float rippleLevel = 0;
    int freqMult = 0;
    std::array<QString, 3> measurements;    // the three readings as shown (empty: not measured)
    bool scopeMeasured = true;              // the scope trace came: its picture follows the page
    int pageCount = 1;
};
// The lines from the headers down to the observations' heading (the record's TestFile reduced to its
// file name). A reading not measured says "Not measured" in place of its value, and so does the ripple
// waveform when its trace did not come; with nothing measured one line says it.
QList<PrintedLine> Iec417PageLines(const Iec417PrintInput& in);
// The document's paragraphs of the three readings (shown texts, empty: not measured): for each, the
// text its paragraph is replaced with, or nullopt where the reading was measured and its bookmark is
// filled. A reading not measured reads "<label>Not measured"; with none measured the first says "Not
// measured" and the other two go.
std::array<std::optional<QString>, 3> Iec417ReadingParagraphs(const std::array<QString, 3>& readings);
// The refusal of a text report.
QString Iec417TextRefusal();
