/*
 * Table widget whose cells carry a format and a canonical raw text in item data; the shown text is
 * derived from the two. Callers count rows and columns from 1, with 0 for the headers, while
 * QTableWidget underneath counts from 0. Text set by the program goes to storeText, which
 * normalises it for the cell kind and calls refreshDisplay. Editors opened by the delegate hand
 * their result to commitEdit, which limits numbers and signals the edit. mColFormats keeps a
 * format per column for cells made later. mInternalChange marks the grid's own item writes, so
 * that the itemChanged handler skips them.
 */
#include "platform/grid.h"
#include "platform/checkednumber.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <cmath>

// Lets a CellFormat be held in a QVariant, which is how it is kept in an item under kRoleFormat.
Q_DECLARE_METATYPE(CellFormat)

namespace {
// Item data roles of a data cell: its content (canonical text, "." as decimal character) and format.
constexpr int kRoleRaw = Qt::UserRole + 1;
constexpr int kRoleFormat = Qt::UserRole + 2;
} // namespace

bool CellFormat::operator==(const CellFormat& o) const
{
    return kind == o.kind && min == o.min && max == o.max && decimals == o.decimals && spin == o.spin &&
           caption == o.caption && items == o.items && align == o.align && locked == o.locked;
}

// The lowest byte is red and the third is blue: 0xFF8000 gives red 0, green 128, blue 255. The top
// byte is ignored.
QColor ColorFromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// Editors by cell kind; the grid validates and stores what the operator typed.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(Grid* grid) : QStyledItemDelegate(grid), mGrid(grid) {}

    // Returning nullptr keeps a locked cell or a tick box from opening an editor. In that case
    // editModeChanged is not sent either, so the "true" sent here pairs with the "false" from
    // destroyEditor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const CellFormat f = mGrid->format(index.row() + 1, index.column() + 1);
        if (f.locked || f.kind == CellKind::CheckBox) return nullptr;
        QWidget* editor = nullptr;
        if (f.kind == CellKind::ComboBox) {
            auto* combo = new QComboBox(parent);
            combo->addItems(f.items);
            editor = combo;
        } else if (f.kind == CellKind::Integer && f.spin) {
            auto* spin = new QSpinBox(parent);
            // The limits are doubles. A minimum below INT_MIN or a maximum above INT_MAX is pulled
            // in first, because casting a double that does not fit an int is undefined.
            spin->setRange(int(std::max(f.min, double(INT_MIN))), int(std::min(f.max, double(INT_MAX))));
            editor = spin;
        } else {
            auto* line = new QLineEdit(parent);
            line->setFrame(false);
            editor = line;
        }
        Q_EMIT mGrid->editModeChanged(index.row() + 1, index.column() + 1, true);
        return editor;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        Q_EMIT mGrid->editModeChanged(index.row() + 1, index.column() + 1, false);
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const int row = index.row() + 1, col = index.column() + 1;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // An empty combo cell has the value -1, which QComboBox takes as "nothing selected".
            combo->setCurrentIndex(int(mGrid->value(row, col)));
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            spin->setValue(int(mGrid->value(row, col)));
            // value() gives 0 for an empty cell too, so the spin box is cleared to keep an empty
            // cell from looking like a 0. setModelData likewise turns an empty spin box into an
            // empty text.
            if (mGrid->text(row, col).isEmpty()) spin->clear();
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(mGrid->text(row, col));
        }
    }

    // Does not write to the model itself: the text goes through commitEdit, so limits, canonical
    // form and the cellEdited signal apply to every kind of editor. For a combo box the text is
    // the entry's index, not its caption.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) text = QString::number(combo->currentIndex());
        else if (auto* spin = qobject_cast<QSpinBox*>(editor)) text = spin->cleanText().isEmpty() ? QString() : QString::number(spin->value());
        else if (auto* line = qobject_cast<QLineEdit*>(editor)) text = line->text();
        mGrid->commitEdit(index.row() + 1, index.column() + 1, text);
    }

private:
    Grid* mGrid;
};

