#include "waveforms/modulation_run.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "link/runerrors.h"
#include "io/waits.h"
#include "platform/clock.h"

#include <algorithm>

namespace {

void Send(const QString& command) { SendCommandNoCheck(0, command); }

template <typename F, typename... A> void Call(const F& hook, A&&... args)
{
    if (hook) hook(std::forward<A>(args)...);
}

} // namespace

ModulationOutcome RunModulation(int mode, const ModulationSettings& s, const ModulationContext& ctx, const bool& abort,
                                const ModulationRunHooks& hooks)
{
    // What the queue holds before the run's first command is not the run's: it is read and dropped. A read
    // left unanswered ends the run before anything is sent.
    if (const RunErrors before = DiscardRunErrors(); before.IsLost()) {
        Call(hooks.status, SentenceStart(before.LostCause()) + QStringLiteral(" - Run aborted"));
        return ModulationOutcome::SourceLost;
    }
    if (gOutputOn == 0) {
        Send(QStringLiteral("outp 1"));
        gOutputOn = 1;
        Call(hooks.outputClosed);
        Delay(600);
    }
    Call(hooks.status, QStringLiteral("Modulation started"));
    const bool voltage = mode != ModFrequency;
    // At least one second: the countdown ends when the remaining seconds reach 0.
    const int runTime = std::max<int>(1, s.RunTime);
    Call(hooks.progressMaximum, runTime);
    Call(hooks.progress, 0);
    Send(QStringLiteral("list:rep 0"));
    if (!ctx.hvt()) Send(QStringLiteral("list:ttlt 0"));
    for (const QString& c : ModulationListCommands(mode, s)) Send(c);
    const QString positioning = PositioningCommand(mode, s, ctx);
    const QString restoring = RestoringCommand(mode, s, ctx);

    ModulationOutcome outcome = ModulationOutcome::SourceError;
    const QString setupErrors = GetSourceErrors();
    if (!setupErrors.isEmpty()) {
        Call(hooks.status, setupErrors + QStringLiteral(" - Run aborted"));
    } else {
        Send(QStringLiteral("trig:tran:source imm;:list:step auto;:trig:coun none"));
        Send(ctx.dc() ? QStringLiteral(":init:cont 0") : QStringLiteral(":init:cont 0;:trig:sync:sour imm"));
        if (voltage) {
            Send(PhasePositioningCommand(s.PhaseSelection, positioning));
            Delay(1000);
        } else {
            Send(positioning);
        }
        Send(QStringLiteral(":init"));

        int remaining = runTime;
        bool aborted = false;
        while (true) {
            DoEvents();
            WaitSeconds(1.0f, abort);
            --remaining;
            Call(hooks.progress, runTime - remaining);
            aborted = abort;
            if (remaining <= 0 || aborted) break;
        }

        Send(QStringLiteral("abort"));
        if (voltage) {
            Send(QStringLiteral("inst:coup all;:") + restoring);
            Delay(1000);
            Send(QStringLiteral("volt:slew max"));
            for (PhaseSetting& p : gPhase) (ctx.dc() ? p.DcOffset : p.Voltage) = s.Average;
        } else {
            Send(restoring);
            gFreq = s.Average;
        }
        outcome = aborted ? ModulationOutcome::Aborted : ModulationOutcome::Completed;
        Call(hooks.status, aborted ? QStringLiteral("Modulation aborted by operator")
                                   : QStringLiteral("Modulation run time completed"));
    }

    Send(QStringLiteral("abort"));
    const QString endErrors = GetSourceErrors();
    if (!endErrors.isEmpty()) Call(hooks.errorMessage, endErrors);
    Call(hooks.progress, 0);
    Send(ModulationFixedModeCommand(mode));
    return outcome;
}

void ResetFixedModes(const ModulationContext& ctx)
{
    for (const QString& c : ResetFixedModeCommands(ctx)) Send(c);
}
