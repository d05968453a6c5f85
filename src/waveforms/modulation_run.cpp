#include "waveforms/modulation_run.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "link/runerrors.h"
#include "io/waits.h"
#include "platform/events/clock.h"

#include <algorithm>

namespace {

template <typename F, typename... A> void Call(const F& hook, A&&... args)
{
    if (hook) hook(std::forward<A>(args)...);
}

} // namespace

ModulationOutcome RunModulation(int mode, const ModulationSettings& s, const ModulationContext& ctx, const bool& abort,
                                const ModulationRunHooks& hooks)
{
    // The run records the units it commands; its scope finishes it on every way out.
    RunOutcome run;
    const RunOutcome::Scope scope = run.Begin();
    const auto send = [&run](const QString& command) { run.SendNoCheck(0, command); };
    // What the queue holds before the run's first command is not the run's: it is read and dropped. A read
    // left unanswered ends the run before anything is sent.
    if (run.TakeEndsRun(DiscardRunErrors())) {
        Call(hooks.status, ModulationEndStatus(run.TheEnd(), false));
        return ModulationOutcome::SourceLost;
    }
    if (gOutputOn == 0) {
        send(QStringLiteral("outp 1"));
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
    send(QStringLiteral("list:rep 0"));
    if (!ctx.hvt()) send(QStringLiteral("list:ttlt 0"));
    for (const QString& c : ModulationListCommands(mode, s)) send(c);
    const QString positioning = PositioningCommand(mode, s, ctx);
    const QString restoring = RestoringCommand(mode, s, ctx);

    ModulationOutcome outcome = ModulationOutcome::SourceError;
    // The list the source refused (or a check it left unanswered): the list is not started.
    if (!run.TakeEndsRun(run.ReadErrors())) {
        send(QStringLiteral("trig:tran:source imm;:list:step auto;:trig:coun none"));
        send(ctx.dc() ? QStringLiteral(":init:cont 0") : QStringLiteral(":init:cont 0;:trig:sync:sour imm"));
        if (voltage) {
            send(PhasePositioningCommand(s.PhaseSelection, positioning));
            Delay(1000);
        } else {
            send(positioning);
        }
        send(QStringLiteral(":init"));

        // The start the source refused (or a check it left unanswered): no countdown; the list is stopped
        // and the level restored all the same.
        if (!run.TakeEndsRun(run.ReadErrors())) {
            int remaining = runTime;
            while (true) {
                DoEvents();
                WaitSeconds(1.0f, abort);
                --remaining;
                Call(hooks.progress, runTime - remaining);
                if (abort) run.Stop();
                if (remaining <= 0 || run.StopAsked()) break;
            }
        }

        send(QStringLiteral("abort"));
        if (voltage) {
            send(QStringLiteral("inst:coup all;:") + restoring);
            Delay(1000);
            send(QStringLiteral("volt:slew max"));
            for (PhaseSetting& p : gPhase) (ctx.dc() ? p.DcOffset : p.Voltage) = s.Average;
        } else {
            send(restoring);
            gFreq = s.Average;
        }
        if (!run.Ended()) outcome = run.StopAsked() ? ModulationOutcome::Aborted : ModulationOutcome::Completed;
    }

    send(QStringLiteral("abort"));
    // What the restore left in the queue is shown as it is, before the run's end is said. A source known
    // lost is asked nothing more.
    if (!run.LinkLost()) {
        const RunErrors left = run.ReadErrors();
        if (!left.text.isEmpty()) Call(hooks.errorMessage, left.text);
    }
    Call(hooks.status, ModulationEndStatus(run.TheEnd(), true));
    Call(hooks.progress, 0);
    send(ModulationFixedModeCommand(mode));
    return outcome;
}

void ResetFixedModes(const ModulationContext& ctx)
{
    for (const QString& c : ResetFixedModeCommands(ctx)) SendCommandNoCheck(0, c);
}
