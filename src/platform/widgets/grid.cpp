#include "platform/widgets/grid.h"

#include "platform/system/checkednumber.h"
#include "platform/widgets/entrynumber.h"
#include "platform/events/msgbox.h"

#include <QBrush>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRgba64>
#include <QSet>
#include <QSharedData>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <cmath>
#include <optional>

namespace {
// The type of the grid's own items.
constexpr int kGridItemType = QTableWidgetItem::UserType + 1;

// A number as a cell holds it: either decimal character, finite.
bool ParseGridNumber(const QString& text, double* v)
{
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok && v) *v = d;
    return ok && std::isfinite(d);
}
} // namespace

bool CellFormat::operator==(const CellFormat& o) const
{
    return kind == o.kind && min == o.min && max == o.max && decimals == o.decimals && spin == o.spin &&
           caption == o.caption && items == o.items && align == o.align && locked == o.locked;
}

QColor ColorFromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// A format the items that have it share.
struct GridFormatData : QSharedData {
    explicit GridFormatData(const CellFormat& f) : format(f) {}
    const CellFormat format;
};
using GridFormatRef = QExplicitlySharedDataPointer<GridFormatData>;

// What the grid's items share: the formats (each column's, made again when its column's format has
// changed, and the last one given to single cells, which the next cells given the same format share), the
// colours (an item holds a colour's place in the list), and the short texts each column repeats (a step
// table's voltages, frequencies and waveforms repeat from row to row: each is held once).
struct GridShared {
    static constexpr qsizetype kTextsPerColumn = 1024;
    static constexpr qsizetype kSharedTextLength = 24;

    QList<GridFormatRef> columns;
    GridFormatRef lastCell;
    QList<QRgba64> colours;
    QList<QSet<QString>> texts;   // by column

    GridFormatRef Of(const QList<CellFormat>& colFormats, int col, const CellFormat& f)
    {
        if (col >= 1 && col <= colFormats.size() && f == colFormats[col - 1]) {
            if (columns.size() < colFormats.size()) columns.resize(colFormats.size());
            GridFormatRef& ref = columns[col - 1];
            if (!ref || !(ref->format == f)) ref = GridFormatRef(new GridFormatData(f));
            return ref;
        }
        if (!lastCell || !(lastCell->format == f)) lastCell = GridFormatRef(new GridFormatData(f));
        return lastCell;
    }
    // The place of a colour in the list, counted from 1 (0 when the list is full).
    quint16 ColourPlace(QRgba64 colour)
    {
        const qsizetype i = colours.indexOf(colour);
        if (i >= 0) return quint16(i + 1);
        if (colours.size() >= 0xFFFF) return 0;
        colours.append(colour);
        return quint16(colours.size());
    }
    // The text as held once for column `col` (the text itself when it is long or the column holds many).
    QString Text(int col, const QString& text)
    {
        if (text.isEmpty() || text.size() > kSharedTextLength || col < 1) return text;
        if (texts.size() < col) texts.resize(col);
        QSet<QString>& held = texts[col - 1];
        const auto it = held.constFind(text);
        if (it != held.cend()) return *it;
        if (held.size() < kTextsPerColumn) held.insert(text);
        return text;
    }
};

// The item of a data cell that holds something: its content in canonical form ("." as decimal character),
// its format and its colours. The text, tick and alignment the view asks for are made from them when it
// asks; other roles (a font) are kept as any item keeps them.
class GridItem final : public QTableWidgetItem {
public:
    GridItem() : QTableWidgetItem(kGridItemType) {}
    GridItem(const GridItem&) = default;
    QTableWidgetItem* clone() const override { return new GridItem(*this); }
    QVariant data(int role) const override;
    void setData(int role, const QVariant& value) override;

    const CellFormat& format() const
    {
        static const CellFormat plain;
        return mFormat ? mFormat->format : plain;
    }
    // The text the cell shows.
    QString shown() const;

    // A colour held by its place in the grid's list of colours (0: none held here).
    QVariant colour(quint16 place) const;

