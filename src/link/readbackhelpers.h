#pragma once
// Small helpers the read-backs share: their queries (address offset, 2 s time-out), their plain sends,
// and the tests they make on reply texts.
#include "io/exchange.h"
#include "io/rawreply.h"
#include "io/queryanswer.h"

#include <QString>
#include <initializer_list>
#include <optional>

namespace readback {

constexpr int kQueryTimeoutS = 2;
constexpr auto AnyCase = Qt::CaseInsensitive;

inline QString Ask(const QString& query, int offset = 0) { return QueryCommand(offset, query, kQueryTimeoutS); }
// The same query as its answer (io/queryanswer.h).
inline QueryAnswer Answer(const QString& query, int offset = 0) { return AskSource(offset, query, kQueryTimeoutS); }
inline void Tell(const QString& command) { SendCommandNoCheck(0, command); }

// Whether the reply contains `text` (exact unless told otherwise).
inline bool Has(const QString& reply, const char* text, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return reply.contains(QLatin1String(text), cs);
}

inline bool IsOneOf(int code, std::initializer_list<int> codes)
{
    for (int c : codes)
        if (c == code) return true;
    return false;
}

// The phase number of a phase index in "inst:nsel" commands.
inline QString PhaseNumber(int index) { return QString::number(index + 1); }

// The replies of one read-back that are no reading. A read-back takes such a reply as it takes an empty one
// (the setting stays), and names it in status-bar panel 1 (never in a box): at once, and again at the end in
// place of the read-back's closing text, so the panel still names it when the read-back is done.
class NotTakenReplies {
public:
    NotTakenReplies();
    ~NotTakenReplies();
    NotTakenReplies(const NotTakenReplies&) = delete;
    NotTakenReplies& operator=(const NotTakenReplies&) = delete;
    // Records why a reply was no reading (SourceReading::Cause) and shows it.
    static void Note(const QString& cause);
    // The closing text: `done` when every reply was a reading, else "<done>. Not taken: <cause>." (the first,
    // with how many more there were).
    QString Closing(const QString& done) const;

private:
    NotTakenReplies* mOuter;
    QString mFirst;
    int mCount = 0;
};

// A read-back's value by the one rule for a reply read as a number (ReplyReading): nothing for an empty
// reply or one that is no reading; one that came and is none is noted (NotTakenReplies).
std::optional<double> ReadingOf(const QString& reply, const QString& query);
std::optional<double> ReadingOf(const SourceReading& reading);
inline std::optional<double> AskReading(const QString& query, int offset = 0) { return ReadingOf(Answer(query, offset).Reading()); }
// The same for a whole-number setting (rounded half to even, within an int).
std::optional<int> WholeReadingOf(const QString& reply, const QString& query);
std::optional<int> WholeReadingOf(const SourceReading& reading);
inline std::optional<int> AskWholeReading(const QString& query, int offset = 0) { return WholeReadingOf(Answer(query, offset).Reading()); }

} // namespace readback
