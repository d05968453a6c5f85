// The output sequencer's readings and settings beyond the standard readouts (handlers_measure.cpp).
//
// Values the tests set (FakeSource::SetValue):
//   "measVoltAc"      answer to "MEAS:VOLT:AC?" ("<none>": an empty line); unset, the programmed voltage
//                     plus "measOffset" as the services' handler answers
//   "currRejectAbove" a current limit ("CURR n") above this value is refused with -222 "Data out of range"
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

void RegisterSequencerHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("MEASure:VOLTage:AC?"), [](FakeSource& src, const ScpiCommand&) {
        const QString scripted = src.Value(QStringLiteral("measVoltAc"));
        if (!scripted.isEmpty()) {
            src.Reply(scripted == QLatin1String("<none>") ? QString() : scripted);
            return;
        }
        QString offset = src.Value(QStringLiteral("measOffset") + QString::number(src.SelectedPhase()));
        if (offset.isEmpty()) offset = src.Value(QStringLiteral("measOffset"), QStringLiteral("0"));
        src.Reply(QString::number(src.PhaseValue(QStringLiteral("volt")).toDouble() + offset.toDouble(), 'f', 2));
    });
    s.Register(QStringLiteral("[SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude]"), [](FakeSource& src, const ScpiCommand& c) {
        const QString limit = src.Value(QStringLiteral("currRejectAbove"));
        if (!limit.isEmpty() && c.argText.toDouble() > limit.toDouble()) {
            src.PushError(-222, QStringLiteral("Data out of range"));
            return;
        }
        src.SetPhaseValue(QStringLiteral("curr"), c.argText);
    });
}
