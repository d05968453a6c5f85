#pragma once
// The printed report: text and pictures placed on pages as the program's printer object does it.
// Positions (CurrentX, CurrentY) are in twips from the top-left corner of the printable area, or in
// device pixels after setScaleMode(Pixels). Print() writes at the current position and moves to the
// start of the next line; a line that does not fit starts a new page. The job starts with the first
// output and goes to the printer at endDoc().
//
// Inside an open PrintDocument (platform/documents/printer.h) the report's pages are the document's next pages,
// and endDoc() ends only this part of it.
//
// Every failure throws PlatformError (kPrinterError; kCancelError for a cancelled print dialog).
#include <QFont>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QImage;
class QPainter;
class QPagedPaintDevice;
class QPicture;
class QPrinter;
class QRectF;
class PrintDocument;

class PrinterReport {
public:
    enum ScaleMode { Twips = 1, Pixels = 3 };

    // A job for the program's printer (platform/documents/printer.h), named `jobName`.
    explicit PrinterReport(const QString& jobName = {});
    // A job onto a device the caller owns (a PDF writer); endDoc() finishes the device's document.
    explicit PrinterReport(QPagedPaintDevice* device);
    ~PrinterReport();
    PrinterReport(const PrinterReport&) = delete;
    PrinterReport& operator=(const PrinterReport&) = delete;

    // Before the first output: the print dialog (its set-up form when `setupOnly`); throws the cancel
    // error when the operator cancels.
    void showPrintDialog(bool setupOnly = false);
    // 1 portrait, 2 landscape; takes effect for a job not yet started.
    void setOrientation(int orientation);

    void setScaleMode(ScaleMode mode) { mScaleMode = mode; }
    ScaleMode scaleMode() const { return mScaleMode; }
    // The printable area in the scale unit.
    double scaleWidth();
    double scaleHeight();

    void setFontName(const QString& name);
    void setFontSize(double points);
    void setFontBold(bool bold);
    void setFontItalic(bool italic);
    QFont font() const { return mFont; }

    double currentX() const { return mX; }
    double currentY() const { return mY; }
    void setCurrentX(double x) { mX = x; }
    void setCurrentY(double y) { mY = y; }

    // Text at the current position; with `newLine` the position moves to the start of the next line,
    // otherwise just behind the text.
    void print(const QString& text = {}, bool newLine = true);
    // Items in print zones of 14 characters: each item begins at the next zone after the previous one
    // ends; an empty item leaves a zone free. Ends the line.
    void printZones(const QStringList& items);
    // Items at character columns (1 = left edge; a column is the font's average character width). An
    // item that would run off the right edge (the line's end, setLineColumns) from its column is drawn narrower (its letters condensed,
    // to 60 % at the least) to end at the edge; one that needs more moves left so that it stays whole, and
    // one wider than the whole line is condensed to the line. An item whose column the line has already
    // passed goes to that column on the next line. Ends the line.
    void printAtColumns(const QList<QPair<int, QString>>& items);
    // The character columns across the printable width in the present font (whole columns).
    int columnsAcross();
    // Where printAtColumns' lines end, in character columns of the present font (0, the default: at the
    // printable width's edge). A report keeps a margin on the right so: no item goes beyond it.
    void setLineColumns(int columns) { mLineColumns = columns; }
    double textWidth(const QString& text);
    double textHeight(const QString& text = QStringLiteral("X"));

    // Pictures scaled into a rectangle given in the scale unit.
    void paintPicture(const QImage& image, double x, double y, double width, double height);
    void paintPicture(const QPicture& picture, double x, double y, double width, double height);
    // Free drawing into a rectangle given in the scale unit (a graph renders itself this way).
    void paintWith(double x, double y, double width, double height,
                   const std::function<void(QPainter&, const QRectF&)>& draw);

    void newPage();
    // Ends the document: the job goes to the printer (or the PDF is closed).
    void endDoc();
    // Pages begun so far (0 before the first output).
    int pageCount() const { return mPages; }

private:
    void ensureStarted();
    double toDevice(double v) const;
    double fromDevice(double v) const;
    void newLineIfNeeded(double lineHeight);

    QString mJobName;
    std::unique_ptr<QPrinter> mOwnPrinter;
    QPagedPaintDevice* mDevice = nullptr;
    std::unique_ptr<QPainter> mOwnPainter;
    QPainter* mPainter = nullptr;        // the own painter, or the document's while this part is in it
    PrintDocument* mDocument = nullptr;  // the document this report is a part of
    int mOrientation = 1;
    ScaleMode mScaleMode = Twips;
    QFont mFont;
    double mX = 0, mY = 0;
    int mLineColumns = 0;
    int mPages = 0;
    bool mEnded = false;
};
