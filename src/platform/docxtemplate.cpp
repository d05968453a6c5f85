#include "platform/docxtemplate.h"

#include "platform/docx.h"
#include "platform/platformerror.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
QString Expand(QString pattern, int row, int col)
{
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

QStringList Lines(const QString& description)
{
    QString text = description;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.split(QLatin1Char('\n'));
}
} // namespace

QString TemplateFileName(const QString& description, const QString& fallback)
{
    for (const QString& raw : Lines(description)) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("file "))) return line.mid(5).trimmed();
    }
    return fallback;
}

void BuildDocxTemplate(const QString& description, DocxDocument& doc)
{
    doc.createNew();
    bool first = true;
    auto newParagraph = [&](const QString& style) {
        if (!first) doc.typeText(QStringLiteral("\r\n"));
        first = false;
        doc.setParagraphStyle(style);
    };
    static const QRegularExpression bookmark(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    const QStringList lines = Lines(description);
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
        if (word == QLatin1String("file")) continue;
        if (word == QLatin1String("title") || word == QLatin1String("heading") || word == QLatin1String("line")
            || word == QLatin1String("bold")) {
            newParagraph(word == QLatin1String("title")     ? QStringLiteral("Title")
                         : word == QLatin1String("heading") ? QStringLiteral("Heading1")
                                                            : QStringLiteral("Normal"));
            doc.setBold(word == QLatin1String("bold"));
            qsizetype last = 0;
            auto it = bookmark.globalMatch(rest);
            while (it.hasNext()) {
                const auto m = it.next();
                doc.typeText(rest.mid(last, m.capturedStart() - last));
                doc.addBookmark(m.captured(1));
                last = m.capturedEnd();
            }
            doc.typeText(rest.mid(last));
            doc.setBold(false);
        } else if (word == QLatin1String("table")) {
            const QStringList args = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool okCols = false, okRows = false;
            const int cols = args.value(0).toInt(&okCols), rows = args.value(1).toInt(&okRows);
            QString header, numbered;
            QStringList titles, cells;
            for (const QString& a : args.mid(2)) {
                if (a.startsWith(QLatin1String("header="))) header = a.mid(7);
                else if (a.startsWith(QLatin1String("cell="))) cells = a.mid(5).split(QLatin1Char('|'));
                else if (a.startsWith(QLatin1String("titles="))) titles = a.mid(7).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char('|'));
                else if (a.startsWith(QLatin1String("numbered="))) numbered = a.mid(9).replace(QLatin1Char('_'), QLatin1Char(' '));
            }
            // One cell pattern for every column, or one per column.
            const auto cellOf = [&cells](int r, int c) {
                return cells.isEmpty() ? QString() : Expand(cells.size() == 1 ? cells[0] : cells.value(c), r, c + 1);
            };
            // A numbered table has a first column of its own: the title, then the row numbers.
            const int lead = numbered.isEmpty() ? 0 : 1;
            if (!okCols || !okRows || cols < 1 || rows < 1 || cols > 63 || rows > 1000)
                throw PlatformError(kDocumentError, QStringLiteral("Line %1: a table needs its columns and rows.").arg(i + 1));
            newParagraph(QStringLiteral("Normal"));
            doc.insertTable(
                rows, cols + lead,
                [&](int r, int c) {
                    if (c < lead) return QString();
                    return r == 0 ? (header.isEmpty() ? QString() : Expand(header, 0, c - lead + 1)) : cellOf(r, c - lead);
                },
                [&](int r, int c) {
                    if (c < lead) return r == 0 ? numbered : QString::number(r);
                    return r == 0 ? titles.value(c - lead) : QString();
                });
            first = true; // the table leaves an empty paragraph behind it
        } else {
            throw PlatformError(kDocumentError, QStringLiteral("Line %1: unknown instruction \"%2\".").arg(i + 1).arg(word));
        }
    }
}
