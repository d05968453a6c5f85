// Commands of the configuration and power-on windows: clock mode, THD mode, remote inhibit, the
// power-on register and clock mode, and the power-on commands the read-back topic does not take.
// The option reply names each installed option, as the source does ("0" for one not installed): a "1" in
// the profile's flags becomes the option's name, any other text of the profile is sent as written.
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

#include <iterator>

namespace {

void Setting(FakeSource& s, const char* pattern, const char* key, const char* initial)
{
    s.RegisterSetting(QLatin1String(pattern), QLatin1String(key), QLatin1String(initial), false);
}

// A command whose argument is stored under `key` (its query belongs to another topic).
void Store(FakeSource& s, const char* pattern, const char* key)
{
    const QString k = QLatin1String(key);
    s.Register(QLatin1String(pattern), [k](FakeSource& src, const ScpiCommand& c) { src.SetValue(k, c.argText); });
}

const char* const kOptionNames[] = {"SCPI", "NOUT", "ADV", "160", "704", "411", "413", "CLK", "WHM", "ABD", "LF",
                                    "704F", "MB", "B787", "AMD24", "A350", "EW", "LAN", "SNK", "FC", "SNKDC", "MBCount"};

} // namespace

void RegisterSetupHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("*OPT?"), [](FakeSource& src, const ScpiCommand&) {
        QStringList fields = src.Profile().options.split(QLatin1Char(','));
        for (int i = 0; i < fields.size() && i < int(std::size(kOptionNames)); ++i)
            if (fields[i].trimmed() == QLatin1String("1")) fields[i] = QLatin1String(kOptionNames[i]);
        src.Reply(fields.join(QLatin1Char(',')));
    });
    Setting(s, "MEASure:THD:MODE", "THD:MODE", "RMSQ");
    Setting(s, "OUTPut:PON", "OUTP:PON", "RST");
    Setting(s, "PONSetup:CLOCk", "PONS:CLOC", "STAN");
    Store(s, "OUTPut:RI:MODE", "OUTP:RI:MODE");
    Store(s, "OUTPut:RI:LEVel", "OUTP:RI:LEV");
    Store(s, "PONSetup:ALC", "PONS:ALC");
    Store(s, "PONSetup:NOUTputs", "PONS:NOUT");
    s.RegisterSetting(QStringLiteral("PONSetup:PHASe"), QStringLiteral("PONS:PHAS"), QStringLiteral("0"), true);
}