Grid::Grid(QWidget* parent) : QTableWidget(parent)
{
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Qt reports -1 when there is no old or new cell, so listeners receive 0 for "none".
    connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int col, int oldRow, int oldCol) {
        Q_EMIT leaveCell(oldRow + 1, oldCol + 1, row + 1, col + 1);
    });
    // Ticks reach the grid only this way, because the view writes the check state straight into
    // the item without opening an editor. The raw text is then brought in line with the new state.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (mInternalChange) return;
        const CellFormat f = item->data(kRoleFormat).value<CellFormat>();
        if (f.kind != CellKind::CheckBox) return;
        const QString now = item->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
        // itemChanged also fires for changes other than the tick; with the state equal to the
        // stored content there is nothing to report.
        if (now == item->data(kRoleRaw).toString()) return;
        // The stored content wins in a locked cell: the check state is drawn again from it and no
        // edit is signalled.
        if (f.locked) { refreshDisplay(item); return; }
        storeText(item, now);
        Q_EMIT cellEdited(item->row() + 1, item->column() + 1);
    });
}

Grid::~Grid() = default;

void Grid::setMaxRows(int rows)
{
    rows = std::max(0, rows);
    const int old = rowCount();
    setRowCount(rows);
    if (rows > old) fillNewRows(old, rows - 1);
}

// Keeps mColFormats as long as the column count. The list is resized before the cells are made,
// since they take their format from it. Columns cut off lose their format, and growing again
// starts them with a default CellFormat.
void Grid::setMaxCols(int cols)
{
    cols = std::max(0, cols);
    const int old = columnCount();
    while (mColFormats.size() < cols) mColFormats.append(CellFormat());
    while (mColFormats.size() > cols) mColFormats.removeLast();
    setColumnCount(cols);
    if (cols > old) {
        // The old flag is saved and put back, not just set to false, because these sections nest:
        // applyFormat calls storeText, which calls refreshDisplay. An inner reset to false would
        // expose the outer caller's remaining writes to the itemChanged handler.
        const bool was = mInternalChange;
        mInternalChange = true;
        for (int r = 0; r < rowCount(); ++r)
            for (int c = old; c < cols; ++c) {
                auto* item = new QTableWidgetItem;
                applyFormat(item, mColFormats[c]);
                setItem(r, c, item);
            }
        mInternalChange = was;
    }
}

// Puts fresh, empty cells in the column's format into rows first to last, both counted from 0 and
// inclusive. setItem deletes an item already there, so this also wipes rows that had content.
void Grid::fillNewRows(int first, int last)
{
    const bool was = mInternalChange;
    mInternalChange = true;
    for (int r = first; r <= last; ++r)
        for (int c = 0; c < columnCount(); ++c) {
            auto* item = new QTableWidgetItem;
            applyFormat(item, mColFormats.value(c));
            setItem(r, c, item);
        }
    mInternalChange = was;
}

// Takes positions counted from 1. The result is null for headers, for positions outside the grid
// and for cells without an item, so callers must test it.
QTableWidgetItem* Grid::cell(int row, int col) const
{
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount()) return nullptr;
    return item(row - 1, col - 1);
}

// Like cell(), but makes a missing item in the column's format. It still returns null outside the
// grid.
QTableWidgetItem* Grid::ensureCell(int row, int col)
{
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount()) return nullptr;
    QTableWidgetItem* it = item(row - 1, col - 1);
    if (!it) {
        it = new QTableWidgetItem;
        const bool was = mInternalChange;
        mInternalChange = true;
        applyFormat(it, mColFormats.value(col - 1));
        setItem(row - 1, col - 1, it);
        mInternalChange = was;
    }
    return it;
}

// Gives the canonical text, with "." and no exponent. With 2 decimals 3.14159 becomes "3.14"; an
// Integer cell ignores the decimals and rounds, so 2.6 becomes "3".
QString Grid::formatNumber(double v, const CellFormat& f) const
{
    if (f.kind == CellKind::Integer) return QString::number(ClampToInteger<qlonglong>(v, Rounding::HalfAwayFromZero));
    return QString::number(v, 'f', std::clamp(f.decimals, 0, 15));
}

// Accepts both "," and "." as the decimal character, whatever mDecimal is: "1,5" reads as 1.5.
// Grouping is not supported, as "1.234,5" turns into "1.234.5" and fails. Empty text, infinity and
// NaN give false. v may be null for a mere test, and *v is meaningful only when the result is
// true.
bool Grid::parseNumber(const QString& text, double* v) const
{
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    t.replace(mDecimal, QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok && v) *v = d;
    return ok && std::isfinite(d);
}

