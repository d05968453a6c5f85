#include "link/predicates.h"

#include "link/runerrors.h"

#include "core/globals.h"
#include "core/host.h"
#include "io/exchange.h"
#include "io/transports.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <vector>

namespace {

// Phases looked at by the setup checks: A alone in single-phase mode, else A, B, C (A, C split-phase).
std::vector<int> TestedPhases()
{
    if (gPhaseMode == PhaseSingle) return {0};
    if (IsSplitPhase(gModelIndex)) return {0, 2};
    return {0, 1, 2};
}

bool Within(float v, float lo, float hi) { return v >= lo && v <= hi; }

template <typename Pred> bool AllPhases(Pred pred)
{
    for (int i : TestedPhases())
        if (!pred(gPhase[i])) return false;
    return true;
}

// Phase A at 0 and, in three-phase mode, C at 180 on split-phase models, else B at 240 and C at 120.
bool AnglesForThreePhaseTests()
{
    if (gPhase[0].PhaseAngle != 0.0f) return false;
    if (gPhaseMode != PhaseThree) return true;
    if (IsSplitPhase(gModelIndex)) return gPhase[2].PhaseAngle == 180.0f;
    return gPhase[1].PhaseAngle == 240.0f && gPhase[2].PhaseAngle == 120.0f;
}

} // namespace

bool bIsMultiController(int modelCode) { return modelCode == 17 || modelCode == 18; }

bool IsSplitPhase(int /*modelCode*/) { return gModelPhaseAngle == 180.0f; }

bool HasProgrammableImpedance(int modelCode)
{
    switch (modelCode) {
    case 0: case 5: case 28: case 40: case 41: case 42: case 43: case 44: case 45:
        return true;
    case 12:
        return gOption[OptAdv] == 1;
    default:
        return false;
    }
}

bool CheckMs704Setup()
{
    if (gOutputMode == ModeDc)
        return AllPhases([](const PhaseSetting& p) {
            return Within(p.DcOffset, 27, 29) || Within(p.DcOffset, 268, 272);
        });
    if (gOutputMode != ModeAc) return false;
    return AllPhases([](const PhaseSetting& p) { return Within(p.Voltage, 113, 118); }) && gFreq == 400.0f &&
           AnglesForThreePhaseTests();
}

bool CheckDo160Setup()
{
    if (gOutputMode == ModeDc)
        return AllPhases([](const PhaseSetting& p) {
            return Within(p.DcOffset, 13, 15) || Within(p.DcOffset, 27, 29);
        });
    if (gOutputMode != ModeAc) return false;
    return AllPhases([](const PhaseSetting& p) {
               return Within(p.Voltage, 114, 116) || Within(p.Voltage, 228, 232);
           }) &&
           Within(gFreq, 360, 800) && AnglesForThreePhaseTests();
}

bool CheckPhaseAngles()
{
    if (gPhaseMode != PhaseThree) return true;
    return AnglesForThreePhaseTests();
}

bool EnsurePhaseRotation()
{
    if (gPhase[0].PhaseAngle == 0.0f && gPhase[1].PhaseAngle == 240.0f && gPhase[2].PhaseAngle == 120.0f)
        return true;
    const QString rotation = QStringLiteral("inst:nsel 2;:phase 240;:inst:nsel 3;:phase 120");
    if (gOutputOn != 0) {
        const QString prompt = QStringLiteral("WARNING: To run the requested test, the phase\r\n"
                                              "rotation of the power source has to be changed to\r\n"
                                              "A = 0°, B = 240° and C = 120°. This requires the\r\n"
                                              "output to be turned off momentarily. Do you wish\r\n"
                                              "to proceed, Yes or No?");
        if (MsgBox(prompt, vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes) return false;
        SendCommandNoCheck(0, QStringLiteral("outp 0"));
        Delay(500);
        SendCommandNoCheck(0, rotation);
        Delay(1000);
        SendCommandNoCheck(0, QStringLiteral("outp 1"));
        Delay(1000);
    } else {
        SendCommandNoCheck(0, rotation);
        WaitSeconds(0.5f);
    }
    // The stored angles follow what was sent, with or without a source.
    gPhase[1].PhaseAngle = 240;
    gPhase[2].PhaseAngle = 120;
    return true;
}

TrigStateWait WaitForTrigState(const bool& abort, const QString& state, bool sendAbort,
                               const std::function<void()>& afterExchange, RunOutcome* run)
{
    TrigStateWait wait;
    if (!SourceConnected()) return wait;
    const auto exchanged = [&afterExchange] {
        if (afterExchange) afterExchange();
    };
    const qint64 start = Clock::NowMs();
    for (;;) {
        if (sendAbort) {
            if (run) run->SendNoCheck(0, QStringLiteral("abort"));
            else SendCommandNoCheck(0, QStringLiteral("abort"));
            Delay(200);
        }
        const QString query = QStringLiteral("trig:stat?");
        const StateReply reply = AskFor(run, 0, query, 2).State();
        exchanged();
        if (!reply.Came()) {
            wait.end = TrigStateEnd::LostReply;
            wait.lostQuery = query;
            wait.loss = reply.Loss();
            return wait;
        }
        // Every entry read is kept: an error of an earlier pass is the caller's to show as much as the last.
        // The runs' reading: a flag without a named entry is an entry too.
        const RunErrors errors = run ? run->ReadErrors() : ReadRunErrors({0});
        wait.errors += errors;
        exchanged();
        if (errors.IsLost()) {
            wait.end = TrigStateEnd::LostReply;
            return wait;
        }
        if (reply.StartsWith(state) || errors.IsClear()) return wait;
        if (abort) {
            wait.end = TrigStateEnd::Stopped;
            return wait;
        }
        if (Clock::NowMs() - start >= kTrigStateWaitLimitMs) {
            wait.end = TrigStateEnd::TimedOut;
            return wait;
        }
    }
}

QString TrigStateTimeoutText(const QString& state) { return QStringLiteral("Time-out waiting for the trigger state ") + state; }

namespace {

// The windows that only wait: a time-out or a lost reply is said in the status bar, the error text returned.
QString WaitTrigStateForStatus(const bool& abort, const QString& state, bool sendAbort)
{
    const TrigStateWait wait = WaitForTrigState(abort, state, sendAbort);
    if (wait.end == TrigStateEnd::TimedOut) host().SetStatusText(1, TrigStateTimeoutText(state));
    if (wait.end == TrigStateEnd::LostReply)
        host().SetStatusText(1, wait.lostQuery.isEmpty() ? wait.errors.text.trimmed() : LostLinkCause(wait.loss));
    return wait.errors.text;
}

} // namespace

QString WaitTrigState(const bool& abort, const QString& state) { return WaitTrigStateForStatus(abort, state, false); }

QString AbortAndWaitTrigState(const bool& abort, const QString& state)
{
    return WaitTrigStateForStatus(abort, state, true);
}

bool SourceConnected() { return SourceInterface().present; }
