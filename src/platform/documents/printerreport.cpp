#include "platform/documents/printerreport.h"

#include "platform/events/filedialog.h"
#include "platform/events/modalguard.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printer.h"
#include "platform/documents/twips.h"
#include "platform/system/programfonts.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPicture>
#include <QPrinter>

#include <cmath>

namespace {
constexpr int kZoneChars = 14;

QFont DefaultPrinterFont()
{
    QFont f(ProgramFontFamily(QStringLiteral("Arial")));
    f.setPointSizeF(10);
    return f;
}
} // namespace

PrinterReport::PrinterReport(const QString& jobName) : mJobName(jobName), mFont(DefaultPrinterFont()) {}

PrinterReport::PrinterReport(QPagedPaintDevice* device) : mDevice(device), mFont(DefaultPrinterFont()) {}

PrinterReport::~PrinterReport()
{
    // A job never ended is abandoned, not half-sent.
    if (mOwnPainter) AbandonPrintJob(*mOwnPainter, mDevice);
    // A part of a document leaves the document's painter as it found it.
    if (mDocument && !mEnded && mPainter) mDocument->endPart();
}

void PrinterReport::showPrintDialog(bool setupOnly)
{
    if (!mDevice && PrintDocument::Current()) {
        // A part of a document: the dialog is the document's, asked before its first page only.
        PrintDocument* document = PrintDocument::Current();
        if (document->pages() > 0) return;
        document->nameJob(mJobName);
        const int refusedBefore = ModalLoopsRefused();
        if (!ShowPrintDialog(document->printer(), setupOnly)) ThrowDialogCancelled(refusedBefore);
        return;
    }
    if (!mDevice) {
        mOwnPrinter = CreateJobPrinter(mJobName);
        SetPrinterOrientation(*mOwnPrinter, mOrientation);
        mDevice = mOwnPrinter.get();
    }
    auto* printer = dynamic_cast<QPrinter*>(mDevice);
    const int refusedBefore = ModalLoopsRefused();
    if (printer && !ShowPrintDialog(*printer, setupOnly)) ThrowDialogCancelled(refusedBefore);
}

