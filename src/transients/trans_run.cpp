#include "transients/trans_run.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "link/reading.h"
#include "measure/state.h"
#include "link/predicates.h"
#include "core/roundhalfeven.h"
#include "io/transports.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

constexpr int kTransRunQueryTimeout = 2;
constexpr long long kContinuousCount = 200000000;

bool Hvt(const TransientContext& ctx) { return ctx.series == QLatin1String("HVT"); }
bool Simulation() { return !SourceConnected(); }
bool IsIdle(const StateReply& reply) { return reply.StartsWith(QStringLiteral("IDLE")); }

// The run has lost its source (a query or a check left without a reply, as its outcome keeps it): the run
// ends, after an abort and the restore.
class ReplyLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A query of the run whose reply the run needs: a reply left out ends the run (its outcome keeps what
// became of the query).
QueryAnswer Ask(RunOutcome& run, const QString& query)
{
    const QueryAnswer answer = run.Ask(0, query, kTransRunQueryTimeout);
    if (!answer.Came()) throw ReplyLost(answer.Cause().toStdString());
    return answer;
}

// A reading of the run (no reply ends the run as Ask does). In simulation nothing is asked: not taken.
SourceReading AskReading(RunOutcome& run, const QString& query)
{
    return Ask(run, query).Reading();
}

// A reading the list is built from: one that is not a number ends the run before the list goes out, as
// the list would carry a value the source did not give. In simulation it is 0 (nothing is asked).
float ListStartReading(RunOutcome& run, const QString& query)
{
    const SourceReading r = AskReading(run, query);
    if (r.Taken() || Simulation()) return r.ValueOr(0.0f);
    throw std::runtime_error((r.Cause() + QStringLiteral("; the list is built from it and was not sent")).toStdString());
}

// A queue read of the run taken into its outcome: one that got no reply ends the run as a lost source
// (the run's failure then names the lost check, once: "no reply from the source to "*esr?"").
void TakeTransientRead(RunOutcome& outcome, const RunErrors& read)
{
    outcome.TakeEndsRun(read);
    if (read.IsLost()) throw ReplyLost(read.LostCause().toStdString());
}

template <typename F, typename... A> auto CallHook(const F& f, A&&... a)
{
    if constexpr (std::is_void_v<decltype(f(std::forward<A>(a)...))>) {
        if (f) f(std::forward<A>(a)...);
    } else {
        return f ? f(std::forward<A>(a)...) : decltype(f(std::forward<A>(a)...)){};
    }
}

// Stop before the list starts: the set-up ends at once and the run closes.
struct SetUpStopped {};

} // namespace

QString TransientListSetupCommand(const TransientRunSettings& s, const TransientContext& ctx, long long count)
{
    const QString step = s.stepAuto ? QStringLiteral("LIST:STEP AUTO") : QStringLiteral("list:step once");
    const QString counted = step + QStringLiteral(";:LIST:COUN ") + QString::number(count);
    if (ctx.outputMode == ModeDc)
        return QStringLiteral(":INST:COUP NONE;:") + counted
             + (s.phase[0] ? QStringLiteral(";:volt:mode list;:volt:slew:mode list") : QString());
    return QStringLiteral("ABORT;:INST:COUP NONE;:") + counted
         + (Hvt(ctx) ? QStringLiteral(";:FREQ:SLEW:MODE LIST") : QStringLiteral(";:FREQ:MODE LIST;:FREQ:SLEW:MODE LIST"));
}

QString TransientPhaseModeCommand(int phase, bool list, const TransientContext& ctx, bool advanced)
{
    const QString mode = list ? QStringLiteral("list") : QStringLiteral("fix");
    QString c = QStringLiteral(":inst:nsel %1;:volt:mode %2;:volt:slew:mode %2").arg(phase + 1).arg(mode);
    if (advanced && ctx.outputMode != ModeDc && !Hvt(ctx)) c += QStringLiteral(";:func:mode ") + mode;
    return c;
}

