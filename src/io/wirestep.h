#pragma once
// The one way onto the wire. Every command and query the program sends (checked and plain commands, queries,
// error-queue reads, block fetches and transfers, the lock's remote and local, the queue when it drains, the
// Interface window's lines, the close's steps, the operator's power-off, the identification and the changes of
// interface) passes one step, and a step exists only once admitted: a WireStep is made by nothing but
// WireAdmission::Open, and a WireAdmission by nothing but AdmitToWire, which decides for a purpose, in this
// order:
//   1. released: once the source has been returned to local control ("SYST:LOC") nothing more goes out, for
//      any purpose;
//   2. owned: while another window's run is under way, what any other window's code asks is refused, never
//      queued, with the run's text (said in status-bar panel 1). The run's own code, code no window runs and a
//      lock the exchange ticks for the run's step go out (the guard answers for the window whose code runs); so
//      do the operator's Open and the close's steps, by their purpose (SourceOwnershipLifted), and a command
//      going out from the queue, whose ownership was decided as it was asked.
// Then the exchange brings a link that owes a reply back in step (wayback.cpp) and paces a checked command
// (exchange.cpp, errorqueue.cpp). Only while a step is held, at the wait depth it was opened at, may a
// transport write (RequireWireStep); a handler run inside a step's wait is deeper and cannot write.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// What a step is for: the admission decides by it.
enum class WirePurpose {
    WindowCode,      // what a window's code (or code no window runs) asks: released, then owned
    RunCode,         // what a run's own code asks: released, then owned (the guard lets the run's window by)
    OperatorOpen,    // the operator's power-off: released only
    CloseSteps,      // the program's close, up to its "SYST:LOC": released only
    LinkUpkeep,      // the identification and the changes of interface: released, then owned
    QueuedCommand,   // a command going out from the queue, admitted as it was asked: released only
};

class WireAdmission;

// A step on the wire, held for the object's lifetime: the transports may write at the wait depth it was opened
// at. Made only by an admission (WireAdmission::Open); moved, never copied.
class WireStep {
public:
    WireStep(WireStep&& other) noexcept;
    WireStep& operator=(WireStep&&) = delete;
    WireStep(const WireStep&) = delete;
    WireStep& operator=(const WireStep&) = delete;
    ~WireStep();
    WirePurpose Purpose() const { return mPurpose; }
    // Whether what the step goes on to write still goes out (false once the source was released meanwhile).
    bool StillGoes() const;

private:
    friend class WireAdmission;
    explicit WireStep(WirePurpose purpose);
    WirePurpose mPurpose;
    bool mHeld = true;
};

// The admission's decision for what the code that runs now asks of the source. Made only by AdmitToWire; read,
// never edited; moved, never copied; opened once: Open() takes the admission (std::move(a).Open()), and an
// admission moved from or opened already opens nothing.
class WireAdmission {
public:
    WireAdmission(WireAdmission&& other) noexcept;
    WireAdmission& operator=(WireAdmission&&) = delete;
    WireAdmission(const WireAdmission&) = delete;
    WireAdmission& operator=(const WireAdmission&) = delete;
    ~WireAdmission() = default;
    // The source was returned to local control: nothing goes out.
    bool Released() const { return mReleased; }
    // Another window's run owns the source: its text (said in status-bar panel 1); empty otherwise.
    const QString& Refusal() const { return mRefusal; }
    // What it was admitted for (the lift's, where lifted).
    WirePurpose Purpose() const { return mPurpose; }
    bool Goes() const { return !mReleased && mRefusal.isEmpty(); }
    // The step, when admitted, not opened before and the source not released since; none otherwise.
    std::optional<WireStep> Open() &&;

private:
    friend WireAdmission AdmitToWire(WirePurpose purpose);
    explicit WireAdmission(WirePurpose purpose) : mPurpose(purpose) {}
    bool mReleased = false;
    QString mRefusal;
    WirePurpose mPurpose;
    bool mSpent = false;   // opened, or moved from
};
// Released first, then owned where the purpose asks it. A refusal is said in status-bar panel 1.
WireAdmission AdmitToWire(WirePurpose purpose);

// The release: the close's "SYST:LOC" has gone out (the close's step marks it); the program's reset forgets it.
void MarkSourceReleased();
void ForgetSourceRelease();

// Whether a transport may write now: a wire step is held, and the code that runs is the step's own (not a
// handler inside one of its waits).
bool WireStepOpenHere();