    GridFormatRef mFormat;
    QString mRaw;
    quint16 mBack = 0, mFore = 0;
    bool mComma = false;   // a number shows "," as its decimal character
};

QVariant GridItem::colour(quint16 place) const
{
    const auto* grid = qobject_cast<const Grid*>(tableWidget());
    if (place == 0 || !grid || place > grid->mShared->colours.size()) return {};
    return QVariant(QBrush(QColor::fromRgba64(grid->mShared->colours[place - 1])));
}

QString GridItem::shown() const
{
    const CellFormat& f = format();
    switch (f.kind) {
    case CellKind::Text:
    case CellKind::Integer: return mRaw;
    case CellKind::Number:
        if (mComma && ParseGridNumber(mRaw, nullptr)) {
            QString text = mRaw;
            return text.replace(QLatin1Char('.'), QLatin1Char(','));
        }
        return mRaw;
    case CellKind::CheckBox: return f.caption;
    case CellKind::ComboBox: return mRaw.isEmpty() ? QString() : f.items.value(mRaw.toInt());
    }
    return mRaw;
}

QVariant GridItem::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return shown();
    case Qt::CheckStateRole:
        if (format().kind != CellKind::CheckBox) return {};
        return int(mRaw == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
    case Qt::TextAlignmentRole: {
        const QVariant own = QTableWidgetItem::data(role);
        return own.isValid() ? own : QVariant::fromValue(format().align);
    }
    case Qt::BackgroundRole:
        if (mBack) return colour(mBack);
        break;
    case Qt::ForegroundRole:
        if (mFore) return colour(mFore);
        break;
    default: break;
    }
    return QTableWidgetItem::data(role);
}

void GridItem::setData(int role, const QVariant& value)
{
    auto* grid = qobject_cast<Grid*>(tableWidget());
    switch (role) {
    case Qt::CheckStateRole:
        // The operator's tick (a locked box keeps its state); a cell of another kind has no box.
        if (format().kind != CellKind::CheckBox) return;
        if (grid) grid->tickedByOperator(this, value.toInt() == Qt::Checked);
        else mRaw = value.toInt() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
        return;
    case Qt::DisplayRole:
    case Qt::EditRole:
        // A text put into the item: the cell's text (a tick box's caption is its format's).
        if (format().kind == CellKind::CheckBox) return;
        if (grid) grid->storeText(this, value.toString());
        else mRaw = value.toString();
        return;
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        // A plain colour is held by its place in the grid's list; any other brush as any item holds it.
        std::optional<QColor> colour;
        if (!value.isValid()) colour = QColor();
        else if (value.userType() == QMetaType::QColor) colour = value.value<QColor>();
        else if (value.userType() == QMetaType::QBrush) {
            const QBrush brush = value.value<QBrush>();
            if (brush.style() == Qt::SolidPattern && brush.transform().isIdentity()) colour = brush.color();
        }
        quint16& held = role == Qt::BackgroundRole ? mBack : mFore;
        // Only a colour its 64-bit RGBA gives back whole goes into the list.
        if (grid && colour && (!colour->isValid() || QColor::fromRgba64(colour->rgba64()) == *colour)) {
            const quint16 place = colour->isValid() ? grid->mShared->ColourPlace(colour->rgba64()) : 0;
            if (place != 0 || !colour->isValid()) {
                if (QTableWidgetItem::data(role).isValid()) QTableWidgetItem::setData(role, QVariant());
                if (held == place) return;
                held = place;
                grid->notifyChanged(this);
                return;
            }
        }
        held = 0;
        QTableWidgetItem::setData(role, value);
        return;
    }
    default: QTableWidgetItem::setData(role, value);
    }
}

