#include "platform/documents/docxtemplate.h"

#include "platform/documents/docx.h"
#include "platform/documents/docxfit.h"
#include "platform/system/platformerror.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {
QStringList Lines(const QString& description)
{
    QString text = description;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.split(QLatin1Char('\n'));
}
} // namespace

QString ExpandBookmarkPattern(const QString& text, int row, int col)
{
    QString pattern = text;
    // {r+N}: the row number and N (bookmark numbers that continue from a base).
    static const QRegularExpression offsetRow(QStringLiteral("\\{r\\+(\\d+)\\}"));
    for (auto m = offsetRow.match(pattern); m.hasMatch(); m = offsetRow.match(pattern))
        pattern.replace(m.capturedStart(), m.capturedLength(), QString::number(row + m.captured(1).toInt()));
    pattern.replace(QStringLiteral("{rr}"), QStringLiteral("%1").arg(row, 2, 10, QLatin1Char('0')));
    pattern.replace(QStringLiteral("{cc}"), QStringLiteral("%1").arg(col, 2, 10, QLatin1Char('0')));
    pattern.replace(QStringLiteral("{r}"), QString::number(row));
    pattern.replace(QStringLiteral("{c}"), QString::number(col));
    return pattern;
}

QRegularExpression BookmarkPatternExpression(const QString& pattern)
{
    QString re = QRegularExpression::escape(pattern);
    // escape() leaves braces as "\{" and "\}".
    re.replace(QStringLiteral("\\{rr\\}"), QStringLiteral("(?<r>\\d{2,})"));
    re.replace(QStringLiteral("\\{cc\\}"), QStringLiteral("(?<c>\\d{2})"));
    re.replace(QStringLiteral("\\{r\\}"), QStringLiteral("(?<r>\\d+)"));
    re.replace(QStringLiteral("\\{c\\}"), QStringLiteral("(?<c>\\d+)"));
    return QRegularExpression(QStringLiteral("^") + re + QStringLiteral("$"), QRegularExpression::CaseInsensitiveOption);
}

QString TemplateFileName(const QString& description, const QString& fallback)
{
    for (const QString& raw : Lines(description)) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("file "))) return line.mid(5).trimmed();
    }
    return fallback;
}

namespace {
// Types a text with {Bookmark}s at the insertion point.
void TypeWithBookmarks(DocxDocument& doc, const QString& text)
{
    static const QRegularExpression bookmark(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    qsizetype last = 0;
    auto it = bookmark.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        doc.typeText(text.mid(last, m.capturedStart() - last));
        doc.addBookmark(m.captured(1));
        last = m.capturedEnd();
    }
    doc.typeText(text.mid(last));
}

// Where a field's second value stands: this far beyond the first's column.
constexpr int kSecondValueTwips = 2160;

// Whether a text paragraph ("line", "bold", "field") is a label and its value: one whose text holds a tab.
bool IsField(const QString& word, const QString& rest)
{
    return word == QLatin1String("field")
           || ((word == QLatin1String("line") || word == QLatin1String("bold")) && rest.contains(QLatin1Char('\t')));
}

// The value column of the description's fields: the style's, or further right where a label (in the
// body's 10-point text, bold for a "bold" line) needs more, with a quarter inch after the widest, on a
// quarter inch.
int FieldColumn(const QStringList& lines)
{
    constexpr double kGap = 360;
    double widest = 0;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
        if (!IsField(word, rest)) continue;
        widest = std::max(widest, docx::TextTwips(rest.section(QLatin1Char('\t'), 0, 0), 10, word == QLatin1String("bold")));
    }
    const int needed = int(std::ceil((widest + kGap) / 360.0)) * 360;
    return std::max(DocxDocument::kFieldColumnTwips, needed);
}

// The value of an option "<name>=<value>" among a line's words, or an empty text.
QString Option(const QStringList& args, const QString& name)
{
    for (const QString& a : args)
        if (a.startsWith(name + QLatin1Char('='))) return a.mid(name.size() + 1);
    return {};
}
} // namespace

