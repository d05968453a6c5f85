#pragma once
// Spreadsheet-style grid for the windows' step, limit, transient and result tables.
//
// Addressing: row 0 holds the column headers and column 0 the row headers; data cells are rows
// 1..maxRows() and columns 1..maxCols(). Every cell has a kind (text, number with range and decimals,
// integer with optional spin buttons, check box with caption, drop-down list), colours, and a text.
// Format setters take Grid::All as row (or column) to set a whole column (or row); a whole-column
// format is also what rows added later (insert, more rows) get.
//
// The grid saves and loads itself (cells with their formats, headers and sizes) in one file format
// used by every grid file of the program, and prints itself with page header and footer codes.
//
// A data cell has an item of its own only when it holds something: a text, a tick box, a colour or a font,
// or a format other than its column's; a cell without one is empty and has its column's format. The
// items keep the cell's content and share their formats, colours and the texts a column repeats, and make
// what the view shows of them when it asks, so a long table costs little more than its texts.
#include <QColor>
#include <QStringList>
#include <QTableWidget>
#include <memory>
#include <optional>

class QPagedPaintDevice;
class GridItem;
struct GridShared;

enum class CellKind { Text = 0, Number = 1, Integer = 2, CheckBox = 3, ComboBox = 4 };

// The format of one cell.
struct CellFormat {
    CellKind kind = CellKind::Text;
    double min = -1e300;         // number and integer cells: smallest value accepted
    double max = 1e300;          // largest value accepted
    int decimals = 2;            // number cells
    bool spin = false;           // integer cells: spin buttons
    QString caption;             // check box cells: the text beside the box
    QStringList items;           // drop-down cells: the entries
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool locked = false;         // the operator cannot edit the cell
    bool operator==(const CellFormat& o) const;
};

// Print settings of one grid print job. Header and footer texts take these codes: "/n" starts a new
// line, "/l", "/c" and "/r" put what follows on the line at the left, in the centre or at the right,
// "/p" is the page number (firstPage on the first sheet) and "//" a slash. Any other "/" stands for itself.
struct GridPrintOptions {
    QString jobName;
    QString shownName;           // the job as the operator is told of it (asked for its PDF); the job name when empty
    QString abortMessage;        // shown while printing; kept for the caller, nothing to cancel here
    QString header;
    QString footer;
    bool border = true;          // a frame around the printed table
    bool colHeaders = true;
    bool rowHeaders = true;
    bool colour = true;          // cell colours printed
    bool gridLines = true;
    bool shadows = false;        // header cells on grey
    int orientation = 1;         // 1 portrait, 2 landscape
    int firstPage = 1;           // the number "/p" gives the first sheet; each further sheet the next one
    // The font of the header, footer and table (empty / 0: the grid's own), for a page that prints in
    // the font of the pages around it.
    QString fontFamily;
    double fontPointSize = 0;
    // The header laid out as a form: the "=" of its field lines ("  Label    = value": a short label of
    // words before the first "=", not the line after one ending in ":") stand in one column, and its
    // rules (lines of "=" or of "-" only) run across the header's width.
    bool headerAsForm = false;
    double marginTop = 1440, marginBottom = 1440, marginLeft = 720, marginRight = 720; // twips
    bool useDataMax = true;      // only the range that holds data
    // An explicit range (row and column 0 are the headers); unset (-1) means the whole grid.
    int rangeRow1 = -1, rangeCol1 = -1, rangeRow2 = -1, rangeCol2 = -1;
};

