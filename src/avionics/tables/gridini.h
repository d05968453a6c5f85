#pragma once
// The INI grid file of the test-table windows: test tables (one per power group) and step-sequence
// files (one per test), read into and written from a plain table model that the windows show in their
// grids.
//
// Layout: section "Dimensions" with "NoRows", "NoCols", "Description" and, in step files,
// "PhaseDisplay"; section "GridData" with the title and width of each column c = 0..NoCols; one section
// per row r = 1..NoRows whose keys are the column titles. Numbers in key and section names come in two
// spellings, both read: before the word ("0Header", "1RowData") or after it ("Header0", "RowData1").
// A save keeps the spelling of the file it writes over; a new file gets the number-first spelling.
// Widths are percent of the grid's usable width. Numbers in the file always have a point.
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <iterator>

class IniFile;

// The rows of a grid, each a list of cells, used as a QList<QStringList> is. Kept as runs of rows that
// share one list of cells (the rows a file declares without holding them), so that a table of thousands of
// such rows costs what its runs cost: a run is split where one of its rows is reached for writing, and
// every row made its own by an iteration that may write.
class GridRows {
    struct Run {
        qsizetype end;       // one past the run's last row
        QStringList cells;   // the cells of each of its rows
    };

public:
    GridRows() = default;
    GridRows(std::initializer_list<QStringList> rows);
    GridRows(const QList<QStringList>& rows);

    qsizetype size() const { return mRuns.isEmpty() ? 0 : mRuns.constLast().end; }
    // The runs the rows are kept in (what the table costs).
    qsizetype runCount() const { return mRuns.size(); }
    bool isEmpty() const { return size() == 0; }
    const QStringList& at(qsizetype i) const;
    const QStringList& operator[](qsizetype i) const { return at(i); }
    // Row i made its own, for writing.
    QStringList& operator[](qsizetype i);
    void clear() { mRuns.clear(); }
    void reserve(qsizetype rows) { mRuns.reserve(rows); }
    void append(const QStringList& row) { appendRepeated(1, row); }
    GridRows& operator<<(const QStringList& row)
    {
        append(row);
        return *this;
    }
    // `count` rows of the same cells, kept as one run.
    void appendRepeated(qsizetype count, const QStringList& row);
    // Fewer rows, or more rows with no cells.
    void resize(qsizetype rows);
    // Calls `f` with the cells of each run, which it may change for every row of the run.
    template <typename F> void forEachRun(F f)
    {
        for (Run& r : mRuns) f(r.cells);
    }
    QList<QStringList> toList() const;
    friend bool operator==(const GridRows& a, const GridRows& b);

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QStringList;
        using difference_type = qsizetype;
        using pointer = const QStringList*;
        using reference = const QStringList&;
        const_iterator() = default;
        const_iterator(const GridRows* rows, qsizetype run, qsizetype row) : mRows(rows), mRun(run), mRow(row) {}
        const QStringList& operator*() const { return mRows->mRuns[mRun].cells; }
        const QStringList* operator->() const { return &**this; }
        const_iterator& operator++()
        {
            if (++mRow >= mRows->mRuns[mRun].end) ++mRun;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator& o) const { return mRow == o.mRow; }

    private:
        const GridRows* mRows = nullptr;
        qsizetype mRun = 0, mRow = 0;
    };
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QStringList;
        using difference_type = qsizetype;
        using pointer = QStringList*;
        using reference = QStringList&;
        iterator() = default;
        explicit iterator(Run* run) : mRun(run) {}
        QStringList& operator*() const { return mRun->cells; }
        QStringList* operator->() const { return &mRun->cells; }
        iterator& operator++()
        {
            ++mRun;
            return *this;
        }
        iterator operator++(int)
        {
            iterator was = *this;
            ++mRun;
            return was;
        }
        bool operator==(const iterator& o) const { return mRun == o.mRun; }

    private:
        Run* mRun = nullptr;
    };
    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, mRuns.size(), size()); }
    // Every row made its own first (a run of one row each).
    iterator begin()
    {
        MakeEachRowARun();
        return iterator(mRuns.data());
    }
    iterator end()
    {
        MakeEachRowARun();
        return iterator(mRuns.data() + mRuns.size());
    }

private:
    // The run that holds `row`.
    qsizetype RunOf(qsizetype row) const;
    void MakeEachRowARun();
    QList<Run> mRuns;
};

// The data of a grid: column titles and widths (index 0 is the row-number column), and the cells of
// rows 1..Rows() and columns 1..Cols().
struct GridTable {
    QString description = QStringLiteral("Table X");
    int phaseDisplay = 1;           // step files: the "Show Phase B, C data" state written with the table
    QStringList titles{QString(), QString()};
    QList<double> widths{8.0, 8.0};
    GridRows rows{QStringList{QString()}};

