// The grid file: one JSON document for every grid file of the program (.seq, .411_Dips, .411_Vars,
// .414_Fluc, .428_Vars, .htd, ...). Numbers are written with "." whatever the locale; number cells keep
// their value, shown again with the decimal character of the grid that loads them.
#include "platform/widgets/grid.h"
#include "platform/system/inputfile.h"
#include "platform/system/safefile.h"

#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kFormatName = QStringLiteral("KQZT grid");
constexpr int kFormatVersion = 1;
// Far above the program's largest grid (a thousand rows, a few tens of columns), and small enough that
// a file declaring the most cannot cost more than some tens of megabytes of cells.
constexpr int kMaxCells = 50000;
// The largest file read: the grids the program saves hold some thousand cells (a few hundred kB); a file
// of the most cells with short texts fits, and parsing it costs some tens of megabytes at most.
constexpr qint64 kMaxFileBytes = 4 << 20;
// Each count on its own, so that no product of two large counts can wrap or hide a huge one.
constexpr int kMaxRows = 10000;
constexpr int kMaxCols = 100;

const char* KindName(CellKind kind)
{
    switch (kind) {
    case CellKind::Text: return "text";
    case CellKind::Number: return "number";
    case CellKind::Integer: return "integer";
    case CellKind::CheckBox: return "check";
    case CellKind::ComboBox: return "combo";
    }
    return "text";
}

bool KindFromName(const QString& name, CellKind* kind)
{
    static const QList<QPair<QString, CellKind>> kinds = {
        {QStringLiteral("text"), CellKind::Text}, {QStringLiteral("number"), CellKind::Number},
        {QStringLiteral("integer"), CellKind::Integer}, {QStringLiteral("check"), CellKind::CheckBox},
        {QStringLiteral("combo"), CellKind::ComboBox}};
    for (const auto& k : kinds)
        if (k.first == name) { *kind = k.second; return true; }
    return false;
}

QJsonObject FormatToJson(const CellFormat& f)
{
    QJsonObject o;
    o[QStringLiteral("kind")] = QLatin1String(KindName(f.kind));
    if (f.kind == CellKind::Number || f.kind == CellKind::Integer) {
        if (f.min > -1e300) o[QStringLiteral("min")] = f.min;
        if (f.max < 1e300) o[QStringLiteral("max")] = f.max;
    }
    o[QStringLiteral("decimals")] = f.decimals;
    if (f.kind == CellKind::Integer && f.spin) o[QStringLiteral("spin")] = true;
    if (f.kind == CellKind::CheckBox) o[QStringLiteral("caption")] = f.caption;
    if (f.kind == CellKind::ComboBox) o[QStringLiteral("items")] = QJsonArray::fromStringList(f.items);
    o[QStringLiteral("align")] = int(f.align);
    if (f.locked) o[QStringLiteral("locked")] = true;
    return o;
}

bool FormatFromJson(const QJsonValue& v, CellFormat* f)
{
    if (!v.isObject()) return false;
    const QJsonObject o = v.toObject();
    CellFormat r;
    if (!KindFromName(o.value(QStringLiteral("kind")).toString(), &r.kind)) return false;
    r.min = o.value(QStringLiteral("min")).toDouble(-1e300);
    r.max = o.value(QStringLiteral("max")).toDouble(1e300);
    r.decimals = o.value(QStringLiteral("decimals")).toInt(2);
    r.spin = o.value(QStringLiteral("spin")).toBool(false);
    r.caption = o.value(QStringLiteral("caption")).toString();
    for (const auto& item : o.value(QStringLiteral("items")).toArray()) r.items << item.toString();
    r.align = Qt::Alignment(o.value(QStringLiteral("align")).toInt(int(Qt::AlignLeft | Qt::AlignVCenter)));
    r.locked = o.value(QStringLiteral("locked")).toBool(false);
    *f = r;
    return true;
}

// The canonical content of a cell: numbers with ".", check boxes "1"/"0", drop-downs the entry position.
QString CanonicalText(const Grid& g, int r, int c)
{
    const CellFormat f = g.format(r, c);
    switch (f.kind) {
    case CellKind::Number: {
        QString t = g.text(r, c);
        if (g.decimalChar() != QLatin1Char('.')) t.replace(g.decimalChar(), QLatin1Char('.'));
        return t;
    }
    case CellKind::ComboBox: {
        const int i = int(g.value(r, c));
        return i < 0 ? QString() : QString::number(i);
    }
    default: return g.text(r, c);
    }
}
} // namespace

