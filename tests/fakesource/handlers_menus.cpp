// Commands of the setup files and the Applications menu that the other topics do not take: the
// IEC 61000-4-11 mode and the trigger-synchronisation source.
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

void RegisterMenuHandlers(FakeSource& s)
{
    for (const char* pattern : {"IEC411:STATe", "TRIGger:SYNChronous:SOURce"}) {
        const QString key = QLatin1String(pattern);
        s.Register(key, [key](FakeSource& src, const ScpiCommand& c) { src.SetValue(key, c.argText); });
        s.Register(key + QLatin1Char('?'), [key](FakeSource& src, const ScpiCommand&) { src.Reply(src.Value(key)); });
    }
}
