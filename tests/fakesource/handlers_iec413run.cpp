// The IEC 61000-4-13 test mode at run time: group selection and start, the running group's state on the
// shared clock, pause, the harmonic table, the sweep and resonance lists per phase, and the coupling of
// the measurement.
//
// Values the handlers keep (FakeSource::Value):
//   "IEC413:GROUP"   the group selected ("SWE", ...; "iec413:group ''" selects "MCUR", as old firmware does)
//   "IEC413:PAUS", "IEC413:HARM:TAB", "SENS:COUP"   the argument last sent
//   "iec413RunUntil"  clock ms until which "iec413:run?" answers "BUSY"
// Values the tests set:
//   "iec413GroupRefused"   "1": "iec413:group?" answers "NONE" whatever was selected
//   "iec413StatRefused"    "1": "iec413:stat?" answers "0" whatever was sent
//   "iec413NeverIdle"      "1": "iec413:run?" answers "BUSY" for ever
//   "iec413RunSeconds"     the length of every group run (else from the group's dwell and pause, below)
//   "iec413SweepFreq", "iec413SweepCurr", "iec413ResFreq", "iec413ResCurr"   the list replies as written;
//                          "<key><n>" for phase n alone wins; empty: an empty reply
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"
#include "platform/events/clock.h"

namespace {

int Seconds(FakeSource& src, const char* key) { return src.Value(QLatin1String(key), QStringLiteral("0")).toInt(); }

// How long the source runs the selected group: the time its dwell and pause settings give.
qint64 RunSeconds(FakeSource& src)
{
    const QString scripted = src.Value(QStringLiteral("iec413RunSeconds"));
    if (!scripted.isEmpty()) return scripted.toLongLong();
    const QString g = src.Value(QStringLiteral("IEC413:GROUP"));
    if (g == QLatin1String("FCUR")) return Seconds(src, "IEC413:FCUR:DWEL") + Seconds(src, "IEC413:FCUR:PAUS");
    if (g == QLatin1String("OSW")) return Seconds(src, "IEC413:OSW:DWEL") + Seconds(src, "IEC413:OSW:PAUS");
    if (g == QLatin1String("SWE")) return 3 * Seconds(src, "IEC413:SWE:DWEL");
    if (g == QLatin1String("HARM")) return 40 * (Seconds(src, "IEC413:HARM:DWEL") + Seconds(src, "IEC413:HARM:PAUS")) + 10;
    if (g == QLatin1String("IHAR")) return 147 * (Seconds(src, "IEC413:IHAR:DWEL") + Seconds(src, "IEC413:IHAR:PAUS"));
    return 10 * Seconds(src, "IEC413:MCUR:DWEL") + 5 * Seconds(src, "IEC413:MCUR:PAUS");
}

QString PhaseList(FakeSource& src, const char* key)
{
    const QString k = QLatin1String(key);
    QString v = src.Value(k + QString::number(src.SelectedPhase()));
    if (v.isEmpty()) v = src.Value(k);
    return v;
}

} // namespace

void RegisterIec413RunHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("IEC413:GROup"), [](FakeSource& src, const ScpiCommand& c) {
        QString g = c.argText.trimmed().toUpper();
        if (g == QLatin1String("''")) g = QStringLiteral("MCUR");
        src.SetValue(QStringLiteral("IEC413:GROUP"), g);
    });
    s.Register(QStringLiteral("IEC413:GROup?"), [](FakeSource& src, const ScpiCommand&) {
        if (src.Value(QStringLiteral("iec413GroupRefused")) == QLatin1String("1")) src.Reply(QStringLiteral("NONE"));
        else src.Reply(src.Value(QStringLiteral("IEC413:GROUP"), QStringLiteral("NONE")));
    });
    // A refusing source keeps its mode off (the mode's own handlers store the state).
    s.Register(QStringLiteral("IEC413[:STATe]?"), [](FakeSource& src, const ScpiCommand&) {
        if (src.Value(QStringLiteral("iec413StatRefused")) == QLatin1String("1")) src.Reply(QStringLiteral("0"));
        else src.Reply(src.Value(QStringLiteral("iec413"), QStringLiteral("0")));
    });
    s.Register(QStringLiteral("IEC413:RUN"), [](FakeSource& src, const ScpiCommand& c) {
        if (c.argText.trimmed().toUpper() != QLatin1String("GROUP")) {
            src.PushError(-224, QStringLiteral("Illegal parameter value"));
            return;
        }
        src.SetValue(QStringLiteral("iec413RunUntil"), QString::number(Clock::NowMs() + RunSeconds(src) * 1000));
    });
    s.Register(QStringLiteral("IEC413:RUN?"), [](FakeSource& src, const ScpiCommand&) {
        const bool never = src.Value(QStringLiteral("iec413NeverIdle")) == QLatin1String("1");
        const qint64 until = src.Value(QStringLiteral("iec413RunUntil"), QStringLiteral("0")).toLongLong();
        src.Reply(never || Clock::NowMs() < until ? QStringLiteral("BUSY") : QStringLiteral("IDLE"));
    });
    for (const char* pattern : {"IEC413:PAUSe", "IEC413:HARMonic:TABle", "SENSe:COUPling"}) {
        const QString key = pattern[0] == 'S' ? QStringLiteral("SENS:COUP")
                            : pattern[7] == 'P'  ? QStringLiteral("IEC413:PAUS")
                                                 : QStringLiteral("IEC413:HARM:TAB");
        s.Register(QLatin1String(pattern), [key](FakeSource& src, const ScpiCommand& c) { src.SetValue(key, c.argText.trimmed()); });
    }
    struct List { const char* pattern; const char* key; };
    static const List kLists[] = {{"IEC413:SWEep:FREQuency?", "iec413SweepFreq"},
                                  {"IEC413:SWEep:CURRent?", "iec413SweepCurr"},
                                  {"IEC413:SWEep:FREQuency:RESonance?", "iec413ResFreq"},
                                  {"IEC413:SWEep:CURRent:RESonance?", "iec413ResCurr"}};
    for (const List& l : kLists) {
        const char* key = l.key;
        s.Register(QLatin1String(l.pattern), [key](FakeSource& src, const ScpiCommand&) { src.Reply(PhaseList(src, key)); });
    }
}
