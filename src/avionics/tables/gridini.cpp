#include "avionics/tables/gridini.h"

#include "core/conversions.h"
#include "core/roundhalfeven.h"
#include "platform/system/inifile.h"
#include "platform/system/inputfile.h"
#include "platform/system/leadingnumber.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString kDimensions = QStringLiteral("Dimensions");
const QString kGridData = QStringLiteral("GridData");
const QString kRowData = QStringLiteral("RowData");

// A value under either spelling of a numbered name (number first wins when a file has both); `found`, when
// given, gets the spelling it stood under.
std::optional<QString> ValueBoth(const IniFile& ini, const QString& sectionWord, int sectionNumber,
                                 const QString& keyWord, int keyNumber, KeySpelling* found = nullptr)
{
    for (KeySpelling s : {KeySpelling::NumberFirst, KeySpelling::WordFirst}) {
        const QString section = sectionNumber < 0 ? sectionWord : NumberedName(s, sectionWord, sectionNumber);
        const QString key = keyNumber < 0 ? keyWord : NumberedName(s, keyWord, keyNumber);
        if (auto v = ini.Value(section, key)) {
            if (found) *found = s;
            return v;
        }
    }
    return std::nullopt;
}

bool AllAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// The bytes a save of a table read from a file would write over that file, counted as the writer writes
// it: the file as it stands, and for each entry written the bytes it adds or takes away. Exact for a line
// written as the program writes it (so a file the program wrote counts its own size); never less than the
// save for any other line. Each entry costs no more than its reading did: a line is looked up again only
// where its value changes and it holds more than plain ASCII, or may have been cut.
class SaveSize {
public:
    explicit SaveSize(const IniFile& ini) : mIni(ini), mBytes(ini.SavedSize()) {}
    // `key` of `section`, a section the file holds, written as `written`. `stored`: the key's value as read
    // from that section with values cut at `cut` characters; nullopt when the section lacks the key.
    void Entry(const QString& section, const QString& key, const std::optional<QString>& stored, const QString& written,
               int cut = IniFile::kValueBuffer - 1)
    {
        if (!stored) {
            mBytes += mIni.NewEntryBytes(key, written);
            return;
        }
        if (stored->size() < cut && AllAscii(key) && AllAscii(*stored)) {
            // The line holds the key, "=" and the value, with blanks or one pair of quotes around it at most:
            // the same value rewritten never grows it.
            if (written == *stored) return;
            const bool quoted = stored->size() >= 2 && (stored->front() == u'"' || stored->front() == u'\'')
                                && stored->back() == stored->front();
            mBytes += IniFile::ValueBytes(written) - (stored->size() + (quoted ? 2 : 0));
            return;
        }
        mBytes += mIni.WriteGrowth(section, key, written).value_or(0);
    }
    // A section the file does not hold, and an entry written into it.
    void NewSection(const QString& section) { mBytes += mIni.NewSectionBytes(section); }
    void NewEntry(const QString& key, const QString& written) { mBytes += mIni.NewEntryBytes(key, written); }
    void Add(qint64 bytes) { mBytes += bytes; }
    qint64 Bytes() const { return mBytes; }

private:
    const IniFile& mIni;
    qint64 mBytes;
};