// Changes the format and carries the content over. The old text and format must be read before
// kRoleFormat is overwritten, since a combo index means something only with the old entries.
// storeText runs last because it reads the new format from the item. The content is really
// converted, not just shown differently: "3.14159" set to 2 decimals is stored as "3.14", and
// raising the decimals later does not bring the digits back.
void Grid::applyFormat(QTableWidgetItem* item, const CellFormat& f)
{
    const QString oldRaw = item->data(kRoleRaw).toString();
    const CellFormat oldF = item->data(kRoleFormat).value<CellFormat>();
    const bool was = mInternalChange;
    mInternalChange = true;
    item->setData(kRoleFormat, QVariant::fromValue(f));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!f.locked) flags |= (f.kind == CellKind::CheckBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
    item->setFlags(flags);
    // An empty QVariant removes the check mark box; any stored state, even unchecked, would keep
    // it drawn.
    if (f.kind != CellKind::CheckBox) item->setData(Qt::CheckStateRole, QVariant());
    item->setTextAlignment(f.align);
    mInternalChange = was;
    // Keep the content, converted to the new kind.
    QString shown = oldRaw;
    // A combo cell stores an index, so it is translated to its caption first. With entries "Off"
    // and "On", raw "1" becomes "On" in a text cell.
    if (oldF.kind == CellKind::ComboBox && !oldRaw.isEmpty()) shown = oldF.items.value(oldRaw.toInt());
    if (oldF.kind == CellKind::CheckBox && f.kind != CellKind::CheckBox) shown = oldRaw;
    storeText(item, f.kind == CellKind::CheckBox && oldRaw.isEmpty() ? QStringLiteral("0") : shown);
}

// Stores a text in the cell's canonical form for its kind (numbers with ".") and shows it.
void Grid::storeText(QTableWidgetItem* item, const QString& text)
{
    const CellFormat f = item->data(kRoleFormat).value<CellFormat>();
    QString raw = text;
    double v = 0;
    switch (f.kind) {
    case CellKind::Text: break;
    case CellKind::Number:
    case CellKind::Integer:
        // Text that is no number is stored as it came, and numberReading reports it later. The
        // format's min and max are not applied here; only commitEdit does that.
        if (parseNumber(text, &v)) raw = formatNumber(v, f);
        break;
    case CellKind::CheckBox:
        // Any number other than 0 ticks the box; empty or unreadable text unticks it.
        raw = (parseNumber(text, &v) && v != 0) ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case CellKind::ComboBox: {
        // Stays empty, meaning no selection, unless one of the two ways below finds an entry.
        raw.clear();
        // A number is taken as an index only if no entry has that very text. With entries "10",
        // "20", "1", the text "1" selects the third entry (raw "2"), while "0" matches no entry
        // and selects the first.
        if (parseNumber(text, &v) && ClampToInteger<qlonglong>(v, Rounding::HalfAwayFromZero) >= 0 && ClampToInteger<qlonglong>(v, Rounding::HalfAwayFromZero) < f.items.size()
            && !f.items.contains(text, Qt::CaseInsensitive)) {
            raw = QString::number(ClampToInteger<qlonglong>(v, Rounding::HalfAwayFromZero));
        } else {
            for (int i = 0; i < f.items.size(); ++i)
                if (!text.isEmpty() && f.items[i].compare(text, Qt::CaseInsensitive) == 0) { raw = QString::number(i); break; }
        }
        break;
    }
    }
    const bool was = mInternalChange;
    mInternalChange = true;
    item->setData(kRoleRaw, raw);
    refreshDisplay(item);
    mInternalChange = was;
}