QString TransientFixedModeCommand(const TransientContext& ctx, bool threePhase, bool acqSync)
{
    QString c;
    if (ctx.outputMode != ModeDc)
        c = Hvt(ctx) ? QStringLiteral("FREQ:MODE FIX;:FREQ:SLEW:MODE FIX;")
                     : QStringLiteral("FREQ:MODE FIX;:FREQ:SLEW:MODE FIX;:FUNC:MODE FIX;");
    if (acqSync) c += QStringLiteral(":OUTP:TTLT:SOUR BOT;:OUTP:TTLT 0;");
    c += threePhase ? QStringLiteral(":INST:COUP ALL;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX")
                    : QStringLiteral(":INST:NSEL 1;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX");
    return c;
}

QStringList TransientSteadyStateCommands(const TransientContext& ctx, bool threePhase, bool returnSteady,
                                         const std::array<float, 3>& steadyDc)
{
    QStringList out;
    if (returnSteady) {
        const bool dc = ctx.outputMode == ModeDc;
        const std::array<float, 3>& v = dc ? steadyDc : ctx.steadyVolt;
        const QString kind = dc ? QStringLiteral("dc") : QStringLiteral("ac");
        const auto f = [](float x) { return FormatNumber(x, QStringLiteral("##0.0")); };
        if (threePhase) {
            out << QStringLiteral("inst:coup none;:inst:nsel 1;:volt:%1 ").arg(kind) + f(v[0])
                << QStringLiteral("inst:nsel 2;:volt:%1 ").arg(kind) + f(v[1])
                << QStringLiteral("inst:nsel 3;:volt:%1 ").arg(kind) + f(v[2]);
        } else {
            out << QStringLiteral("volt:%1 ").arg(kind) + f(v[0]);
        }
        if (!dc) out << QStringLiteral("freq ") + FormatNumber(ctx.steadyFreq, QStringLiteral("##0.00"));
    }
    out << (returnSteady ? QStringLiteral("LIST:MODE BOT") : QStringLiteral("LIST:MODE EOT"));
    return out;
}

bool TransientRunner::StartRefused(TransientTable& table, TransientContext& ctx, const TransientRunSettings& s)
{
    const auto refuse = [this](const QString& text) { CallHook(mHooks.message, text, int(vbInformation)); };
    if (EventTypeCode(table.at(1, ColType)) == EvEmpty) {
        refuse(QStringLiteral("First list data point is empty. Nothing to do."));
        return true;
    }
    for (int r = 1; r <= kTransientRows; ++r)
        for (int c = 2; c <= kTransientCols; ++c) {
            const QString text = CheckTransientCell(table, r, c, ctx);
            if (!text.isEmpty()) {
                refuse(text);
                return true;
            }
        }
    CallHook(mHooks.enableControls, false);
    const bool threePhase = gPhaseMode == PhaseThree;
    ctx.phaseMask = threePhase ? (s.phase[0] ? 1 : 0) + (s.phase[1] ? 2 : 0) + (s.phase[2] ? 4 : 0) : 1;
    if (ctx.phaseMask == 0) {
        refuse(QStringLiteral("WARNING : No phase selected for transient\r\n"
                              "execution. You MUST select at least one phase.\r\nExecution will be aborted."));
        CallHook(mHooks.enableControls, true);
        return true;
    }
    if (const QString capacity = CheckListCapacity(table, ctx); !capacity.isEmpty()) {
        refuse(capacity);
        CallHook(mHooks.enableControls, true);
        return true;
    }
    return false;
}