// The row numbers 1..rowCount a row section of the file may carry, in ascending order: every run of
// digits in a section name (more than the sections "<r>RowData" and "RowData<r>" the rows are read from,
// never fewer), so the rows between them are known to have none without a look-up for each.
std::vector<int> RowNumbersNamed(const QStringList& sectionNames, int rowCount)
{
    std::vector<int> numbers;
    for (const QString& name : sectionNames) {
        for (qsizetype i = 0; i < name.size();) {
            if (name[i] < u'0' || name[i] > u'9') {
                ++i;
                continue;
            }
            qint64 number = 0;
            for (; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i)
                number = std::min<qint64>(number * 10 + (name[i].unicode() - u'0'), qint64(rowCount) + 1);
            if (number >= 1 && number <= rowCount) numbers.push_back(int(number));
        }
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// Whether column c's key is written again by a later column (two titles that compare equal are one key of
// the file: the later column's value is the one that stays).
std::vector<bool> KeyWrittenLater(const QStringList& titles)
{
    std::vector<bool> later(size_t(titles.size()), false);
    for (qsizetype c = 1; c < titles.size(); ++c)
        for (qsizetype d = c + 1; d < titles.size() && !later[size_t(c)]; ++d)
            later[size_t(c)] = titles[c].trimmed().compare(titles[d].trimmed(), Qt::CaseInsensitive) == 0;
    return later;
}

// ---- the column-title rules of step files ----

enum class Match { StartsWith, Contains, Equals, Any };
enum class ReadHow { Number, NumberWhenPoint, Keep };
enum class WriteHow { Number, NumberOrMax, NumberWhenSeparator, Keep };

struct TitleRule {
    Match match;
    Qt::CaseSensitivity cs;
    const char* name;
    ReadHow read;
    const char* readMask;
    WriteHow write;
    const char* writeMask;
};

// Tried in order; the first rule whose title matches decides.
constexpr TitleRule kTitleRules[] = {
    {Match::StartsWith, Qt::CaseSensitive, "Dwell", ReadHow::Number, "#0.0000", WriteHow::Number, "#0.0000"},
    {Match::Contains, Qt::CaseInsensitive, "Slew", ReadHow::NumberWhenPoint, "#0.0000", WriteHow::NumberOrMax, "##0.000"},
    {Match::Equals, Qt::CaseSensitive, "Description", ReadHow::Keep, "", WriteHow::Keep, ""},
    {Match::Equals, Qt::CaseSensitive, "Comment", ReadHow::Keep, "", WriteHow::Keep, ""},
    {Match::Equals, Qt::CaseSensitive, "Freq", ReadHow::Number, "#0.00", WriteHow::NumberWhenSeparator, "##0.0"},
    {Match::Any, Qt::CaseSensitive, "", ReadHow::NumberWhenPoint, "#0.0", WriteHow::NumberWhenSeparator, "##0.0"},
};

const TitleRule& RuleOf(const QString& title, const StepFileFormat* format)
{
    const TitleRule& any = kTitleRules[std::size(kTitleRules) - 1];
    if (format && format->freqLikeOtherColumns && title.compare(QLatin1String("Freq"), Qt::CaseSensitive) == 0) return any;
    for (const TitleRule& r : kTitleRules) {
        const QLatin1StringView name(r.name);
        switch (r.match) {
        case Match::StartsWith: if (title.startsWith(name, r.cs)) return r; break;
        case Match::Contains: if (title.contains(name, r.cs)) return r; break;
        case Match::Equals: if (title.compare(name, r.cs) == 0) return r; break;
        case Match::Any: return r;
        }
    }
    return kTitleRules[std::size(kTitleRules) - 1];
}

// A title that cannot be a key of the file (it would read back as another key or a section).
bool TitleFitsKey(const QString& title)
{
    return !title.contains(u'=') && !title.startsWith(u'[') && !title.startsWith(u';')
           && !title.contains(u'\r') && !title.contains(u'\n');
}

// How a column's stored texts become the texts the grid shows (FormatDisplay with the rule's mask), worked
// out once for its title.
struct ColumnReading {
    ReadHow read = ReadHow::Keep;
    QString mask;
    QString decimal;   // the locale's decimal character
};

ColumnReading ReadingOf(const QString& title, const StepFileFormat* format)
{
    const TitleRule& rule = RuleOf(title, format);
    return {rule.read, QLatin1String(rule.readMask), GetLocaleDecimal()};
}

QString Shown(const ColumnReading& reading, double value)
{
    QString text = FormatNumber(value, reading.mask);
    return reading.decimal == u'.' ? text : text.replace(u'.', reading.decimal);
}

QString CellFromFile(const ColumnReading& reading, const QString& stored)
{
    double value = 0;
    switch (reading.read) {
    case ReadHow::Number:
        return Shown(reading, LeadingNumber(stored));
    case ReadHow::NumberWhenPoint:
        if (stored.contains(u'.') && IsPointNumber(stored, &value)) return Shown(reading, value);
        return stored;
    case ReadHow::Keep:
        break;
    }
    return stored;
}

} // namespace

GridRows::GridRows(std::initializer_list<QStringList> rows)
{
    mRuns.reserve(qsizetype(rows.size()));
    for (const QStringList& r : rows) append(r);
}

GridRows::GridRows(const QList<QStringList>& rows)
{
    mRuns.reserve(rows.size());
    for (const QStringList& r : rows) append(r);
}

qsizetype GridRows::RunOf(qsizetype row) const
{
    // A table whose rows are each their own run (one read or typed in full) needs no search.
    if (mRuns.size() == size()) return row;
    const auto it = std::partition_point(mRuns.cbegin(), mRuns.cend(), [row](const Run& r) { return r.end <= row; });
    return qsizetype(it - mRuns.cbegin());
}

const QStringList& GridRows::at(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < size());
    return mRuns[RunOf(i)].cells;
}