// Rebuilds what the cell shows from its raw text and format and leaves the raw text alone, so it
// can be repeated at will.
void Grid::refreshDisplay(QTableWidgetItem* item)
{
    const CellFormat f = item->data(kRoleFormat).value<CellFormat>();
    const QString raw = item->data(kRoleRaw).toString();
    const bool was = mInternalChange;
    mInternalChange = true;
    switch (f.kind) {
    case CellKind::Text: item->setText(raw); break;
    case CellKind::Number:
    case CellKind::Integer: {
        QString shown = raw;
        // Only real numbers get the decimal character swapped. Other text in a Number cell, such
        // as "n.a.", keeps its dots.
        if (f.kind == CellKind::Number && parseNumber(raw, nullptr)) shown.replace(QLatin1Char('.'), mDecimal);
        item->setText(shown);
        break;
    }
    case CellKind::CheckBox:
        item->setText(f.caption);
        item->setCheckState(raw == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
        break;
    case CellKind::ComboBox: item->setText(raw.isEmpty() ? QString() : f.items.value(raw.toInt())); break;
    }
    mInternalChange = was;
}

// Row 0 and column 0 give the header texts, or the position number where no header item is set.
// Number cells come back as displayed, with mDecimal, not in canonical form.
QString Grid::text(int row, int col) const
{
    if (row == 0 && col == 0) return mCornerText;
    if (row == 0) {
        if (col < 1 || col > columnCount()) return {};
        auto* h = horizontalHeaderItem(col - 1);
        return h ? h->text() : QString::number(col);
    }
    if (col == 0) {
        if (row < 1 || row > rowCount()) return {};
        auto* h = verticalHeaderItem(row - 1);
        return h ? h->text() : QString::number(row);
    }
    auto* it = cell(row, col);
    if (!it) return {};
    const CellFormat f = it->data(kRoleFormat).value<CellFormat>();
    // The item's own text is the caption here, so the state "0" or "1" is taken from the raw text.
    if (f.kind == CellKind::CheckBox) return it->data(kRoleRaw).toString();
    return it->text();
}

// Positions outside the grid are ignored. No range is enforced and no cellEdited is sent, unlike
// commitEdit.
void Grid::setText(int row, int col, const QString& text)
{
    if (row == 0 && col == 0) { mCornerText = text; return; }
    if (row == 0) {
        if (col >= 1 && col <= columnCount()) setHorizontalHeaderItem(col - 1, new QTableWidgetItem(text));
        return;
    }
    if (col == 0) {
        if (row >= 1 && row <= rowCount()) setVerticalHeaderItem(row - 1, new QTableWidgetItem(text));
        return;
    }
    if (auto* it = ensureCell(row, col)) storeText(it, text);
}

// A combo cell gives its index, or -1 without a selection; a tick box gives 0 or 1. A missing
// cell, an empty one and one with unreadable text all give 0, and numberReading tells unreadable
// text apart from the rest.
double Grid::value(int row, int col) const
{
    auto* it = cell(row, col);
    if (!it) return 0;
    const CellFormat f = it->data(kRoleFormat).value<CellFormat>();
    const QString raw = it->data(kRoleRaw).toString();
    if (f.kind == CellKind::ComboBox) return raw.isEmpty() ? -1 : raw.toInt();
    double v = 0;
    return parseNumber(f.kind == CellKind::Text ? it->text() : raw, &v) ? v : 0;
}

// Tells whether a cell's content can serve as a number. Empty and missing cells count as Sound.
// The tick box test comes before the parsing because its "0" or "1" would pass as a number, and
// the same goes for the index of a combo cell.
Grid::NumberReading Grid::numberReading(int row, int col) const
{
    auto* it = cell(row, col);
    if (!it) return NumberReading::Sound;
    const CellFormat f = it->data(kRoleFormat).value<CellFormat>();
    const QString text = f.kind == CellKind::Text ? it->text() : it->data(kRoleRaw).toString();
    if (f.kind == CellKind::CheckBox) return NumberReading::TickBox;
    if (text.trimmed().isEmpty()) return NumberReading::Sound;
    if (f.kind == CellKind::ComboBox) return NumberReading::ListEntry;
    double v = 0;
    if (!parseNumber(text, &v)) return NumberReading::NoNumber;
    return std::fabs(v) <= kGridNumberMax ? NumberReading::Sound : NumberReading::OutOfRange;
}

QString GridNumberRefusal(int step, const QString& title, const QString& text, Grid::NumberReading reading)
{
    QString what = QStringLiteral("not a number");
    if (reading == Grid::NumberReading::OutOfRange) what = QStringLiteral("out of range");
    if (reading == Grid::NumberReading::ListEntry) what = QStringLiteral("a list entry, not a number");
    if (reading == Grid::NumberReading::TickBox) what = QStringLiteral("a tick box, not a number");
    // The three texts are filled in by one arg() call, which replaces them in a single pass. In
    // chained calls a "%3" inside a column title would be taken for a placeholder.
    return QStringLiteral("Step %1, column \"%2\" holds \"%3\", which is %4.").arg(step).arg(title, text, what);
}

void Grid::setValue(int row, int col, double value)
{
    auto* it = ensureCell(row, col);
    if (!it) return;
    const CellFormat f = it->data(kRoleFormat).value<CellFormat>();
    // The index is written directly, because storeText would prefer an entry whose text equals the
    // number. With entries "10", "20", "1", the value 1 must select "20", not "1". An index
    // outside the list clears the selection.
    if (f.kind == CellKind::ComboBox) {
        const qlonglong i = ClampToInteger<qlonglong>(value, Rounding::HalfAwayFromZero);
        const bool was = mInternalChange;
        mInternalChange = true;
        it->setData(kRoleRaw, i >= 0 && i < f.items.size() ? QString::number(i) : QString());
        refreshDisplay(it);
        mInternalChange = was;
        return;
    }
    // 17 significant digits carry a double through text without loss. In a text cell they would be
    // visible, 0.1 as "0.10000000000000001", so there the default of 6 digits is used.
    storeText(it, f.kind == CellKind::Text ? QString::number(value) : QString::number(value, 'g', 17));
}

// Takes what an editor returned; for a combo cell newText must be the index. cellEdited follows
// every accepted entry, even one that equals the old content, but not a rejected number.
void Grid::commitEdit(int row, int col, const QString& newText)
{
    auto* it = ensureCell(row, col);
    if (!it) return;
    const CellFormat f = it->data(kRoleFormat).value<CellFormat>();
    if (f.kind == CellKind::Number || f.kind == CellKind::Integer) {
        if (!newText.trimmed().isEmpty()) {
            double v = 0;
            if (!parseNumber(newText, &v)) return; // not a number: the cell keeps its content
            // In a cell limited to 0 to 100, a typed 250 is stored as 100. std::clamp requires min
            // not to be greater than max, so formats must keep that order.
            v = std::clamp(v, f.min, f.max);
            storeText(it, QString::number(v, 'g', 17));
        } else {
            storeText(it, QString());
        }
    } else if (f.kind == CellKind::ComboBox) {
        const bool was = mInternalChange;
        mInternalChange = true;
        const int i = newText.toInt();
        it->setData(kRoleRaw, i >= 0 && i < f.items.size() ? QString::number(i) : QString());
        refreshDisplay(it);
        mInternalChange = was;
    } else {
        storeText(it, newText);
    }
    Q_EMIT cellEdited(row, col);
}

// Calls f for the addressed cells, with All standing for every row or column. Missing items are
// created on the way, and positions outside the grid are skipped, headers included.
template <typename F> void Grid::forCells(int row, int col, F f)
{
    const int r1 = row == All ? 1 : row, r2 = row == All ? rowCount() : row;
    const int c1 = col == All ? 1 : col, c2 = col == All ? columnCount() : col;
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
            if (auto* it = ensureCell(r, c)) f(it, c);
}

// With All as the row this reads the column's format, not that of any cell. Positions without a
// cell give a default CellFormat.
CellFormat Grid::format(int row, int col) const
{
    if (row == All) return mColFormats.value(col - 1);
    auto* it = cell(row, col);
    return it ? it->data(kRoleFormat).value<CellFormat>() : CellFormat();
}

// With All as the row the column format changes too, so rows added later match, and every existing
// cell in the column receives the same format. For a single row the column format stays as it was.
void Grid::setFormat(int row, int col, const CellFormat& format)
{
    if (row == All) {
        const int c1 = col == All ? 1 : col, c2 = col == All ? columnCount() : col;
        for (int c = c1; c <= c2; ++c)
            if (c >= 1 && c <= mColFormats.size()) mColFormats[c - 1] = format;
    }
    forCells(row, col, [&](QTableWidgetItem* it, int) { applyFormat(it, format); });
}

namespace {
// Changes some fields of a format and leaves the others. Each column is read, edited and written
// by itself, so with All as the column the differences between columns survive.
template <typename Edit> void EditFormat(Grid* g, int row, int col, Edit edit)
{
    if (row == Grid::All) {
        const int c1 = col == Grid::All ? 1 : col, c2 = col == Grid::All ? g->maxCols() : col;
        for (int c = c1; c <= c2; ++c) {
            CellFormat f = g->format(Grid::All, c);
            edit(f);
            // Whole column: set the column format, then each cell keeps its own other settings.
            CellFormat keep = f;
            g->setFormat(Grid::All, c, keep);
        }
        return;
    }
    const int c1 = col == Grid::All ? 1 : col, c2 = col == Grid::All ? g->maxCols() : col;
    for (int c = c1; c <= c2; ++c) {
        CellFormat f = g->format(row, c);
        edit(f);
        g->setFormat(row, c, f);
    }
}
} // namespace

void Grid::setTextCell(int row, int col)
{
    EditFormat(this, row, col, [](CellFormat& f) { f.kind = CellKind::Text; });
}

void Grid::setNumberCell(int row, int col, double min, double max, int decimals)
{
    EditFormat(this, row, col, [&](CellFormat& f) {
        f.kind = CellKind::Number; f.min = min; f.max = max; f.decimals = decimals;
    });
}

// With spin the cell is edited in a QSpinBox bounded by min and max. Otherwise a line edit is
// used, and the limits take effect in commitEdit.
void Grid::setIntegerCell(int row, int col, int min, int max, bool spin)
{
    EditFormat(this, row, col, [&](CellFormat& f) {
        f.kind = CellKind::Integer; f.min = min; f.max = max; f.spin = spin; f.decimals = 0;
    });
}

void Grid::setCheckCell(int row, int col, const QString& caption)
{
    EditFormat(this, row, col, [&](CellFormat& f) { f.kind = CellKind::CheckBox; f.caption = caption; });
}

// Existing selections follow the caption, not the index. If "On" was entry 1 of "Off", "On" and
// the new list is "On", "Auto", the cell ends up with raw "0"; a caption no longer listed normally
// leaves the cell without a selection.
void Grid::setComboCell(int row, int col, const QStringList& items)
{
    EditFormat(this, row, col, [&](CellFormat& f) { f.kind = CellKind::ComboBox; f.items = items; });
}

// Numbers already in the cells are not pulled into the new range; it applies from the next edit.
void Grid::setRange(int row, int col, double min, double max)
{
    EditFormat(this, row, col, [&](CellFormat& f) { f.min = min; f.max = max; });
}

void Grid::setAlignment(int row, int col, Qt::Alignment align)
{
    EditFormat(this, row, col, [&](CellFormat& f) { f.align = align; });
}

void Grid::setLocked(int row, int col, bool locked)
{
    EditFormat(this, row, col, [&](CellFormat& f) { f.locked = locked; });
}

// An invalid QColor means that the cell has no colour of its own.
QColor Grid::backColor(int row, int col) const
{
    auto* it = cell(row, col);
    const QVariant v = it ? it->data(Qt::BackgroundRole) : QVariant();
    return v.isValid() ? v.value<QBrush>().color() : QColor();
}

QColor Grid::foreColor(int row, int col) const
{
    auto* it = cell(row, col);
    const QVariant v = it ? it->data(Qt::ForegroundRole) : QVariant();
    return v.isValid() ? v.value<QBrush>().color() : QColor();
}

// An invalid colour removes the cell's own brush, so the view's normal background shows again. The
// flag is needed because setting a brush fires itemChanged as well.
void Grid::setBackColor(int row, int col, const QColor& color)
{
    const bool was = mInternalChange;
    mInternalChange = true;
    forCells(row, col, [&](QTableWidgetItem* it, int) {
        it->setData(Qt::BackgroundRole, color.isValid() ? QVariant(QBrush(color)) : QVariant());
    });
    mInternalChange = was;
}

void Grid::setForeColor(int row, int col, const QColor& color)
{
    const bool was = mInternalChange;
    mInternalChange = true;
    forCells(row, col, [&](QTableWidgetItem* it, int) {
        it->setData(Qt::ForegroundRole, color.isValid() ? QVariant(QBrush(color)) : QVariant());
    });
    mInternalChange = was;
}

// At least 1, since the column widths are divided by it.
double Grid::charWidthPixels() const
{
    return std::max(1, fontMetrics().averageCharWidth());
}

// Width in average characters, without the 6 pixels of padding that setColWidth adds. At 7 pixels
// per character, 10 characters make 76 pixels, and (76 - 6) / 7 gives 10 again.
double Grid::colWidth(int col) const
{
    if (col == 0) {
        // The width the view gives the header when it lays it out; a grid never shown has laid out nothing.
        const QHeaderView* h = verticalHeader();
        // A width fixed by setColWidth sets both minimum and maximum, so the bounds return exactly
        // that width even before the grid is shown.
        const int px = qBound(h->minimumWidth(), h->sizeHint().width(), h->maximumWidth());
        return std::max(0, px - 6) / charWidthPixels();
    }
    if (col < 1 || col > columnCount()) return 0;
    return (columnWidth(col - 1) - 6) / charWidthPixels();
}

void Grid::setColWidth(int col, double chars)
{
    // A width from a file may be anything: limited to what a screen can show.
    const int px = ClampToInteger<int>(std::clamp(chars, 0.0, 10000.0) * charWidthPixels(), Rounding::HalfAwayFromZero) + 6;
    if (col == All) {
        for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, px);
    } else if (col == 0) {
        verticalHeader()->setFixedWidth(px);
    } else if (col >= 1 && col <= columnCount()) {
        setColumnWidth(col - 1, px);
    }
}

