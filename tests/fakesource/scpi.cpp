#include "fakesource/scpi.h"

#include <QRegularExpression>

namespace {

// Splits at `sep` outside double quotes.
QStringList SplitOutsideQuotes(const QString& text, QChar sep)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (c == sep && !quoted) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;
    return parts;
}

ScpiCommand MakeCommand(const QString& text, const QString& header, bool query)
{
    ScpiCommand cmd;
    cmd.text = text;
    cmd.header = header.toUpper();
    cmd.query = query;
    cmd.common = header.startsWith(QLatin1Char('*'));
    return cmd;
}

} // namespace

ScpiPattern::ScpiPattern(const QString& pattern) : mText(pattern)
{
    QString p = pattern.trimmed();
    if (p.endsWith(QLatin1Char('?'))) {
        mQuery = true;
        p.chop(1);
    }
    // Nodes are separated by ':'; nodes inside "[...]" may be left out.
    bool optional = false;
    int i = 0;
    while (i < p.size()) {
        const QChar c = p[i];
        if (c == QLatin1Char('[')) {
            optional = true;
            ++i;
            continue;
        }
        if (c == QLatin1Char(']')) {
            optional = false;
            ++i;
            continue;
        }
        if (c == QLatin1Char(':')) {
            ++i;
            continue;
        }
        QString name;
        while (i < p.size() && p[i] != QLatin1Char(':') && p[i] != QLatin1Char('[') && p[i] != QLatin1Char(']'))
            name += p[i++];
        Node n;
        n.longForm = name.toUpper();
        for (QChar ch : name) {
            if (ch.isUpper() || ch.isDigit() || ch == QLatin1Char('*')) n.shortForm += ch;
            else break;
        }
        if (n.shortForm.isEmpty()) n.shortForm = n.longForm;
        n.optional = optional;
        mNodes << n;
    }
}

bool ScpiPattern::MatchFrom(int i, const QStringList& nodes, int j) const
{
    if (i == mNodes.size()) return j == nodes.size();
    const Node& n = mNodes[i];
    if (j < nodes.size() && (nodes[j] == n.shortForm || nodes[j] == n.longForm) && MatchFrom(i + 1, nodes, j + 1))
        return true;
    return n.optional && MatchFrom(i + 1, nodes, j);
}

bool ScpiPattern::Matches(const ScpiCommand& cmd) const
{
    if (cmd.query != mQuery) return false;
    return MatchFrom(0, cmd.header.split(QLatin1Char(':'), Qt::SkipEmptyParts), 0);
}

QList<ScpiUnit> SplitProgramMessage(const QString& line)
{
    QList<ScpiUnit> units;
    QStringList path;   // the level the next relative command continues at
    for (QString part : SplitOutsideQuotes(line, QLatin1Char(';'))) {
        part = part.trimmed();
        if (part.isEmpty()) continue;
        bool absolute = false;
        if (part.startsWith(QLatin1Char(':'))) {
            absolute = true;
            part.remove(0, 1);
        }
        const int blank = part.indexOf(QRegularExpression(QStringLiteral("\\s")));
        QString header = blank < 0 ? part : part.left(blank);
        const QString argText = blank < 0 ? QString() : part.mid(blank + 1).trimmed();
        bool query = false;
        if (header.endsWith(QLatin1Char('?'))) {
            query = true;
            header.chop(1);
        }
        ScpiUnit unit;
        unit.plain = MakeCommand(part, header, query);
        const bool common = header.startsWith(QLatin1Char('*'));
        QString resolved = header;
        if (!common && !absolute && !path.isEmpty()) resolved = path.join(QLatin1Char(':')) + QLatin1Char(':') + header;
        unit.resolved = MakeCommand(part, resolved, query);
        for (ScpiCommand* c : {&unit.plain, &unit.resolved}) {
            c->argText = argText;
            if (!argText.isEmpty())
                for (const QString& a : SplitOutsideQuotes(argText, QLatin1Char(','))) c->args << a.trimmed();
        }
        if (!common) {
            QStringList nodes = resolved.split(QLatin1Char(':'), Qt::SkipEmptyParts);
            if (!nodes.isEmpty()) nodes.removeLast();
            path = nodes;
        }
        units << unit;
    }
    return units;
}
