#pragma once
// A simulated SCPI power source for the tests (and the `fakesource` program). It parses what it
// receives, keeps per-phase state, an error queue and the event status register, answers queries
// (with faults when asked to), and logs every line it receives with a time stamp on the shared clock.
//
// Thread-safe: a server thread feeds it while a test reads its log. Command handlers run with the
// source locked and may call every public member.
//
// Adding commands: write a Register...Handlers(FakeSource&) function in a file of your own and list it
// in fakesource/handlers.cpp. Handlers registered later win over earlier ones, so a test can script a
// reply by registering its own handler.
#include "fakesource/scpi.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

// What the source says about itself.
struct FakeProfile {
    QString identity = QStringLiteral("KORVANTH,KQ3000iX,12345,REV 4.40");   // "*IDN?"
    QString options = QStringLiteral("0,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0"); // "*OPT?"
    double firmware = 4.40;
    bool oldSyntax = false;   // firmware that wants the old command syntax (informational)
    // Limit and fixed queries: header pattern -> reply, e.g. {"LIMit:VOLTage?", "300"}.
    QMap<QString, QString> limits;
};

// Faults to inject.
struct FakeFaults {
    bool silent = false;        // answer no query
    int silentFromLine = 0;     // from this received line on (1 = the first), answer no query (0: never)
    int replyDelayMs = 0;       // each reply leaves this long (clock ms) after its query
    QString lateAt;             // the replies of a line containing this text (any case) ...
    int lateAtMs = 0;           // ... leave this long (clock ms) after it instead (the replies after it wait for them)
    int lateRepeat = -1;        // how many such lines are answered late (-1: every one)
    QString lateReplyText;      // when set, what a line answered late answers instead of its own reply
    bool splitReply = false;    // each reply in two halves
    int splitGapMs = 50;        // clock ms between the halves
    bool leadingNul = false;    // each reply starts with a NUL
    bool crlf = false;          // replies end with CR LF instead of LF
    QString errorAfter;         // after a line containing this text (any case) ...
    int errorCode = -222;       // ... push this error into the queue
    QString errorText = QStringLiteral("Data out of range");
    int errorRepeat = 1;        // how many times the injection fires (-1: every time)
    int errorAfterSkip = 0;     // lines containing errorAfter passed over before the first injection
    // When set, the error queued above (by errorAfter or a refusal) is an entry with no number: the source
    // flags an execution error and answers "SYST:ERR?" with this text for it.
    QString errorReply;
    // A refusal: a line containing this text (any case) is logged but not carried out: none of its
    // commands takes effect and a query in it gets no reply; the error above (errorCode, errorText) is
    // queued instead. `refuseRepeat` lines are refused (-1: every one).
    QString refuseAt;
    int refuseRepeat = -1;
    bool refuseWholeLine = false;   // refuseAt is the whole line (trailing blanks aside), not a part of it
    // Scripted stops, each at the `...Count`-th received line containing the text (any case), counted
    // from SetFaults on; that line is logged and is itself not answered.
    QString silentAt;           // from there on, answer no query
    int silentAtCount = 1;
    QString closeAt;            // there, close the connection (TCP; also answers nothing more)
    int closeAtCount = 1;
    // A query line containing this text (any case; texts separated by "|" are alternatives) is carried out
    // but gets no reply: nothing is queued, and the replies after it are not held. `unansweredRepeat` lines
    // are left so (-1: every one).
    QString unansweredAt;
    int unansweredRepeat = -1;
    // IEEE 488.2's rules of the message exchange: a new message that comes while a reply is unread (queued,
    // not yet taken) drops that reply and queues -410 "Query INTERRUPTED"; a bus read when there is nothing
    // to say (no reply queued or on its way) queues -420 "Query UNTERMINATED" and the read times out; a query
    // after "*IDN?" (whose response is indefinite) in the same message is not answered and queues -440
    // "Query UNTERMINATED after indefinite response".
    bool ieee4882 = false;
    // The error queue never empties: "*esr?" always flags a command error (32) and every "SYST:ERR?" names one
    // (-100 "Command error"), whatever was queued.
    bool queueNeverEmpty = false;
    // The event status enable register: the source knows no "*ESE" at all (each "*ESE" and "*ESE?" is an
    // undefined header, -113, and a query gets no reply), or its "*ESE?" answers the register plus this
    // (modulo 256).
    bool noEse = false;
    int eseAnswerAdds = 0;
    // The bits of the event status enable register the source implements: "*ESE <n>" keeps `n & eseKeeps`
    // (0xBD: only those IEEE 488.2 makes mandatory, without request control and user request).
    int eseKeeps = 0xFF;
    // The replies of a line containing this text (any case) end with a carriage return alone, no line feed
    // (`crOnlyRepeat` lines; -1: every one).
    QString crOnlyAt;
    int crOnlyRepeat = -1;
    // The replies of a line containing this text (any case) are cut after their first `cutKeeps` bytes, with
    // no line end (`cutRepeat` lines; -1: every one).
    QString cutAt;
    int cutRepeat = -1;
    int cutKeeps = 0;
    // Each query of a line is answered on a line of its own, not joined by ";" in one response message
    // (no IEEE 488.2 source does so).
    bool linePerQuery = false;
    // The reply of a line containing this text (any case) is sent `floodLines` times, each line its own write
    // `floodGapMs` (clock ms) after the one before (the replies after it wait for them): a faulty source, or a
    // stuck buffer, sending on after its reply. `floodRepeat` lines are answered so (-1: every one).
    // With `floodGapMaxMs` above `floodGapMs`, each gap is drawn from floodGapMs..floodGapMaxMs by `floodSeed`.
    QString floodAt;
    int floodLines = 1;
    int floodGapMs = 1;
    int floodGapMaxMs = 0;
    quint32 floodSeed = 1;
    int floodRepeat = 1;
    // At the line containing this text (any case) the source stops answering and sends, from then on, one
    // byte ("7") each `trickleMs` without a line feed (`trickleBytes` of them).
    QString trickleAt;
    int trickleMs = 1000;
    int trickleBytes = 600;
};