// A point is 1/72 inch: 24 pixels at 96 dpi are 18 points. Row 0 is the column header, and a row
// outside the grid gives 0.
double Grid::rowHeightPoints(int row) const
{
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    const int px = row == 0 ? horizontalHeader()->height() : (row >= 1 && row <= rowCount() ? rowHeight(row - 1) : 0);
    return px * 72.0 / dpi;
}

void Grid::setRowHeightPoints(int row, double points)
{
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    // Zero or negative heights end up as 1 pixel; hiding a row is left to setRowHidden.
    const int px = std::max(1, ClampToInteger<int>(std::min(points, 10000.0) * dpi / 72.0, Rounding::HalfAwayFromZero));
    if (row == All) {
        for (int r = 0; r < rowCount(); ++r) setRowHeight(r, px);
    } else if (row == 0) {
        horizontalHeader()->setFixedHeight(px);
    } else if (row >= 1 && row <= rowCount()) {
        setRowHeight(row - 1, px);
    }
}

void Grid::setColHidden(int col, bool hidden)
{
    if (col >= 1 && col <= columnCount()) setColumnHidden(col - 1, hidden);
}

void Grid::setRowHidden(int row, bool hidden)
{
    if (row >= 1 && row <= rowCount()) QTableWidget::setRowHidden(row - 1, hidden);
}

