// The measurement of the test-table windows: the readings of a phase that the other topics do not
// answer (apparent power, the measured frequency, the fundamental current's angle, the THD readings per
// phase). The frequency slew is the list runs' topic's.
//
// Values the tests set (FakeSource::SetValue); "<key><n>" for phase n alone wins over "<key>":
//   "powApp"      "FETC:POW:AC:APP?" in kW ("0.500")
//   "fetcFreq"    "FETC:FREQ?" ("400.0")
//   "harmPhase"   "FETC:CURR:HARM:PHAS? 1" in degrees ("0")
//   "currThd", "voltThd"   "FETC:CURR:HARM:THD?", "FETC:VOLT:HARM:THD?" ("3.40", "1.20")
//   A value "<none>" makes the source answer with an empty line.
// "FREQ:SLEW" (the slew rate last programmed) is kept by the list runs' topic.
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

namespace {

void PhaseReadout(FakeSource& s, const QString& pattern, const QString& key, const QString& fallback)
{
    s.Register(pattern, [key, fallback](FakeSource& src, const ScpiCommand&) {
        QString v = src.Value(key + QString::number(src.SelectedPhase()));
        if (v.isEmpty()) v = src.Value(key, fallback);
        src.Reply(v == QLatin1String("<none>") ? QString() : v);
    });
}

} // namespace

void RegisterTableMeasHandlers(FakeSource& s)
{
    PhaseReadout(s, QStringLiteral("FETCh:POWer:AC:APParent?"), QStringLiteral("powApp"), QStringLiteral("0.500"));
    PhaseReadout(s, QStringLiteral("FETCh:FREQuency?"), QStringLiteral("fetcFreq"), QStringLiteral("400.0"));
    PhaseReadout(s, QStringLiteral("FETCh:CURRent:HARMonic:PHASe?"), QStringLiteral("harmPhase"), QStringLiteral("0"));
    PhaseReadout(s, QStringLiteral("FETCh:CURRent:HARMonic:THD?"), QStringLiteral("currThd"), QStringLiteral("3.40"));
    PhaseReadout(s, QStringLiteral("FETCh:VOLTage:HARMonic:THD?"), QStringLiteral("voltThd"), QStringLiteral("1.20"));
}
