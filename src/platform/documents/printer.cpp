#include "platform/documents/printer.h"

#include "platform/events/filedialog.h"
#include "platform/system/platformerror.h"
#include "platform/events/modalguard.h"
#include "platform/system/programfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTemporaryFile>

#include <cstdio>

#include "platform/documents/twips.h"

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

// Where the save dialog of a job without a printer opens: the folder asked for, else the program
// folder's "Reports" (the program folder when it has none).
QString PdfFolder(const QString& folder)
{
    if (!folder.trimmed().isEmpty()) return folder;
    const QDir program(ProgramFolder());
    return program.exists(QStringLiteral("Reports")) ? program.filePath(QStringLiteral("Reports")) : program.path();
}

// A file name for the job not yet taken in the folder: accepting the offer never replaces a report.
QString FreePdfName(const QString& folder, const QString& jobName)
{
    const QString base = SafeFileName(jobName.isEmpty() ? QStringLiteral("Report") : jobName);
    const QDir dir(folder);
    QString name = base + QStringLiteral(".pdf");
    for (int n = 2; dir.exists(name) && n < 10000; ++n) name = QStringLiteral("%1-%2.pdf").arg(base).arg(n);
    return name;
}

PrintDocument* gCurrentDocument = nullptr;

// The printer of a job the program starts. A PDF job is written to a temporary beside the file it is
// for, which takes the file's name only when the job ends: a job abandoned part-way (an error in a
// report, a crash) never leaves a PDF that looks complete, nor replaces a report of that name.
class JobPrinter final : public QPrinter {
public:
    JobPrinter() : QPrinter(QPrinter::HighResolution) {}
    ~JobPrinter() override { discardPartial(); }
    JobPrinter(const JobPrinter&) = delete;
    JobPrinter& operator=(const JobPrinter&) = delete;

    // Throws PlatformError(kPrinterError) when no file can be made beside `file`.
    void writePdfTo(const QString& file)
    {
        const QFileInfo info(file);
        QTemporaryFile partial(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        partial.setAutoRemove(false);
        if (!partial.open()) throw PlatformError(kPrinterError, QStringLiteral("The printer could not be started."));
        partial.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                               QFileDevice::ReadOther);
        mPartial = partial.fileName();
        mFile = file;
        setOutputFormat(QPrinter::PdfFormat);
        setOutputFileName(mPartial);
    }
    // The PDF the job is for (the print dialog may have named another one).
    QString file() const { return usesPartial() ? mFile : outputFileName(); }
    // After the painter has ended: the written PDF takes its name.
    bool putInPlace()
    {
        if (!usesPartial() || mPlaced) return true;
        const QByteArray from = QFile::encodeName(mPartial), to = QFile::encodeName(mFile);
        mPlaced = std::rename(from.constData(), to.constData()) == 0;
        return mPlaced;
    }
    void discardPartial()
    {
        if (!mPartial.isEmpty() && !mPlaced) QFile::remove(mPartial);
    }

private:
    bool usesPartial() const
    {
        return !mPartial.isEmpty() && outputFormat() == QPrinter::PdfFormat && outputFileName() == mPartial;
    }
    QString mFile, mPartial;
    bool mPlaced = false;
};
} // namespace

bool FinishPrintJob(QPainter& painter, QPaintDevice* device)
{
    if (!painter.end()) return false;
    auto* job = dynamic_cast<JobPrinter*>(device);
    return !job || job->putInPlace();
}

void AbandonPrintJob(QPainter& painter, QPaintDevice* device)
{
    if (!painter.isActive()) return;
    // A printer that can take back what it was sent does; the painter is closed either way.
    if (auto* printer = dynamic_cast<QPrinter*>(device)) printer->abort();
    painter.end();
    if (auto* job = dynamic_cast<JobPrinter*>(device)) job->discardPartial();
}