namespace {
// The spin box of an integer cell with spin buttons. It lets the operator type any text (the grid reads and
// refuses it as it reads a typed number, with a word) and keeps what was typed: the box itself would drop
// a key that makes no number without a word, and read "3,9,3" by its own grouping rule.
class GridSpinBox final : public QSpinBox {
public:
    GridSpinBox(QWidget* parent, QChar decimal) : QSpinBox(parent), mDecimal(decimal)
    {
        connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { mTyped = text; });
    }
    // The operator's entry: the text typed since the last spin, else the value spun to ("" when empty).
    QString Entry() const
    {
        if (mTyped) return *mTyped;
        return cleanText().isEmpty() ? QString() : QString::number(value());
    }

protected:
    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
    void fixup(QString&) const override {}
    int valueFromText(const QString& text) const override
    {
        double v = 0;
        if (!ReadEntryNumber(text, mDecimal, v)) return value();
        return int(std::clamp(std::round(v), double(minimum()), double(maximum())));
    }
    void stepBy(int steps) override
    {
        mTyped.reset();
        QSpinBox::stepBy(steps);
    }

private:
    QChar mDecimal;
    std::optional<QString> mTyped;
};
} // namespace

// Editors by cell kind; the grid validates and stores what the operator typed.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(Grid* grid) : QStyledItemDelegate(grid), mGrid(grid) {}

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
            auto* spin = new GridSpinBox(parent, mGrid->decimalChar());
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
            combo->setCurrentIndex(int(mGrid->value(row, col)));
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            spin->setValue(int(mGrid->value(row, col)));
            if (mGrid->text(row, col).isEmpty()) spin->clear();
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(mGrid->text(row, col));
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) text = QString::number(combo->currentIndex());
        else if (auto* spin = dynamic_cast<GridSpinBox*>(editor)) text = spin->Entry();
        else if (auto* line = qobject_cast<QLineEdit*>(editor)) text = line->text();
        mGrid->commitEdit(index.row() + 1, index.column() + 1, text);
    }

private:
    Grid* mGrid;
};

Grid::Grid(QWidget* parent) : QTableWidget(parent), mShared(std::make_unique<GridShared>())
{
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int col, int oldRow, int oldCol) {
        Q_EMIT leaveCell(oldRow + 1, oldCol + 1, row + 1, col + 1);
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

void Grid::setMaxCols(int cols)
{
    cols = std::max(0, cols);
    // New columns are text columns: their cells are empty and need no items.
    while (mColFormats.size() < cols) mColFormats.append(CellFormat());
    while (mColFormats.size() > cols) mColFormats.removeLast();
    mNumberColumns.resize(cols);
    setColumnCount(cols);
}

// New rows (0-based) take their columns' formats: only a tick box column's cells need items (each shows
// its box).
void Grid::fillNewRows(int first, int last)
{
    for (int c = 1; c <= columnCount(); ++c) {
        if (mColFormats.value(c - 1).kind != CellKind::CheckBox) continue;
        for (int r = first; r <= last; ++r) ensureCell(r + 1, c);
    }
}

GridItem* Grid::cell(int row, int col) const
{
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount()) return nullptr;
    QTableWidgetItem* it = item(row - 1, col - 1);
    return it && it->type() == kGridItemType ? static_cast<GridItem*>(it) : nullptr;
}

GridItem* Grid::ensureCell(int row, int col)
{
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount()) return nullptr;
    if (GridItem* it = cell(row, col)) return it;
    auto* it = new GridItem;
    const bool was = mInternalChange;
    mInternalChange = true;
    applyFormat(it, mColFormats.value(col - 1), col);
    setItem(row - 1, col - 1, it);
    mInternalChange = was;
    return it;
}

const CellFormat& Grid::cellFormat(int col, const GridItem* item) const
{
    static const CellFormat plain;
    if (item) return item->format();
    return col >= 1 && col <= mColFormats.size() ? mColFormats[col - 1] : plain;
}

QString Grid::cellRaw(const CellFormat& format, const GridItem* item)
{
    if (item) return item->mRaw;
    return format.kind == CellKind::CheckBox ? QStringLiteral("0") : QString();
}

QString Grid::formatNumber(double v, const CellFormat& f) const
{
    if (f.kind == CellKind::Integer) return QString::number(ClampToInteger<qlonglong>(v, Rounding::HalfAwayFromZero));
    return QString::number(v, 'f', std::clamp(f.decimals, 0, 15));
}