struct FakeLogEntry {
    qint64 timeMs = 0;   // Clock::NowMs() when the line was complete
    QByteArray raw;      // the bytes of the line, without its line feed
    qint64 endByte = 0;  // the source's count of bytes received (BytesReceived) once the line and its line feed had come
    QString text() const { return QString::fromLatin1(raw); }
};

class FakeSource {
public:
    using Handler = std::function<void(FakeSource&, const ScpiCommand&)>;

    explicit FakeSource(const FakeProfile& profile = {});
    ~FakeSource();
    FakeSource(const FakeSource&) = delete;
    FakeSource& operator=(const FakeSource&) = delete;

    // ---- Handlers.
    void Register(const QString& pattern, Handler handler);
    // A stored setting: the command stores its argument text, the query ("pattern?") answers it.
    // Per phase: stored for the phase chosen with INST:NSEL, or all phases under INST:COUP ALL.
    void RegisterSetting(const QString& pattern, const QString& key, const QString& initial, bool perPhase);

    // Lenient: commands (not queries) that no handler knows are taken without an error. Off at first:
    // an unknown header gives -113 "Undefined header".
    void SetLenient(bool lenient);

    // ---- For handlers.
    void Reply(const QString& text);
    void Reply(const QByteArray& bytes);          // raw bytes, e.g. a definite-length block
    void PushError(int code, const QString& text);
    // An entry that "SYST:ERR?" answers with `reply` as it is (no number); it flags an execution error.
    void PushUnnumberedError(const QString& reply);
    // The oldest error as `n,"text"` (removed from the queue), or `0,"No error"`.
    QString PopError();
    // The event status register's value; reading clears it.
    int TakeEventStatus();
    // Empties the error queue and the event status register.
    void ClearStatus();
    // Stored values (text as received). Phase 1..3; 0 = the phase selected with INST:NSEL. Read by a test on
    // the application's thread, these and the error queue and status register below first take in every
    // byte the program has written so far, as the log does (SetLogBarrier); a handler reads them as they stand.
    QString PhaseValue(const QString& key, int phase = 0) const;
    void SetPhaseValue(const QString& key, const QString& value);   // honours INST:COUP
    QString Value(const QString& key, const QString& fallback = {}) const;
    void SetValue(const QString& key, const QString& value);
    int SelectedPhase() const;
    bool Coupled() const;
    void SelectPhase(int phase);
    void SetCoupled(bool all);

