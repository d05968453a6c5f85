#pragma once
// The print command of the grid-sequence test windows: the record's operator fields from the window and
// the hand-over to the report back-end that gReportFormat names.
#include "compliance/services/testreport.h"

#include <array>
#include <functional>

class Grid;
class QAbstractButton;
class QAction;
class QMenu;
class QWidget;

// The texts of the window's boxes txtEUT, txtTestedBy, txtComment, txtSite, txtTemp, txtHumidity,
// txtPressure (found by object name), in that order; a missing box gives `current`'s entry.
std::array<QString, 7> OperatorFieldTexts(const QWidget* window, const std::array<QString, 7>& current);
// The record's fields EUT to Pressure from those boxes (a missing box leaves its field), for any report
// record with these fields.
template <class Record> void CopyOperatorFields(Record& r, const QWidget* window)
{
    const std::array<QString, 7> t =
        OperatorFieldTexts(window, {r.EUT, r.TestedBy, r.Comment, r.TestSite, r.Temperature, r.Humidity, r.Pressure});
    r.EUT = t[0];
    r.TestedBy = t[1];
    r.Comment = t[2];
    r.TestSite = t[3];
    r.Temperature = t[4];
    r.Humidity = t[5];
    r.Pressure = t[6];
}

// Hands the grid and the record to the back-end of gReportFormat: the printer, the text file (the save
// dialog "Save Test Report As...", ".txt" added to a name without extension, the overwrite question) or
// the document. False when the operator cancelled the dialog or an error was shown (information box).
bool DispatchTestReport(Grid& grid, TestReportData& record);

// Makes a report with `report`, the procedure that writes it, and returns the status text that says
// where it went: "Report written to " and the file (a document, a text file, or the PDF of a printed
// report without a printer), "Report sent to the printer " and its name, or `done` when nothing was
// made. Whatever `report` prints is one print job (one PDF, named once in a dialog that opens at the
// report folder). A failure is thrown on to the caller.
QString MakeReport(const std::function<void()>& report, const QString& done);

// The status texts of a print request: while it runs, when nothing was made, after a failure. An empty
// text is the usual one: strings 1543, 1135 and 1546.
struct PrintRequestTexts {
    QString busy, done, failed;
};

// The print request of a test window around `report`, the procedure that makes the report: the print
// menu entry and button are disabled, `status` shows the busy text and the pointer is the hourglass; a
// failure is shown in an information box (a cancelled dialog silently: a report that has shown its own
// failure throws PlatformError(kCancelError)); then both are enabled again, `status` says where the
// report went (MakeReport, with the done text when nothing was made), or shows the failed text after a
// failure, and the pointer is normal. False after a failure.
bool RunPrintRequest(QAction* menuPrint, QAbstractButton* buttonPrint, const std::function<void(const QString&)>& status,
                     const std::function<void()>& report, const PrintRequestTexts& texts = {});

// The entry "&Report Setup..." of a test window's File menu, right after its print entry `printEntry`: the
// report set-up the main window opens from Options > Report Setup..., opened modal over `window`. A
// finished test is thus reported once more in another format (Print reads gReportFormat each time it
// prints) without closing the window and running the test again. While a test runs (`running` answers
// true) the entry is greyed as the menu opens and, chosen anyway, opens nothing: the set-up never
// changes under a running test. After the set-up closes, the document format makes its once-per-run
// start (StartWordProcessorOnce), as a window's load step does.
QAction* AddReportSetupEntry(QWidget* window, QMenu* fileMenu, QAction* printEntry, std::function<bool()> running);