// Everything except a comma counts as a point. The raw texts always use ".", so only the display
// has to be rebuilt and no content changes.
void Grid::setDecimalChar(QChar decimal)
{
    if (decimal != QLatin1Char(',')) decimal = QLatin1Char('.');
    if (decimal == mDecimal) return;
    mDecimal = decimal;
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (auto* it = item(r, c)) refreshDisplay(it);
}

// If only the column is out of range, the row still becomes active and the current column is kept,
// or the first one if there is none. A row out of range changes nothing.
void Grid::setActiveCell(int row, int col)
{
    if (row >= 1 && col >= 1 && row <= rowCount() && col <= columnCount()) setCurrentCell(row - 1, col - 1);
    else if (row >= 1 && row <= rowCount() && columnCount() > 0) setCurrentCell(row - 1, std::max(0, currentColumn()));
}

// The number of rows stays the same, so the last rows drop out. In a grid of 10 rows,
// insertRows(3, 2) moves rows 3 to 8 to 5 to 10, and the old rows 9 and 10 are lost.
void Grid::insertRows(int row, int count)
{
    if (row < 1 || row > rowCount() || count < 1) return;
    const int rows = rowCount();
    // No more rows than there are from this one to the end: at row 9 of 10 a count of 5 becomes 2.
    count = std::min(count, rows - row + 1);
    const QStringList headers = rowHeaderTexts();
    for (int i = 0; i < count; ++i) {
        insertRow(row - 1);
        removeRow(rowCount() - 1);
    }
    // insertRow leaves the new rows without items, so they get cells in the column formats.
    fillNewRows(row - 1, row - 1 + count - 1);
    restoreRowHeaderTexts(headers);
}

