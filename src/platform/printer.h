#pragma once
// The program's printer: every print job (grid print, printed reports, graph prints) gets its printer
// here. By default that is the system's default printer; tests send every job to a PDF file instead.
// The print dialog is one service with a scripted test double, as the file dialogs are.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPrinter;

// A printer for one job, set up for the default printer (or the PDF redirection of the tests). Where no
// printer is installed, the job is written as a PDF file the operator chooses in the save dialog;
// throws PlatformError(kCancelError) when the operator cancels it.
std::unique_ptr<QPrinter> CreateJobPrinter(const QString& jobName);

// The file the last job was written to (a PDF), empty when it went to a printer.
QString LastPrintJobFile();

// Orientation as the windows set it: 1 portrait, 2 landscape.
void SetPrinterOrientation(QPrinter& printer, int orientation);

// The print dialog (print set-up form when `setupOnly`). Returns false when the operator cancelled;
// callers treat that as the cancel error (kCancelError). Settings chosen stay with the program's printer.
bool ShowPrintDialog(QPrinter& printer, bool setupOnly = false);

// Test hooks.
// Every job from now on is written as a PDF file into `folder` (empty: back to the default printer).
void SetPrintToPdfFolder(const QString& folder);
// The PDF files written since the redirection was set, in order.
QStringList PrintedPdfFiles();
// A responder answers the print dialog instead of showing it: true = OK, false = Cancel.
using PrintDialogResponder = std::function<bool(QPrinter&, bool setupOnly)>;
void SetPrintDialogResponder(PrintDialogResponder responder);
