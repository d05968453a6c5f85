#pragma once
// What became of a query the source left unanswered, and the words every window, run and report uses for it.
// Three ways to lose the source, each said its own way:
// - Silent: the query was written and no whole reply came within its time-out (or the read failed);
// - Closed: the connection to the source closed;
// - OutOfStep: the query was not written, because the link still owes the reply of an earlier query and could
//   not be brought back in step: the texts name that earlier query, never "no reply" to one never written.
// A query refused because another exchange with the source was in progress (InUse) is no loss of the source;
// nor is a reply that came and is no reading (Unreadable), though a pass of readings ends there all the same.
// Each text of a loss has three forms: the cause (a clause, for the caller's own sentence), the status text
// (which names the way back: "Verify Connection..." in Source > Interface...) and the short result text of a
// report, which begins "NONE, " as a stopped run's result does.
#include <QString>
#include <QStringView>

struct LinkLoss {
    enum class Kind { None, Silent, Closed, OutOfStep, InUse, Unreadable };
    Kind kind = Kind::None;
    QString query;    // Silent, Closed: the query asked and left unanswered; OutOfStep, InUse: the one not sent
    QString owed;     // OutOfStep: the query whose reply the link still owes
    QString reason;   // Silent: the failure's own words (a bus error), empty for a time-out; Unreadable: what is
                      // wrong with the reply; InUse: the text of the run that owns the source, when that refused it
    QString checked;  // Silent, Closed of the program's error read after a command: that command

    bool Lost() const { return kind != Kind::None; }
    // The source is lost to the caller: not InUse (the link itself is sound then).
    bool SourceLost() const { return kind == Kind::Silent || kind == Kind::Closed || kind == Kind::OutOfStep; }

    static LinkLoss Silent(const QString& query, const QString& reason = QString());
    static LinkLoss Closed(const QString& query);
    static LinkLoss OutOfStep(const QString& query, const QString& owed);
    static LinkLoss InUse(const QString& query);
    // An InUse refusal because another window's run owns the source: `refusal` is the run's text.
    static LinkLoss Refused(const QString& query, const QString& refusal);
    static LinkLoss Unreadable(const QString& query, const QString& what);
};

// The cause, a clause without a full stop:
// - `no reply from the source to "<query>"`, with ` (<reason>)` when the read failed in words of its own; the
//   program's error read after a command (`checked`): `the source did not answer the program's check after
//   "<command>"`; the program's own query with no command checked: `the source did not answer the program's
//   check`;
// - `the connection to the source was closed ("<query>")`; the program's error read after a command:
//   `the connection to the source was closed (the program's check after "<command>")`; the program's own
//   query with no command checked: `the connection to the source was closed (the program's check)`;
// - `"<query>" not sent: the source has not answered "<owed>"`, or, when what the link owes is only the
//   program's own (its check of the link, its error read; `owed` empty), `"<query>" not sent: the source has
//   not answered the program's check of the link`; when the query not sent is the program's own, the clause
//   leaves it out: `the source has not answered "<owed>"` (or `... the program's check of the link`). A text
//   never names the marker, "*esr?" or "SYST:ERR?" as if it were the operator's query;
// - `"<query>" not sent: another exchange with the source was in progress`, or, refused for a run that owns
//   the source, `"<query>" not sent: the run in "<caption>" is under way; do this after it ends or is stopped`;
//   the program's error read refused so: `the source's error queue was not read: the run in ...` (or
//   `...: another exchange with the source was in progress`);
// - `the reply to "<query>" is no reading (<what>)`; the program's own: `the reply to the program's check is
//   no reading (<what>)`.
// No text names the program's own queries ("*esr?", "SYST:ERR?", the marker) as if they were the operator's.
// Empty when nothing was lost.
QString LostLinkCause(const LinkLoss& loss);
// The status text: "Source lost: <cause>. <the way back>" (an InUse refusal: its cause as a sentence).
QString LostLinkStatus(const LinkLoss& loss);
// The status text of a window whose own query or command the program checked: as LostLinkStatus, but a
// Silent or Closed loss of the program's own query (its error read, its check of the link) names no query:
// "Source lost: the source has not answered the program's check of the link. <the way back>".
QString OperatorLostLinkStatus(const LinkLoss& loss);
// The short result text of a report: "NONE, Source lost: <cause>" (an InUse refusal: "NONE, <cause>").
QString LostLinkResult(const LinkLoss& loss);
// What an operator does to get the source back, as the status texts end.
inline constexpr const char* kWayBackText =
    "Check the source, then click \"Verify Connection...\" in Source > Interface... to connect again.";
// The way back from a run window that is modal and so keeps the main menu out of reach: it is closed first.
inline constexpr const char* kWayBackFromModalText =
    "Check the source, then close this window and click \"Verify Connection...\" in Source > Interface... to "
    "connect again.";
// A status text as such a window shows it: one that ends in kWayBackText ends in kWayBackFromModalText
// instead; any other text is returned as it is.
QString WayBackFromModalWindow(const QString& status);
// Whether `owed` is the program's own check of the link (the marker the way back writes, owedreply.h), which
// no text names as a query the source has not answered.
bool IsLinkCheck(const QString& owed);
// Whether `query` is one the program asks of its own: its error read ("*esr?", "SYST:ERR?") or its check of
// the link.
bool IsProgramsOwnQuery(const QString& query);

// Whether `text` begins with a cause of a lost source (Silent, Closed or OutOfStep), as LostLinkCause gives it.
bool StartsWithLostLinkCause(QStringView text);