bool Grid::parseNumber(const QString& text, double* v) const
{
    return ParseGridNumber(text, v);
}

void Grid::applyFormat(GridItem* item, const CellFormat& f, int col)
{
    const GridFormatRef old = item->mFormat;
    const QString oldRaw = item->mRaw;
    item->mFormat = mShared->Of(mColFormats, col, f);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!f.locked) flags |= (f.kind == CellKind::CheckBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
    if (item->flags() != flags) {
        const bool was = mInternalChange;
        mInternalChange = true;
        item->setFlags(flags);
        mInternalChange = was;
    }
    // Keep the content, converted to the new kind.
    QString shown = oldRaw;
    if (old && old->format.kind == CellKind::ComboBox && !oldRaw.isEmpty()) shown = old->format.items.value(oldRaw.toInt());
    storeText(item, f.kind == CellKind::CheckBox && oldRaw.isEmpty() ? QStringLiteral("0") : shown);
}

// Stores a text in the cell's canonical form for its kind (numbers with ".") and shows it.
void Grid::storeText(GridItem* item, const QString& text)
{
    const CellFormat& f = item->format();
    QString raw = text;
    double v = 0;
    switch (f.kind) {
    case CellKind::Text: break;
    case CellKind::Number:
    case CellKind::Integer:
        if (parseNumber(text, &v)) raw = formatNumber(v, f);
        break;
    case CellKind::CheckBox:
        raw = (parseNumber(text, &v) && v != 0) ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case CellKind::ComboBox: {
        raw.clear();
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
    storeRaw(item, raw);
}

void Grid::storeRaw(GridItem* item, const QString& raw)
{
    item->mRaw = item->tableWidget() == this ? mShared->Text(item->column() + 1, raw) : raw;
    refreshDisplay(item);
}

void Grid::refreshDisplay(GridItem* item)
{
    item->mComma = mDecimal == QLatin1Char(',');
    notifyChanged(item);
}

// The view shows a cell's item afresh.
void Grid::notifyChanged(GridItem* item)
{
    if (item->tableWidget() != this) return;
    const QModelIndex index = indexFromItem(item);
    if (index.isValid()) Q_EMIT model()->dataChanged(index, index);
}

// The operator ticks or clears a box (a locked one keeps its state).
void Grid::tickedByOperator(GridItem* item, bool ticked)
{
    const QString now = ticked ? QStringLiteral("1") : QStringLiteral("0");
    if (now == item->mRaw) return;
    if (item->format().locked) {
        refreshDisplay(item);
        return;
    }
    storeRaw(item, now);
    Q_EMIT cellEdited(item->row() + 1, item->column() + 1);
}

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
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount()) return {};
    const GridItem* it = cell(row, col);
    const CellFormat& f = cellFormat(col, it);
    if (f.kind == CellKind::CheckBox) return cellRaw(f, it);
    return it ? it->shown() : QString();
}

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
    GridItem* it = cell(row, col);
    if (!it) {
        if (text.isEmpty()) return;   // a cell without an item is empty already
        it = ensureCell(row, col);
    }
    if (it) storeText(it, text);
}

double Grid::value(int row, int col) const
{
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount()) return 0;
    const GridItem* it = cell(row, col);
    const CellFormat& f = cellFormat(col, it);
    const QString raw = cellRaw(f, it);
    if (f.kind == CellKind::ComboBox) return raw.isEmpty() ? -1 : raw.toInt();
    double v = 0;
    return parseNumber(raw, &v) ? v : 0;
}

Grid::NumberReading Grid::numberReading(int row, int col) const
{
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount()) return NumberReading::Sound;
    const GridItem* it = cell(row, col);
    const CellFormat& f = cellFormat(col, it);
    const QString text = cellRaw(f, it);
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
    return QStringLiteral("Step %1, column \"%2\" holds \"%3\", which is %4.").arg(step).arg(title, text, what);
}

