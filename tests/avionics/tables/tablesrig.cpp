#include "tablesrig.h"

QStringList TableFileLines(const QStringList& titles, const QList<QStringList>& rows, bool wordFirst,
                           const QString& description, int colsDeclared)
{
    const KeySpelling s = wordFirst ? KeySpelling::WordFirst : KeySpelling::NumberFirst;
    QStringList lines{QStringLiteral("[Dimensions]"), QStringLiteral("NoRows=%1").arg(rows.size()),
                      QStringLiteral("NoCols=%1").arg(colsDeclared >= 0 ? colsDeclared : titles.size()),
                      QStringLiteral("Description=") + description, QString(), QStringLiteral("[GridData]"),
                      NumberedName(s, QStringLiteral("Header"), 0) + QStringLiteral("=")};
    for (int c = 0; c < titles.size(); ++c)
        lines << NumberedName(s, QStringLiteral("Header"), c + 1) + QStringLiteral("=") + titles[c];
    for (int r = 0; r < rows.size(); ++r) {
        lines << QString() << QStringLiteral("[%1]").arg(NumberedName(s, QStringLiteral("RowData"), r + 1));
        for (int c = 0; c < titles.size() && c < rows[r].size(); ++c)
            lines << titles[c] + QStringLiteral("=") + rows[r][c];
    }
    return lines;
}
