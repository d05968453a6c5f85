// The front-panel display (window state, mode, eight text lines of 40 characters) and the regenerative
// (sink) settings per phase with the regenerate state and the immediate output relay.
//
// Values a test may set: "DISP:TEXT<n>" the text of line n (1..8) as the display holds it;
// "OUTP:IMM:REPLY" a scripted reply to "OUTP:IMM?" ("<none>": no reply).
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

namespace {

void Setting(FakeSource& s, const char* pattern, const char* key, const char* initial, bool perPhase)
{
    s.RegisterSetting(QLatin1String(pattern), QLatin1String(key), QLatin1String(initial), perPhase);
}

// A SCPI string argument without its quotes (doubled quotes made single); other text as it is.
QString TrimQuotes(const QString& arg)
{
    if (arg.size() < 2 || !arg.startsWith(QLatin1Char('"')) || !arg.endsWith(QLatin1Char('"'))) return arg;
    return arg.mid(1, arg.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

QString LineKey(FakeSource& src) { return QStringLiteral("DISP:TEXT") + src.Value(QStringLiteral("DISP:TEXT:ROW"), QStringLiteral("1")); }

} // namespace

void RegisterDisplayHandlers(FakeSource& s)
{
    Setting(s, "DISPlay:WINDow:STATe", "DISP:WIND:STAT", "1", false);
    s.Register(QStringLiteral("DISPlay:MODE"), [](FakeSource& src, const ScpiCommand& c) {
        const QString m = c.argText.toUpper();
        src.SetValue(QStringLiteral("DISP:MODE"), m.startsWith(QLatin1String("TEXT")) ? QStringLiteral("TEXT")
                                                  : m.startsWith(QLatin1String("MEAS")) ? QStringLiteral("MEAS")
                                                                                        : QStringLiteral("NORM"));
    });
    s.Register(QStringLiteral("DISPlay:MODE?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(src.Value(QStringLiteral("DISP:MODE"), QStringLiteral("NORM")));
    });
    // "disp:text:loc <row>,<column>" picks the line the next text command or query uses.
    s.Register(QStringLiteral("DISPlay:TEXT:LOCation"), [](FakeSource& src, const ScpiCommand& c) {
        src.SetValue(QStringLiteral("DISP:TEXT:ROW"), c.Arg(0));
    });
    s.Register(QStringLiteral("DISPlay:TEXT[:DATA]"), [](FakeSource& src, const ScpiCommand& c) {
        const QString t = c.argText;
        if (!t.startsWith(QLatin1Char('"')) || !t.endsWith(QLatin1Char('"')) || t.size() < 2)
            return src.PushError(-151, QStringLiteral("Invalid string data"));
        src.SetValue(LineKey(src), TrimQuotes(t).left(40));
    });
    s.Register(QStringLiteral("DISPlay:TEXT[:DATA]?"), [](FakeSource& src, const ScpiCommand&) {
        const QString text = src.Value(LineKey(src));
        src.Reply(QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"'));
    });

    // Regenerative settings per phase.
    Setting(s, "REGulate:UNDer:VOLTage", "REG:UND:VOLT", "110.5", true);
    Setting(s, "REGulate:OVER:VOLTage", "REG:OVER:VOLT", "270.0", true);
    Setting(s, "REGulate:DEViation:FREQuency", "REG:DEV:FREQ", "0.50", true);
    Setting(s, "REGulate:DELay:FREQuency", "REG:DEL:FREQ", "5.000", true);
    Setting(s, "REGulate:DELay:OUTPut", "REG:DEL:OUTP", "5.000", true);
    Setting(s, "REGulate:CURRent", "REG:CURR", "10.0", true);
    s.Register(QStringLiteral("REGulate:STATe"), [](FakeSource& src, const ScpiCommand& c) {
        const QString a = c.argText.toUpper();
        src.SetValue(QStringLiteral("regstat"), a == QLatin1String("ON") || a == QLatin1String("1") ? QStringLiteral("1")
                                                                                                  : QStringLiteral("0"));
    });
    // The immediate output relay follows the relay state ("outp", see the front-panel topic).
    s.Register(QStringLiteral("OUTPut:IMMediate"), [](FakeSource& src, const ScpiCommand& c) {
        const QString a = c.argText.toUpper();
        src.SetValue(QStringLiteral("outp"), a == QLatin1String("ON") || a == QLatin1String("1") ? QStringLiteral("1")
                                                                                               : QStringLiteral("0"));
    });
    s.Register(QStringLiteral("OUTPut:IMMediate?"), [](FakeSource& src, const ScpiCommand&) {
        const QString scripted = src.Value(QStringLiteral("OUTP:IMM:REPLY"));
        if (scripted == QLatin1String("<none>")) return;
        src.Reply(scripted.isEmpty() ? src.Value(QStringLiteral("outp"), QStringLiteral("0")) : scripted);
    });
}