double ScreenDpi()
{
    if (auto* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInch();
    return 96.0;
}

std::unique_ptr<QPrinter> CreateJobPrinter(const QString& jobName, const QString& folder, const QString& shownName)
{
    auto printer = std::make_unique<JobPrinter>();
    printer->setDocName(jobName);
    printer->setPageOrientation(QPageLayout::Portrait);
    gLastJobFile.clear();
    if (!gPdfFolder.isEmpty()) {
        const QString file = QDir(gPdfFolder).filePath(
            QStringLiteral("%1-%2.pdf").arg(gPdfFiles.size() + 1, 3, 10, QLatin1Char('0')).arg(SafeFileName(jobName)));
        printer->writePdfTo(file);
        gPdfFiles << file;
        gLastJobFile = file;
        return printer;
    }
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // Without a printer the job becomes a PDF file the operator names.
        FileDialogRequest request;
        request.kind = FileDialogKind::Save;
        const QString shown = shownName.trimmed().isEmpty() ? jobName : shownName;
        request.title = QStringLiteral("No printer is installed: save %1 as PDF").arg(shown);
        request.filter = QStringLiteral("PDF Files (*.pdf)|*.pdf");
        request.initialDir = PdfFolder(folder);
        request.defaultName = FreePdfName(request.initialDir, shown);
        const int refusedBefore = ModalLoopsRefused();
        const std::optional<QString> chosen = ShowFileDialog(request);
        if (!chosen || chosen->trimmed().isEmpty()) ThrowDialogCancelled(refusedBefore);
        QString file = *chosen;
        // A bare name goes into the folder the dialog opened at.
        if (QFileInfo(file).isRelative()) file = QDir(request.initialDir).filePath(file);
        if (QFileInfo(file).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) file += QStringLiteral(".pdf");
        printer->writePdfTo(file);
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
    // Held off while a run waits (platform/events/modalguard.h): as a Cancel.
    if (ModalLoopHeldOff(ModalLoop::Dialog)) return false;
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

// ---- One report, one job.

PrintDocument::PrintDocument(const QString& jobName, const QString& folder)
    : mJobName(jobName), mFolder(folder), mOuter(gCurrentDocument)
{
    gCurrentDocument = this;
}

PrintDocument::~PrintDocument()
{
    gCurrentDocument = mOuter;
    // A document never ended (a part failed) is abandoned, not sent half-done as if complete.
    if (mPainter) AbandonPrintJob(*mPainter, mPrinter.get());
}

PrintDocument* PrintDocument::Current() { return gCurrentDocument; }

void PrintDocument::nameJob(const QString& jobName, const QString& shownName)
{
    if (!mJobName.isEmpty() || mPrinter) return;
    mJobName = jobName;
    mShownName = shownName;
}

QString PrintDocument::file() const
{
    if (!mPrinter || mPrinter->outputFormat() != QPrinter::PdfFormat) return {};
    if (const auto* job = dynamic_cast<const JobPrinter*>(mPrinter.get())) return job->file();
    return mPrinter->outputFileName();
}

QString PrintDocument::printerName() const
{
    return mPrinter && mPrinter->outputFormat() == QPrinter::NativeFormat ? mPrinter->printerName() : QString();
}

QPrinter& PrintDocument::printer()
{
    if (!mPrinter) mPrinter = CreateJobPrinter(mJobName, mFolder, mShownName);
    return *mPrinter;
}

QPainter& PrintDocument::beginPart(int orientation)
{
    if (mEnded) throw PlatformError(kPrinterError, QStringLiteral("The print document has already been ended."));
    QPrinter& device = printer();
    if (!mPainter) {
        SetPrinterOrientation(device, orientation);
        mPainter = std::make_unique<QPainter>();
        if (!mPainter->begin(&device)) {
            mPainter.reset();
            throw PlatformError(kPrinterError, QStringLiteral("The printer could not be started."));
        }
        mPages = 1;
    } else {
        // A part in the other orientation turns the pages from its first one on.
        const auto wanted = orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
        if (device.pageLayout().orientation() != wanted) SetPrinterOrientation(device, orientation);
        newPage();
    }
    mPainter->save();
    return *mPainter;
}

void PrintDocument::endPart()
{
    if (mPainter && mPainter->isActive()) mPainter->restore();
}

void PrintDocument::newPage()
{
    if (!mPainter || !mPrinter->newPage()) throw PlatformError(kPrinterError, QStringLiteral("The printer failed."));
    ++mPages;
}

void PrintDocument::end()
{
    if (mEnded) return;
    mEnded = true;
    if (mPainter && !FinishPrintJob(*mPainter, mPrinter.get()))
        throw PlatformError(kPrinterError, QStringLiteral("The printer failed."));
}
