#pragma once
// The firmware-mode panels' reports: the report record filled at each run, the one-page printed report,
// the refusal of text reports, and the document report made from the panel's template. The window hands
// over what it shows (FirmwareReportView); everything else is read from the record and the program's
// state.
#include "avionics/firmware/firmware_logic.h"
#include "compliance/services/testreport.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What the report reads of the panel at the time of printing.
struct FirmwareReportView {
    struct Box {
        QString caption;
        bool shown = true;    // the box's own visibility (whichever tab is in front)
        bool ticked = false;
        bool completed = true;   // the panel's last run completed the test (a ticked box that did not says so)
        QList<FirmwareSourceNote> notes;   // what the source reported around the test in that run
    };
    struct Tab {
        QString caption;
        QList<Box> boxes;
    };
    int outputMode = 0;            // gOutputMode
    int standard = 0;              // selected optStandard (0 when none)
    QString standardCaption;       // empty when none is selected
    int group = -1;                // DO-160 selected optGroup (-1: none)
    QString dcCategoryCaption;     // DO-160 selected optDCCat caption
    QString phaseCaption;          // selected optPhase caption
    QList<Tab> tabs;               // the state tabs in order
    QString freqText, vmodText, intText, repeatText;   // DO-160 normal-state parameters
    QString observations;
};

// A number as the record holds it: plain decimal text with a point, up to seven significant digits.
QString RecordNumber(float value);

// FillReportRecord: the record at the start of a run. `standard` is the selected DO-160 standard (the
// title), `testFileName` the panel's current setup file (empty: none), `outputMode` gOutputMode at the
// start; the source the run is made with is taken. The operator's fields are the caller's (CopyOperatorFields).
void FillReportRecord(TestReportData& record, const FirmwareProfile& profile, int standard, const QString& testFileName,
                      int outputMode, const QDateTime& now);

// A box's report label: its caption and ":", with the DO-160 normal-state parameters of boxes 3, 5 (AC)
// and 7.
QString ReportBoxLabel(const FirmwareProfile& profile, const FirmwareReportView& view, int tab, int box);
// A shown box's state: "SKIPPED" unticked, "SELECTED" ticked, and "SELECTED, not completed" for a ticked
// test the last run did not complete; ", the source reported errors" follows for a ticked test around
// which the source reported errors ("SELECTED, the source reported errors"). The report names them on the
// lines below the state's (FirmwareNoteLines).
QString ReportBoxState(const FirmwareReportView::Box& box);

// ---- Printed report.

using PrintedLine = QList<QPair<int, QString>>;   // items at character columns
// The page's lines, top to bottom.
QList<PrintedLine> PrinterReportLines(const FirmwareProfile& profile, const TestReportData& record,
                                      const FirmwareReportView& view);
// PrintReportToPrinter: prints the page (Arial 10, portrait) on the program's printer. 0 when printed,
// else the failure's number, with `failure` set to "Print operation failed. " and its description
// (whatever was printed before it still goes out).
int PrintReportToPrinter(const FirmwareProfile& profile, const TestReportData& record, const FirmwareReportView& view,
                         QString* failure = nullptr);

// ---- Text report.

// The refusal text: "Sorry, text file output in RTCA/DO-160" (or "MIL-STD 704"), CR LF, "mode not supported.".
QString TextReportRefusal(const FirmwareProfile& profile);
// RefuseTextReport: shows it in an information box.
void RefuseTextReport(const FirmwareProfile& profile);

// ---- Document report.

struct FirmwareDocumentNames {
    QString templateName;   // "DO160Template.docx"
    QString prefix;         // "DO160-"
    QString procedure;      // "Print_DO160_Word"
    QString module;         // "frmRTCA"
};
FirmwareDocumentNames DocumentNamesFor(const FirmwareProfile& profile);

// The bookmarks in the order they are written, with their texts. The record takes the substitutions
// ("User Abort" for an empty result, " " for empty user fields).
QList<QPair<QString, QString>> DocumentBookmarks(const FirmwareProfile& profile, TestReportData& record,
                                                 const FirmwareReportView& view, const QDateTime& now);
// Fills the template and saves the document: page header and footer, then every bookmark. A template
// that lacks a bookmark, cannot be read, or a document that cannot be written throws PlatformError;
// nothing is saved then.
void WriteFirmwareDocument(const FirmwareProfile& profile, TestReportData& record, const FirmwareReportView& view,
                           const rptTestReport& report, const QDateTime& now);
// Print_DO160_Word / Print_MIL704_Word: names the document (DocumentReportName), writes it, and
// shows a failure in a critical box: "Error in function Print_DO160_Word of module frmRTCA.", CR LF, the
// failure's text. Returns the document written, or empty. The template is read from `templateFolder`
// (empty: the program's "Reports" folder).
QString PrintFirmwareWordReport(const FirmwareProfile& profile, TestReportData& record, const FirmwareReportView& view,
                                const QString& templateFolder = {});