void TransientRunner::Run(TransientTable& table, TransientContext ctx, const TransientRunSettings& s)
{
    if (mRunning) return;
    mRunning = true;
    mSent = false;
    mListStarted = false;
    mReleased = false;
    // The run lasts for this call: its scope finishes it on every way out.
    const RunOutcome::Scope scope = mOutcome.Begin();
    // A Stop left over from before this run is forgotten; one pressed from now on counts.
    mStopRequested = false;
    CallHook(mHooks.setRunning, true);
    if (StartRefused(table, ctx, s)) {
        CallHook(mHooks.setRunning, false);
        mRunning = false;
        return;
    }

    QString error;
    bool lost = false;       // the error is a reply the source left out
    bool restored = false;
    try {
        CallHook(mHooks.beginMonitor);
        bool go = true;
        const bool relayOpen = gOutputOn == 0;
        if (relayOpen) {
            go = CallHook(mHooks.message,
                      QStringLiteral("WARNING: Output relay is not closed. Running this test \r\n"
                                     "will cause the output relay to close and power will\r\n"
                                     "be applied to the EUT. Do you wish to continue?"),
                      int(vbOKCancel | vbExclamation)) == vbOK;
        }
        // A Stop that came while a box of the start was open (the relay question, the log file's; the
        // program's end) is the answer: nothing of the run goes out.
        if (go && !mStopRequested) {
            mSent = true;
            // What the queues hold before the run's first command are not the run's (every unit's: a
            // multi-unit system's further units are restored too).
            if (mOutcome.DiscardEndsRun()) throw ReplyLost(mOutcome.LinkFailure().toStdString());
            if (relayOpen) {
                // Closed from the command on: the operator's Open while it goes out or in the wait below leaves
                // it open.
                gOutputOn = 1;
                mOutcome.SendNoCheck(0, QStringLiteral("outp 1"));
                WaitSeconds(0.6f);
                CallHook(mHooks.outputChanged);
            }
            Sequence(table, ctx, s, restored);
        }
    } catch (const ReplyLost& e) {
        error = QString::fromStdString(e.what());
        lost = true;
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    }
    if (!error.isEmpty() && !restored) {
        try {
            // A source that only stopped replying may still run the list: it is aborted once (a Stop has
            // sent its own abort already).
            if (lost && !mStopRequested) mOutcome.SendNoCheck(0, QStringLiteral("abort"));
            // The source and its trigger output leave list mode also after an error.
            Restore(ctx, s);
        } catch (const std::exception&) {
        }
    }

    // A list the source refused (or reported errors for) did not run as programmed: the end names the
    // source's errors, never a completion. A lost source is the outcome's already; another failure is named
    // as it came, unless a refusal ended the run first.
    if (!error.isEmpty() && !lost) mOutcome.Fail(error);
    mOutcome.Finish();
    TransientEndTexts texts = TransientEndTextsFor(mOutcome.TheEnd(), s.popup);
    // The operator opened the relay while the run was set up: it ended before its ":init", nothing started.
    if (mOutcome.TheEnd().outputOpened && mSent && !mListStarted) {
        texts.status = QString::fromLatin1(kNotStartedOutputOpenedText);
        if (!texts.box.isEmpty()) texts.box = texts.status;
    }
    CallHook(mHooks.status, texts.status);
    CallHook(mHooks.setRunning, false);
    try {
        // A run the program's end stopped before it sent anything asks the source nothing more.
        if (s.monitor && !mReleased) CallHook(mHooks.measurePass);
    } catch (const std::exception&) {
    }
    try {
        CallHook(mHooks.endMonitor);
    } catch (const std::exception&) {
    }
    // The stop, the restore and the measurement pass have gone out: the boxes of the end do not hold the
    // source (nor the program's end).
    mReleased = true;
    if (!texts.box.isEmpty()) CallHook(mHooks.message, texts.box, texts.icon);
    mRunning = false;
    CallHook(mHooks.enableControls, true);
}

StateReply TransientRunner::PollTrigState(const QString& query) { return Ask(mOutcome, query).State(); }

