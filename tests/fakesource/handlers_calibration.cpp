// The source's calibration: coefficients per phase behind a calibration lock, and the non-volatile set
// that "cal:save" commits them to.
//
// "cal:pass" with the quoted access code opens calibration, "cal:pass 0" locks it; a wrong code is
// refused (-224) and leaves the lock as it was. "cal:lim:pass" with the code opens the unit's limits for a
// write-back. A coefficient command or "cal:save" while calibration is locked queues -203.
//
// Values the tests read or set (FakeSource::Value / PhaseValue):
//   "calUnlocked"     "1" while calibration is open
//   "limUnlocked"     "1" after the limit access
//   "calCode"         the quoted code the source accepts (default "\"5174\"")
//   "calVoltMax"      the reply to "cal:volt? max" (default "2000")
//   "noImpedance"     "1": a source without programmable impedance ("CAL:IMP:..." are undefined headers)
//   "no413"           "1": a source without the IEC 61000-4-13 option ("CAL:IHAR" is an undefined header)
//   per phase: "cal:gain" (default 28000), "cal:hzero", "cal:lzero", "cal:dczero" (default 0),
//   "cal:phase" (default 0.0), and every further coefficient of the report windows under its header
//   in upper case ("CAL:VOLT:LRAN:HFR", "CAL:MEAS:VOLT:TEMP:DC:FSC", "CAL:IHAR", ...); the measurement
//   coefficients of the older syntax answer "coef,temp"; "nv:<key>" the keys as last committed by
//   "cal:save"
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

namespace {

struct Coefficient {
    const char* pattern;   // command; the query is the pattern with '?'
    const char* key;
    const char* initial;
};

const Coefficient kCoefficients[] = {
    {"CALibration:VOLTage:HRANge", "cal:gain", "28000"},
    {"CALibration:VOLTage:HRANge:ZERO", "cal:hzero", "0"},
    {"CALibration:VOLTage:LRANge:ZERO", "cal:lzero", "0"},
    {"CALibration:VOLTage:DC:HRANge:ZERO", "cal:dczero", "0"},
    {"CALibration:PHASe", "cal:phase", "0.0"},
    // The further coefficients of the report windows, keyed by their headers.
    {"CAL:VOLT:LRAN", "CAL:VOLT:LRAN", "27000"},
    {"CAL:VOLT:LRAN:HFR", "CAL:VOLT:LRAN:HFR", "27100"},
    {"CAL:VOLT:HRAN:HFR", "CAL:VOLT:HRAN:HFR", "27200"},
    {"CAL:VOLT:DC:LRAN:ZERO", "CAL:VOLT:DC:LRAN:ZERO", "-3"},
    {"CAL:VOLT:DC:LRAN:POS", "CAL:VOLT:DC:LRAN:POS", "26000"},
    {"CAL:VOLT:DC:LRAN:NEG", "CAL:VOLT:DC:LRAN:NEG", "-26000"},
    {"CAL:VOLT:DC:HRAN:POS", "CAL:VOLT:DC:HRAN:POS", "26100"},
    {"CAL:VOLT:DC:HRAN:NEG", "CAL:VOLT:DC:HRAN:NEG", "-26100"},
    {"CAL:MEAS:VOLT:FSC", "CAL:MEAS:VOLT:FSC", "1234,23.5"},
    {"CAL:MEAS:VOLT:DC:FSC", "CAL:MEAS:VOLT:DC:FSC", "1235,23.5"},
    {"CAL:MEAS:VOLT:DC:ZERO", "CAL:MEAS:VOLT:DC:ZERO", "-12,23.5"},
    {"CAL:MEAS:CURR:FSC", "CAL:MEAS:CURR:FSC", "2234,23.5"},
    {"CAL:MEAS:CURR:DC:FSC", "CAL:MEAS:CURR:DC:FSC", "2235,23.5"},
    {"CAL:MEAS:CURR:DC:ZERO", "CAL:MEAS:CURR:DC:ZERO", "-22,23.5"},
    {"CAL:MEAS:VOLT:TEMP:FSC", "CAL:MEAS:VOLT:TEMP:FSC", "1244,35.25"},
    {"CAL:MEAS:VOLT:TEMP:DC:FSC", "CAL:MEAS:VOLT:TEMP:DC:FSC", "1245,35.25"},
    {"CAL:MEAS:VOLT:TEMP:DC:ZERO", "CAL:MEAS:VOLT:TEMP:DC:ZERO", "-13,35.25"},
    {"CAL:MEAS:CURR:TEMP:FSC", "CAL:MEAS:CURR:TEMP:FSC", "2244,35.25"},
    {"CAL:MEAS:CURR:TEMP:DC:FSC", "CAL:MEAS:CURR:TEMP:DC:FSC", "2245,35.25"},
    {"CAL:MEAS:CURR:TEMP:DC:ZERO", "CAL:MEAS:CURR:TEMP:DC:ZERO", "-23,35.25"},
    {"CAL:IMP:REAL:ZERO", "CAL:IMP:REAL:ZERO", "10.5"},
    {"CAL:IMP:REAC:ZERO", "CAL:IMP:REAC:ZERO", "95.25"},
    {"CAL:IMP:REAL:FSC", "CAL:IMP:REAL:FSC", "50"},
    {"CAL:IMP:REAC:FSC", "CAL:IMP:REAC:FSC", "150"},
    {"CAL:IHAR", "CAL:IHAR", "850,2400"},
    {"CAL:VOLT:HFR", "CAL:VOLT:HFR", "1.0000,1.0100,1.0200,1.0300,1.0400,1.0500,1.0600"},
};

bool Unlocked(const FakeSource& src)
{
    return src.Value(QStringLiteral("calUnlocked")) == QLatin1String("1");
}

QString StoredCoefficient(const FakeSource& src, const char* key, const char* initial, int phase = 0)
{
    const QString v = src.PhaseValue(QLatin1String(key), phase);
    return v.isEmpty() ? QLatin1String(initial) : v;
}

void Protected(FakeSource& src)
{
    src.PushError(-203, QStringLiteral("Command protected"));
}

// Whether the source has the coefficient at all: the impedance and harmonics coefficients exist only
// on sources with that hardware.
bool Present(FakeSource& src, const QString& key)
{
    const bool absent = (key.startsWith(QLatin1String("CAL:IMP")) && src.Value(QStringLiteral("noImpedance")) == QLatin1String("1"))
                        || (key == QLatin1String("CAL:IHAR") && src.Value(QStringLiteral("no413")) == QLatin1String("1"));
    if (absent) src.PushError(-113, QStringLiteral("Undefined header"));
    return !absent;
}

bool CodeAccepted(const FakeSource& src, const QString& arg)
{
    return arg == src.Value(QStringLiteral("calCode"), QStringLiteral("\"5174\""));
}

} // namespace

void RegisterCalibrationHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("CALibration:PASSword"), [](FakeSource& src, const ScpiCommand& cmd) {
        const QString arg = cmd.argText.trimmed();
        if (arg == QLatin1String("0")) src.SetValue(QStringLiteral("calUnlocked"), QString());
        else if (CodeAccepted(src, arg)) src.SetValue(QStringLiteral("calUnlocked"), QStringLiteral("1"));
        else src.PushError(-224, QStringLiteral("Illegal parameter value"));
    });
    s.Register(QStringLiteral("CALibration:LIMit:PASSword"), [](FakeSource& src, const ScpiCommand& cmd) {
        if (CodeAccepted(src, cmd.argText.trimmed())) src.SetValue(QStringLiteral("limUnlocked"), QStringLiteral("1"));
        else src.PushError(-224, QStringLiteral("Illegal parameter value"));
    });
    for (const Coefficient& c : kCoefficients) {
        const QString key = QLatin1String(c.key);
        const char* initial = c.initial;
        s.Register(QLatin1String(c.pattern), [key](FakeSource& src, const ScpiCommand& cmd) {
            if (!Present(src, key)) return;
            if (!Unlocked(src)) return Protected(src);
            src.SetPhaseValue(key, cmd.argText.trimmed());
        });
        s.Register(QLatin1String(c.pattern) + QLatin1Char('?'), [c, initial, key](FakeSource& src, const ScpiCommand&) {
            if (!Present(src, key)) return;
            src.Reply(StoredCoefficient(src, c.key, initial));
        });
    }
    s.RegisterSetting(QStringLiteral("IHARmonics:STATe"), QStringLiteral("IHAR:STAT"), QStringLiteral("0"), false);
    s.Register(QStringLiteral("CALibration:VOLTage?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(src.Value(QStringLiteral("calVoltMax"), QStringLiteral("2000")));
    });
    s.Register(QStringLiteral("CALibration:SAVE"), [](FakeSource& src, const ScpiCommand&) {
        if (!Unlocked(src)) return Protected(src);
        const int selected = src.SelectedPhase();
        const bool coupled = src.Coupled();
        src.SetCoupled(false);
        for (int phase = 1; phase <= 3; ++phase) {
            src.SelectPhase(phase);
            for (const Coefficient& c : kCoefficients)
                src.SetPhaseValue(QStringLiteral("nv:") + QLatin1String(c.key), StoredCoefficient(src, c.key, c.initial, phase));
        }
        src.SelectPhase(selected);
        src.SetCoupled(coupled);
    });
}