    int Rows() const { return int(rows.size()); }
    int Cols() const { return int(titles.size()) - 1; }
    // A cell's text; "" outside the table.
    QString Cell(int row, int col) const;
    void SetCell(int row, int col, const QString& text);
    // Resizes to `rows` x `cols` data cells: new cells empty, new columns untitled and 8 % wide.
    void Resize(int rowCount, int colCount);
    // One row and one column titled "A", with an empty cell: a cleared step table.
    static GridTable Cleared();
};

enum class KeySpelling { NumberFirst, WordFirst };
// The spelling an existing file uses; NumberFirst for a new or empty file.
KeySpelling DetectKeySpelling(const IniFile& ini);
// "Header" and 3 give "3Header" or "Header3".
QString NumberedName(KeySpelling spelling, const QString& word, int number);

// A standard's step files where they differ from the engine's rules.
struct StepFileFormat {
    bool freqLikeOtherColumns = false;   // "Freq" read and written by the rule of any other column
    const char* otherWriteMask = "##0.0";   // how a number of any other column is written
    int valueChars = 254;                 // the longest cell text read
};

// What kind of table a file holds: test tables keep their cells as stored; step files normalise numbers
// by column title and carry the phase-display state.
enum class GridFileKind { TestTable, StepFile };

// The text without leading and trailing blanks and without one trailing NUL.
QString TrimText(const QString& text);

// The rows a table file may declare (the grid shows no more).
inline constexpr int kMaxGridRows = 32767;
// What a row of a table file may take on average: the program writes a step row of the widest profile
// (AMD24's 19 columns) in some 240 bytes; twice that, with room for notes and descriptions.
inline constexpr qint64 kGridFileRowBytes = 512;
// The largest table file read or written: kMaxGridRows rows of kGridFileRowBytes, and the file's head
// (dimensions and column titles). Other INI files keep IniFile::kMaxFileSize.
inline constexpr qint64 kMaxGridFileBytes = qint64(kMaxGridRows) * kGridFileRowBytes + (64 << 10);
// The refusals of a file past kMaxGridFileBytes: read (its size given), and saved (the size it would have).
QString GridFileTooLargeText(GridFileKind kind, qint64 size);
QString GridFileNotSavedText(GridFileKind kind, const QString& fileName, qint64 size);

// Reads a grid file. `maxCols` is the most data columns the table may have. Every key missing reads its
// default (a missing file gives one empty cell, "Table X"). The dimensions are checked before anything
// is read: a file that declares more columns or rows than allowed (or fewer than none) is refused with
// `error` set, and `out` is left as it was. A step file is taken only where the table it gives can be
// saved back over it within kMaxGridFileBytes, counted as the writer writes it (its number forms, the
// rows and keys the file lacks); one that cannot is refused naming the size the save would have.
// `format`: a standard's step-file rules (null: the engine's); `cellReader`, when given, turns a step
// file's values into cell texts in place of StepCellFromFile.
using StepCellReader = QString (*)(const QString& title, const QString& stored);
bool ReadGridFile(const QString& path, GridFileKind kind, int maxCols, GridTable& out, QString* error,
                  const StepFileFormat* format = nullptr, StepCellReader cellReader = nullptr);
// The same on the contents of a file.
bool ReadGridData(const IniFile& ini, GridFileKind kind, int maxCols, GridTable& out, QString* error,
                  const StepFileFormat* format = nullptr, StepCellReader cellReader = nullptr);

// Whether a table can be written as a step file: at most `maxCols` data columns and kMaxGridRows rows (the
// reader's bounds), and titles that can be keys (no "=", not beginning with "[" or ";"). False with `error`
// set when not.
bool CheckStepTable(const GridTable& table, int maxCols, QString* error);
// Writes a step file. The table is checked first (its column count, titles that can be keys); then the
// whole update is built on the existing file (keys and sections the writer does not write stay) and
// written at once, so a refused or failed save leaves the old file as it was. A file without write
// permission is refused. False with `error` set on failure.
bool WriteStepFile(const QString& path, const GridTable& table, int maxCols, QString* error,
                   const StepFileFormat* format = nullptr);
// The same for either kind of table (a test table's cells are written as they are, without the
// phase-display state).
bool WriteGridFile(const QString& path, const GridTable& table, GridFileKind kind, int maxCols, QString* error,
                   const StepFileFormat* format = nullptr);

// The column-title rules that normalise step-file cells: on reading, the file's text becomes the text
// the grid shows (the locale's decimal character); on writing, the grid's text becomes the file's (a
// point). A cell that does not read as a number keeps its text.
QString StepCellFromFile(const QString& title, const QString& stored, const StepFileFormat* format = nullptr);
QString StepCellToFile(const QString& title, const QString& shown, const StepFileFormat* format = nullptr);
