// Commands of the test-window services: the list and fixed mode commands, the acquisition arm, the
// synchronisation phase, and the AC voltage measurement. (Completion with a scripted busy time, "*OPC?",
// is the front panel's handler: "opcBusy" and "opcBusyUntil".)
//
// Values the tests set (FakeSource::SetValue):
//   "measOffset"    added to the programmed voltage in "MEAS:VOLT:AC?"; "measOffset<n>" for phase n alone
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"
#include "platform/events/clock.h"

void RegisterServicesHandlers(FakeSource& s)
{
    // List and fixed mode, the transient trigger and the acquisition trigger: stored settings.
    struct Plain { const char* pattern; const char* key; const char* initial; };
    static const Plain kSettings[] = {
        {"[SOURce:]VOLTage:MODE", "VOLT:MODE", "FIX"},
        {"[SOURce:]VOLTage:SLEW:MODE", "VOLT:SLEW:MODE", "FIX"},
        {"[SOURce:]FREQuency:SLEW:MODE", "FREQ:SLEW:MODE", "FIX"},
        {"[SOURce:]PHASe:MODE", "PHAS:MODE", "FIX"},
        {"TRIGger:TRANsient:SOURce", "TRIG:TRAN:SOUR", "IMM"},
        {"LIST:STEP", "LIST:STEP", "AUTO"},
        {"OUTPut:TTLTrg:SOURce", "OUTP:TTLT:SOUR", "LIST"},
        {"TRIGger:ACQuire:SOURce", "TRIG:ACQ:SOUR", "IMM"},
        {"INITiate:CONTinuous", "INIT:CONT", "0"},
        {"TRIGger:SYNChronous:PHASe", "TRIG:SYNC:PHAS", "0"},
    };
    for (const Plain& p : kSettings)
        s.RegisterSetting(QLatin1String(p.pattern), QLatin1String(p.key), QLatin1String(p.initial), false);
    s.Register(QStringLiteral("INITiate:ACQuire"), [](FakeSource& src, const ScpiCommand&) {
        src.SetValue(QStringLiteral("acqArmed"), QStringLiteral("1"));
    });
    s.Register(QStringLiteral("INITiate[:IMMediate]"), [](FakeSource& src, const ScpiCommand&) {
        src.SetValue(QStringLiteral("initiated"), QStringLiteral("1"));
        // "trigBusyMs": the transient then runs that long (clock ms); see the IEC 61000-4-11 topic's "TRIG:STAT?".
        const qint64 busy = src.Value(QStringLiteral("trigBusyMs"), QStringLiteral("0")).toLongLong();
        if (busy > 0) src.SetValue(QStringLiteral("trigBusyUntil"), QString::number(Clock::NowMs() + busy));
    });

    // The measured AC voltage of the selected phase: the programmed one plus the scripted offset.
    s.Register(QStringLiteral("MEASure:VOLTage:AC?"), [](FakeSource& src, const ScpiCommand&) {
        if (ReplyNextScripted(src, QStringLiteral("measVoltSeq"))) return;
        QString offset = src.Value(QStringLiteral("measOffset") + QString::number(src.SelectedPhase()));
        if (offset.isEmpty()) offset = src.Value(QStringLiteral("measOffset"), QStringLiteral("0"));
        const double v = src.PhaseValue(QStringLiteral("volt")).toDouble() + offset.toDouble();
        src.Reply(QString::number(v, 'f', 2));
    });
}