QStringList& GridRows::operator[](qsizetype i)
{
    Q_ASSERT(i >= 0 && i < size());
    const qsizetype k = RunOf(i);
    const qsizetype start = k > 0 ? mRuns[k - 1].end : 0, end = mRuns[k].end;
    if (end - start == 1) return mRuns[k].cells;
    // The run split around the row: the rows before it, the row, the rows after it.
    const QStringList cells = mRuns[k].cells;
    qsizetype at = k;
    if (i > start) {
        mRuns[at].end = i;
        mRuns.insert(++at, Run{i + 1, cells});
    } else {
        mRuns[at].end = i + 1;
    }
    if (end > i + 1) mRuns.insert(at + 1, Run{end, cells});
    return mRuns[at].cells;
}

void GridRows::appendRepeated(qsizetype count, const QStringList& row)
{
    if (count > 0) mRuns.append(Run{size() + count, row});
}

void GridRows::resize(qsizetype rows)
{
    rows = std::max<qsizetype>(rows, 0);
    if (rows >= size()) {
        appendRepeated(rows - size(), QStringList());
        return;
    }
    if (rows == 0) {
        mRuns.clear();
        return;
    }
    const qsizetype k = RunOf(rows - 1);
    mRuns.resize(k + 1);
    mRuns[k].end = rows;
}

QList<QStringList> GridRows::toList() const
{
    QList<QStringList> out;
    out.reserve(size());
    for (const QStringList& r : *this) out.append(r);
    return out;
}

