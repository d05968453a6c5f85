#include "platform/printer.h"

#include "platform/filedialog.h"
#include "platform/platformerror.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>

#include "platform/twips.h"

namespace {
QString gPdfFolder;
QStringList gPdfFiles;
PrintDialogResponder gDialogResponder;
// The operator's choices in the print dialog, kept for the following jobs.
QString gChosenPrinter;
// The file the last job was written to (empty for a job sent to a printer).
QString gLastJobFile;

QString SafeFileName(QString name)
{
    for (QChar& ch : name)
        if (!ch.isLetterOrNumber() && ch != QLatin1Char('-') && ch != QLatin1Char('_')) ch = QLatin1Char('_');
    return name.left(60);
}
} // namespace

double ScreenDpi()
{
    if (auto* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInch();
    return 96.0;
}

std::unique_ptr<QPrinter> CreateJobPrinter(const QString& jobName)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    printer->setPageOrientation(QPageLayout::Portrait);
    gLastJobFile.clear();
    if (!gPdfFolder.isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        const QString file = QDir(gPdfFolder).filePath(
            QStringLiteral("%1-%2.pdf").arg(gPdfFiles.size() + 1, 3, 10, QLatin1Char('0')).arg(SafeFileName(jobName)));
        printer->setOutputFileName(file);
        gPdfFiles << file;
        gLastJobFile = file;
        return printer;
    }
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // Without a printer the job becomes a PDF file the operator names.
        FileDialogRequest request;
        request.kind = FileDialogKind::Save;
        request.title = QStringLiteral("No printer is installed: save %1 as PDF").arg(jobName);
        request.filter = QStringLiteral("PDF Files (*.pdf)|*.pdf");
        request.defaultName = SafeFileName(jobName) + QStringLiteral(".pdf");
        const std::optional<QString> chosen = ShowFileDialog(request);
        if (!chosen || chosen->trimmed().isEmpty()) throw PlatformError(kCancelError, QStringLiteral("Cancel was selected."));
        QString file = *chosen;
        if (QFileInfo(file).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) file += QStringLiteral(".pdf");
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(file);
        gLastJobFile = file;
        return printer;
    }
    printer->setOutputFormat(QPrinter::NativeFormat);
    if (!gChosenPrinter.isEmpty()) printer->setPrinterName(gChosenPrinter);
    if (!printer->isValid()) throw PlatformError(kPrinterError, QStringLiteral("The printer is not available."));
    return printer;
}

void SetPrinterOrientation(QPrinter& printer, int orientation)
{
    printer.setPageOrientation(orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool ShowPrintDialog(QPrinter& printer, bool setupOnly)
{
    if (gDialogResponder) return gDialogResponder(printer, setupOnly);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return true;
    QPrintDialog dialog(&printer);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, !setupOnly);
    if (dialog.exec() != QDialog::Accepted) return false;
    if (printer.outputFormat() == QPrinter::NativeFormat) gChosenPrinter = printer.printerName();
    return true;
}

void SetPrintToPdfFolder(const QString& folder)
{
    gPdfFolder = folder;
    gPdfFiles.clear();
}

QStringList PrintedPdfFiles() { return gPdfFiles; }

QString LastPrintJobFile() { return gLastJobFile; }

void SetPrintDialogResponder(PrintDialogResponder responder) { gDialogResponder = std::move(responder); }
