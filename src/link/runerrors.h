#pragma once
// The source's error queue around a run (a transient list, a sequence, a test window's run): one rule
// for every run, written here once.
//
// 1. Before its first command to the source a run empties the queue of each unit it will command
//    (DiscardRunErrors). What the queue holds then was left by someone else (the front panel, the last
//    run's end): it appears in no box, status, result or report. A read the source leaves unanswered is
//    the run's lost source all the same.
// 2. After its set-up and start, and wherever else the run reads, it reads the queue of the units it
//    commanded (ReadRunErrors) and gets one outcome:
//    - Clear: "*esr?" flags no error, or the first "SYST:ERR?" entry is 0 (another read took the entry
//      and left the flag), or the unit is one the interface cannot ask;
//    - Refused: the source's entries, one a line; where the read covers several units, each further
//      unit's entries are led by its phase ("Phase B: -221,"Settings conflict""). A flag whose first
//      entry comes without a number is refused too, the entry naming the flag;
//    - CheckLost: a read got no reply (the entries read before it stand first).
// 3. The run takes each read into its RunOutcome, which decides the run's end once: the first refusal or
//    lost source ends the run and stays its end, whatever follows (a Stop meanwhile makes it neither
//    "User Abort" nor completed); a Stop alone ends it as stopped. The run's own words for its status,
//    box and report result plug into RunOutcome::Say; its end sequence follows Ending().
//
// Reading units 1 and 2 of a multi-unit system reads each unit at its own address (the reads of the
// other windows read address offset 0 only). Other callers of GetSourceErrors (the front panel, the
// terminal, the waveform windows) keep its plain text.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One read of the queues of a run's units.
struct RunErrors {
    enum class State { Clear, Refused, CheckLost };
    State state = State::Clear;
    // As GetSourceErrors gives it: each entry followed by CR LF, the labels of further units before their
    // entries, and last the line of a check that got no reply. Empty when clear.
    QString text;

    bool IsClear() const { return state == State::Clear; }
    bool IsRefused() const { return state == State::Refused; }
    bool IsLost() const { return state == State::CheckLost; }
    // The source's entries (the lost check's line left out), each trimmed.
    QStringList Entries() const;
    // The entries joined by "; ", as the end texts name them.
    QString Named() const;
    // What the lost check says ("the source did not reply to "*esr?""); empty when none was lost.
    QString LostCause() const;
};

// Every unit of the source (address offsets): 0 on an ordinary source; 0, 1, 2 on a multi-unit system, or
// 0 and 2 when it is split-phase.
QList<int> SourceUnitOffsets();

// The queues of `units` (address offsets) in the order given, labelled as above (further units' entries
// also when `labelUnits` and the read covers one unit of several the run commanded); the reads end at the
// first that gets no reply.
RunErrors ReadRunErrors(const QList<int>& units = {0}, bool labelUnits = false);
// `more` read after `read` (the next unit's, or the next phase's): the entries of both; lost when `more` is.
RunErrors& operator+=(RunErrors& read, const RunErrors& more);
// Step 1 above: reads `units` and drops what they held. Clear, or CheckLost when a read got no reply.
RunErrors DiscardRunErrors(const QList<int>& units = {0});
// The entry of a flag whose first "SYST:ERR?" reply held no number, as the end texts name it after "the
// source reported ": `an error flagged by "*esr?" (16) that "SYST:ERR?" did not name (it replied "x")`.
QString UnnamedErrorEntry(const QString& esrReply, const QString& errReply);

// SendCommand within a run: its text, with a flag whose first entry came without a number as an entry of
// its own (the plain text reads it as none).
QString RunSendCommand(int offset, const QString& command);

// A run's own words for each way it can end (empty functions give empty texts).
struct RunEndWords {
    std::function<QString()> completed;
    std::function<QString()> stopped;
    std::function<QString(const RunErrors& refusal)> refused;
    std::function<QString(const QString& failure)> lost;   // the text LoseLink was given, or the lost check's
};

// How a run ends (see 3. above).
class RunOutcome {
public:
    enum class End { Completed, Stopped, Refused, LinkLost };

    // A new run: nothing has ended it.
    void Begin();
    // Takes a queue read; true when it ends the run (refused, or a check left unanswered). A run already
    // ended keeps its first end.
    bool Take(const RunErrors& read);
    // A reply the source left out (a query, a poll), said by `failure`; the first end stays.
    void LoseLink(const QString& failure);
    // The operator's stop (a close, the program's end): the end when nothing else has ended the run.
    void Stop() { mStopped = true; }

    End Ending() const;
    // Refused or lost: the run goes no further than its end sequence.
    bool Ended() const { return mEnd != End::Completed; }
    bool Refused() const { return mEnd == End::Refused; }
    // The source left a reply out (also after a refusal ended the run): nothing more is asked of it, and
    // its restore goes out unchecked.
    bool LinkLost() const { return !mFailure.isEmpty(); }
    // The read that ended the run (refused, or its check lost).
    const RunErrors& Read() const { return mRead; }
    // What lost the source: the first text LoseLink was given, or the lost check's cause.
    const QString& LinkFailure() const { return mFailure; }

    // The run's words for Ending().
    QString Say(const RunEndWords& words) const;

private:
    End mEnd = End::Completed;
    bool mStopped = false;
    RunErrors mRead;
    QString mFailure;
};