    // ---- Profile and faults.
    FakeProfile Profile() const;
    void SetProfile(const FakeProfile& profile);
    FakeFaults Faults() const;
    void SetFaults(const FakeFaults& faults);

    // ---- Traffic (any thread).
    // Bytes as they arrive on the wire; complete lines are handled at once.
    void Feed(const QByteArray& bytes);
    // Bytes from the GPIB bus: the replies they ask for are read over the bus (TakeOutput) and not
    // written to a TCP client or the pty, as a source answers on the interface that asked.
    void FeedFromBus(const QByteArray& bytes);
    // Whether the last bytes fed came over the bus.
    bool BusTalks() const;
    // A bus read begins (the source is addressed to talk): under the IEEE 488.2 rules (FakeFaults::ieee4882)
    // a source with no reply queued or on its way queues -420; false then (nothing will come).
    bool AddressedToTalk();
    // A new message on the bus while `unread` bytes of a reply wait for the bus to take them: under the
    // IEEE 488.2 rules they are dropped and -410 is queued; true when so (the caller drops them).
    bool InterruptsUnreadReply(bool unread);
    // Output whose time has come (pops it); *nextDueMs is the clock time of the next pending output, or -1.
    QByteArray TakeOutput(qint64 nowMs, qint64* nextDueMs = nullptr);
    // The bus's device clear: drops a line not yet whole and every reply not yet taken (also one still
    // delayed by replyDelayMs); the state, the error queue and the status register stay.
    void DeviceClear();
    // Queues bytes nobody asked for (stale input for the program), due at once.
    void Emit(const QByteArray& bytes);
    // Called (from the feeding thread) whenever output was queued.
    void SetOutputNotifier(std::function<void()> notify);
    // Called (from the feeding thread, with the source locked) when a scripted fault closes the connection.
    void SetCloseNotifier(std::function<void()> close);
    // Whether a scripted fault has gone silent or closed the connection (the line that did it is logged).
    bool FaultFired() const;
    // Whether replies are still on their way (queued, due or not, and not yet taken by the server or the bus).
    bool HoldsReplies() const;

    // ---- Log (any thread).
    // Read on the application's thread, the log first takes in every byte the program has written so far
    // (SetLogBarrier: FakeLink counts what the program's interface objects handed on and waits until the
    // source has had it all): a test that reads it right after an action sees the action's last line, however
    // late a loaded machine delivers it. The waits below read it as it stands.
    QList<FakeLogEntry> Log() const;
    QStringList Lines() const;               // the logged lines as text
    // The logged lines that came after the source's count of bytes received was `mark` (FakeLink::WrittenUpTo
    // taken at a moment marks what the program had written by then): what came after a step, with no clearing.
    QStringList LinesAfter(qint64 mark) const;
    QByteArray ReceivedBytes() const;        // every byte received, in order
    // How many bytes the source has received since it was made, whatever the log holds (ClearLog keeps
    // the count): with FakeLogEntry::endByte, what came before a given moment of the sender.
    qint64 BytesReceived() const;
    // Whether output whose time has come waits for the server to take it (any thread; while a line is being
    // handled, the answer waits for it).
    bool OwesOutput(qint64 nowMs) const;
    void ClearLog();   // on the application's thread, once the bytes written so far have come (SetLogBarrier)
    // Waits (yielding to the caller's event loop) until at least `count` lines are logged. The time-out is
    // in real milliseconds: bytes travel in real time, however fast a test runs the clock.
    bool WaitForLines(int count, int timeoutMs = 3000) const;
    // Waits the same way until the last logged line is `line` (the end of an exchange the program has
    // already written, which may still be on its way through the socket). Lines are compared with the
    // blanks around them aside.
    bool WaitForLastLine(const QString& line, int timeoutMs = 3000) const;
    // The same until the log ends with `lines`, in this order: an end whose last line also stands earlier
    // (a restore that closes with the command an Abort's own steps close with).
    bool WaitForLastLines(const QStringList& lines, int timeoutMs = 3000) const;
    // The same until `count` logged lines contain `text` (any case, as the faults find their line): a line
    // the program may have written more after, or a command inside a compound line.
    bool WaitForLine(const QString& text, int count = 1, int timeoutMs = 3000) const;