// Called by every transport before bytes leave it: outside the step the write is refused (ProgramError, nothing
// written) and the watch (when set) is told, naming `what`.
void RequireWireStep(const QString& what);

// Told of every write refused for coming outside the step (the tests fail the test that made it).
using WireWatch = std::function<void(const QString& what)>;
void SetWireWatch(WireWatch watch);

// ---- A run owns the source ----------------------------------------------------------------------------
// While a run is under way (a test, a list, a sequence, a macro, a sweep, a calibration, the Interface window
// while it is open) it alone reaches the source: its own window's code (its steps, its Abort, its prompts,
// what it calls of other windows' procedures) goes out as ever; what any other window asks of the source is
// refused at the exchange, never queued to go out later: a command or a check is not sent, a query gets the
// empty reply (LinkLoss::InUse, the run named as the reason), a fetch or a transfer is not sent, and status-bar
// panel 1 says "The run in "<caption>" is under way; do this after it ends or is stopped.". SendCommand returns
// that text. Code no window's handler runs (the program's start-up, a test calling a procedure) is refused
// nothing; nor are the steps of the program's close and the operator's power-off (SourceOwnershipLifted), which
// lift it for their own code only.
//
// Who owns the source now, as the guard (the run registry) sees it: `refusal` is the text refusing the code
// that runs now (empty when it may reach the source); `runUnderWay` whether any run owns the source at all;
// `runElsewhere` the caption of a run or a capture under way in another window than the asker's (empty when
// none goes on), which holds off that window's starts and its timers' turns (RunHoldingStarts).
struct SourceOwnership {
    QString refusal;
    bool runUnderWay = false;
    QString runElsewhere;
};
// The guard answers for `asker`, the window whose code asks (none: code no window's handler runs, refused
// nothing).
using SourceOwnerGuard = std::function<SourceOwnership(const QObject* asker)>;
void SetSourceOwnerGuard(SourceOwnerGuard guard);
// What the admission would decide for `purpose`, asked of the code that runs now without opening a step or
// saying anything: the text that would refuse it (another window's run owns the source), empty when it would
// go. For a window that decides before it asks (the panel refusing an action whole, a close that leaves the
// source to the run, a read-back not to make): it shows the refusal its own way. The release refuses with no
// text: what is asked after it is not written, whoever asks.
QString AdmissionRefusal(WirePurpose purpose);
// The same for what the code of `asker` would ask (null: code no window's handler runs), wherever it is
// asked from (a follow-up called later on the window's behalf).
QString AdmissionRefusal(WirePurpose purpose, const QObject* asker);

// The caption of the run (or capture) under way in another window than `asker`'s, as the guard answers it for
// `asker`'s code; empty when none goes on. For the start gate and the Interface window's traffic, which refuse
// a start (and skip a timer's turn) while another window's run goes on, naming it.
QString RunHoldingStarts(const QObject* asker);

// For the object's lifetime, what the code that makes it asks of the source goes out under another window's
// run: that code only, at its own wait depth. A handler its waits let run (a timer's turn), and another
// window's follow-up or queued command's `done` it runs on its way, are refused as ever. The program's close
// makes one for its own steps.
// `purpose` says whose steps these are: the operator's Open or the close's steps.
class SourceOwnershipLifted {
public:
    explicit SourceOwnershipLifted(WirePurpose purpose);
    ~SourceOwnershipLifted();
    SourceOwnershipLifted(const SourceOwnershipLifted&) = delete;
    SourceOwnershipLifted& operator=(const SourceOwnershipLifted&) = delete;

private:
    int mOuter;
    WirePurpose mOuterPurpose;
};


// Made by the operator's power-off immediately before its "abort;:outp off" is written, for as long as its
// own commands go out: ownership is lifted for them (SourceOwnershipLifted). From then on what was in progress
// when the operator asked for it never closes the output relay again: the runs under way, the handlers that
// waited below the Open (asked inside their waits), and what they queued (commands behind a step, the actions
// waiting for a step to end). A command of theirs that would close the relay ("outp on", "outp 1",
// "outp:stat on", and a "*rcl", whose register may hold the output on) is not sent, and status-bar panel 1
// says so. What the operator starts afterwards is not held.
class OperatorPowerCut {
public:
    OperatorPowerCut();
    ~OperatorPowerCut() = default;
    OperatorPowerCut(const OperatorPowerCut&) = delete;
    OperatorPowerCut& operator=(const OperatorPowerCut&) = delete;

private:
    SourceOwnershipLifted mLifted{WirePurpose::OperatorOpen};
};
