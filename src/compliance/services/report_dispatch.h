#pragma once
// The print command of the grid-sequence test windows: the record's operator fields from the window and
// the hand-over to the report back-end that gReportFormat names.
#include "compliance/services/testreport.h"

#include <array>

class Grid;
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
