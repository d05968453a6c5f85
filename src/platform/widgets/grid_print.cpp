// Grid printing: page header and footer with their codes, the table of the chosen range below the
// header, rows broken over pages with the column headers repeated on each page.
#include "platform/widgets/grid.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printer.h"
#include "platform/documents/twips.h"
#include "platform/system/programfonts.h"

#include <QHeaderView>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

QString Grid::EscapePrintText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('/'), QStringLiteral("//"));
    return out;
}

QList<Grid::PrintLine> Grid::ExpandPrintCodes(const QString& text, int page)
{
    QList<PrintLine> lines;
    PrintLine line;
    QString* part = &line.left;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == QLatin1Char('/') && i + 1 < text.size()) {
            const QChar code = text[i + 1];
            bool known = true;
            if (code == QLatin1Char('n')) {
                lines << line;
                line = PrintLine();
                part = &line.left;
            } else if (code == QLatin1Char('l')) part = &line.left;
            else if (code == QLatin1Char('c')) part = &line.centre;
            else if (code == QLatin1Char('r')) part = &line.right;
            else if (code == QLatin1Char('p')) part->append(QString::number(page));
            else if (code == QLatin1Char('/')) part->append(QLatin1Char('/'));
            else known = false;
            if (known) {
                ++i;
                continue;
            }
        }
        part->append(ch);
    }
    lines << line;
    return lines;
}

namespace {
struct Layout {
    QList<int> cols;        // grid columns printed, 0 = row headers
    QList<int> rows;        // grid rows printed after the header row
    bool headerRow = false; // row 0 printed on every page
    QList<double> widths;   // device pixels per printed column
    double rowHeight = 0;
};

// A header line that is a rule: one character, "=" or "-", repeated.
bool IsRuleLine(const QString& text)
{
    if (text.size() < 10) return false;
    const QChar c = text.front();
    return (c == u'=' || c == u'-') && std::all_of(text.cbegin(), text.cend(), [c](QChar x) { return x == c; });
}

// The label of a field line ("  Nominal voltage (Un)  = 230 Vrms." gives "  Nominal voltage (Un)"), or an
// empty text for any other line.
QString FieldLabel(const QString& text)
{
    static const QRegularExpression field(QStringLiteral("^( {0,2}[A-Za-z][A-Za-z0-9 .()]{0,30}?) *= "));
    const QRegularExpressionMatch m = field.match(text + u' ');
    return m.hasMatch() ? m.captured(1) : QString();
}

void DrawHeaderFooter(QPainter& p, const QList<Grid::PrintLine>& lines, const QRectF& area, bool top, double lineHeight,
                      bool asForm = false)
{
    // A form's fields: the labels in one column, the "=" after the widest.
    QList<QString> labels;
    double labelWidth = 0;
    const QFontMetricsF fm(p.font(), p.device());
    bool valueLine = false;   // the line after "...: " holds a value, never a field
    for (const auto& line : lines) {
        const QString label = asForm && !valueLine ? FieldLabel(line.left) : QString();
        labels << label;
        if (!label.isEmpty()) labelWidth = std::max(labelWidth, fm.horizontalAdvance(label));
        valueLine = line.left.trimmed().endsWith(u':');
    }
    const double gap = fm.horizontalAdvance(u' ');
    double y = top ? area.top() : area.bottom() - lines.size() * lineHeight;
    for (int i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        const QRectF r(area.left(), y, area.width(), lineHeight);
        if (asForm && IsRuleLine(line.left)) {
            // As long as the header is wide.
            const double w = fm.horizontalAdvance(line.left.front());
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QString(w > 0 ? int(area.width() / w) : 0, line.left.front()));
        } else if (!labels[i].isEmpty()) {
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, labels[i]);
            const QString rest = line.left.mid(line.left.indexOf(u'=', labels[i].size()));
            p.drawText(r.adjusted(labelWidth + gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, rest);
        } else {
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, line.left);
        }
        p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, line.centre);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, line.right);
        y += lineHeight;
    }
}
} // namespace

