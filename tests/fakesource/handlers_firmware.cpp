// The avionics tests the source carries in its firmware: the DO-160 standard, group and DC category,
// the MIL-STD-704 revision, and the test commands ("*OPC 1;:DO160:NORM:VOLT:SURGE"), after which
// "*OPC?" answers "0" for the test's seconds on the shared clock, then "1". A header that names no
// test is refused as an undefined header; an interruption number the firmware lacks is out of range.
//
// Values the handlers keep (FakeSource::Value):
//   "DO160:STAN", "DO160:GRO", "DO160:CAT", "MIL704:VERS"   the settings as last sent
//   "firmwareSeconds"   when set, every test lasts that many seconds (instead of its own length)
//   "firmwareTests"     the test commands taken, joined by "|"
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"
#include "platform/events/clock.h"

namespace {

struct FirmwareTestDef {
    const char* header;
    int seconds;
    bool numbered;   // takes the interruption test number
    bool level;      // takes a modulation level or depth
};

const FirmwareTestDef kTests[] = {
    {"DO160:NORM:VOLT_FREQ:MIN", 1800, false, false}, {"DO160:NORM:VOLT_FREQ:MAX", 1800, false, false},
    {"DO160:NORM:VOLT:UNB", 1800, false, false},      {"DO160:NORM:FREQ:MOD", 120, false, true},
    {"DO160:NORM:WAV:DIST", 1800, false, false},      {"DO160:NORM:VOLT:MOD", 120, false, true},
    {"DO160:NORM:VOLT:DC:UND", 32, false, false},     {"DO160:NORM:VOLT:SURGE", 330, false, false},
    {"DO160:NORM:VOLT:INT", 3, true, false},          {"DO160:NORM:FREQ:TRAN", 360, false, false},
    {"DO160:NORM:FREQ:VAR", 360, false, false},       {"DO160:EMER:VOLT_FREQ:MIN", 3600, false, false},
    {"DO160:EMER:VOLT_FREQ:MAX", 3600, false, false}, {"DO160:EMER:VOLT:UNB", 1800, false, false},
    {"DO160:ABN:VOLT:MIN", 300, false, false},        {"DO160:ABN:VOLT:MAX", 300, false, false},
    {"DO160:ABN:VOLT:UND", 9, false, false},          {"DO160:ABN:VOLT:OVER", 36, false, false},
    {"DO160:ABN:VOLT:DC:LOW", 720, false, false},     {"DO160:ABN:FREQ:TRAN", 390, false, false},
    {"MIL704:SST:VOLT:LEV", 180, false, false},       {"MIL704:SST:VOLT:MOD", 121, false, false},
    {"MIL704:SST:VOLT:UNB", 180, false, false},       {"MIL704:SST:VOLT:RIPP", 123, false, false},
    {"MIL704:SST:PHAS:DIFF", 121, false, false},      {"MIL704:SST:WAV:DIST", 121, false, false},
    {"MIL704:SST:FREQ:LEV", 180, false, false},       {"MIL704:SST:FREQ:MOD", 242, false, false},
    {"MIL704:TRAN:VOLT:HIGH", 15, false, false},      {"MIL704:TRAN:VOLT:LOW", 7, false, false},
    {"MIL704:TRAN:FREQ:HIGH", 20, false, false},      {"MIL704:TRAN:FREQ:LOW", 20, false, false},
    {"MIL704:EMER:VOLT", 180, false, false},          {"MIL704:EMER:FREQ", 180, false, false},
    {"MIL704:ABN:VOLT:OVER", 111, false, false},      {"MIL704:ABN:VOLT:UND", 101, false, false},
    {"MIL704:ABN:FREQ:OVER", 19, false, false},       {"MIL704:ABN:FREQ:UND", 19, false, false},
};

bool ValidInterruption(const QString& arg)
{
    bool ok = false;
    const int n = arg.toInt(&ok);
    return ok && ((n >= 1 && n <= 18) || (n >= 21 && n <= 26));
}

} // namespace

void RegisterFirmwareHandlers(FakeSource& s)
{
    s.RegisterSetting(QStringLiteral("DO160:STANdard"), QStringLiteral("DO160:STAN"), QStringLiteral("RTCA"), false);
    s.RegisterSetting(QStringLiteral("DO160:GROup"), QStringLiteral("DO160:GRO"), QStringLiteral("1"), false);
    s.RegisterSetting(QStringLiteral("DO160:CATegory"), QStringLiteral("DO160:CAT"), QStringLiteral("A"), false);
    s.RegisterSetting(QStringLiteral("MIL704:VERSion"), QStringLiteral("MIL704:VERS"), QStringLiteral("E"), false);

    for (const FirmwareTestDef& t : kTests) {
        const FirmwareTestDef def = t;
        s.Register(QLatin1String(t.header), [def](FakeSource& src, const ScpiCommand& c) {
            if ((def.numbered && !ValidInterruption(c.argText)) || (def.level && c.argText.isEmpty())
                || (!def.numbered && !def.level && !c.argText.isEmpty())) {
                src.PushError(-224, QStringLiteral("Illegal parameter value"));
                return;
            }
            const QString forced = src.Value(QStringLiteral("firmwareSeconds"));
            const double seconds = forced.isEmpty() ? def.seconds : forced.toDouble();
            QString taken = src.Value(QStringLiteral("firmwareTests"));
            if (!taken.isEmpty()) taken += QLatin1Char('|');
            src.SetValue(QStringLiteral("firmwareTests"), taken + c.text);
            src.SetValue(QStringLiteral("opcBusyUntil"), QString::number(Clock::NowMs() + qint64(seconds * 1000.0 + 0.5)));
        });
    }
}
