#pragma once
// SCPI text handling of the fake source: splitting a program message into commands, and header
// patterns with short and long forms and optional nodes ("SYSTem:ERRor[:NEXT]?").
#include <QString>
#include <QStringList>

// One command of a program message.
struct ScpiCommand {
    QString text;         // the command as received (trimmed), e.g. "volt 10.5"
    QString header;       // the header with its path, without a leading ':' or the '?', e.g. "SOUR:VOLT"
    bool query = false;   // the header ended in '?'
    bool common = false;  // a common command ("*IDN?")
    QStringList args;     // the arguments split at commas (outside quotes), trimmed
    QString argText;      // everything after the header, trimmed

    QString Arg(int i) const { return args.value(i); }
};

// A header pattern. Upper-case letters of a node are its short form; the whole node is its long form;
// nodes in brackets may be left out; a trailing '?' makes it a query pattern. Numeric suffixes are not
// interpreted: a node such as "OUTP1" is registered with its digits.
class ScpiPattern {
public:
    explicit ScpiPattern(const QString& pattern);
    bool Matches(const ScpiCommand& cmd) const;
    const QString& Text() const { return mText; }

private:
    struct Node {
        QString shortForm;
        QString longForm;
        bool optional = false;
    };
    bool MatchFrom(int i, const QStringList& nodes, int j) const;
    QString mText;
    QList<Node> mNodes;
    bool mQuery = false;
};

// Splits one received line (terminator already removed) into commands, resolving paths the SCPI way:
// a command after ';' without a leading ':' continues at the level of the command before it. Each
// command also comes with its header as written (`plainHeader`), for a second match attempt.
struct ScpiUnit {
    ScpiCommand resolved;
    ScpiCommand plain;
};
QList<ScpiUnit> SplitProgramMessage(const QString& line);
