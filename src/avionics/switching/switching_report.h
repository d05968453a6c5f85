#pragma once
// The switching-transient window's document report: the report record it fills at Start, the texts of
// its bookmarks, and the writer that fills one of the four templates (one per figure or table) with the
// summary, the grid's times, Table 2's frequencies and a picture of the preview graph per row.
#include "avionics/switching/switching_logic.h"
#include "compliance/services/testreport.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <array>
#include <functional>

inline constexpr const char* kSwitchingReportTitle = "Airbus ABD0100.1.8 Switching Transients Test Report";
inline constexpr const char* kNoUserFileText = "Standard Table entry selection, no user defined test file used.";
inline constexpr const char* kSwitchingReportError = "Error in function Print_ABD100_Word of module frmABD010018.";

// A number of the record: the single's plain decimal text (up to seven digits, the locale's separator).
QString SwitchingRecordNumber(float value);

// What FillReportRecord takes from the window and the program-wide state.
struct SwitchingRecordInput {
    int outputMode = 0;
    QString userTestFileName;
    float acVoltage = 0, dcVoltage = 0, frequency = 0;
    QString eut, testedBy, comment, site, temperature, humidity, pressure;
    std::array<bool, 3> phaseUsed{};   // ticked and enabled
};
// The record at Start: those, the start time and the source the run is made with.
void FillSwitchingRecord(TestReportData& record, const SwitchingRecordInput& in, const QDateTime& when);

// The description of the selected figure or table with the type list's entry.
QString TestSelectionTextFor(int figure, const QString& item);

struct SwitchingTemplate {
    QString prefix;         // "ABD010018_APP1FB11_"
    QString templateName;   // "ABD010018_APP1FB11_Template.docx"
};
SwitchingTemplate SwitchingTemplateFor(int figure);

// The summary bookmarks and their texts, in the order they are filled. Stores "User Abort" in an empty
// TestResult and one blank in the empty user fields of the record.
QList<QPair<QString, QString>> SwitchingBookmarkTexts(TestReportData& record, const QString& selectionText,
                                                      const QDateTime& when);
// The test result's text: the record's result, then the rows the run did not complete ("USER ABORT. Not
// completed: rows 2 to 3.").
QString SwitchingResultText(const QString& testResult, int runRows, int completedRows);

struct SwitchingDocument {
    QString templatePath;
    QString savePath;
    int figure = Table11;
    QList<std::array<QString, 3>> cells;   // the grid's displayed texts, row by row
    QString freqF1, freqF2;
    QString selectionText;
    // The rows of the last Start and how many of them it completed: the result names the rows not
    // completed, and only the rows completed have their graph (a run of none has no graphs). No rows of a
    // run (0): every row's graph.
    int runRows = 0, completedRows = 0;
};
// Writes the document. `graphOf(k)` draws row k and gives its picture. Each failing step shows the
// report's error message and the writer goes on; a template that cannot be opened ends it at once, and
// a bookmark the template lacks drops its text. True when the document was saved.
// `status` hears the progress texts ("Print processing: ...").
bool WriteSwitchingDocument(const SwitchingDocument& doc, TestReportData& record,
                            const std::function<QImage(int row)>& graphOf,
                            const std::function<void(const QString&)>& status = {},
                            const QDateTime& when = QDateTime::currentDateTime());