class Grid : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int All = -1;

    explicit Grid(QWidget* parent = nullptr);
    ~Grid() override;

    // Size in data rows and columns. Growing adds rows/columns with the whole-column formats;
    // shrinking drops the last ones.
    int maxRows() const { return rowCount(); }
    int maxCols() const { return columnCount(); }
    void setMaxRows(int rows);
    void setMaxCols(int cols);

    // Text of a cell (row 0 / column 0: headers). Number cells show the grid's decimal character;
    // check box cells read "1" or "0"; drop-down cells read the chosen entry ("" when none).
    QString text(int row, int col) const;
    // Sets a cell's text. A number or integer cell formats a numeric text (either decimal character)
    // to its decimals; a drop-down cell chooses the entry of that text (letter case ignored); a check
    // box cell is ticked by "1" (or any non-zero number) and cleared otherwise.
    void setText(int row, int col, const QString& text);
    // The cell's value: the number of number/integer cells (0 when empty or not a number), 1 or 0 for
    // check boxes, the chosen entry's position (-1 when none) for drop-down cells.
    double value(int row, int col) const;
    void setValue(int row, int col, double value);
    // How value() reads a cell that a run takes as a number. Sound: an empty cell, or a number (either
    // decimal character) of at most kGridNumberMax in magnitude in a number, integer or text cell.
    // NoNumber: a text value() reads as 0. ListEntry, TickBox: a drop-down or check box cell (value() reads
    // its entry's position or its tick, not what it shows). OutOfRange: a larger number, which no step
    // column takes and which a run's singles and 32-bit whole numbers would not hold as the cell shows it.
    enum class NumberReading { Sound, NoNumber, ListEntry, TickBox, OutOfRange };
    NumberReading numberReading(int row, int col) const;
    bool isChecked(int row, int col) const { return value(row, col) != 0; }
    void setChecked(int row, int col, bool checked) { setValue(row, col, checked ? 1 : 0); }

    // Formats (row or col may be All).
    CellFormat format(int row, int col) const;
    void setFormat(int row, int col, const CellFormat& format);
    void setTextCell(int row, int col);
    void setNumberCell(int row, int col, double min, double max, int decimals);
    void setIntegerCell(int row, int col, int min, int max, bool spin);
    void setCheckCell(int row, int col, const QString& caption);
    void setComboCell(int row, int col, const QStringList& items);
    // Only the range of number/integer cells, the kind and the rest unchanged.
    void setRange(int row, int col, double min, double max);
    void setAlignment(int row, int col, Qt::Alignment align);
    void setLocked(int row, int col, bool locked);
    // A text column whose cells take numbers (a step table's, which keeps each number as typed): what the
    // operator types into one of its text cells is read by the entry rule with the decimal mark of the locale
    // in force, and refused as a number cell refuses it. `words` are texts the column takes besides numbers
    // (letter case ignored: a slew's "MAX"). `numbers` false: the column takes any text again (the default).
    void setNumberColumn(int col, bool numbers, const QStringList& words = {});
    bool isNumberColumn(int col) const;
    // Whether the column takes `text` as the operator would enter it: any text in a column that is not a
    // number column, else an empty text, a number read by the entry rule, or one of the column's words.
    bool columnTakes(int col, const QString& text) const;

    // Colours; an invalid colour means the grid's default (white background, black text).
    QColor backColor(int row, int col) const;
    QColor foreColor(int row, int col) const;
    void setBackColor(int row, int col, const QColor& color);
    void setForeColor(int row, int col, const QColor& color);

    // Sizes. Column widths are in characters of the grid's font, row heights in points.
    double colWidth(int col) const;
    void setColWidth(int col, double chars);
    double rowHeightPoints(int row) const;
    void setRowHeightPoints(int row, double points);
    void setColHidden(int col, bool hidden);
    bool isColHidden(int col) const { return col >= 1 && isColumnHidden(col - 1); }
    void setRowHidden(int row, bool hidden);
    bool isRowHidden(int row) const { return row >= 1 && QTableWidget::isRowHidden(row - 1); }

    // The decimal character of number cells ("." or ","); texts of number cells follow it.
    QChar decimalChar() const { return mDecimal; }
    void setDecimalChar(QChar decimal);

    // Active cell (1-based; 0 when none).
    int activeRow() const { return currentRow() + 1; }
    int activeCol() const { return currentColumn() + 1; }
    void setActiveCell(int row, int col);

    // Row editing: inserting at `row` moves that row and those below down, the last rows drop out;
    // deleting moves the rows below up and adds blank rows at the end. The row count stays.
    void insertRows(int row, int count = 1);
    void deleteRows(int row, int count = 1);
    // Empties the texts of a block of data cells (formats and colours stay).
    void clearTexts(int row1, int col1, int row2, int col2);
    void clearAllTexts() { clearTexts(1, 1, maxRows(), maxCols()); }

    // The last data row and column that hold a non-empty text (0 when none). Check box cells count
    // as filled only when their row holds another filled cell.
    int dataRowMax() const;
    int dataColMax() const;

    // The grid file. `dataOnly` writes the texts alone. Save writes atomically; both return false (and
    // say why in `error`) on failure. A failed or refused load leaves the grid as it was. A grid with a
    // cell that takes a number holding none (a number or integer cell the operator may edit, a number
    // column's text cell, as a file read in may have left it) is not saved: nonNumberCell() says which.
    // The first such cell, `Row 3, column "Time (s)" holds "abc", which is not a number.`; empty when none.
    QString nonNumberCell() const;
    bool saveFile(const QString& path, bool dataOnly = false, QString* error = nullptr) const;
    bool loadFile(const QString& path, QString* error = nullptr);
    QByteArray toFileData(bool dataOnly = false) const;
    bool fromFileData(const QByteArray& data, QString* error = nullptr);

    // What the operator's cell editor commits: in a number or integer cell, a number typed (read by the
    // entry rule of platform/widgets/entrynumber.h with the grid's decimal character) is held to the cell's range;
    // in a text cell of a number column (setNumberColumn) the text as typed when the column takes it; then
    // cellEdited. A text that is no number leaves the cell as it was (no cellEdited) and a box that
    // waits for nothing (MsgBoxNoWait) says why: the entry boxes' "User data entry out of range or
    // invalid." and "No change in settings made.", then the cell and the reason (entryRefusal).
    void commitEdit(int row, int col, const QString& newText);
    // The refusal of `typed` in a number cell: `Row 3, column "Time (s)": ` and EntryNumberRefusal's
    // sentence after the entry boxes' two lines (a row header that is not a plain number is quoted); in a
    // number column with words, what else it takes (` It takes a number or "MAX".`).
    QString entryRefusal(int row, int col, const QString& typed) const;

    // Prints on the program's printer (platform/documents/printer.h). Throws PlatformError on a printer failure.
    void print(const GridPrintOptions& options);
    // The sheets print(options) takes: a row that does not fit a sheet goes whole to the next. Counted
    // on the printer of the print document open now (platform/documents/printer.h), outside one on a
    // sheet of the default paper size.
    int printSheets(const GridPrintOptions& options) const;
    // Prints onto a given device (a PDF writer, a printer set up by the caller); returns the page count.
    int printTo(QPagedPaintDevice& device, const GridPrintOptions& options) const;

    // The header/footer text of a page with its codes applied, as lines of (left, centre, right).
    struct PrintLine { QString left, centre, right; };
    static QList<PrintLine> ExpandPrintCodes(const QString& text, int page);
    // Makes a text print as written (doubles every "/") for use inside a header or footer.
    static QString EscapePrintText(const QString& text);