void BuildDocxTemplate(const QString& description, DocxDocument& doc)
{
    doc.createNew();
    const QStringList lines = Lines(description);
    const int column = FieldColumn(lines);
    bool first = true;
    // `values`: how many values the paragraph's tabs put in columns.
    auto newParagraph = [&](const QString& style, qsizetype values = 0) {
        if (!first) doc.typeText(QStringLiteral("\r\n"));
        first = false;
        doc.setParagraphStyle(style);
        // A field's values stand in the description's one column, a second value an inch and a half
        // beyond; any other paragraph has no column of its own.
        const bool own = style == QLatin1String("Field") && (column > DocxDocument::kFieldColumnTwips || values > 1);
        doc.setParagraphValueColumn(own ? column : 0, values > 1 ? column + kSecondValueTwips : 0);
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
        if (word == QLatin1String("file")) continue;
        if (word == QLatin1String("title") || word == QLatin1String("heading") || word == QLatin1String("line")
            || word == QLatin1String("bold") || word == QLatin1String("field") || word == QLatin1String("caption")) {
            newParagraph(word == QLatin1String("title")     ? QStringLiteral("Title")
                         : word == QLatin1String("heading") ? QStringLiteral("Heading1")
                         : IsField(word, rest)              ? QStringLiteral("Field")
                         : word == QLatin1String("caption") ? QStringLiteral("Caption")
                                                            : QStringLiteral("Normal"),
                         rest.count(QLatin1Char('\t')));
            doc.setBold(word == QLatin1String("bold"));
            TypeWithBookmarks(doc, rest);
            doc.setBold(false);
        } else if (word == QLatin1String("table")) {
            const QStringList args = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool okCols = false, okRows = false;
            const int cols = args.value(0).toInt(&okCols), rows = args.value(1).toInt(&okRows);
            const QString header = Option(args, QStringLiteral("header"));
            const QString numbered = Option(args, QStringLiteral("numbered")).replace(QLatin1Char('_'), QLatin1Char(' '));
            const QStringList titles = Option(args, QStringLiteral("titles")).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char('|'));
            const QString cellOption = Option(args, QStringLiteral("cell"));
            const QStringList cells = cellOption.isEmpty() ? QStringList() : cellOption.split(QLatin1Char('|'));
            const QString fromOption = Option(args, QStringLiteral("from"));
            const int from = fromOption.isEmpty() ? 1 : fromOption.toInt();
            if (!okCols || !okRows || cols < 1 || rows < 1 || cols > 63 || rows > 1000 || from < 0 || from > 1)
                throw PlatformError(kDocumentError, QStringLiteral("Line %1: a table needs its columns and rows.").arg(i + 1));
            // One cell pattern for every column, or one per column.
            const auto cellOf = [&](int r, int c) {
                return cells.isEmpty() ? QString() : ExpandBookmarkPattern(cells.size() == 1 ? cells[0] : cells.value(c), r, c + from);
            };
            // A numbered table has a first column of its own: the title, then the row numbers.
            const int lead = numbered.isEmpty() ? 0 : 1;
            DocxTableLook look;
            look.cellStyle = Option(args, QStringLiteral("style"));
            look.headStyle = Option(args, QStringLiteral("headstyle"));
            look.headerRow = !look.headStyle.isEmpty();
            look.keepTogether = args.contains(QLatin1String("keep"));
            // The paragraph the table follows keeps with it too, so the heading above stays with the table.
            newParagraph(look.keepTogether ? QStringLiteral("Caption") : QStringLiteral("Normal"));
            doc.insertTable(
                rows, cols + lead,
                [&](int r, int c) {
                    if (c < lead) return QString();
                    return r == 0 ? (header.isEmpty() ? QString() : ExpandBookmarkPattern(header, 0, c - lead + from)) : cellOf(r, c - lead);
                },
                [&](int r, int c) {
                    if (c < lead) return r == 0 ? numbered : QString::number(r);
                    return r == 0 ? titles.value(c - lead) : QString();
                },
                look);
            first = true; // the table leaves an empty paragraph behind it
        } else if (word == QLatin1String("grid")) {
            const QStringList args = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool okCols = false;
            const int cols = args.value(0).toInt(&okCols);
            if (!okCols || cols < 1 || cols > 63)
                throw PlatformError(kDocumentError, QStringLiteral("Line %1: a grid needs its columns.").arg(i + 1));
            QList<QStringList> rows;
            bool head = false;
            int at = i + 1;
            for (; at < lines.size(); ++at) {
                const QString row = lines[at].trimmed();
                if (row.isEmpty() || row.startsWith(QLatin1Char('#'))) continue;
                if (row == QLatin1String("end")) break;
                const QString kind = row.section(QLatin1Char(' '), 0, 0);
                if (kind == QLatin1String("head") && rows.isEmpty()) head = true;
                else if (kind != QLatin1String("cells"))
                    throw PlatformError(kDocumentError, QStringLiteral("Line %1: a grid holds \"head\" and \"cells\" rows.").arg(at + 1));
                rows << row.section(QLatin1Char(' '), 1).split(QLatin1Char('|'));
            }
            if (at >= lines.size() || rows.isEmpty())
                throw PlatformError(kDocumentError, QStringLiteral("Line %1: a grid ends with \"end\".").arg(i + 1));
            i = at;
            DocxTableLook look;
            look.cellStyle = Option(args, QStringLiteral("style"));
            look.headStyle = head ? Option(args, QStringLiteral("headstyle")) : QString();
            look.headerRow = head;
            newParagraph(QStringLiteral("Normal"));
            doc.insertTableCells(
                int(rows.size()), cols, [&](int r, int c) { TypeWithBookmarks(doc, rows[r].value(c).trimmed()); }, look,
                [&](int r) { return int(rows[r].size()); });
            first = true;
        } else if (word == QLatin1String("section")) {
            if (rest != QLatin1String("landscape") && rest != QLatin1String("portrait"))
                throw PlatformError(kDocumentError, QStringLiteral("Line %1: a section is landscape or portrait.").arg(i + 1));
            if (!first) doc.typeText(QStringLiteral("\r\n"));
            doc.startSection(rest == QLatin1String("landscape"));
            first = true;
        } else {
            throw PlatformError(kDocumentError, QStringLiteral("Line %1: unknown instruction \"%2\".").arg(i + 1).arg(word));
        }
    }
}