void Grid::setValue(int row, int col, double value)
{
    GridItem* it = ensureCell(row, col);
    if (!it) return;
    const CellKind kind = it->format().kind;
    if (kind == CellKind::ComboBox) {
        const qlonglong i = ClampToInteger<qlonglong>(value, Rounding::HalfAwayFromZero);
        storeRaw(it, i >= 0 && i < it->format().items.size() ? QString::number(i) : QString());
        return;
    }
    storeText(it, kind == CellKind::Text ? QString::number(value) : QString::number(value, 'g', 17));
}

void Grid::commitEdit(int row, int col, const QString& newText)
{
    GridItem* it = ensureCell(row, col);
    if (!it) return;
    const CellFormat f = it->format();
    if (f.kind == CellKind::Number || f.kind == CellKind::Integer) {
        if (!newText.trimmed().isEmpty()) {
            double v = 0;
            // Read as typed, by the entry rule with the mark the grid shows; a text that is no number
            // (a grouping mark, the ambiguous "1.000") leaves the cell as it was, and the operator is told.
            if (!ReadEntryNumber(newText, mDecimal, v)) {
                // A box that waits for nothing: it may come while a run of another window waits.
                MsgBoxNoWait(entryRefusal(row, col, newText), vbExclamation);
                return;
            }
            v = std::clamp(v, f.min, f.max);
            storeText(it, QString::number(v, 'g', 17));
        } else {
            storeText(it, QString());
        }
    } else if (f.kind == CellKind::ComboBox) {
        const int i = newText.toInt();
        storeRaw(it, i >= 0 && i < f.items.size() ? QString::number(i) : QString());
    } else {
        // A number column's text cell keeps a number as typed, and refuses what is none as a number cell does.
        if (f.kind == CellKind::Text && !columnTakes(col, newText)) {
            MsgBoxNoWait(entryRefusal(row, col, newText), vbExclamation);
            return;
        }
        storeText(it, newText);
    }
    Q_EMIT cellEdited(row, col);
}

void Grid::setNumberColumn(int col, bool numbers, const QStringList& words)
{
    if (col < 1 || col > mNumberColumns.size()) return;
    mNumberColumns[col - 1] = numbers ? std::optional<QStringList>(words) : std::nullopt;
}

bool Grid::isNumberColumn(int col) const { return col >= 1 && col <= mNumberColumns.size() && mNumberColumns[col - 1]; }

bool Grid::columnTakes(int col, const QString& text) const
{
    if (!isNumberColumn(col) || text.trimmed().isEmpty()) return true;
    if (mNumberColumns[col - 1]->contains(text.trimmed(), Qt::CaseInsensitive)) return true;
    double v = 0;
    return ReadEntryNumber(text, LocaleDecimalMark(), v);
}

QChar Grid::entryMark(int row, int col) const
{
    const CellKind kind = format(row, col).kind;
    return kind == CellKind::Text && isNumberColumn(col) ? LocaleDecimalMark() : mDecimal;
}

QString Grid::cellPlace(int row, int col) const
{
    const QString rowName = text(row, 0).simplified();
    bool plainNumber = false;
    rowName.toInt(&plainNumber);
    const QString colName = text(0, col).simplified();
    return QStringLiteral("Row ")
         + (plainNumber || rowName.isEmpty() ? (rowName.isEmpty() ? QString::number(row) : rowName)
                                             : QLatin1Char('"') + rowName + QLatin1Char('"'))
         + QStringLiteral(", column ") + (colName.isEmpty() ? QString::number(col) : QLatin1Char('"') + colName + QLatin1Char('"'));
}

QString Grid::nonNumberCell() const
{
    for (int r = 1; r <= rowCount(); ++r) {
        for (int c = 1; c <= columnCount(); ++c) {
            const GridItem* it = cell(r, c);
            // A locked cell is the program's (a result may read "n/a"), not an entry.
            if (!it || it->mRaw.trimmed().isEmpty() || it->format().locked) continue;
            const CellKind kind = it->format().kind;
            const bool sound = kind == CellKind::Number || kind == CellKind::Integer ? parseNumber(it->mRaw, nullptr)
                               : kind == CellKind::Text                             ? columnTakes(c, it->mRaw)
                                                                                    : true;
            if (!sound)
                return cellPlace(r, c) + QStringLiteral(" holds \"") + it->shown() + QStringLiteral("\", which is not a number.");
        }
    }
    return {};
}