Q_SIGNALS:
    // The operator changed a cell's content (typing, a spin, a tick, a list pick).
    void cellEdited(int row, int col);
    // The active cell moves from (row, col) to (newRow, newCol); 0 for none.
    void leaveCell(int row, int col, int newRow, int newCol);
    // A right click on a data cell.
    void rightClicked(int row, int col, const QPoint& pos, bool doubleClick);
    // A cell enters (true) or leaves (false) edit mode.
    void editModeChanged(int row, int col, bool entering);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The keyboard leaves the grid: Tab moves from cell to cell and, on the last cell, to the next control
    // of the window; Shift+Tab on the first cell to the previous one; Ctrl+Tab (Ctrl+Shift+Tab) always.
    // An editor closed by Tab or Shift+Tab at those cells commits and does the same.
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class GridDelegate;
    friend class GridItem;
    // The item of a data cell (null when the cell has none, or is outside the grid).
    GridItem* cell(int row, int col) const;
    // The item of a data cell, made with its column's format when it has none.
    GridItem* ensureCell(int row, int col);
    // The format of a data cell of column `col` with its item (or none) and the content it holds in its
    // canonical form.
    const CellFormat& cellFormat(int col, const GridItem* item) const;
    static QString cellRaw(const CellFormat& format, const GridItem* item);
    void applyFormat(GridItem* item, const CellFormat& format, int col);
    void refreshDisplay(GridItem* item);
    QString formatNumber(double v, const CellFormat& f) const;
    bool parseNumber(const QString& text, double* v) const;
    void storeText(GridItem* item, const QString& text);
    void storeRaw(GridItem* item, const QString& raw);
    void tickedByOperator(GridItem* item, bool ticked);
    void notifyChanged(GridItem* item);
    void fillNewRows(int first, int last);
    // Whether Tab (`next`) or Shift+Tab would go round from the active cell (it stands on the last or the
    // first cell the keyboard reaches), or finds no cell at all.
    bool tabLeaves(bool next);
    // A cell as the operator is told of it: `Row 3, column "Time (s)"` (a row header that is not a plain
    // number quoted; a column without a header by its number).
    QString cellPlace(int row, int col) const;
    // The decimal mark an entry into the cell is read with: the grid's for number and integer cells, the
    // locale's for a number column's text cells.
    QChar entryMark(int row, int col) const;
    double charWidthPixels() const;
    QStringList rowHeaderTexts() const;
    void restoreRowHeaderTexts(const QStringList& texts);
    // Calls f(item, col) for each data cell of the block that has an item; with `make`, a cell without one
    // gets one first.
    template <typename F> void forCells(int row, int col, bool make, F f);

    QChar mDecimal = QLatin1Char('.');
    QString mCornerText;
    QList<CellFormat> mColFormats; // index 0 = column 1
    // The number columns (index 0 = column 1): nullopt for a column of any text, else the words it takes too.
    QList<std::optional<QStringList>> mNumberColumns;
    std::unique_ptr<GridShared> mShared;   // what the items share: formats, colours, repeated texts
    bool mInternalChange = false;
};

// The largest magnitude of a number a run reads from a step cell (Grid::numberReading).
constexpr double kGridNumberMax = 1e9;
// The refusal of a step cell whose reading is not sound: Step <step>, column "<title>" holds "<text>",
// which is not a number. ("which is out of range.", "which is a list entry, not a number.", "which is a
// tick box, not a number.").
QString GridNumberRefusal(int step, const QString& title, const QString& text, Grid::NumberReading reading);

// A palette-independent colour from a Windows-style RGB number (&HBBGGRR), as tables and files hold them.
QColor ColorFromBgr(quint32 bgr);