// Rows below move up and the grid is refilled at the bottom. With 10 rows, deleteRows(3, 2) moves
// rows 5 to 10 to 3 to 8, and rows 9 and 10 become new, empty cells.
void Grid::deleteRows(int row, int count)
{
    if (row < 1 || row > rowCount() || count < 1) return;
    const int rows = rowCount();
    count = std::min(count, rows - row + 1);
    // Taken before any row is removed, because Qt moves the header items along with their rows.
    const QStringList headers = rowHeaderTexts();
    for (int i = 0; i < count; ++i) removeRow(row - 1);
    setRowCount(rows);
    fillNewRows(rows - count, rows - 1);
    restoreRowHeaderTexts(headers);
}

// Row headers label positions ("Step #1"), not contents: they stay where they are when rows move.
QStringList Grid::rowHeaderTexts() const
{
    QStringList texts;
    for (int r = 0; r < rowCount(); ++r) {
        auto* h = verticalHeaderItem(r);
        // A null string, as opposed to an empty one, records that the row has no header item.
        texts << (h ? h->text() : QString());
    }
    return texts;
}

void Grid::restoreRowHeaderTexts(const QStringList& texts)
{
    for (int r = 0; r < rowCount() && r < texts.size(); ++r) {
        // A header item may have moved here from another row and must go, so that the row shows
        // its position number again. The take call hands over ownership, hence the delete, which
        // is harmless on null.
        if (texts[r].isNull()) { delete takeVerticalHeaderItem(r); continue; }
        setVerticalHeaderItem(r, new QTableWidgetItem(texts[r]));
    }
}

