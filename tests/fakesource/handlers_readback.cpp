// Commands and queries of the identification and the read-backs: limits, configuration, power-on
// setup, present settings per phase (behind INST:NSEL), waveform catalogue, trigger state.
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

namespace {

// A query answered from a source-wide value.
void ValueQuery(FakeSource& s, const char* pattern, const char* key)
{
    const QString k = QLatin1String(key);
    s.Register(QLatin1String(pattern), [k](FakeSource& src, const ScpiCommand&) { src.Reply(src.Value(k)); });
}

// A source-wide setting: the command stores its argument, the query answers it.
void ValueSetting(FakeSource& s, const char* pattern, const char* key)
{
    const QString k = QLatin1String(key);
    s.Register(QLatin1String(pattern), [k](FakeSource& src, const ScpiCommand& c) { src.SetValue(k, c.argText); });
    s.Register(QLatin1String(pattern) + QLatin1Char('?'),
               [k](FakeSource& src, const ScpiCommand&) { src.Reply(src.Value(k)); });
}

// A per-phase setting (the phase chosen with INST:NSEL, or every phase under INST:COUP ALL).
void PerPhaseSetting(FakeSource& s, const char* pattern, const char* key)
{
    const QString k = QLatin1String(key);
    s.Register(QLatin1String(pattern),
               [k](FakeSource& src, const ScpiCommand& c) { src.SetPhaseValue(k, c.argText); });
    s.Register(QLatin1String(pattern) + QLatin1Char('?'),
               [k](FakeSource& src, const ScpiCommand&) { src.Reply(src.PhaseValue(k)); });
}

// A query that only firmware of the new syntax knows: old firmware reports an undefined header.
bool RefusedByOldFirmware(FakeSource& src)
{
    if (!src.Profile().oldSyntax) return false;
    src.PushError(-113, QStringLiteral("Undefined header"));
    return true;
}

// "MAX"/"MIN" argument of a limit query ("" when none).
QString Bound(const ScpiCommand& c) { return c.Arg(0).toUpper().left(3); }

} // namespace

