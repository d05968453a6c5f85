// The list system: the points of each list (dwell, frequency and its slew, per-phase voltage, voltage
// slew, waveform function and phase angle, repeat, trigger output), their ":POINts?" counts and the list count.
// Numeric points are answered as the source does, with six decimals; function names in upper case. A
// numeric list with a point that is no number (nor MIN/MAX) is refused with -104 "Data type error".
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"
#include "platform/events/clock.h"

#include <QStringList>

namespace {

struct ListNode {
    const char* pattern;
    const char* key;
    bool perPhase;
    bool names;
};

const ListNode kLists[] = {
    {"LIST:DWELl", "LIST:DWEL", false, false},
    {"LIST:FREQuency", "LIST:FREQ", false, false},
    {"LIST:FREQuency:SLEW", "LIST:FREQ:SLEW", false, false},
    {"LIST:VOLTage", "LIST:VOLT", true, false},
    {"LIST:VOLTage:SLEW", "LIST:VOLT:SLEW", true, false},
    {"LIST:FUNCtion", "LIST:FUNC", true, true},
    {"LIST:PHASe", "LIST:PHAS", true, false},
    {"LIST:REPeat", "LIST:REP", false, false},
    {"LIST:TTLTrg", "LIST:TTLT", false, false},
};

QStringList Points(const QString& stored) { return stored.isEmpty() ? QStringList() : stored.split(QLatin1Char(',')); }

QString Answer(const QString& stored, bool names)
{
    QStringList out;
    for (const QString& p : Points(stored)) {
        bool ok = false;
        const double v = p.trimmed().toDouble(&ok);
        out << (names || !ok ? p.trimmed().toUpper() : QString::number(v, 'f', 6));
    }
    return out.join(QLatin1Char(','));
}

bool WellFormed(const QStringList& points)
{
    for (const QString& p : points) {
        bool ok = false;
        p.toDouble(&ok);
        if (!ok && p.compare(QLatin1String("MAX"), Qt::CaseInsensitive) != 0
            && p.compare(QLatin1String("MIN"), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

} // namespace

void RegisterListHandlers(FakeSource& s)
{
    for (const ListNode& node : kLists) {
        const QString pattern = QLatin1String(node.pattern);
        const QString key = QLatin1String(node.key);
        const bool perPhase = node.perPhase;
        const bool names = node.names;
        auto stored = [key, perPhase](FakeSource& src) { return perPhase ? src.PhaseValue(key) : src.Value(key); };
        s.Register(pattern, [key, perPhase, names](FakeSource& src, const ScpiCommand& c) {
            QStringList points;
            for (const QString& a : c.args) points << a.trimmed();
            // A point that is no number (nor MIN/MAX) refuses the whole list, which keeps its old points.
            if (!names && !WellFormed(points)) {
                src.PushError(-104, QStringLiteral("Data type error"));
                return;
            }
            const QString text = points.join(QLatin1Char(','));
            if (perPhase) src.SetPhaseValue(key, text);
            else src.SetValue(key, text);
        });
        s.Register(pattern + QLatin1Char('?'), [stored, names](FakeSource& src, const ScpiCommand&) {
            src.Reply(Answer(stored(src), names));
        });
        s.Register(pattern + QStringLiteral(":POINts?"), [stored](FakeSource& src, const ScpiCommand&) {
            src.Reply(QString::number(Points(stored(src)).size()));
        });
    }
    // The rest of a list run's set-up (the list and fixed modes, the trigger sources, the arm and initiate
    // commands are the services topic's): kept as values, so tests can look at them.
    const std::pair<const char*, const char*> settings[] = {
        {"OUTPut:TTLTrg:MODE", "OUTP:TTLT:MODE"}, {"OUTPut:TTLTrg:STATe", "OUTP:TTLT:STAT"},
        {"TRIGger:COUNt", "TRIG:COUN"},          {"[SOURce:]FUNCtion:MODE", "FUNC:MODE"},
        {"SENSe:SWEep:OFFSet", "SENS:SWE:OFFS"},     {"LIST:MODE", "LIST:MODE"},
    };
    for (const auto& [pattern, key] : settings) s.RegisterSetting(QLatin1String(pattern), QLatin1String(key), {}, false);
    s.Register(QStringLiteral("LIST:COUNt"), [](FakeSource& src, const ScpiCommand& c) {
        src.SetValue(QStringLiteral("LIST:COUN"), c.argText);
    });
    s.Register(QStringLiteral("LIST:COUNt?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(QString::number(src.Value(QStringLiteral("LIST:COUN"), QStringLiteral("1")).toDouble(), 'f', 6));
    });
}

// A list run's trigger state on the shared clock. "TRIG:STAT?" answers "RUNNING" (or the value
// "trigBusyText" when a test sets it, e.g. "BUSY") while a run is going:
// until "trigBusyUntil" (an initiate with "trigBusyMs") or "opcBusyUntil" (an initiate of the lists with
// "listTiming", the fluctuation topic's list length), then the stored state ("IDLE"). "ABORT" ends both.
void ReplyListRunState(FakeSource& src)
{
    const qint64 now = Clock::NowMs();
    bool running = false;
    for (const char* key : {"trigBusyUntil", "opcBusyUntil"}) {
        const QString until = src.Value(QLatin1String(key));
        running = running || (!until.isEmpty() && now < until.toLongLong());
    }
    src.Reply(running ? src.Value(QStringLiteral("trigBusyText"), QStringLiteral("RUNNING")) : src.Value(QStringLiteral("TRIG:STAT")));
}

void RegisterListRunHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("TRIGger:STATe?"), [](FakeSource& src, const ScpiCommand&) { ReplyListRunState(src); });
    s.Register(QStringLiteral("ABORt"), [](FakeSource& src, const ScpiCommand&) {
        src.SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
        src.SetValue(QStringLiteral("trigBusyUntil"), QString());
        src.SetValue(QStringLiteral("opcBusyUntil"), QString());
    });
}
