// The list runs of the test-table windows: ":init" checks the downloaded lists first, and the trigger
// state can stop answering. The frequency slew is kept as a value.
//
// Values the tests set (FakeSource::SetValue):
//   "listVoltMax"     a voltage point above it makes ":init" push -222 "Data out of range" (no run)
//   "listPointLimit"  a list of more points than this makes ":init" push -223 "Too much data" (no run)
//   "trigStatSilent"  "1": "TRIG:STAT?" gets no reply
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

#include <QStringList>

namespace {

QStringList ListPoints(const QString& stored) { return stored.split(QLatin1Char(','), Qt::SkipEmptyParts); }

// The error an initiate of the present lists meets; 0 when none.
int ListError(const FakeSource& src)
{
    const QString limit = src.Value(QStringLiteral("listPointLimit"));
    if (!limit.isEmpty())
        for (const char* key : {"LIST:DWEL", "LIST:FREQ", "LIST:REP"})
            if (ListPoints(src.Value(QLatin1String(key))).size() > limit.toInt()) return -223;
    const QString vmax = src.Value(QStringLiteral("listVoltMax"));
    if (!vmax.isEmpty())
        for (int phase = 1; phase <= 3; ++phase)
            for (const QString& p : ListPoints(src.PhaseValue(QStringLiteral("LIST:VOLT"), phase)))
                if (p.trimmed().toDouble() > vmax.toDouble()) return -222;
    return 0;
}

} // namespace

void RegisterTablesHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("INITiate[:IMMediate]"), [](FakeSource& src, const ScpiCommand&) {
        const int error = ListError(src);
        if (error == -222) src.PushError(-222, QStringLiteral("Data out of range"));
        if (error == -223) src.PushError(-223, QStringLiteral("Too much data"));
        if (error == 0) InitiateListRun(src);
    });
    s.Register(QStringLiteral("TRIGger:STATe?"), [](FakeSource& src, const ScpiCommand&) {
        if (src.Value(QStringLiteral("trigStatSilent")) == QLatin1String("1")) return;
        ReplyListRunState(src);
    });
    s.RegisterSetting(QStringLiteral("[SOURce:]FREQuency:SLEW"), QStringLiteral("FREQ:SLEW"), QStringLiteral("MAX"), false);
}
