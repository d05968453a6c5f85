// Commands the main window's front panel sends, beyond the settings of handlers_readback.cpp (whose keys
// it shares): the current maximum per phase, a relay that can be told not to follow, the phase count,
// the output mode, "*OPC?" with a scripted number of busy answers, the configuration check, remote and
// local, setup registers, clipped-sine level, coupling and regulation switches.
//
// Values the tests set (FakeSource::SetValue):
//   "relayStuck"      "1": the relay ignores OUTP commands
//   "opcBusy"         number of "*OPC?" answers "0" before "1"
//   "currMax"         answer to "CURR? MAX" (default "30.0"); "currMax<n>" for phase n alone
//   "currReply"       answer to "CURR?" (default the programmed limit)
//   "SYST:CONF:NOUT"  answer to "SYST:CONF:NOUT?" ("ONE", "THREE"; empty: an empty line)
//   "sysver"          answer to "SYST:VER?" (default "1999.0"; empty: an empty line)
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

namespace {

bool IsMax(const ScpiCommand& c) { return c.argText.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0; }

bool IsOn(const QString& arg)
{
    return arg.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0 || arg == QLatin1String("1");
}

} // namespace

void RegisterFrontPanelHandlers(FakeSource& s)
{
    // The current-limit maximum the source allows for the addressed phase.
    s.Register(QStringLiteral("[SOURce:]CURRent?"), [](FakeSource& src, const ScpiCommand& c) {
        const QString key = IsMax(c) ? QStringLiteral("currMax") : QStringLiteral("currReply");
        QString v = src.Value(key + QString::number(src.SelectedPhase()));
        if (v.isEmpty()) v = src.Value(key);
        if (v.isEmpty()) v = IsMax(c) ? QStringLiteral("30.0") : src.PhaseValue(QStringLiteral("CURR"));
        src.Reply(v == QLatin1String("<none>") ? QString() : v);
    });

    // Relay: "1" closed, "0" open.
    s.SetValue(QStringLiteral("OUTP"), QStringLiteral("0"));
    s.Register(QStringLiteral("OUTPut[:STATe]"), [](FakeSource& src, const ScpiCommand& c) {
        if (src.Value(QStringLiteral("relayStuck")) == QLatin1String("1")) return;
        src.SetValue(QStringLiteral("OUTP"), IsOn(c.argText) ? QStringLiteral("1") : QStringLiteral("0"));
    });

    // Output mode, answered in capitals.
    s.Register(QStringLiteral("[SOURce:]MODE"), [](FakeSource& src, const ScpiCommand& c) {
        src.SetValue(QStringLiteral("MODE"), c.argText.toUpper());
    });

    // Phase count.
    s.Register(QStringLiteral("SYSTem:CONFigure[:NOUTputs]"), [](FakeSource& src, const ScpiCommand& c) {
        src.SetValue(QStringLiteral("SYST:CONF:NOUT"), c.argText.startsWith(QLatin1String("one"), Qt::CaseInsensitive)
                                                           ? QStringLiteral("ONE") : QStringLiteral("THREE"));
    });

    // Completion: "0" for the scripted number of polls, then "1".
    s.Register(QStringLiteral("*OPC?"), [](FakeSource& src, const ScpiCommand&) {
        const int busy = src.Value(QStringLiteral("opcBusy"), QStringLiteral("0")).toInt();
        if (busy > 0) {
            src.SetValue(QStringLiteral("opcBusy"), QString::number(busy - 1));
            src.Reply(QStringLiteral("0"));
        } else {
            src.Reply(QStringLiteral("1"));
        }
    });

    // Switches the panel sends that no read-back asks for.
    s.Register(QStringLiteral("[SOURce:]FUNCtion:SHAPe:CSINe"), [](FakeSource& src, const ScpiCommand& c) {
        src.SetPhaseValue(QStringLiteral("CSIN"), c.argText);
    });
    s.RegisterSetting(QStringLiteral("SENSe:COUPling"), QStringLiteral("SENS:COUP"), QStringLiteral("AC"), false);
    s.RegisterSetting(QStringLiteral("REGulate:STATe"), QStringLiteral("REG:STAT"), QStringLiteral("0"), false);

    // Configuration check.
    s.SetValue(QStringLiteral("sysver"), QStringLiteral("1999.0"));
    s.Register(QStringLiteral("SYSTem:VER?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(src.Value(QStringLiteral("sysver")));
    });
    s.Register(QStringLiteral("SYSTem:VER"), [](FakeSource& src, const ScpiCommand& c) {
        src.SetValue(QStringLiteral("sysverSet"), c.argText);
    });

    // Remote and local, setup registers (recalling one never saved is an error).
    s.Register(QStringLiteral("SYSTem:REMote"), [](FakeSource& src, const ScpiCommand&) {
        src.SetValue(QStringLiteral("remote"), QStringLiteral("1"));
    });
    s.Register(QStringLiteral("SYSTem:LOCal"), [](FakeSource& src, const ScpiCommand&) {
        src.SetValue(QStringLiteral("remote"), QStringLiteral("0"));
    });
    s.Register(QStringLiteral("*SAV"), [](FakeSource& src, const ScpiCommand& c) {
        src.SetValue(QStringLiteral("reg") + c.argText, QStringLiteral("1"));
    });
    s.Register(QStringLiteral("*RCL"), [](FakeSource& src, const ScpiCommand& c) {
        if (src.Value(QStringLiteral("reg") + c.argText).isEmpty()) src.PushError(-221, QStringLiteral("Settings conflict"));
    });
}