void TransientRunner::Sequence(TransientTable& table, TransientContext& ctx, const TransientRunSettings& s, bool& restored)
{
    const bool multi = bIsMultiController(gModelIndex);
    const bool threePhase = gPhaseMode == PhaseThree;
    const bool advanced = gOption[OptAdv] == 1;
    const auto stopped = [this] { return mStopRequested; };
    try {
        StateReply reply;
        do {
            mOutcome.SendNoCheck(0, QStringLiteral("abort"));
            Delay(200);
            reply = PollTrigState(QStringLiteral("trig:stat?"));
        } while (!IsIdle(reply) && !Simulation() && !stopped());
        if (stopped()) throw SetUpStopped{};
        long long count = RoundHalfEven(ToSingle(s.count));
        mOutcome.SendNoCheck(0, QStringLiteral("OUTP:TTLT:MODE TRIG"));
        mOutcome.SendNoCheck(0, QStringLiteral("OUTP:TTLT:STAT ON"));
        mOutcome.SendNoCheck(0, QStringLiteral("outp:ttlt:sour list;:outp:ttlt 1"));
        if (!s.trigAssigned) {
            if (!Hvt(ctx)) mOutcome.SendNoCheck(0, QStringLiteral("LIST:TTLT 1"));
            CallHook(mHooks.clearTransSync);
        }
        const bool acqSync = gAcqSyncToTransient == 1;
        ctx.acqSync = acqSync;
        static const char* kSources[3] = {"trig:tran:sour imm", "trig:tran:sour ext", "trig:tran:sour bus"};
        mOutcome.SendNoCheck(0, QString::fromLatin1(kSources[std::clamp(s.trigSource, 0, 2)]));
        mOutcome.SendNoCheck(0, s.stepAuto ? QStringLiteral("list:step auto") : QStringLiteral("list:step once"));
        if (s.continuous) {
            CallHook(mHooks.status, QStringLiteral("Transient Execution in continuous mode..."));
            count = kContinuousCount;
        }
        mOutcome.SendNoCheck(0, QStringLiteral("abort"));
        WaitSeconds(0.05f, mStopRequested);
        mOutcome.SendNoCheck(0, TransientListSetupCommand(s, ctx, count));
        if (acqSync)
            mOutcome.SendNoCheck(0, QStringLiteral(":sens:swe:offs ") + FormatNumber(double(gAcqOffset), QStringLiteral("###0.0"))
                                      + QStringLiteral(";:sens:swe:tint ") + FormatNumber(gAcqInterval, QStringLiteral("###0.0"))
                                      + QStringLiteral(";:outp:ttlt:sour list;:outp:ttlt 1;:trig:acq:sour ttlt"));
        mOutcome.SendNoCheck(0, TransientPhaseModeCommand(0, ctx.phaseMask & 1, ctx, advanced));
        if (threePhase) {
            if (!IsSplitPhase(gModelIndex)) mOutcome.SendNoCheck(0, TransientPhaseModeCommand(1, ctx.phaseMask & 2, ctx, advanced));
            mOutcome.SendNoCheck(0, TransientPhaseModeCommand(2, ctx.phaseMask & 4, ctx, advanced));
        }
        float acqTimeMs = 0;
        // The capture's time from the interval the source set; the one just programmed where it gives none.
        if (acqSync) acqTimeMs = AskReading(mOutcome, QStringLiteral("sens:swe:tint?")).ValueOr(gAcqInterval) * 4096 / 1000;
        gTransientStarted = false;
        bool armed = false;
        int lastRow = FindLastEventRow(table, 1);
        if (stopped()) throw SetUpStopped{};
        if (!multi) {
            const bool dc = ctx.outputMode == ModeDc;
            const QString kind = dc ? QStringLiteral(";:volt:dc?") : QStringLiteral(";:volt:ac?");
            TransientRunningState running;
            const int phases = threePhase ? 3 : 1;
            for (int p = 0; p < phases; ++p)
                running.volt[size_t(p)] = ListStartReading(mOutcome, QStringLiteral("inst:nsel %1").arg(p + 1) + kind);
            mOutcome.SendNoCheck(0, QStringLiteral("inst:coup all"));
            WaitSeconds(0.05f, mStopRequested);
            // A stop in the wait asks nothing more of the source.
            if (stopped()) throw SetUpStopped{};
            if (!dc) {
                if (!ctx.absolute && !s.useSteady) running.freq = ctx.fnom;
                else running.freq = ListStartReading(mOutcome, QStringLiteral("freq?"));
            }
            const QString list = dc ? BuildDCList(table, ctx, 1, lastRow, running) : BuildACList(table, ctx, 1, lastRow, running);
            WaitSeconds(0.3f, mStopRequested);
            if (stopped()) throw SetUpStopped{};
            mOutcome.SendNoCheck(0, list);
            const QString phaseCell = table.at(1, ColStartPhase);
            const int trigger = RoundHalfEven(ctx.triggerStep);
            armed = acqSync && trigger >= 1 && trigger <= lastRow;
            if (!phaseCell.isEmpty()) {
                mOutcome.SendNoCheck(0, dc ? QStringLiteral(":init:cont 0")
                                         : QStringLiteral(":init:cont 0;:trig:sync:phas ")
                                               + FormatNumber(ToSingle(phaseCell), QStringLiteral("##0.0"))
                                               + QStringLiteral(";:trig:sync:sour phas"));
            } else if (!dc) {
                mOutcome.SendNoCheck(0, QStringLiteral("trig:sync:sour imm"));
            }
            if (stopped()) throw SetUpStopped{};
            if (armed) {
                mOutcome.SendNoCheck(0, QStringLiteral(":init:acq;:init"));
                gTransientStarted = true;
            } else {
                mOutcome.SendNoCheck(0, QStringLiteral(":init"));
            }
            mListStarted = true;
        }
        // The errors of the set-up and the start: a list the source refused is stopped at once, as a Stop
        // stops it, and the run restores and ends naming the refusal.
        TakeTransientRead(mOutcome, mOutcome.ReadErrors());
        if (mOutcome.Refused()) {
            mOutcome.SendNoCheck(0, QStringLiteral("abort"));
            throw SetUpStopped{};
        }
        const float pass = multi ? 0.0f : SumRowDuration(table, 1, lastRow, ctx);
        const double expected = double(pass) * double(count);
        const qint64 start = Clock::NowMs();
        const float entered = ToSingle(s.count);
        bool delayed = false;
        for (;;) {
            count = std::max<long long>(count - 1, 0);
            if (!s.continuous)
                CallHook(mHooks.status, QStringLiteral("Transient Execution pass number ") + QString::number(double(entered) - double(count)));
            if (s.monitor) {
                // One measurement for each pass; an armed capture on the NI GPIB library first has its
                // acquisition time.
                if (armed && SourceInterface().waitsForArmedCapture && !delayed) {
                    Delay(acqTimeMs);
                    delayed = true;
                }
                CallHook(mHooks.measurePass);
            }
            WaitSeconds(pass, mStopRequested);
            // Errors of a pass: the list is stopped as a Stop stops it; the box comes once the source is
            // restored.
            TakeTransientRead(mOutcome, mOutcome.ReadErrors());
            if (mOutcome.Refused()) {
                mOutcome.SendNoCheck(0, QStringLiteral("abort"));
                break;
            }
            const StateReply state = PollTrigState(QStringLiteral("TRIG:STAT?"));
            if (IsIdle(state) || count == 0 || (Clock::NowMs() - start) / 1000.0 >= expected || stopped()) break;
        }
    } catch (const SetUpStopped&) {
    }
    // Idle poll, then the abort loop when the source is not idle yet.
    StateReply reply;
    do {
        WaitSeconds(0.1f, mStopRequested);
        reply = PollTrigState(QStringLiteral("TRIG:STAT?"));
    } while (!IsIdle(reply) && !Simulation() && !stopped());
    if (!IsIdle(reply)) {
        do {
            mOutcome.SendNoCheck(0, QStringLiteral("abort"));
            Delay(200);
            reply = PollTrigState(QStringLiteral("trig:stat?"));
        } while (!IsIdle(reply) && !Simulation() && !stopped());
    }
    restored = true;
    Restore(ctx, s);
}

