#include "platform/printer.h"

#include "platform/platformerror.h"

#include <QDir>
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
    if (!gPdfFolder.isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        const QString file = QDir(gPdfFolder).filePath(
            QStringLiteral("%1-%2.pdf").arg(gPdfFiles.size() + 1, 3, 10, QLatin1Char('0')).arg(SafeFileName(jobName)));
        printer->setOutputFileName(file);
        gPdfFiles << file;
        return printer;
    }
    if (QPrinterInfo::availablePrinters().isEmpty())
        throw PlatformError(kPrinterError, QStringLiteral("No printer is installed."));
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

void SetPrintDialogResponder(PrintDialogResponder responder) { gDialogResponder = std::move(responder); }
