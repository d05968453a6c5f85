#pragma once
// The exchange's ways that hand back a reply's text as it came (or a command's check as text), for the link's
// own readers: the typed answers (queryanswer.h) and the run objects read through these. A window reads a
// query's answer as a reading or a status form, never as text: no file outside src/io includes this header
// (scripts_raw_replies_stay_in_the_link lists the few still moving off it).
#include "io/exchange.h"
#include "io/queryanswer.h"

// Sends `query` and returns the reply line (before its line feed); empty on failure, time-out, in
// simulation, and while another query is in progress. `timeoutSeconds` picks the time-out class; on
// RS-232 a time-out below 1 s counts as 1 s.
QString QueryCommand(int offset, const QString& query, int timeoutSeconds);
// As above; `lost` (when given) says whether the query got no reply: asked, and no whole reply line came
// (time-out, connection closed), or not sent (the link out of step, another step in progress). Never lost in
// simulation.
QString QueryCommand(int offset, const QString& query, int timeoutSeconds, bool* lost);
// As above; `loss` (when given) says what became of a query that got no reply (lostlink.h), and is empty
// (Kind::None) when the reply came: Silent (no whole reply within the time-out, or the read failed),
// Closed, OutOfStep (not written: the link still owes the reply it names), InUse, or Unreadable (a reply
// longer than the reply bound: no reading, and the rest of it owed).
QString QueryCommand(int offset, const QString& query, int timeoutSeconds, LinkLoss* loss);

// SendCommand for a run (RunOutcome::Send); `check` gets its error check's read. A command queued behind a
// step gives the empty text and a `deferred` check: it is no failure, and its check's finding goes to
// status-bar panel 1.
QString SendCommandRead(int offset, const QString& command, ErrorQueueRead* check);

// The answer of a reply that came as `reply` to `query`: the link's own readers, and a test's or a fuzz
// target's made-up reply. A window's simulation asks for SimulatedState (queryanswer.h).
QueryAnswer ReplyAnswer(const QString& query, const QString& reply);