void RegisterReadbackHandlers(FakeSource& s)
{
    // Limits and configuration.
    ValueQuery(s, "LIMit:FREQuency?", "LIM:FREQ");
    ValueQuery(s, "LIMit:VOLTage?", "LIM:VOLT");
    ValueQuery(s, "LIMit:CURRent?", "LIM:CURR");
    ValueQuery(s, "LIMit:PHASe?", "LIM:PHAS");
    ValueQuery(s, "SYSTem:CONFigure?", "SYST:CONF");
    ValueQuery(s, "SYSTem:CONFigure:NOUTputs?", "SYST:CONF:NOUT");
    ValueSetting(s, "MEASure:ARRay:MODE", "ARRAY");
    ValueQuery(s, "OUTPut:RI:LEVel?", "OUTP:RI:LEV");
    s.Register(QStringLiteral("OUTPut:RI:MODE?"), [](FakeSource& src, const ScpiCommand&) {
        if (!RefusedByOldFirmware(src)) src.Reply(src.Value(QStringLiteral("OUTP:RI:MODE")));
    });
    s.Register(QStringLiteral("OUTPut:TTLTrg"), [](FakeSource& src, const ScpiCommand& c) {
        src.SetValue(QStringLiteral("OUTP:TTLT"), c.argText);
    });
    s.Register(QStringLiteral("SYSTem:RWLock"), [](FakeSource& src, const ScpiCommand&) {
        src.SetValue(QStringLiteral("RWL"), QStringLiteral("1"));
    });

    // Power-on setup.
    ValueQuery(s, "PONSetup:NOUTputs?", "PONS:NOUT");
    PerPhaseSetting(s, "PONSetup:VOLTage", "PONS:VOLT");
    PerPhaseSetting(s, "PONSetup:CURRent", "PONS:CURR");
    ValueSetting(s, "PONSetup:FREQuency", "PONS:FREQ");
    ValueSetting(s, "PONSetup:OUTPut", "PONS:OUTP");
    ValueSetting(s, "PONSetup:WGRoup", "PONS:WGR");
    ValueSetting(s, "PONSetup:VRANge", "PONS:VRANGE");
    ValueSetting(s, "PONSetup:VOLTage:MODE", "PONS:VOLT:MODE");
    ValueSetting(s, "PONSetup:OLOad", "PONS:OLO");
    ValueSetting(s, "PONSetup:SENSe", "PONS:SENS");
    s.Register(QStringLiteral("PONSetup:ALC?"), [](FakeSource& src, const ScpiCommand&) {
        if (!RefusedByOldFirmware(src)) src.Reply(src.Value(QStringLiteral("PONS:ALC")));
    });

    // Present settings.
    ValueSetting(s, "[SOURce:]FREQuency", "FREQ");
    ValueSetting(s, "[SOURce:]FREQuency:MODE", "FREQ:MODE");
    ValueSetting(s, "SOURce:MODE", "MODE");
    ValueSetting(s, "[SOURce:]VOLTage:RANGe", "RANG");
    ValueSetting(s, "[SOURce:]CURRent:PROTection:STATe", "CURR:PROT:STAT");
    ValueSetting(s, "[SOURce:]CURRent:PROTection:DELay", "CURR:PROT:DEL");
    ValueSetting(s, "[SOURce:]VOLTage:ALC", "ALC");
    ValueSetting(s, "[SOURce:]VOLTage:SENSe", "SENS");
    ValueSetting(s, "OUTPut:ZNET", "ZNET");
    ValueSetting(s, "OUTPut[:STATe]", "OUTP");
    PerPhaseSetting(s, "[SOURce:]VOLTage", "VOLT");
    PerPhaseSetting(s, "[SOURce:]VOLTage:DC", "VOLT:DC");
    PerPhaseSetting(s, "[SOURce:]VOLTage:OFFSet", "VOLT:OFFS");
    PerPhaseSetting(s, "[SOURce:]CURRent", "CURR");
    PerPhaseSetting(s, "[SOURce:]PHASe", "PHAS");
    PerPhaseSetting(s, "[SOURce:]FUNCtion", "FUNC");
    PerPhaseSetting(s, "OUTPut:IMPedance:REAL", "IMP:REAL");
    PerPhaseSetting(s, "OUTPut:IMPedance:REACtive", "IMP:REAC");
    PerPhaseSetting(s, "OUTPut:IMPedance[:STATe]", "IMP");
    // Limits of the impedance and of the AC voltage ("... ? max").
    s.Register(QStringLiteral("OUTPut:IMPedance:REAL?"), [](FakeSource& src, const ScpiCommand& c) {
        const QString b = Bound(c);
        src.Reply(b.isEmpty() ? src.PhaseValue(QStringLiteral("IMP:REAL")) : src.Value(QStringLiteral("IMP:REAL:") + b));
    });
    s.Register(QStringLiteral("OUTPut:IMPedance:REACtive?"), [](FakeSource& src, const ScpiCommand& c) {
        const QString b = Bound(c);
        src.Reply(b.isEmpty() ? src.PhaseValue(QStringLiteral("IMP:REAC")) : src.Value(QStringLiteral("IMP:REAC:") + b));
    });
    PerPhaseSetting(s, "[SOURce:]VOLTage:AC", "VOLT");
    s.Register(QStringLiteral("[SOURce:]VOLTage:AC?"), [](FakeSource& src, const ScpiCommand& c) {
        src.Reply(Bound(c) == QLatin1String("MAX") ? src.PhaseValue(QStringLiteral("VMAX"))
                                                   : src.PhaseValue(QStringLiteral("VOLT")));
    });
    // Clipped-sine level; "thd" is a parameter only new firmware takes.
    s.Register(QStringLiteral("[SOURce:]FUNCtion:CSINe?"), [](FakeSource& src, const ScpiCommand& c) {
        if (!c.Arg(0).isEmpty() && RefusedByOldFirmware(src)) return;
        src.Reply(src.PhaseValue(QStringLiteral("CSIN")));
    });

    // Waveform catalogue, IEC 61000-4-13 mode, transient trigger system.
    ValueQuery(s, "TRACe:CATalog?", "CAT");
    ValueSetting(s, "IEC413:STATe", "IEC413");
    s.Register(QStringLiteral("IEC413:STATe"), [](FakeSource& src, const ScpiCommand& c) {
        const QString a = c.argText.toUpper();
        src.SetValue(QStringLiteral("IEC413"), a == QLatin1String("OFF") || a == QLatin1String("0")
                                                   ? QStringLiteral("0") : QStringLiteral("1"));
    });
    ValueQuery(s, "TRIGger:STATe?", "TRIG:STAT");
    s.Register(QStringLiteral("ABORt"), [](FakeSource& src, const ScpiCommand&) {
        src.SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
    });
}