QString Grid::entryRefusal(int row, int col, const QString& typed) const
{
    const QString where = cellPlace(row, col);
    QString also;
    const QStringList words = isNumberColumn(col) ? *mNumberColumns[col - 1] : QStringList();
    if (!words.isEmpty() && format(row, col).kind == CellKind::Text) {
        QStringList quoted;
        for (const QString& w : words) quoted << QLatin1Char('"') + w + QLatin1Char('"');
        also = QStringLiteral(" It takes a number or ") + quoted.join(QStringLiteral(" or ")) + QLatin1Char('.');
    }
    return QLatin1String(kEntryRefusedText) + QStringLiteral("\r\n") + where + QStringLiteral(": ")
         + EntryNumberRefusal(typed, entryMark(row, col)) + also;
}

template <typename F> void Grid::forCells(int row, int col, bool make, F f)
{
    const int r1 = row == All ? 1 : row, r2 = row == All ? rowCount() : row;
    const int c1 = col == All ? 1 : col, c2 = col == All ? columnCount() : col;
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
            if (GridItem* it = make ? ensureCell(r, c) : cell(r, c)) f(it, c);
}

CellFormat Grid::format(int row, int col) const
{
    if (row == All) return mColFormats.value(col - 1);
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount()) return CellFormat();
    return cellFormat(col, cell(row, col));
}

void Grid::setFormat(int row, int col, const CellFormat& format)
{
    if (row == All) {
        const int c1 = col == All ? 1 : col, c2 = col == All ? columnCount() : col;
        for (int c = c1; c <= c2; ++c)
            if (c >= 1 && c <= mColFormats.size()) mColFormats[c - 1] = format;
        // Every cell of the columns takes the format: the cells without items have it already, unless it is a
        // tick box, which every cell shows.
        forCells(row, col, format.kind == CellKind::CheckBox, [&](GridItem* it, int c) { applyFormat(it, format, c); });
        return;
    }
    const int c1 = col == All ? 1 : col, c2 = col == All ? columnCount() : col;
    for (int c = c1; c <= c2; ++c) {
        GridItem* it = cell(row, c);
        if (!it && format == mColFormats.value(c - 1)) continue;   // an empty cell has its column's format
        if (!it) it = ensureCell(row, c);
        if (it) applyFormat(it, format, c);
    }
}

