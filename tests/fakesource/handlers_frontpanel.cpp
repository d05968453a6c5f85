// Commands the main window's front panel sends: output values per phase, frequency, current protection,
// relay (with a switch that can be told not to follow), phase count, output mode and range, waveforms,
// the completion query with a scripted number of "busy" answers, ALC, sense, remote/local, registers.
//
// Values the tests set (FakeSource::SetValue):
//   "relayStuck"   "1": the relay ignores OUTP commands
//   "opcBusy"      number of "*OPC?" answers "0" before "1"
//   "opcBusyUntil" clock time (Clock::NowMs) before which "*OPC?" answers "0"
//   "currMax"      answer to "CURR? MAX" (default "30.0"); "currMax<n>" for phase n alone
//   "currReply"    answer to "CURR?" (default the programmed limit)
//   "SYST:CONF:NOUT" answer to "SYST:CONF:NOUT?" ("ONE", "THREE", "fixed THREE")
//   A value "<none>" makes the source answer with an empty line.
//   "voltAcMax"    answer to "VOLT:AC? MAX" (default "150.0")
//   "catalog"      answer to "TRAC:CAT?"
//   "sysver"       answer to "SYST:VER?" ("<none>": an empty line)
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"
#include "platform/events/clock.h"

namespace {

// The first of the values that is set: a test's own override first, then the read-back profile's value.
QString FirstSet(std::initializer_list<QString> values, const QString& fallback)
{
    for (const QString& v : values)
        if (!v.isEmpty()) return v;
    return fallback;
}

bool IsMax(const ScpiCommand& c) { return c.argText.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0; }

bool IsOn(const QString& arg)
{
    return arg.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0 || arg == QLatin1String("1");
}

} // namespace