namespace {
// How the grid's pages lie on a sheet: the fonts, the printable area, the columns and the rows of each page.
struct SheetLayout {
    QFont textFont, cellFont;
    double lineHeight = 0, scale = 1, pad = 0, fit = 1, bodyTop = 0;
    QRectF area;
    Layout lay;
    QList<QList<int>> pages;   // the rows of each sheet
    double rowPx(const Grid& g, int r) const { return std::max(lay.rowHeight, g.rowHeight(r - 1) * scale * std::max(fit, 0.6)); }
};

// The grid's pages on `device` (its font metrics and resolution), `paper` the sheet in device pixels from
// the printable area's corner (the margins are measured from its edges).
SheetLayout LayOutSheets(const Grid& g, const QPaintDevice& device, const QRectF& paper, const GridPrintOptions& o)
{
    SheetLayout s;
    const double dpi = device.logicalDpiY();
    s.scale = dpi / ScreenDpi();
    s.area = paper.adjusted(TwipsToPixels(o.marginLeft, dpi), TwipsToPixels(o.marginTop, dpi),
                            -TwipsToPixels(o.marginRight, dpi), -TwipsToPixels(o.marginBottom, dpi));
    const QRectF& area = s.area;

    QFont& textFont = s.textFont;
    textFont = g.font();
    if (!o.fontFamily.isEmpty()) textFont.setFamily(ProgramFontFamily(o.fontFamily));
    textFont.setPointSizeF(o.fontPointSize > 0 ? o.fontPointSize : g.font().pointSizeF() > 0 ? g.font().pointSizeF() : 9);
    s.lineHeight = QFontMetricsF(textFont, &device).height() * 1.15;
    const double lineHeight = s.lineHeight;

    // The range printed.
    Layout& lay = s.lay;
    int r1 = 1, c1 = 1, r2 = o.useDataMax ? g.dataRowMax() : g.maxRows(), c2 = o.useDataMax ? g.dataColMax() : g.maxCols();
    bool withColHeaders = o.colHeaders, withRowHeaders = o.rowHeaders;
    if (o.rangeRow1 >= 0 && o.rangeRow2 >= 0) {
        r1 = o.rangeRow1; r2 = std::min(o.rangeRow2, g.maxRows());
        withColHeaders = withColHeaders && r1 == 0;
        r1 = std::max(r1, 1);
    }
    if (o.rangeCol1 >= 0 && o.rangeCol2 >= 0) {
        c1 = o.rangeCol1; c2 = std::min(o.rangeCol2, g.maxCols());
        withRowHeaders = withRowHeaders && c1 == 0;
        c1 = std::max(c1, 1);
    }
    if (withRowHeaders) lay.cols << 0;
    for (int c = c1; c <= c2; ++c)
        if (!g.isColHidden(c)) lay.cols << c;
    for (int r = r1; r <= r2; ++r)
        if (!g.isRowHidden(r)) lay.rows << r;
    lay.headerRow = withColHeaders;
    // Each column is as wide as on screen, or wider where its texts need it.
    const QFontMetricsF fm(textFont, &device);
    s.pad = 2 * s.scale;
    const double pad = s.pad, scale = s.scale;
    double total = 0;
    for (int c : lay.cols) {
        double w = (c == 0 ? std::max(g.verticalHeader()->width(), 30) : g.columnWidth(c - 1)) * scale;
        double need = lay.headerRow ? fm.horizontalAdvance(g.text(0, c)) : 0;
        for (int r : lay.rows) {
            if (c == 0) {
                need = std::max(need, fm.horizontalAdvance(g.text(r, 0)));
                continue;
            }
            const CellFormat f = g.format(r, c);
            const QString shown = f.kind == CellKind::CheckBox ? f.caption : (g.item(r - 1, c - 1) ? g.item(r - 1, c - 1)->text() : QString());
            need = std::max(need, fm.horizontalAdvance(shown) + (f.kind == CellKind::CheckBox ? fm.height() : 0));
        }
        w = std::max(w, need + 3 * pad);
        lay.widths << w;
        total += w;
    }
    s.fit = total > area.width() && total > 0 ? area.width() / total : 1.0;
    const double fit = s.fit;
    for (double& w : lay.widths) w *= fit;
    lay.rowHeight = lineHeight * std::max(fit, 0.6);
    s.cellFont = textFont;
    if (fit < 1.0) s.cellFont.setPointSizeF(textFont.pointSizeF() * std::max(fit, 0.6));

    // Pages: the header lines of page 1 decide the room left for the table.
    const int headerLines = o.header.isEmpty() ? 0 : Grid::ExpandPrintCodes(o.header, 1).size();
    const int footerLines = o.footer.isEmpty() ? 0 : Grid::ExpandPrintCodes(o.footer, 1).size();
    s.bodyTop = area.top() + headerLines * lineHeight + (headerLines ? lineHeight * 0.5 : 0);
    const double bodyTop = s.bodyTop;
    const double bodyBottom = area.bottom() - footerLines * lineHeight - (footerLines ? lineHeight * 0.5 : 0);
    QList<QList<int>>& pages = s.pages;
    QList<int> current;
    double y = bodyTop + (lay.headerRow ? lay.rowHeight : 0);
    for (int r : lay.rows) {
        const double h = s.rowPx(g, r);
        if (!current.isEmpty() && y + h > bodyBottom) {
            pages << current;
            current.clear();
            y = bodyTop + (lay.headerRow ? lay.rowHeight : 0);
        }
        current << r;
        y += h;
    }
    pages << current; // at least one page, also for an empty grid
    return s;
}

// The grid's pages onto a painter that is drawing on `device`: `paper` is the sheet in the painter's
// coordinates (the margins are measured from its edges), `newPage` starts each page after the first.
int PaintGridPages(const Grid& g, QPainter& p, QPagedPaintDevice& device, const QRectF& paper, const GridPrintOptions& o,
                   const std::function<void()>& newPage)
{
    const SheetLayout s = LayOutSheets(g, device, paper, o);
    const QRectF& area = s.area;
    const Layout& lay = s.lay;
    const QFont& textFont = s.textFont;
    const double lineHeight = s.lineHeight, pad = s.pad, scale = s.scale, bodyTop = s.bodyTop;
    const QList<QList<int>>& pages = s.pages;

    const QColor headerShade(224, 224, 224);
    for (int pageNo = 1; pageNo <= pages.size(); ++pageNo) {
        if (pageNo > 1) newPage();
        p.setFont(textFont);
        p.setPen(Qt::black);
        const int number = o.firstPage + pageNo - 1;
        DrawHeaderFooter(p, Grid::ExpandPrintCodes(o.header, number), area, true, lineHeight, o.headerAsForm);
        if (!o.footer.isEmpty()) DrawHeaderFooter(p, Grid::ExpandPrintCodes(o.footer, number), area, false, lineHeight);

        p.setFont(s.cellFont);
        double rowTop = bodyTop;
        auto drawRow = [&](int r, double h) {
            double x = area.left();
            for (int i = 0; i < lay.cols.size(); ++i) {
                const int c = lay.cols[i];
                const QRectF cellRect(x, rowTop, lay.widths[i], h);
                const bool isHeader = r == 0 || c == 0;
                if (isHeader && o.shadows) p.fillRect(cellRect, headerShade);
                if (!isHeader && o.colour && g.backColor(r, c).isValid()) p.fillRect(cellRect, g.backColor(r, c));
                if (o.gridLines) {
                    p.setPen(QPen(Qt::gray, 0));
                    p.drawRect(cellRect);
                }
                p.setPen(!isHeader && o.colour && g.foreColor(r, c).isValid() ? g.foreColor(r, c) : QColor(Qt::black));
                const QRectF textRect = cellRect.adjusted(pad, 0, -pad, 0);
                if (isHeader) {
                    p.drawText(textRect, Qt::AlignCenter, g.text(r, c));
                } else {
                    const CellFormat f = g.format(r, c);
                    if (f.kind == CellKind::CheckBox) {
                        const double box = std::min(h * 0.6, textRect.width());
                        const QRectF boxRect(textRect.left(), textRect.center().y() - box / 2, box, box);
                        p.drawRect(boxRect);
                        if (g.isChecked(r, c)) {
                            p.drawLine(boxRect.topLeft(), boxRect.bottomRight());
                            p.drawLine(boxRect.topRight(), boxRect.bottomLeft());
                        }
                        p.drawText(textRect.adjusted(box + pad, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, f.caption);
                    } else {
                        Qt::Alignment align = f.align;
                        if (!(align & Qt::AlignVertical_Mask)) align |= Qt::AlignVCenter;
                        p.drawText(textRect, int(align), g.item(r - 1, c - 1) ? g.item(r - 1, c - 1)->text() : QString());
                    }
                }
                x += lay.widths[i];
            }
            rowTop += h;
        };
        if (lay.headerRow) drawRow(0, lay.rowHeight);
        for (int r : pages[pageNo - 1]) drawRow(r, s.rowPx(g, r));
        if (o.border && !lay.cols.isEmpty()) {
            double width = 0;
            for (double w : lay.widths) width += w;
            p.setPen(QPen(Qt::black, 2 * scale));
            p.drawRect(QRectF(area.left(), bodyTop, width, rowTop - bodyTop));
        }
    }
    return int(pages.size());
}
} // namespace

int Grid::printTo(QPagedPaintDevice& device, const GridPrintOptions& o) const
{
    if (auto* printer = dynamic_cast<QPrinter*>(&device)) printer->setFullPage(true);
    else device.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p;
    if (!p.begin(&device)) throw PlatformError(kPrinterError, QStringLiteral("The printer could not be started."));
    int pages = 0;
    try {
        pages = PaintGridPages(*this, p, device, QRectF(0, 0, device.width(), device.height()), o, [&device] {
            if (!device.newPage()) throw PlatformError(kPrinterError, QStringLiteral("The printer failed."));
        });
    } catch (...) {
        AbandonPrintJob(p, &device);
        throw;
    }
    if (!FinishPrintJob(p, &device)) throw PlatformError(kPrinterError, QStringLiteral("The printer failed."));
    return pages;
}



void Grid::print(const GridPrintOptions& options)
{
    if (PrintDocument* document = PrintDocument::Current()) {
        // A part of a report printed as one document: its pages follow the document's; the margins are
        // measured from the sheet's edges as in a job of its own.
        document->nameJob(options.jobName, options.shownName);
        QPainter& p = document->beginPart(options.orientation);
        QPrinter& printer = document->printer();
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel).translated(-printer.pageRect(QPrinter::DevicePixel).topLeft());
        PaintGridPages(*this, p, printer, paper, options, [document] { document->newPage(); });
        document->endPart();
        return;
    }
    std::unique_ptr<QPrinter> printer = CreateJobPrinter(options.jobName, {}, options.shownName);
    SetPrinterOrientation(*printer, options.orientation);
    printTo(*printer, options);
}

int Grid::printSheets(const GridPrintOptions& options) const
{
    const auto orientation = options.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
    // The sheet as print() lays it out: in the document, measured from the paper's edges.
    auto sheets = [&](const QPrinter& printer) {
        QPageLayout layout = printer.pageLayout();
        layout.setOrientation(orientation);
        const int dpi = printer.resolution();
        const QRectF paper = QRectF(layout.fullRectPixels(dpi)).translated(-QPointF(layout.paintRectPixels(dpi).topLeft()));
        return int(LayOutSheets(*this, printer, paper, options).pages.size());
    };
    if (PrintDocument* document = PrintDocument::Current()) {
        document->nameJob(options.jobName, options.shownName);
        return sheets(document->printer());
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    QPageLayout layout = printer.pageLayout();
    layout.setMargins(QMarginsF(0, 0, 0, 0));
    printer.setPageLayout(layout);
    return sheets(printer);
}
