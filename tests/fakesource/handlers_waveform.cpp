// User waveform registers: "TRACe:DEFine <name>" claims a register (the source holds a limited number;
// one more answers error -254 in the queue), "TRACe:DATA <name>,<p0>,<p1>,..." fills it.
// Values: "TRAC:LIMIT" (registers available, 50 unless set), "TRAC:DEFS" (names defined, comma-
// separated), "TRAC:POINTS:<name>" (points received), and the name is added to the catalogue "CAT"
// (a quoted, comma-separated list).
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

namespace {
QStringList Names(const FakeSource& src)
{
    const QString defs = src.Value(QStringLiteral("TRAC:DEFS"));
    return defs.isEmpty() ? QStringList() : defs.split(QLatin1Char(','));
}
} // namespace

void RegisterWaveformHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("TRACe:DEFine"), [](FakeSource& src, const ScpiCommand& c) {
        const QString name = c.Arg(0).toUpper();
        if (name.isEmpty()) {
            src.PushError(-109, QStringLiteral("Missing parameter"));
            return;
        }
        QStringList names = Names(src);
        if (names.contains(name)) return;
        const int limit = src.Value(QStringLiteral("TRAC:LIMIT"), QStringLiteral("50")).toInt();
        if (names.size() >= limit) {
            src.PushError(-254, QStringLiteral("Media full"));
            return;
        }
        names << name;
        src.SetValue(QStringLiteral("TRAC:DEFS"), names.join(QLatin1Char(',')));
        // The catalogue is one quoted, comma-separated list.
        QString cat = src.Value(QStringLiteral("CAT"));
        if (cat.startsWith(QLatin1Char('"')) && cat.endsWith(QLatin1Char('"')) && cat.size() >= 2)
            cat = cat.mid(1, cat.size() - 2);
        QStringList entries = cat.isEmpty() ? QStringList() : cat.split(QLatin1Char(','));
        if (!entries.contains(name, Qt::CaseInsensitive)) entries << name;
        src.SetValue(QStringLiteral("CAT"), QLatin1Char('"') + entries.join(QLatin1Char(',')) + QLatin1Char('"'));
    });
    s.Register(QStringLiteral("TRACe[:DATA]"), [](FakeSource& src, const ScpiCommand& c) {
        const QString name = c.Arg(0).toUpper();
        if (!Names(src).contains(name)) {
            src.PushError(-224, QStringLiteral("Illegal parameter value"));
            return;
        }
        for (int i = 1; i < c.args.size(); ++i) {
            bool ok = false;
            const double v = c.args[i].toDouble(&ok);
            if (!ok || v < -1.0 || v > 1.0) {
                src.PushError(-222, QStringLiteral("Data out of range"));
                return;
            }
        }
        src.SetValue(QStringLiteral("TRAC:POINTS:") + name, QString::number(c.args.size() - 1));
    });
}