void TransientRunner::Restore(const TransientContext& ctx, const TransientRunSettings& s)
{
    const bool threePhase = gPhaseMode == PhaseThree;
    std::array<float, 3> dc{};
    for (size_t p = 0; p < 3; ++p) dc[p] = gPhase[p].DcOffset;
    mOutcome.SendNoCheck(0, TransientFixedModeCommand(ctx, threePhase, gAcqSyncToTransient == 1));
    for (const QString& c : TransientSteadyStateCommands(ctx, threePhase, s.returnSteady, dc)) mOutcome.SendNoCheck(0, c);
    if (bIsMultiController(gModelIndex))
        for (int unit = 1; unit <= 2; ++unit) mOutcome.SendNoCheck(unit, QStringLiteral("VOLT:MODE FIX;:VOLT:SLEW:MODE FIX"));
    mOutcome.SendNoCheck(0, QStringLiteral("OUTP:TTLT:STAT OFF"));
    mOutcome.SendNoCheck(0, QStringLiteral("OUTP:TTLT:MODE FSTR"));
}

void TransientRunner::Stop(const TransientRunSettings& s)
{
    // A run that has sent its restore sends nothing more; one that has sent nothing yet (its relay question
    // open) will send nothing: the Stop's own commands below are all that goes out.
    if (mRunning && mReleased) return;
    mStopRequested = true;
    if (mRunning && !mSent) mReleased = true;
    // Clicked while the run waits for a reply, the commands are queued: the error read is left to the
    // run (it would find the exchange in use), and the window shows the stop once they have gone out.
    const bool queued = ExchangeInUse();
    SendCommandNoCheck(0, QStringLiteral("abort"));
    WaitSeconds(0.05f);
    const QString errors = queued ? QString() : GetSourceErrors();
    if (!errors.isEmpty() && !ErrorCheckLost(errors)) {
        SendCommandNoCheck(0, QStringLiteral("*cls"));
        Delay(50);
        SendCommandNoCheck(0, QStringLiteral("abort"));
        SendCommandNoCheck(0, QStringLiteral("*cls"));
        Delay(50);
        SendCommandNoCheck(0, QStringLiteral("abort"));
    }
    SendCommandNoCheck(0, QStringLiteral("OUTP:TTLT:STAT OFF"));
    const std::weak_ptr<int> alive = mAlive;
    const QString stopped = TransientStopStatus(mOutcome.TheEnd());
    const auto shown = [this, alive, stopped] {
        if (alive.expired()) return;
        CallHook(mHooks.status, stopped);
        // The controls come back; Start only once the stopped run has closed (the window's hook asks IsRunning).
        CallHook(mHooks.enableControls, true);
    };
    // The last command shows the stop once it has gone out.
    QList<QPair<int, QString>> tail{{0, QStringLiteral("OUTP:TTLT:MODE FSTR")}};
    if (bIsMultiController(gModelIndex) && SourceInterface().addressesUnits)
        for (int unit = 1; unit <= 2; ++unit)
            if (s.phase[size_t(unit)]) tail.append({unit, QStringLiteral("abort")});
    for (qsizetype i = 0; i < tail.size(); ++i) {
        if (i + 1 == tail.size()) SendCommandNoCheckThen(tail[i].first, tail[i].second, shown);
        else SendCommandNoCheck(tail[i].first, tail[i].second);
        if (tail[i].first > 0) WaitSeconds(0.05f);
    }
}
