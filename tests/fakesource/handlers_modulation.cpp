// The interharmonic generator (state, amplitude coupling, frequency, reference voltage and amplitude,
// kept as sent and answered as kept) and the fixed voltage slew rate that a modulation run positions
// and restores with.
//
// Values the tests set (FakeSource::SetValue) to script a reply: "IHAR:STAT", "IHAR:COUP", "IHAR:FREQ",
// "IHAR:REF", "IHAR:VOLT" (an empty value answers with an empty line).
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

void RegisterModulationHandlers(FakeSource& s)
{
    struct Plain { const char* pattern; const char* key; const char* initial; };
    static const Plain kGenerator[] = {
        {"IHARmonics:STATe", "IHAR:STAT", "0"},
        {"IHARmonics:COUPling", "IHAR:COUP", "ON"},
        {"IHARmonics:FREQuency", "IHAR:FREQ", "100"},
        {"IHARmonics:REFerence", "IHAR:REF", "120.0"},
        {"IHARmonics:VOLTage", "IHAR:VOLT", "10.0"},
    };
    for (const Plain& p : kGenerator)
        s.RegisterSetting(QLatin1String(p.pattern), QLatin1String(p.key), QLatin1String(p.initial), false);
    s.RegisterSetting(QStringLiteral("[SOURce:]VOLTage:SLEW[:IMMediate]"), QStringLiteral("VOLT:SLEW"),
                      QStringLiteral("MAX"), true);
}