// Corners outside the grid are cut to it, and a range with its ends reversed clears nothing.
// Formats and colours stay; tick boxes go back to "0", as they have no empty state.
void Grid::clearTexts(int row1, int col1, int row2, int col2)
{
    row1 = std::max(1, row1); col1 = std::max(1, col1);
    row2 = std::min(rowCount(), row2); col2 = std::min(columnCount(), col2);
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c)
            if (auto* it = cell(r, c)) {
                const CellFormat f = it->data(kRoleFormat).value<CellFormat>();
                storeText(it, f.kind == CellKind::CheckBox ? QStringLiteral("0") : QString());
            }
}

// Last row with text in a cell other than a tick box, or 0 if there is none. Tick boxes are left
// out because they always hold "0" or "1" and would make every row count as filled.
int Grid::dataRowMax() const
{
    for (int r = rowCount(); r >= 1; --r)
        for (int c = 1; c <= columnCount(); ++c) {
            auto* it = cell(r, c);
            if (it && it->data(kRoleFormat).value<CellFormat>().kind != CellKind::CheckBox && !text(r, c).isEmpty())
                return r;
        }
    return 0;
}

// Looks only at rows up to dataRowMax and, in each, only at columns to the right of the best one
// so far: once column 3 is found, later rows are searched down to column 4. A tick box counts if
// it is ticked or has a caption.
int Grid::dataColMax() const
{
    int last = 0;
    const int rows = dataRowMax();
    for (int r = 1; r <= rows; ++r)
        for (int c = columnCount(); c > last; --c)
            if (!text(r, c).isEmpty() && !(format(r, c).kind == CellKind::CheckBox && format(r, c).caption.isEmpty() && text(r, c) == QLatin1String("0"))) {
                last = c;
                break;
            }
    return last;
}

// A right click is not passed on to QTableWidget, so it leaves the selection and the current cell
// alone. It is signalled only over a cell, with the last argument false for a press and true for a
// double click.
void Grid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) Q_EMIT rightClicked(index.row() + 1, index.column() + 1, event->position().toPoint(), false);
        return;
    }
    QTableWidget::mousePressEvent(event);
}

void Grid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) Q_EMIT rightClicked(index.row() + 1, index.column() + 1, event->position().toPoint(), true);
        return;
    }
    QTableWidget::mouseDoubleClickEvent(event);
}
