// The output check and the high-frequency output correction.
//
// Values the tests set (FakeSource::SetValue):
//   "measVoltSeq"   comma-separated readings that "MEAS:VOLT:AC?" and "MEAS:VOLT:DC?" give, one per query,
//                   before they answer as usual; "<none>" in the list is an empty reply
// Kept by the source: "VOLT:TRIG" (the step mode's triggered voltage).
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

bool ReplyNextScripted(FakeSource& src, const QString& key)
{
    QStringList items = src.Value(key).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (items.isEmpty()) return false;
    const QString next = items.takeFirst().trimmed();
    src.SetValue(key, items.join(QLatin1Char(',')));
    src.Reply(next == QLatin1String("<none>") ? QString() : next);
    return true;
}

void RegisterCalCheckHandlers(FakeSource& s)
{
    s.RegisterSetting(QStringLiteral("[SOURce:]VOLTage:TRIGgered[:AMPLitude]"), QStringLiteral("VOLT:TRIG"),
                      QStringLiteral("0"), true);
}
