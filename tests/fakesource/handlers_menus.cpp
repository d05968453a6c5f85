// Commands of the setup files and the Applications menu that the other topics do not take: the output
// count, the IEC 61000-4-11 mode and the trigger-synchronisation source.
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

void RegisterMenuHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("SYSTem:CONFigure:NOUTputs"), [](FakeSource& src, const ScpiCommand& c) {
        const QString a = c.argText.trimmed().toUpper();
        src.SetValue(QStringLiteral("SYST:CONF:NOUT"), a.startsWith(QLatin1String("THR")) ? QStringLiteral("3")
                                                                                         : QStringLiteral("1"));
    });
    for (const char* pattern : {"IEC411:STATe", "TRIGger:SYNChronous:SOURce"}) {
        const QString key = QLatin1String(pattern);
        s.Register(key, [key](FakeSource& src, const ScpiCommand& c) { src.SetValue(key, c.argText); });
        s.Register(key + QLatin1Char('?'), [key](FakeSource& src, const ScpiCommand&) { src.Reply(src.Value(key)); });
    }
}
