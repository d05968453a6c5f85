#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

void RegisterCommonHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("*IDN?"), [](FakeSource& src, const ScpiCommand&) { src.Reply(src.Profile().identity); });
    s.Register(QStringLiteral("*OPT?"), [](FakeSource& src, const ScpiCommand&) { src.Reply(src.Profile().options); });
    s.Register(QStringLiteral("*WAI"), [](FakeSource&, const ScpiCommand&) {});
    s.Register(QStringLiteral("*OPC"), [](FakeSource&, const ScpiCommand&) {});
    s.Register(QStringLiteral("*OPC?"), [](FakeSource& src, const ScpiCommand&) { src.Reply(QStringLiteral("1")); });
    s.Register(QStringLiteral("*RST"), [](FakeSource&, const ScpiCommand&) {});
    s.Register(QStringLiteral("*CLS"), [](FakeSource& src, const ScpiCommand&) { src.ClearStatus(); });
    // The event status enable register: kept apart from the status *CLS clears.
    s.Register(QStringLiteral("*ESE"), [](FakeSource& src, const ScpiCommand& c) {
        if (src.Faults().noEse) return src.PushError(-113, QStringLiteral("Undefined header"));
        bool ok = false;
        const int value = c.Arg(0).toInt(&ok);
        if (!ok || value < 0 || value > 255) src.PushError(-222, QStringLiteral("Data out of range"));
        else src.SetValue(QStringLiteral("ese"), QString::number(value & src.Faults().eseKeeps));
    });
    s.Register(QStringLiteral("*ESE?"), [](FakeSource& src, const ScpiCommand&) {
        const FakeFaults f = src.Faults();
        if (f.noEse) return src.PushError(-113, QStringLiteral("Undefined header"));
        const int value = src.Value(QStringLiteral("ese"), QStringLiteral("0")).toInt();
        src.Reply(QString::number((value + f.eseAnswerAdds) % 256));
    });
    s.Register(QStringLiteral("*ESR?"), [](FakeSource& src, const ScpiCommand&) {
        const int status = src.TakeEventStatus();
        src.Reply(QString::number(src.Faults().queueNeverEmpty ? 32 : status));
    });
    s.Register(QStringLiteral("SYSTem:ERRor[:NEXT]?"), [](FakeSource& src, const ScpiCommand&) {
        const QString entry = src.PopError();
        src.Reply(src.Faults().queueNeverEmpty ? QStringLiteral("-100,\"Command error\"") : entry);
    });
    s.Register(QStringLiteral("INSTrument:NSELect"), [](FakeSource& src, const ScpiCommand& c) {
        bool ok = false;
        const int phase = c.Arg(0).toInt(&ok);
        if (!ok || phase < 1 || phase > 3) src.PushError(-222, QStringLiteral("Data out of range"));
        else src.SelectPhase(phase);
    });
    s.Register(QStringLiteral("INSTrument:NSELect?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(QString::number(src.SelectedPhase()));
    });
    s.Register(QStringLiteral("INSTrument:COUPle"), [](FakeSource& src, const ScpiCommand& c) {
        const QString a = c.Arg(0).toUpper();
        if (a == QLatin1String("ALL")) src.SetCoupled(true);
        else if (a == QLatin1String("NONE")) src.SetCoupled(false);
        else src.PushError(-224, QStringLiteral("Illegal parameter value"));
    });
    s.Register(QStringLiteral("INSTrument:COUPle?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(src.Coupled() ? QStringLiteral("ALL") : QStringLiteral("NONE"));
    });
}