void PrinterReport::setOrientation(int orientation)
{
    mOrientation = orientation;
    if (!mPainter && mDevice)
        mDevice->setPageOrientation(orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void PrinterReport::ensureStarted()
{
    if (mEnded) throw PlatformError(kPrinterError, QStringLiteral("The print document has already been ended."));
    if (mPainter) return;
    if (!mDevice && PrintDocument::Current()) {
        mDocument = PrintDocument::Current();
        mDocument->nameJob(mJobName);
        mPainter = &mDocument->beginPart(mOrientation);
        mDevice = &mDocument->printer();
        mPainter->setRenderHint(QPainter::Antialiasing);
        mPainter->setFont(mFont);
        mPages = 1;
        return;
    }
    if (!mDevice) {
        mOwnPrinter = CreateJobPrinter(mJobName);
        SetPrinterOrientation(*mOwnPrinter, mOrientation);
        mDevice = mOwnPrinter.get();
    } else if (!mOwnPrinter) {
        mDevice->setPageOrientation(mOrientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    mOwnPainter = std::make_unique<QPainter>();
    if (!mOwnPainter->begin(mDevice)) {
        mOwnPainter.reset();
        throw PlatformError(kPrinterError, QStringLiteral("The printer could not be started."));
    }
    mPainter = mOwnPainter.get();
    mPainter->setRenderHint(QPainter::Antialiasing);
    mPainter->setFont(mFont);
    mPages = 1;
}

double PrinterReport::toDevice(double v) const
{
    if (mScaleMode == Pixels || !mDevice) return v;
    return TwipsToPixels(v, mDevice->logicalDpiY());
}

double PrinterReport::fromDevice(double v) const
{
    if (mScaleMode == Pixels || !mDevice) return v;
    return PixelsToTwips(v, mDevice->logicalDpiY());
}

double PrinterReport::scaleWidth()
{
    ensureStarted();
    return fromDevice(mDevice->width());
}

double PrinterReport::scaleHeight()
{
    ensureStarted();
    return fromDevice(mDevice->height());
}

void PrinterReport::setFontName(const QString& name)
{
    mFont.setFamily(ProgramFontFamily(name));
    if (mPainter) mPainter->setFont(mFont);
}

void PrinterReport::setFontSize(double points)
{
    if (points > 0) mFont.setPointSizeF(points);
    if (mPainter) mPainter->setFont(mFont);
}

void PrinterReport::setFontBold(bool bold)
{
    mFont.setBold(bold);
    if (mPainter) mPainter->setFont(mFont);
}

void PrinterReport::setFontItalic(bool italic)
{
    mFont.setItalic(italic);
    if (mPainter) mPainter->setFont(mFont);
}

double PrinterReport::textWidth(const QString& text)
{
    ensureStarted();
    return fromDevice(QFontMetricsF(mFont, mDevice).horizontalAdvance(text));
}

double PrinterReport::textHeight(const QString& text)
{
    ensureStarted();
    const int lines = std::max<qsizetype>(1, text.count(QLatin1Char('\n')) + 1);
    return fromDevice(QFontMetricsF(mFont, mDevice).height() * lines);
}

void PrinterReport::newLineIfNeeded(double lineHeight)
{
    if (mY > 0 && mY + lineHeight > scaleHeight() + 0.5) {
        newPage();
    }
}

void PrinterReport::print(const QString& text, bool newLine)
{
    ensureStarted();
    // Line ends inside the text start new lines, as the printer object prints them.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        QString t = text;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QStringList lines = t.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) print(lines[i], i + 1 < lines.size() || newLine);
        return;
    }
    const QFontMetricsF fm(mFont, mDevice);
    const double lineHeight = fromDevice(fm.height());
    newLineIfNeeded(lineHeight);
    if (!text.isEmpty()) {
        mPainter->setPen(Qt::black);
        mPainter->drawText(QPointF(toDevice(mX), toDevice(mY) + fm.ascent()), text);
    }
    if (newLine) {
        mX = 0;
        mY += lineHeight;
    } else {
        mX += fromDevice(fm.horizontalAdvance(text));
    }
}

void PrinterReport::printZones(const QStringList& items)
{
    ensureStarted();
    const double zone = fromDevice(QFontMetricsF(mFont, mDevice).averageCharWidth() * kZoneChars);
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0) {
            const double next = (std::floor(mX / zone + 1e-9) + 1) * zone;
            mX = next;
        }
        print(items[i], false);
    }
    print(QString(), true);
}

void PrinterReport::printAtColumns(const QList<QPair<int, QString>>& items)
{
    ensureStarted();
    const double cw = fromDevice(QFontMetricsF(mFont, mDevice).averageCharWidth());
    const double right = mLineColumns > 0 ? std::min(scaleWidth(), mLineColumns * cw) : scaleWidth();
    constexpr double kNarrowest = 0.6;   // letters condensed to 60 % at the least
    for (const auto& item : items) {
        const double column = std::max(0, item.first - 1) * cw;
        const double width = textWidth(item.second);
        double x = column, scale = 1.0;
        if (column + width > right + 1e-6) {
            if (right - column >= kNarrowest * width) {
                // Condensed to end at the right edge, from its own column.
                scale = (right - column) / width;
            } else if (width <= right) {
                // Moved left so that it stays whole.
                x = right - width;
            } else {
                // Wider than the line: condensed to the line.
                x = 0;
                scale = right / width;
            }
        }
        if (mX > x + 1e-6) print(QString(), true);
        mX = x;
        if (scale >= 1.0) {
            print(item.second, false);
            continue;
        }
        // Drawn narrower: its letters condensed by the painter, whatever faces the font has.
        const QFontMetricsF fm(mFont, mDevice);
        newLineIfNeeded(fromDevice(fm.height()));
        mPainter->save();
        mPainter->setPen(Qt::black);
        mPainter->translate(toDevice(mX), toDevice(mY) + fm.ascent());
        mPainter->scale(scale, 1.0);
        mPainter->drawText(QPointF(0, 0), item.second);
        mPainter->restore();
        mX += width * scale;
    }
    print(QString(), true);
}

int PrinterReport::columnsAcross()
{
    ensureStarted();
    const double cw = fromDevice(QFontMetricsF(mFont, mDevice).averageCharWidth());
    return cw > 0 ? int(std::floor(scaleWidth() / cw + 1e-9)) : 0;
}

void PrinterReport::paintWith(double x, double y, double width, double height,
                              const std::function<void(QPainter&, const QRectF&)>& draw)
{
    ensureStarted();
    const QRectF target(toDevice(x), toDevice(y), toDevice(width), toDevice(height));
    mPainter->save();
    draw(*mPainter, target);
    mPainter->restore();
    mPainter->setFont(mFont);
}

void PrinterReport::paintPicture(const QImage& image, double x, double y, double width, double height)
{
    paintWith(x, y, width, height, [&](QPainter& p, const QRectF& target) { p.drawImage(target, image); });
}

void PrinterReport::paintPicture(const QPicture& picture, double x, double y, double width, double height)
{
    paintWith(x, y, width, height, [&](QPainter& p, const QRectF& target) {
        const QRect bounds = picture.boundingRect();
        if (bounds.isEmpty()) return;
        p.translate(target.topLeft());
        p.scale(target.width() / bounds.width(), target.height() / bounds.height());
        p.translate(-bounds.topLeft());
        p.drawPicture(0, 0, picture);
    });
}

void PrinterReport::newPage()
{
    ensureStarted();
    if (mDocument) mDocument->newPage();
    else if (!mDevice->newPage()) throw PlatformError(kPrinterError, QStringLiteral("The printer failed."));
    ++mPages;
    mX = 0;
    mY = 0;
}

void PrinterReport::endDoc()
{
    if (mEnded) return;
    if (!mPainter) ensureStarted(); // an empty document is one blank page, as the printer object does
    mEnded = true;
    if (mDocument) {
        mDocument->endPart();   // the document goes on; it ends with its last part
        return;
    }
    if (!FinishPrintJob(*mPainter, mDevice)) throw PlatformError(kPrinterError, QStringLiteral("The printer failed."));
}
