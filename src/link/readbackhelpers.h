#pragma once
// Small helpers the read-backs share: their queries (address offset, 2 s time-out) and their answers, their
// plain sends, and how they take a reply that is no reading.
#include "io/exchange.h"
#include "io/queryanswer.h"

#include <QString>
#include <initializer_list>
#include <optional>

namespace readback {

constexpr int kQueryTimeoutS = 2;
constexpr auto AnyCase = Qt::CaseInsensitive;

// The source's settings as the read-backs left them. A query of a read-back that got no reply (lost, or not
// asked once the pass had lost the source; one refused keeps what was read before) leaves its setting not read, and until a read-back of its own
// (one no other pass runs around: "Upload Settings") has read them whole, the window builds no command from
// the settings and says kSettingsNotReadRefusal.
bool SourceSettingsRead();
// Forgets what was not read: a read of the settings begins.
void BeginSettingsRead();
// "Settings not read: "freq?", "volt:ac?", "curr:lim?" and 14 more." (empty when every one was read).
QString SettingsNotReadText();
inline constexpr const char* kSettingsNotReadRefusal = "The source's settings were not read: Upload Settings first.";

// A read-back's query, as its answer (io/queryanswer.h): refused or lost when the source gave no reply, and
// lost too when the query was not asked because the read pass it belongs to had lost the source (ReadPass).
QueryAnswer Answer(const QString& query, int offset = 0);
inline void Tell(const QString& command) { SendCommandNoCheck(0, command); }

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

// A read-back's value by the one rule for a reply read as a number: nothing for an empty reply, one that is
// no reading, or none; one that came and is none is noted (NotTakenReplies).
std::optional<double> ReadingOf(const SourceReading& reading);
inline std::optional<double> AskReading(const QString& query, int offset = 0) { return ReadingOf(Answer(query, offset).Reading()); }
// The same for a whole-number setting (rounded half to even, within an int).
std::optional<int> WholeReadingOf(const SourceReading& reading);
inline std::optional<int> AskWholeReading(const QString& query, int offset = 0) { return WholeReadingOf(Answer(query, offset).Reading()); }
// Whether a reply came; when none did, what was not read is named (NotTakenReplies) and the setting it was
// asked for stays.
bool CameOrNamed(const AnswerOutcome& answer);
// Whether a value a window shows or sends was not read: a reply that is no reading, or none (refused or
// lost); it is named (NotTakenReplies), and the window keeps what it shows and sends nothing. A taken
// reading, and a blank reply (the rule's fallback: a source with nothing set, and simulation, answer blank),
// are read.
bool NotReadNamed(const SourceReading& reading);

} // namespace readback