QByteArray Grid::toFileData(bool dataOnly) const
{
    QJsonObject doc;
    doc[QStringLiteral("format")] = kFormatName;
    doc[QStringLiteral("version")] = kFormatVersion;
    doc[QStringLiteral("dataOnly")] = dataOnly;
    doc[QStringLiteral("rows")] = maxRows();
    doc[QStringLiteral("cols")] = maxCols();
    if (!dataOnly) {
        doc[QStringLiteral("corner")] = mCornerText;
        QJsonArray colHeaders, rowHeaders, widths, heights, hiddenCols, hiddenRows, colFormats;
        for (int c = 1; c <= maxCols(); ++c) {
            if (auto* h = horizontalHeaderItem(c - 1)) colHeaders.append(QJsonObject{{"c", c}, {"text", h->text()}});
            widths.append(QJsonObject{{"c", c}, {"w", qRound(colWidth(c) * 100) / 100.0}});
            if (isColHidden(c)) hiddenCols.append(c);
            QJsonObject f = FormatToJson(mColFormats.value(c - 1));
            f[QStringLiteral("c")] = c;
            colFormats.append(f);
        }
        const int defaultHeight = verticalHeader()->defaultSectionSize();
        for (int r = 1; r <= maxRows(); ++r) {
            if (auto* h = verticalHeaderItem(r - 1)) rowHeaders.append(QJsonObject{{"r", r}, {"text", h->text()}});
            if (rowHeight(r - 1) != defaultHeight)
                heights.append(QJsonObject{{"r", r}, {"h", qRound(rowHeightPoints(r) * 100) / 100.0}});
            if (isRowHidden(r)) hiddenRows.append(r);
        }
        doc[QStringLiteral("rowHeaderWidth")] = qRound(colWidth(0) * 100) / 100.0;
        doc[QStringLiteral("colHeaders")] = colHeaders;
        doc[QStringLiteral("rowHeaders")] = rowHeaders;
        doc[QStringLiteral("colWidths")] = widths;
        doc[QStringLiteral("rowHeights")] = heights;
        doc[QStringLiteral("hiddenCols")] = hiddenCols;
        doc[QStringLiteral("hiddenRows")] = hiddenRows;
        doc[QStringLiteral("colFormats")] = colFormats;
    }
    QJsonArray cells;
    for (int r = 1; r <= maxRows(); ++r)
        for (int c = 1; c <= maxCols(); ++c) {
            const CellFormat f = format(r, c);
            const QString t = CanonicalText(*this, r, c);
            QJsonObject o;
            const bool emptyContent = t.isEmpty() || (f.kind == CellKind::CheckBox && t == QLatin1String("0"));
            if (!emptyContent) o[QStringLiteral("text")] = t;
            if (!dataOnly) {
                if (!(f == mColFormats.value(c - 1))) o[QStringLiteral("format")] = FormatToJson(f);
                if (backColor(r, c).isValid()) o[QStringLiteral("back")] = backColor(r, c).name();
                if (foreColor(r, c).isValid()) o[QStringLiteral("fore")] = foreColor(r, c).name();
            }
            if (o.isEmpty()) continue;
            o[QStringLiteral("r")] = r;
            o[QStringLiteral("c")] = c;
            cells.append(o);
        }
    doc[QStringLiteral("cells")] = cells;
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

bool Grid::fromFileData(const QByteArray& data, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(data, &parseError);
    if (json.isNull() || !json.isObject()) return fail(QStringLiteral("The file is not a grid file."));
    const QJsonObject doc = json.object();
    if (doc.value(QStringLiteral("format")).toString() != kFormatName)
        return fail(QStringLiteral("The file is not a grid file."));
    if (doc.value(QStringLiteral("version")).toInt() > kFormatVersion)
        return fail(QStringLiteral("The grid file was written by a newer version of the program."));
    const bool dataOnly = doc.value(QStringLiteral("dataOnly")).toBool();
    const int rows = doc.value(QStringLiteral("rows")).toInt(-1);
    const int cols = doc.value(QStringLiteral("cols")).toInt(-1);
    if (rows < 0 || cols < 0 || rows > kMaxRows || cols > kMaxCols || qint64(rows) * cols > kMaxCells)
        return fail(QStringLiteral("The grid file has an invalid size."));

    // Every list holds at most one entry for each cell, column or row of the grid, as the writer writes
    // them: a longer one is no grid file of the program, and would cost its length again in the grid.
    const auto longer = [&doc](const char* key, qint64 most) {
        return doc.value(QLatin1String(key)).toArray().size() > most;
    };
    if (longer("cells", qint64(rows) * cols) || longer("colHeaders", cols) || longer("colWidths", cols)
        || longer("hiddenCols", cols) || longer("colFormats", cols) || longer("rowHeaders", rows)
        || longer("rowHeights", rows) || longer("hiddenRows", rows))
        return fail(QStringLiteral("The grid file lists more entries than its grid holds."));

    // Everything is read and checked before the grid changes.
    struct Cell { int r, c; QString text; bool hasFormat; CellFormat format; QColor back, fore; };
    QList<Cell> cells;
    const int cellRows = dataOnly ? maxRows() : rows, cellCols = dataOnly ? maxCols() : cols;
    for (const QJsonValue& v : doc.value(QStringLiteral("cells")).toArray()) {
        const QJsonObject o = v.toObject();
        Cell cell{o.value(QStringLiteral("r")).toInt(), o.value(QStringLiteral("c")).toInt(),
                  o.value(QStringLiteral("text")).toString(), o.contains(QStringLiteral("format")), {}, {}, {}};
        if (cell.r < 1 || cell.c < 1 || cell.r > rows || cell.c > cols)
            return fail(QStringLiteral("The grid file has a cell outside the grid."));
        if (cell.r > cellRows || cell.c > cellCols) continue;
        if (cell.hasFormat && !FormatFromJson(o.value(QStringLiteral("format")), &cell.format))
            return fail(QStringLiteral("The grid file has an invalid cell format."));
        if (o.contains(QStringLiteral("back"))) cell.back = QColor(o.value(QStringLiteral("back")).toString());
        if (o.contains(QStringLiteral("fore"))) cell.fore = QColor(o.value(QStringLiteral("fore")).toString());
        cells.append(cell);
    }
    QList<CellFormat> colFormats;
    if (!dataOnly) {
        for (int c = 0; c < cols; ++c) colFormats.append(CellFormat());
        for (const QJsonValue& v : doc.value(QStringLiteral("colFormats")).toArray()) {
            const int c = v.toObject().value(QStringLiteral("c")).toInt();
            if (c < 1 || c > cols || !FormatFromJson(v, &colFormats[c - 1]))
                return fail(QStringLiteral("The grid file has an invalid column format."));
        }
    }

    setUpdatesEnabled(false);
    const bool was = mInternalChange;
    mInternalChange = true;
    if (!dataOnly) {
        clearContents();
        setRowCount(0);
        setColumnCount(0);
        mColFormats.clear();
        setMaxCols(cols);
        for (int c = 1; c <= cols; ++c) mColFormats[c - 1] = colFormats[c - 1];
        setMaxRows(rows);
        mCornerText = doc.value(QStringLiteral("corner")).toString();
        for (int c = 0; c < cols; ++c) delete takeHorizontalHeaderItem(c);
        for (int r = 0; r < rows; ++r) delete takeVerticalHeaderItem(r);
        for (const QJsonValue& v : doc.value(QStringLiteral("colHeaders")).toArray())
            setText(0, v.toObject().value(QStringLiteral("c")).toInt(), v.toObject().value(QStringLiteral("text")).toString());
        for (const QJsonValue& v : doc.value(QStringLiteral("rowHeaders")).toArray())
            setText(v.toObject().value(QStringLiteral("r")).toInt(), 0, v.toObject().value(QStringLiteral("text")).toString());
        if (doc.contains(QStringLiteral("rowHeaderWidth"))) setColWidth(0, doc.value(QStringLiteral("rowHeaderWidth")).toDouble());
        for (const QJsonValue& v : doc.value(QStringLiteral("colWidths")).toArray())
            setColWidth(v.toObject().value(QStringLiteral("c")).toInt(), v.toObject().value(QStringLiteral("w")).toDouble());
        for (const QJsonValue& v : doc.value(QStringLiteral("rowHeights")).toArray())
            setRowHeightPoints(v.toObject().value(QStringLiteral("r")).toInt(), v.toObject().value(QStringLiteral("h")).toDouble());
        for (int c = 1; c <= cols; ++c) setColHidden(c, false);
        for (const QJsonValue& v : doc.value(QStringLiteral("hiddenCols")).toArray()) setColHidden(v.toInt(), true);
        for (const QJsonValue& v : doc.value(QStringLiteral("hiddenRows")).toArray()) setRowHidden(v.toInt(), true);
    } else {
        clearAllTexts();
    }
    for (const Cell& cell : cells) {
        if (!dataOnly) {
            if (cell.hasFormat) setFormat(cell.r, cell.c, cell.format);
            setBackColor(cell.r, cell.c, cell.back);
            setForeColor(cell.r, cell.c, cell.fore);
        }
        if (format(cell.r, cell.c).kind == CellKind::ComboBox)
            setValue(cell.r, cell.c, cell.text.isEmpty() ? -1 : cell.text.toInt());
        else
            setText(cell.r, cell.c, cell.text);
    }
    mInternalChange = was;
    setUpdatesEnabled(true);
    return true;
}

bool Grid::saveFile(const QString& path, bool dataOnly, QString* error) const
{
    if (const QString bad = nonNumberCell(); !bad.isEmpty()) {
        if (error) *error = bad + QStringLiteral(" The file was not saved: correct the cell first.");
        return false;
    }
    return WriteFileAtomically(path, toFileData(dataOnly), error);
}

bool Grid::loadFile(const QString& path, QString* error)
{
    InputFileFault fault = InputFileFault::None;
    QString why;
    const auto data = ReadInputFile(path, kMaxFileBytes, &fault, &why);
    if (!data) {
        if (error)
            *error = WithFileName(fault == InputFileFault::TooLarge || fault == InputFileFault::NotRegular
                                      ? QStringLiteral("The file is not a grid file.")
                                      : why,
                                  path);
        return false;
    }
    if (fromFileData(*data, error)) return true;
    if (error) *error = WithFileName(*error, path);
    return false;
}
