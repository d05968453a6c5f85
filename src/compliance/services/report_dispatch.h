#pragma once
// The print command of the grid-sequence test windows: the record's operator fields from the window and
// the hand-over to the report back-end that gReportFormat names.
#include "compliance/services/testreport.h"

class Grid;
class QWidget;

// The record's fields EUT to Pressure from the window's boxes txtEUT, txtTestedBy, txtComment, txtSite,
// txtTemp, txtHumidity, txtPressure (found by object name; a missing box leaves its field).
void CopyOperatorFields(TestReportData& record, const QWidget* window);

// Hands the grid and the record to the back-end of gReportFormat: the printer, the text file (the save
// dialog "Save Test Report As...", ".txt" added to a name without extension, the overwrite question) or
// the document. False when the operator cancelled the dialog or an error was shown (information box).
bool DispatchTestReport(Grid& grid, TestReportData& record);
