// The unbalance test's per-phase voltage modes: "VOLT:MODE" and "VOLT:SLEW:MODE" are kept for the phase
// chosen with INST:NSEL (or all phases under INST:COUP ALL) as well as for the whole source, so a test can
// see which phases went to list mode. (The per-phase list points are the list topic's; the trigger state,
// the arm, the initiate busy for the list's dwell with "listTiming", the angles and the sample arrays per
// phase are the readback, services, fluctuation and capture topics'.)
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

void RegisterUnbalanceHandlers(FakeSource& s)
{
    for (const char* key : {"VOLT:MODE", "VOLT:SLEW:MODE"}) {
        const QString k = QLatin1String(key);
        const QString pattern = k == QLatin1String("VOLT:MODE") ? QStringLiteral("[SOURce:]VOLTage:MODE")
                                                                 : QStringLiteral("[SOURce:]VOLTage:SLEW:MODE");
        s.Register(pattern, [k](FakeSource& src, const ScpiCommand& c) {
            src.SetValue(k, c.argText);
            src.SetPhaseValue(k, c.argText);
        });
    }
}
