#pragma once
// The program's printer: every print job (grid print, printed reports, graph prints) gets its printer
// here. By default that is the system's default printer; tests send every job to a PDF file instead.
// The print dialog is one service with a scripted test double, as the file dialogs are.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPaintDevice;
class QPainter;
class QPrinter;

// A printer for one job, set up for the default printer (or the PDF redirection of the tests). Where no
// printer is installed, the job is written as a PDF file the operator chooses in the save dialog, which
// opens at `folder` (empty: the program folder's "Reports") and offers a name not yet taken there;
// throws PlatformError(kCancelError) when the operator cancels it. The dialog names the job, and offers
// its file name, by `shownName` where the job's name is not how the operator reads it (the job name
// when empty).
// A PDF job is written under its name only when it ends (FinishPrintJob); until then, and when it is
// abandoned, no file of that name is made or replaced.
std::unique_ptr<QPrinter> CreateJobPrinter(const QString& jobName, const QString& folder = {}, const QString& shownName = {});

// The end of a job painted on `device`: ends the painter and gives a PDF job its file. False when the
// printer failed.
bool FinishPrintJob(QPainter& painter, QPaintDevice* device);
// A job that is not to go out (an error part-way): a printer job is aborted where the printer can take
// it back, a PDF job of CreateJobPrinter leaves no file. The painter is ended either way.
void AbandonPrintJob(QPainter& painter, QPaintDevice* device);

// One printed report as one print job. While a PrintDocument lives, every job the program starts (a
// PrinterReport, a grid print) becomes the next pages of this document instead of a job of its own: a
// report of several parts goes to the printer as one document or, without a printer, into one PDF the
// operator names once. The printer is set up (and the PDF named) when the first part begins; nothing
// is asked when nothing is printed. end() ends the document and throws PlatformError(kPrinterError) when
// the printer fails; a document destroyed without end() (a part threw) is abandoned (AbandonPrintJob).
class PrintDocument {
public:
    explicit PrintDocument(const QString& jobName, const QString& folder = {});
    ~PrintDocument();
    PrintDocument(const PrintDocument&) = delete;
    PrintDocument& operator=(const PrintDocument&) = delete;

    void end();
    // The document open now (the innermost), or null.
    static PrintDocument* Current();
    // The PDF the document was written to (empty while nothing is printed, or when it went to a
    // printer), and the printer it went to.
    QString file() const;
    QString printerName() const;

    // A document opened without a name takes the name of its first part's job (and the name the operator
    // is told of it, when it differs).
    void nameJob(const QString& jobName, const QString& shownName = {});

    // For the parts: the document's printer (set up at the first call), and a part's beginning: the
    // first part begins the document in `orientation` (1 portrait, 2 landscape), each later one a new
    // page in it. The painter is the document's; a part leaves it as it found it (endPart()).
    QPrinter& printer();
    QPainter& beginPart(int orientation);
    void endPart();
    // Further pages of the present part.
    void newPage();
    int pages() const { return mPages; }

private:
    QString mJobName, mFolder, mShownName;
    std::unique_ptr<QPrinter> mPrinter;
    std::unique_ptr<QPainter> mPainter;
    PrintDocument* mOuter = nullptr;
    int mPages = 0;
    bool mEnded = false;
};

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