    // Waits (bounded) until the bytes written to the source so far have come in; run before a read of the
    // log on the application's thread (FakeLink installs it). Not run from within itself or a wait below.
    void SetLogBarrier(std::function<void()> barrier);

    // Error queue and event status register (tests).
    QStringList ErrorQueue() const;
    int EventStatus() const;

private:
    struct Entry {
        ScpiPattern pattern;
        Handler handler;
    };
    struct Pending {
        QByteArray bytes;
        qint64 dueMs;
    };
    void FeedFrom(const QByteArray& bytes, bool bus);
    void HandleLine(const QByteArray& raw);
    bool Dispatch(const ScpiCommand& cmd);
    // The error a fault queues: errorCode and errorText, or an entry without a number (errorReply).
    void PushFaultError();
    void QueueReply(QByteArray reply);
    int BlockEnd(int from) const;

    mutable std::recursive_mutex mMutex;
    FakeProfile mProfile;
    FakeFaults mFaults;
    QList<Entry> mHandlers;
    QByteArray mInput;
    QByteArray mReceived;
    QList<FakeLogEntry> mLog;
    int mLinesHandled = 0;   // every line received, whatever the log holds
    qint64 mBytesHandled = 0;   // the bytes of those lines, their line feeds included
    QList<Pending> mOutput;
    qint64 mLastDueMs = 0;
    int mLineDelayMs = 0;      // the reply delay of the line being handled
    bool mCrOnlyLine = false;  // the replies of the line being handled end with a carriage return alone
    bool mCutLine = false;     // ... are cut short (FakeFaults::cutKeeps), with no line end
    QStringList mReplyParts;   // replies of the line being handled
    QList<QByteArray> mRawReplies;
    QList<QPair<int, QString>> mErrors;
    int mEsr = 0;
    bool mLenient = false;
    int mSelectedPhase = 1;
    bool mCoupled = false;
    QMap<QString, QString> mValues;
    QMap<QString, QString> mPhaseValues[3];
    void PassLogBarrier() const;
    QList<FakeLogEntry> LogAsItStands() const;
    std::function<void()> mLogBarrier;
    mutable bool mInBarrier = false;
    std::function<void()> mNotify;
    std::function<void()> mClose;
    bool mBusTalks = false;
    int mSilentMatches = 0, mCloseMatches = 0;
    bool mFaultFired = false;
};

// True for the error-queue reads ("*ESR?", "SYST:ERR?") the exchange sends after its commands.
bool IsErrorQueueRead(const QString& line);
// True for the lines the exchange writes to bring a link that owes a reply back in step: the marker
// ("*ESE?;*ESE <a>;*ESE?;*ESE <b>;*ESE?;*ESE <c>;*ESE?") and the register's set-back after its answer
// ("*ESE <e>").
bool IsLinkMarker(const QString& line);
// The answer a source gives the marker written as `line` when its event status enable register holds
// `enable`: "<enable>;<a>;<b>;<c>" (empty when `line` is no marker).
QByteArray MarkerAnswerFor(const QString& line, int enable);
// `lines` without the exchange's own lines: the error-queue reads and the markers; each trimmed when `trim`.
QStringList WithoutErrorQueueReads(const QStringList& lines, bool trim = false);