bool operator==(const GridRows& a, const GridRows& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void GridRows::MakeEachRowARun()
{
    if (mRuns.size() == size()) return;
    QList<Run> each;
    each.reserve(size());
    for (qsizetype k = 0, row = 0; k < mRuns.size(); ++k)
        while (row < mRuns[k].end) each.append(Run{++row, mRuns[k].cells});
    mRuns = std::move(each);
}

QString GridTable::Cell(int row, int col) const
{
    if (row < 1 || row > Rows() || col < 1 || col > Cols()) return {};
    const QStringList& r = rows[row - 1];
    return col <= r.size() ? r[col - 1] : QString();
}

void GridTable::SetCell(int row, int col, const QString& text)
{
    if (row < 1 || row > Rows() || col < 1 || col > Cols()) return;
    QStringList& r = rows[row - 1];
    while (r.size() < col) r.append(QString());
    r[col - 1] = text;
}

void GridTable::Resize(int rowCount, int colCount)
{
    rowCount = std::max(rowCount, 0);
    colCount = std::max(colCount, 0);
    while (titles.size() < colCount + 1) titles.append(QString());
    titles.resize(colCount + 1);
    while (widths.size() < colCount + 1) widths.append(8.0);
    widths.resize(colCount + 1);
    rows.resize(rowCount);
    rows.forEachRun([colCount](QStringList& r) {
        while (r.size() < colCount) r.append(QString());
        r.resize(colCount);
    });
}

GridTable GridTable::Cleared()
{
    GridTable t;
    t.titles = {QString(), QStringLiteral("A")};
    return t;
}

namespace {

// The spelling of a file whose sections are `sectionNames`.
KeySpelling KeySpellingOf(const IniFile& ini, const QStringList& sectionNames)
{
    static const QRegularExpression numberFirst(QStringLiteral("^\\d+(RowData|Header|ColWidth)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression wordFirst(QStringLiteral("^(RowData|Header|ColWidth)\\d+$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList names = sectionNames;
    names += ini.KeyNames(kGridData);
    bool word = false;
    for (const QString& n : names) {
        if (numberFirst.match(n).hasMatch()) return KeySpelling::NumberFirst;
        if (wordFirst.match(n).hasMatch()) word = true;
    }
    return word ? KeySpelling::WordFirst : KeySpelling::NumberFirst;
}

} // namespace

KeySpelling DetectKeySpelling(const IniFile& ini) { return KeySpellingOf(ini, ini.SectionNames()); }

QString NumberedName(KeySpelling spelling, const QString& word, int number)
{
    const QString n = QString::number(number);
    return spelling == KeySpelling::NumberFirst ? n + word : word + n;
}

QString TrimText(const QString& text)
{
    QString t = text;
    if (t.endsWith(QChar(0))) t.chop(1);
    qsizetype b = 0, e = t.size();
    while (b < e && t[b] == u' ') ++b;
    while (e > b && t[e - 1] == u' ') --e;
    return t.mid(b, e - b);
}

namespace {

// The bound of a kind of table file, in the table's terms.
QString GridFileBoundText(GridFileKind kind)
{
    return QStringLiteral("%1 holds at most %2 rows of %3 bytes on average (%4 bytes)")
        .arg(kind == GridFileKind::StepFile ? QStringLiteral("a step file") : QStringLiteral("a test table file"))
        .arg(kMaxGridRows)
        .arg(kGridFileRowBytes)
        .arg(kMaxGridFileBytes);
}

} // namespace

QString GridFileTooLargeText(GridFileKind kind, qint64 size)
{
    return QStringLiteral("File too large: it holds %1 bytes; ").arg(size) + GridFileBoundText(kind) + QLatin1Char('.');
}

QString GridFileNotSavedText(GridFileKind kind, const QString& fileName, qint64 size)
{
    return QStringLiteral("The file %1 was not saved: it would hold %2 bytes; ").arg(fileName).arg(size) + GridFileBoundText(kind)
           + QStringLiteral(". The file stays as it was.");
}

bool ReadGridFile(const QString& path, GridFileKind kind, int maxCols, GridTable& out, QString* error,
                  const StepFileFormat* format, StepCellReader cellReader)
{
    const IniFile ini(path, kMaxGridFileBytes);
    // A file that is there but cannot be read is not read as an empty table.
    QString why = ini.RefusedAsTooLarge() ? GridFileTooLargeText(kind, QFileInfo(path).size()) : ini.Refusal();
    if (why.isEmpty() && ReadGridData(ini, kind, maxCols, out, &why, format, cellReader)) return true;
    if (error) *error = WithFileName(why, path);
    return false;
}

namespace {

// A table file's contents read part by part into `t`: its dimensions, its column titles and widths, its rows
// and their cells. A step file is taken only where the table it gives can be saved back over it: its size is
// counted in `save` as the writer would write it (numbers in the writer's forms, rows and keys the file lacks
// added), part by part as it is read.
struct GridDataReading {
    GridDataReading(const IniFile& ini, GridFileKind kind, const StepFileFormat* format, StepCellReader cellReader)
        : ini(ini), kind(kind), format(format), cellReader(cellReader)
    {
        if (kind == GridFileKind::StepFile) save.emplace(ini);
        sectionNames = ini.SectionNames();
        spelling = KeySpellingOf(ini, sectionNames);
        dimensionsHeld = ini.HasSection(kDimensions);
        gridDataHeld = ini.HasSection(kGridData);
    }

    // An entry of a head section (held: the file has it; added: the save has already begun it).
    void HeadEntry(const QString& section, bool held, bool& added, const QString& key,
                   const std::optional<QString>& stored, const QString& written)
    {
        if (!save) return;
        if (held) {
            save->Entry(section, key, stored, written);
            return;
        }
        if (!added) save->NewSection(section);
        added = true;
        save->NewEntry(key, written);
    }

    void ReadDimensions(const std::optional<QString>& rowsText, const std::optional<QString>& colsText, int rowCount,
                        int colCount)
    {
        const std::optional<QString> description = ini.Value(kDimensions, QStringLiteral("Description"));
        t.description = TrimText(description.value_or(QStringLiteral("Table X")));
        HeadEntry(kDimensions, dimensionsHeld, dimensionsAdded, QStringLiteral("NoRows"), rowsText, QString::number(rowCount));
        HeadEntry(kDimensions, dimensionsHeld, dimensionsAdded, QStringLiteral("NoCols"), colsText, QString::number(colCount));
        HeadEntry(kDimensions, dimensionsHeld, dimensionsAdded, QStringLiteral("Description"), description, t.description);
        if (kind == GridFileKind::StepFile) {
            const std::optional<QString> phase = ini.Value(kDimensions, QStringLiteral("PhaseDisplay"));
            t.phaseDisplay = phase ? LeadingInteger(*phase) : 1;
            HeadEntry(kDimensions, dimensionsHeld, dimensionsAdded, QStringLiteral("PhaseDisplay"), phase,
                      QString::number(t.phaseDisplay));
        }
    }

    // The value under the writer's spelling of a numbered key: nullopt where the file has it only under
    // the other one.
    std::optional<QString> AsWritten(const std::optional<QString>& value, KeySpelling found) const
    {
        return found == spelling ? value : std::nullopt;
    }

    void ReadTitlesAndWidths(int colCount)
    {
        t.Resize(0, colCount);
        std::vector<std::pair<std::optional<QString>, std::optional<QString>>> head(size_t(colCount) + 1);
        for (int c = 0; c <= colCount; ++c) {
            KeySpelling titleSpelling = spelling, widthSpelling = spelling;
            const std::optional<QString> title = ValueBoth(ini, kGridData, -1, QStringLiteral("Header"), c, &titleSpelling);
            const std::optional<QString> width = ValueBoth(ini, kGridData, -1, QStringLiteral("ColWidth"), c, &widthSpelling);
            t.titles[c] = TrimText(title.value_or(QString()));
            t.widths[c] = LeadingNumber(TrimText(width.value_or(QStringLiteral("8"))));
            head[size_t(c)] = {AsWritten(title, titleSpelling), AsWritten(width, widthSpelling)};
        }
        // The writer writes every title, then every width.
        for (int c = 0; c <= colCount; ++c)
            HeadEntry(kGridData, gridDataHeld, gridDataAdded, NumberedName(spelling, QStringLiteral("Header"), c),
                      head[size_t(c)].first, t.titles[c]);
        for (int c = 0; c <= colCount; ++c)
            HeadEntry(kGridData, gridDataHeld, gridDataAdded, NumberedName(spelling, QStringLiteral("ColWidth"), c),
                      head[size_t(c)].second, QString::number(RoundHalfEven(t.widths[c])));
    }

    // Each column's rule is worked out once; a text that repeats the one above it (a voltage, a dwell held
    // over rows) is shown, and written back, as that one was.
    void PrepareCells(int colCount)
    {
        readings.resize(size_t(colCount) + 1);
        for (int c = 1; c <= colCount; ++c) readings[size_t(c)] = ReadingOf(t.titles[c], format);
        above.resize(size_t(colCount) + 1);
        keyWrittenLater = KeyWrittenLater(t.titles);
        cut = format ? format->valueChars : IniFile::kValueBuffer - 1;
        // A row without a section of its own reads as empty values (a step file's numbers as its rules show
        // them): those cells are made once, and the rows between two that have a section are one run of the
        // table sharing them, so a file that declares thousands of rows and holds a few costs what it holds.
        for (int c = 1; c <= colCount; ++c) {
            absent << CellOf(c, QString());
            if (save && !keyWrittenLater[size_t(c)]) absentEntryBytes += ini.NewEntryBytes(t.titles[c], WrittenOf(c));
        }
    }

    QString CellOf(int c, const QString& stored)
    {
        if (kind != GridFileKind::StepFile) return stored;
        Above& a = above[size_t(c)];
        if (!a.stored.isNull() && stored == a.stored) return a.shown;
        a.stored = stored.isNull() ? QLatin1String("") : stored;
        a.shown = cellReader ? cellReader(t.titles[c], stored) : CellFromFile(readings[size_t(c)], stored);
        a.hasWritten = false;
        return a.shown;
    }

    // What the writer writes for the cell just read in column c.
    const QString& WrittenOf(int c)
    {
        Above& a = above[size_t(c)];
        if (!a.hasWritten) a.written = StepCellToFile(t.titles[c].trimmed(), a.shown, format);
        a.hasWritten = true;
        return a.written;
    }

    // Rows first..last, none of which has a section: their shared cells, and what the save adds for them
    // (a new section each, whose size depends only on the digits of its number, and its entries).
    void AppendAbsent(int first, int last)
    {
        if (first > last) return;
        t.rows.appendRepeated(last - first + 1, absent);
        if (!save) return;
        for (int low = 1; low <= last; low *= 10) {
            const int from = std::max(first, low), to = std::min(last, low * 10 - 1);
            if (from <= to)
                save->Add(qint64(to - from + 1)
                          * (ini.NewSectionBytes(NumberedName(spelling, kRowData, from)) + absentEntryBytes));
        }
    }

    void ReadRows(int rowCount, int colCount)
    {
        int next = 1;   // the first row not yet read
        for (const int r : RowNumbersNamed(sectionNames, rowCount)) {
            AppendAbsent(next, r - 1);
            next = r + 1;
            // The row's section in the spellings the file has; the writer's is the one it writes into.
            QStringList sections;
            for (KeySpelling s : {KeySpelling::NumberFirst, KeySpelling::WordFirst}) {
                const QString name = NumberedName(s, kRowData, r);
                if (ini.HasSection(name)) sections << name;
            }
            const QString writerSection = NumberedName(spelling, kRowData, r);
            const bool writerHeld = sections.contains(writerSection);
            if (save && !writerHeld) save->NewSection(writerSection);
            if (sections.isEmpty()) {
                t.rows.append(absent);
                if (save) save->Add(absentEntryBytes);
                continue;
            }
            t.rows.append(ReadCells(sections, writerSection, writerHeld, colCount));
        }
        AppendAbsent(next, rowCount);
    }

    // The cells of a row that has a section.
    QStringList ReadCells(const QStringList& sections, const QString& writerSection, bool writerHeld, int colCount)
    {
        QStringList row;
        row.reserve(colCount);
        for (int c = 1; c <= colCount; ++c) {
            std::optional<QString> value;
            bool inWriterSection = false;
            for (const QString& section : sections) {
                value = format ? ini.Value(section, t.titles[c], format->valueChars + 1) : ini.Value(section, t.titles[c]);
                inWriterSection = section == writerSection;
                if (value) break;
            }
            const QString stored = TrimText(value.value_or(QString()));
            row << CellOf(c, stored);
            if (!save || keyWrittenLater[size_t(c)]) continue;
            if (!writerHeld) save->NewEntry(t.titles[c], WrittenOf(c));
            else save->Entry(writerSection, t.titles[c], value && inWriterSection ? value : std::nullopt, WrittenOf(c), cut);
        }
        return row;
    }

    struct Above {
        QString stored, shown, written;
        bool hasWritten = false;
    };

    const IniFile& ini;
    const GridFileKind kind;
    const StepFileFormat* const format;
    const StepCellReader cellReader;
    std::optional<SaveSize> save;
    QStringList sectionNames;
    KeySpelling spelling = KeySpelling::NumberFirst;
    bool dimensionsHeld = false, gridDataHeld = false;
    bool dimensionsAdded = false, gridDataAdded = false;
    GridTable t;
    std::vector<ColumnReading> readings;
    std::vector<Above> above;
    std::vector<bool> keyWrittenLater;
    int cut = 0;
    QStringList absent;
    qint64 absentEntryBytes = 0;
};

} // namespace

bool ReadGridData(const IniFile& ini, GridFileKind kind, int maxCols, GridTable& out, QString* error,
                  const StepFileFormat* format, StepCellReader cellReader)
{
    const std::optional<QString> rowsText = ini.Value(kDimensions, QStringLiteral("NoRows"));
    const std::optional<QString> colsText = ini.Value(kDimensions, QStringLiteral("NoCols"));
    const int rowCount = rowsText ? LeadingInteger(*rowsText) : 1;
    const int colCount = colsText ? LeadingInteger(*colsText) : 1;
    auto refuse = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (colCount > maxCols)
        return refuse(QStringLiteral("Subscript out of range: the table has %1 data columns, at most %2 can be read.")
                          .arg(colCount).arg(maxCols));
    if (colCount < 0 || rowCount < 0)
        return refuse(QStringLiteral("Subscript out of range: the table declares a negative size."));
    if (rowCount > kMaxGridRows)
        return refuse(QStringLiteral("Subscript out of range: the table has %1 rows, at most %2 can be read.")
                          .arg(rowCount).arg(kMaxGridRows));

    GridDataReading reading(ini, kind, format, cellReader);
    reading.ReadDimensions(rowsText, colsText, rowCount, colCount);
    reading.ReadTitlesAndWidths(colCount);
    reading.PrepareCells(colCount);
    reading.ReadRows(rowCount, colCount);
    if (reading.save && reading.save->Bytes() > kMaxGridFileBytes)
        return refuse(QStringLiteral("File too large: saved again it would hold %1 bytes; ").arg(reading.save->Bytes())
                      + GridFileBoundText(kind) + QLatin1Char('.'));
    out = std::move(reading.t);
    return true;
}

bool CheckStepTable(const GridTable& table, int maxCols, QString* error)
{
    auto refuse = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (table.Cols() > maxCols)
        return refuse(QStringLiteral("Subscript out of range: the table has %1 data columns, at most %2 can be saved.")
                          .arg(table.Cols()).arg(maxCols));
    if (table.Rows() > kMaxGridRows)
        return refuse(QStringLiteral("Subscript out of range: the table has %1 rows, at most %2 can be saved.")
                          .arg(table.Rows()).arg(kMaxGridRows));
    for (int c = 1; c <= table.Cols(); ++c) {
        if (!TitleFitsKey(table.titles[c].trimmed()))
            return refuse(QStringLiteral("The column title \"%1\" cannot be saved: a title may not hold \"=\" "
                                         "or begin with \"[\" or \";\".").arg(table.titles[c]));
    }
    return true;
}

bool WriteStepFile(const QString& path, const GridTable& table, int maxCols, QString* error,
                   const StepFileFormat* format)
{
    return WriteGridFile(path, table, GridFileKind::StepFile, maxCols, error, format);
}

bool WriteGridFile(const QString& path, const GridTable& table, GridFileKind kind, int maxCols, QString* error,
                   const StepFileFormat* format)
{
    if (!CheckStepTable(table, maxCols, error)) return false;
    const QFileInfo info(path);
    if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner)) {
        if (error) *error = QStringLiteral("The file %1 is read-only.").arg(info.fileName());
        return false;
    }

    IniFile ini(path, kMaxGridFileBytes);
    // A file that could not be read is never replaced by what a save would write: that would lose it.
    if (ini.RefusedAsTooLarge()) {
        if (error) *error = GridFileTooLargeText(kind, info.size());
        return false;
    }
    const KeySpelling spelling = DetectKeySpelling(ini);
    ini.WriteString(kDimensions, QStringLiteral("NoRows"), QString::number(table.Rows()));
    ini.WriteString(kDimensions, QStringLiteral("NoCols"), QString::number(table.Cols()));
    ini.WriteString(kDimensions, QStringLiteral("Description"), table.description);
    if (kind == GridFileKind::StepFile)
        ini.WriteString(kDimensions, QStringLiteral("PhaseDisplay"), QString::number(table.phaseDisplay));
    for (int c = 0; c <= table.Cols(); ++c)
        ini.WriteString(kGridData, NumberedName(spelling, QStringLiteral("Header"), c), table.titles[c]);
    for (int c = 0; c <= table.Cols(); ++c)
        ini.WriteString(kGridData, NumberedName(spelling, QStringLiteral("ColWidth"), c),
                        QString::number(RoundHalfEven(table.widths.value(c))));
    for (int r = 1; r <= table.Rows(); ++r) {
        const QString section = NumberedName(spelling, kRowData, r);
        for (int c = 1; c <= table.Cols(); ++c)
            ini.WriteString(section, table.titles[c],
                            kind == GridFileKind::StepFile ? StepCellToFile(table.titles[c].trimmed(), table.Cell(r, c), format)
                                                           : table.Cell(r, c));
    }
    // A file its reader would refuse is never written: every value of it would read as its default.
    if (const qint64 size = ini.SavedSize(); size > kMaxGridFileBytes) {
        if (error) *error = GridFileNotSavedText(kind, info.fileName(), size);
        return false;
    }
    return ini.Save(error);
}

QString StepCellFromFile(const QString& title, const QString& stored, const StepFileFormat* format)
{
    return CellFromFile(ReadingOf(title, format), stored);
}

QString StepCellToFile(const QString& title, const QString& shown, const StepFileFormat* format)
{
    const TitleRule& rule = RuleOf(title, format);
    const bool other = &rule == &kTitleRules[std::size(kTitleRules) - 1];
    const QLatin1String writeMask(other && format ? format->otherWriteMask : rule.writeMask);
    const QString text = shown.trimmed();
    double value = 0;
    switch (rule.write) {
    case WriteHow::Number:
        return FormatNumber(ToDouble(text), QLatin1String(rule.writeMask));
    case WriteHow::NumberOrMax:
        if (text.compare(QLatin1String("MAX"), Qt::CaseInsensitive) == 0) return text;
        if (text.isEmpty() || TryParseDouble(text, value)) return FormatNumber(value, QLatin1String(rule.writeMask));
        return text;
    case WriteHow::NumberWhenSeparator:
        if ((text.contains(u',') || text.contains(u'.')) && TryParseDouble(text, value))
            return FormatNumber(value, writeMask);
        return text;
    case WriteHow::Keep:
        break;
    }
    return text;
}
