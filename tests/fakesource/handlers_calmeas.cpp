// The source's measurement calibration and the stepping output calibration of old-syntax firmware.
//
// Measurement points "cal:meas:volt|curr" + ":amb"|":temp" + ":ac"|":dc"|":dc:zero": the command
// (calibration open) takes the meter reading and calibrates for "calMeasMs" clock milliseconds
// (default 0); meanwhile "*opc?" answers "0" and afterwards the operation event register
// ("stat:oper:even?") answers "1" once. The query answers "coef,temp": the new coefficient is the
// value "calMeasResult" when set, else the reading; the temperature is the internal temperature.
// The old syntax's output coefficients ("CAL:VOLT:AC:LRAN:ZERO", "CAL:VOLT:DC:HRAN", ...) are stored per
// phase and answered as set. "*RST" locks calibration again and opens the output relay.
//
// Values the tests read or set (FakeSource::Value / PhaseValue):
//   "sysTemp"        the reply to "syst:temp?" (default "25.8")
//   "calMeasMs"      how long a measurement calibration takes (clock ms)
//   "calMeasResult"  the coefficient a measurement calibration gives
//   "operEvent"      "1": the operation event register holds an old completion (read once)
//   per phase: the coefficients under their commands in upper case ("CAL:MEAS:CURR:AMB:DC",
//   "CAL:VOLT:AC:LRAN:ZERO", ...)
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"
#include "platform/events/clock.h"

namespace {

bool CalUnlocked(const FakeSource& src)
{
    return src.Value(QStringLiteral("calUnlocked")) == QLatin1String("1");
}

QString Stored(const FakeSource& src, const QString& key, const QString& initial)
{
    const QString v = src.PhaseValue(key);
    return v.isEmpty() ? initial : v;
}

void RegisterMeasurementPoint(FakeSource& s, const QString& command, const QString& initial)
{
    const QString key = command.toUpper();
    s.Register(command, [key](FakeSource& src, const ScpiCommand& cmd) {
        if (!CalUnlocked(src)) return src.PushError(-203, QStringLiteral("Command protected"));
        const QString result = src.Value(QStringLiteral("calMeasResult"), cmd.argText.trimmed());
        src.SetPhaseValue(key, result + QLatin1Char(',') + src.Value(QStringLiteral("sysTemp"), QStringLiteral("25.8")));
        const qint64 done = Clock::NowMs() + src.Value(QStringLiteral("calMeasMs"), QStringLiteral("0")).toLongLong();
        src.SetValue(QStringLiteral("opcBusyUntil"), QString::number(done));
        src.SetValue(QStringLiteral("calMeasDoneAt"), QString::number(done));
    });
    s.Register(command + QLatin1Char('?'), [key, initial](FakeSource& src, const ScpiCommand&) {
        src.Reply(Stored(src, key, initial));
    });
}

} // namespace

void RegisterCalMeasHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("SYSTem:TEMPerature?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(src.Value(QStringLiteral("sysTemp"), QStringLiteral("25.8")));
    });
    s.Register(QStringLiteral("STATus:OPERation[:EVENt]?"), [](FakeSource& src, const ScpiCommand&) {
        if (src.Value(QStringLiteral("operEvent")) == QLatin1String("1")) {
            src.SetValue(QStringLiteral("operEvent"), QString());
            return src.Reply(QStringLiteral("1"));
        }
        const QString doneAt = src.Value(QStringLiteral("calMeasDoneAt"));
        if (!doneAt.isEmpty() && Clock::NowMs() >= doneAt.toLongLong()) {
            src.SetValue(QStringLiteral("calMeasDoneAt"), QString());
            return src.Reply(QStringLiteral("1"));
        }
        src.Reply(QStringLiteral("0"));
    });
    for (const char* quantity : {"CAL:MEAS:VOLT", "CAL:MEAS:CURR"})
        for (const char* temperature : {":AMB", ":TEMP"})
            for (const char* mode : {":AC", ":DC", ":DC:ZERO"}) {
                const QString command = QLatin1String(quantity) + QLatin1String(temperature) + QLatin1String(mode);
                // The elevated DC offsets are also coefficients of the report windows: the same start.
                QString initial = QStringLiteral("28000,25.0");
                if (command == QLatin1String("CAL:MEAS:VOLT:TEMP:DC:ZERO")) initial = QStringLiteral("-13,35.25");
                if (command == QLatin1String("CAL:MEAS:CURR:TEMP:DC:ZERO")) initial = QStringLiteral("-23,35.25");
                RegisterMeasurementPoint(s, command, initial);
            }

    // The old syntax's output coefficients, as set (the DC offsets and "CAL:PHASE" are the output
    // calibration's own, handlers_calibration.cpp).
    const struct {
        const char* command;
        const char* initial;
    } outputCoefficients[] = {
        {"CAL:VOLT:AC:LRAN:ZERO", "3"}, {"CAL:VOLT:AC:LRAN:HFR", "-5"}, {"CAL:VOLT:DC:LRAN", "159.5"},
        {"CAL:VOLT:AC:HRAN:ZERO", "-4"}, {"CAL:VOLT:AC:HRAN:HFR", "6"}, {"CAL:VOLT:DC:HRAN", "239.5"},
    };
    for (const auto& c : outputCoefficients) {
        const QString key = QLatin1String(c.command);
        const QString initial = QLatin1String(c.initial);
        s.Register(key, [key](FakeSource& src, const ScpiCommand& cmd) {
            if (!CalUnlocked(src)) return src.PushError(-203, QStringLiteral("Command protected"));
            src.SetPhaseValue(key, cmd.argText.trimmed());
        });
        s.Register(key + QLatin1Char('?'), [key, initial](FakeSource& src, const ScpiCommand&) {
            src.Reply(Stored(src, key, initial));
        });
    }

    s.Register(QStringLiteral("*RST"), [](FakeSource& src, const ScpiCommand&) {
        src.SetValue(QStringLiteral("calUnlocked"), QString());
        src.SetValue(QStringLiteral("outp"), QStringLiteral("0"));
    });
}