namespace {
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

void Grid::setComboCell(int row, int col, const QStringList& items)
{
    EditFormat(this, row, col, [&](CellFormat& f) { f.kind = CellKind::ComboBox; f.items = items; });
}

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

void Grid::setBackColor(int row, int col, const QColor& color)
{
    const bool was = mInternalChange;
    mInternalChange = true;
    forCells(row, col, color.isValid(), [&](GridItem* it, int) {
        it->setData(Qt::BackgroundRole, color.isValid() ? QVariant(QBrush(color)) : QVariant());
    });
    mInternalChange = was;
}

void Grid::setForeColor(int row, int col, const QColor& color)
{
    const bool was = mInternalChange;
    mInternalChange = true;
    forCells(row, col, color.isValid(), [&](GridItem* it, int) {
        it->setData(Qt::ForegroundRole, color.isValid() ? QVariant(QBrush(color)) : QVariant());
    });
    mInternalChange = was;
}

double Grid::charWidthPixels() const
{
    return std::max(1, fontMetrics().averageCharWidth());
}

double Grid::colWidth(int col) const
{
    if (col == 0) {
        // The width the view gives the header when it lays it out; a grid never shown has laid out nothing.
        const QHeaderView* h = verticalHeader();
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

double Grid::rowHeightPoints(int row) const
{
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    const int px = row == 0 ? horizontalHeader()->height() : (row >= 1 && row <= rowCount() ? rowHeight(row - 1) : 0);
    return px * 72.0 / dpi;
}

void Grid::setRowHeightPoints(int row, double points)
{
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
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

void Grid::setDecimalChar(QChar decimal)
{
    if (decimal != QLatin1Char(',')) decimal = QLatin1Char('.');
    if (decimal == mDecimal) return;
    mDecimal = decimal;
    for (int r = 1; r <= rowCount(); ++r)
        for (int c = 1; c <= columnCount(); ++c)
            if (GridItem* it = cell(r, c)) refreshDisplay(it);
}

void Grid::setActiveCell(int row, int col)
{
    if (row >= 1 && col >= 1 && row <= rowCount() && col <= columnCount()) setCurrentCell(row - 1, col - 1);
    else if (row >= 1 && row <= rowCount() && columnCount() > 0) setCurrentCell(row - 1, std::max(0, currentColumn()));
}

void Grid::insertRows(int row, int count)
{
    if (row < 1 || row > rowCount() || count < 1) return;
    const int rows = rowCount();
    count = std::min(count, rows - row + 1);
    const QStringList headers = rowHeaderTexts();
    for (int i = 0; i < count; ++i) {
        insertRow(row - 1);
        removeRow(rowCount() - 1);
    }
    fillNewRows(row - 1, row - 1 + count - 1);
    restoreRowHeaderTexts(headers);
}

void Grid::deleteRows(int row, int count)
{
    if (row < 1 || row > rowCount() || count < 1) return;
    const int rows = rowCount();
    count = std::min(count, rows - row + 1);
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
        texts << (h ? h->text() : QString());
    }
    return texts;
}

void Grid::restoreRowHeaderTexts(const QStringList& texts)
{
    for (int r = 0; r < rowCount() && r < texts.size(); ++r) {
        if (texts[r].isNull()) { delete takeVerticalHeaderItem(r); continue; }
        setVerticalHeaderItem(r, new QTableWidgetItem(texts[r]));
    }
}

void Grid::clearTexts(int row1, int col1, int row2, int col2)
{
    row1 = std::max(1, row1); col1 = std::max(1, col1);
    row2 = std::min(rowCount(), row2); col2 = std::min(columnCount(), col2);
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c)
            if (GridItem* it = cell(r, c)) storeText(it, it->format().kind == CellKind::CheckBox ? QStringLiteral("0") : QString());
}

int Grid::dataRowMax() const
{
    for (int r = rowCount(); r >= 1; --r)
        for (int c = 1; c <= columnCount(); ++c) {
            const GridItem* it = cell(r, c);
            if (it && it->format().kind != CellKind::CheckBox && !it->shown().isEmpty())
                return r;
        }
    return 0;
}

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

bool Grid::tabLeaves(bool next)
{
    const QModelIndex to = moveCursor(next ? MoveNext : MovePrevious, Qt::NoModifier);
    if (!to.isValid()) return true;
    const QModelIndex from = currentIndex();
    if (!from.isValid()) return false;
    // Where the cells stand on screen (a header may show its sections in another order).
    const auto place = [this](const QModelIndex& i) {
        return std::pair(verticalHeader()->visualIndex(i.row()), horizontalHeader()->visualIndex(i.column()));
    };
    return next ? place(to) <= place(from) : place(to) >= place(from);
}

bool Grid::focusNextPrevChild(bool next)
{
    // Past the last cell (before the first) Tab goes on to the window's next (previous) control.
    if (tabLeaves(next)) return QWidget::focusNextPrevChild(next);
    return QTableWidget::focusNextPrevChild(next);
}

void Grid::keyPressEvent(QKeyEvent* event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        // Ctrl+Tab leaves the grid from any cell.
        const bool next = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        QWidget::focusNextPrevChild(next);
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void Grid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool tabbed = hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
    if (tabbed && tabLeaves(hint == QAbstractItemDelegate::EditNextItem)) {
        // The entry is committed already; the keyboard leaves the grid rather than going round it.
        QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
        QWidget::focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
        return;
    }
    QTableWidget::closeEditor(editor, hint);
}