void RegisterFrontPanelHandlers(FakeSource& s)
{
    // Output values: per phase unless coupled.
    s.RegisterSetting(QStringLiteral("[SOURce:]VOLTage[:LEVel][:IMMediate][:AMPLitude]"), QStringLiteral("volt"),
                      QStringLiteral("0"), true);
    s.RegisterSetting(QStringLiteral("[SOURce:]VOLTage:AC"), QStringLiteral("volt"), QStringLiteral("0"), true);
    s.RegisterSetting(QStringLiteral("[SOURce:]VOLTage:DC"), QStringLiteral("VOLT:DC"), QStringLiteral("0"), true);
    s.RegisterSetting(QStringLiteral("[SOURce:]VOLTage:OFFSet"), QStringLiteral("VOLT:OFFS"), QStringLiteral("0"), true);
    s.RegisterSetting(QStringLiteral("[SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude]"), QStringLiteral("curr"),
                      QStringLiteral("5.0"), true);
    s.RegisterSetting(QStringLiteral("[SOURce:]PHASe[:ADJust]"), QStringLiteral("phas"), QStringLiteral("0"), true);
    s.RegisterSetting(QStringLiteral("[SOURce:]FREQuency[:CW]"), QStringLiteral("freq"), QStringLiteral("60"), false);
    s.RegisterSetting(QStringLiteral("[SOURce:]FREQuency:MODE"), QStringLiteral("FREQ:MODE"), QStringLiteral("FIX"), false);
    s.RegisterSetting(QStringLiteral("[SOURce:]CURRent:PROTection:STATe"), QStringLiteral("CURR:PROT:STAT"), QStringLiteral("0"), false);
    s.RegisterSetting(QStringLiteral("[SOURce:]CURRent:PROTection:DELay"), QStringLiteral("CURR:PROT:DEL"), QStringLiteral("0.1"), false);
    s.RegisterSetting(QStringLiteral("[SOURce:]FUNCtion[:SHAPe]"), QStringLiteral("func"), QStringLiteral("SIN"), true);
    s.RegisterSetting(QStringLiteral("[SOURce:]FUNCtion:SHAPe:CSINe"), QStringLiteral("csin"), QStringLiteral("0"), true);
    s.RegisterSetting(QStringLiteral("[SOURce:]FUNCtion:CSINe"), QStringLiteral("csin"), QStringLiteral("0"), true);
    s.RegisterSetting(QStringLiteral("OUTPut:IMPedance[:STATe]"), QStringLiteral("imp"), QStringLiteral("0"), true);
    s.RegisterSetting(QStringLiteral("OUTPut:ZNET"), QStringLiteral("znet"), QStringLiteral("0"), false);
    s.RegisterSetting(QStringLiteral("IEC413:STATe"), QStringLiteral("iec413"), QStringLiteral("0"), false);
    s.RegisterSetting(QStringLiteral("SENSe:COUPling"), QStringLiteral("senscoup"), QStringLiteral("AC"), false);
    s.RegisterSetting(QStringLiteral("REGulate:STATe"), QStringLiteral("regstat"), QStringLiteral("0"), false);
    s.RegisterSetting(QStringLiteral("[SOURce:]VOLTage:ALC[:STATe]"), QStringLiteral("alc"), QStringLiteral("ON"), false);
    s.RegisterSetting(QStringLiteral("[SOURce:]VOLTage:SENSe[:SOURce]"), QStringLiteral("SENS"), QStringLiteral("INT"), false);
    s.RegisterSetting(QStringLiteral("[SOURce:]VOLTage:RANGe"), QStringLiteral("rang"), QStringLiteral("150"), false);
    s.RegisterSetting(QStringLiteral("[SOURce:]MODE"), QStringLiteral("mode"), QStringLiteral("AC"), false);
    s.SetValue(QStringLiteral("mode"), QStringLiteral("AC"));

    // The source's answers to the mode and range commands.
    s.Register(QStringLiteral("[SOURce:]MODE"), [](FakeSource& src, const ScpiCommand& c) {
        src.SetValue(QStringLiteral("mode"), c.argText.toUpper());
    });

    // Maxima.
    s.Register(QStringLiteral("[SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude]?"), [](FakeSource& src, const ScpiCommand& c) {
        const QString key = IsMax(c) ? QStringLiteral("currMax") : QStringLiteral("currReply");
        QString v = src.Value(key + QString::number(src.SelectedPhase()));
        if (v.isEmpty()) v = src.Value(key);
        if (v.isEmpty()) v = IsMax(c) ? QStringLiteral("30.0") : src.PhaseValue(QStringLiteral("curr"));
        src.Reply(v == QLatin1String("<none>") ? QString() : v);
    });
    s.Register(QStringLiteral("[SOURce:]VOLTage:AC?"), [](FakeSource& src, const ScpiCommand& c) {
        if (!IsMax(c)) return src.Reply(src.PhaseValue(QStringLiteral("volt")));
        src.Reply(FirstSet({src.Value(QStringLiteral("voltAcMax")), src.PhaseValue(QStringLiteral("VMAX"))},
                           QStringLiteral("150.0")));
    });
    s.Register(QStringLiteral("LIMit:VOLTage?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(FirstSet({src.Value(QStringLiteral("limVolt")), src.Value(QStringLiteral("LIM:VOLT"))},
                           QStringLiteral("150,300,0")));
    });

    // Relay.
    s.SetValue(QStringLiteral("outp"), QStringLiteral("0"));
    s.Register(QStringLiteral("OUTPut[:STATe]"), [](FakeSource& src, const ScpiCommand& c) {
        if (src.Value(QStringLiteral("relayStuck")) == QLatin1String("1")) return;
        src.SetValue(QStringLiteral("outp"), IsOn(c.argText) ? QStringLiteral("1") : QStringLiteral("0"));
    });
    s.Register(QStringLiteral("OUTPut[:STATe]?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(src.Value(QStringLiteral("outp"), QStringLiteral("0")));
    });
    s.Register(QStringLiteral("ABORt"), [](FakeSource& src, const ScpiCommand&) {
        src.SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
    });

    // Phase count ("ONE", "THREE", or a text with "FIX" for a source whose count cannot change).
    s.SetValue(QStringLiteral("SYST:CONF:NOUT"), QStringLiteral("THREE"));
    s.Register(QStringLiteral("SYSTem:CONFigure:NOUTputs"), [](FakeSource& src, const ScpiCommand& c) {
        src.SetValue(QStringLiteral("SYST:CONF:NOUT"), c.argText.startsWith(QLatin1String("one"), Qt::CaseInsensitive)
                                                           ? QStringLiteral("ONE") : QStringLiteral("THREE"));
    });
    s.Register(QStringLiteral("SYSTem:CONFigure:NOUTputs?"), [](FakeSource& src, const ScpiCommand&) {
        const QString v = src.Value(QStringLiteral("SYST:CONF:NOUT"));
        src.Reply(v == QLatin1String("<none>") ? QString() : v);
    });

    // Completion: "0" for the scripted number of polls, then "1".
    s.Register(QStringLiteral("*OPC?"), [](FakeSource& src, const ScpiCommand&) {
        const QString until = src.Value(QStringLiteral("opcBusyUntil"));
        if (!until.isEmpty() && Clock::NowMs() < until.toLongLong()) {
            src.Reply(QStringLiteral("0"));
            return;
        }
        const int busy = src.Value(QStringLiteral("opcBusy"), QStringLiteral("0")).toInt();
        if (busy > 0) {
            src.SetValue(QStringLiteral("opcBusy"), QString::number(busy - 1));
            src.Reply(QStringLiteral("0"));
        } else {
            src.Reply(QStringLiteral("1"));
        }
    });

    // Waveform catalogue.
    s.Register(QStringLiteral("TRACe:CATalog?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(FirstSet({src.Value(QStringLiteral("catalog")), src.Value(QStringLiteral("CAT"))},
                           QStringLiteral("\"SINEWAVE,SQUARE,CLIPSINE\"")));
    });

    // Configuration check.
    s.Register(QStringLiteral("SYSTem:VER?"), [](FakeSource& src, const ScpiCommand&) {
        const QString v = src.Value(QStringLiteral("sysver"), QStringLiteral("1999.0"));
        src.Reply(v == QLatin1String("<none>") ? QString() : v);
    });
    s.Register(QStringLiteral("SYSTem:VER"), [](FakeSource& src, const ScpiCommand& c) { src.SetValue(QStringLiteral("sysverSet"), c.argText); });

    // Remote and local, setup registers.
    s.Register(QStringLiteral("SYSTem:REMote"), [](FakeSource& src, const ScpiCommand&) { src.SetValue(QStringLiteral("remote"), QStringLiteral("1")); });
    s.Register(QStringLiteral("SYSTem:LOCal"), [](FakeSource& src, const ScpiCommand&) { src.SetValue(QStringLiteral("remote"), QStringLiteral("0")); });
    s.Register(QStringLiteral("*SAV"), [](FakeSource& src, const ScpiCommand& c) {
        src.SetValue(QStringLiteral("reg") + c.argText, QStringLiteral("1"));
    });
    s.Register(QStringLiteral("*RCL"), [](FakeSource& src, const ScpiCommand& c) {
        if (src.Value(QStringLiteral("reg") + c.argText).isEmpty()) src.PushError(-221, QStringLiteral("Settings conflict"));
    });
}
