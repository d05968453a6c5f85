// The output sequencer's setting errors.
//
// Values the tests set (FakeSource::SetValue):
//   "currRejectAbove" a current limit ("CURR n") above this value is refused with -222 "Data out of range"
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

void RegisterSequencerHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("[SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude]"), [](FakeSource& src, const ScpiCommand& c) {
        const QString limit = src.Value(QStringLiteral("currRejectAbove"));
        if (!limit.isEmpty() && c.argText.toDouble() > limit.toDouble()) {
            src.PushError(-222, QStringLiteral("Data out of range"));
            return;
        }
        src.SetPhaseValue(QStringLiteral("curr"), c.argText);
    });
}
