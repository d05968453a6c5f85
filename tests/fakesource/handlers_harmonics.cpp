// The harmonic spectrum of the harmonic analysis window: the amplitude arrays per phase
// ("MEAS:ARR:VOLT:HARM?", "MEAS:ARR:CURR:HARM?", measuring the phase chosen with INST:NSEL), the phase
// angle arrays of that measurement ("FETC:ARR:VOLT:HARM:PHAS?", "FETC:ARR:CURR:HARM:PHAS?") and the THD
// readouts of a phase ("MEAS:VOLT:HARM:THD?", "MEAS:CURR:HARM:THD?").
//
// Values the tests set (FakeSource::SetValue); "<key><n>" for phase n alone wins over "<key>":
//   "harmVolt", "harmCurr"             the amplitude list (default: 51 values, see DefaultAmplitudes)
//   "harmVoltPhas", "harmCurrPhas"     the phase angle list (default: 51 values, harmonic n at n degrees)
//   "measVoltThd", "measCurrThd"       the THD readouts ("2.50", "4.75")
//   A value "<none>" makes the source answer with an empty line.
// Firmware below 1.14 (the profile's firmware) answers the current's phase angles with "1;" before the
// list, as that firmware did.
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

#include <QStringList>

namespace {

QString DefaultAmplitudes(bool current)
{
    QStringList v;
    const double fund = current ? 2.0 : 120.0;
    v << QStringLiteral("0.05") << QString::number(fund, 'f', 3);
    for (int n = 2; n <= 50; ++n) v << QString::number((n % 2 ? fund * 0.02 : fund * 0.002) / n, 'f', 4);
    return v.join(QLatin1Char(','));
}

QString DefaultAngles()
{
    QStringList v;
    for (int n = 0; n <= 50; ++n) v << QString::number(n) + QStringLiteral(".0");
    return v.join(QLatin1Char(','));
}

QString PhaseValue(FakeSource& src, const QString& key, const QString& fallback)
{
    QString v = src.Value(key + QString::number(src.SelectedPhase()));
    if (v.isEmpty()) v = src.Value(key);
    if (v.isEmpty()) v = fallback;
    return v == QLatin1String("<none>") ? QString() : v;
}

} // namespace

void RegisterHarmonicsHandlers(FakeSource& s)
{
    for (bool current : {false, true}) {
        const QString quantity = current ? QStringLiteral("CURRent") : QStringLiteral("VOLTage");
        const QString key = current ? QStringLiteral("harmCurr") : QStringLiteral("harmVolt");
        s.Register(QStringLiteral("MEASure:ARRay:") + quantity + QStringLiteral(":HARMonic?"),
                   [key, current](FakeSource& src, const ScpiCommand&) {
                       src.Reply(PhaseValue(src, key, DefaultAmplitudes(current)));
                   });
        s.Register(QStringLiteral("FETCh:ARRay:") + quantity + QStringLiteral(":HARMonic:PHASe?"),
                   [key, current](FakeSource& src, const ScpiCommand&) {
                       QString reply = PhaseValue(src, key + QStringLiteral("Phas"), DefaultAngles());
                       if (current && !reply.isEmpty() && src.Profile().firmware < 1.14) reply.prepend(QStringLiteral("1;"));
                       src.Reply(reply);
                   });
    }
    s.Register(QStringLiteral("MEASure:VOLTage:HARMonic:THD?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(PhaseValue(src, QStringLiteral("measVoltThd"), QStringLiteral("2.50")));
    });
    s.Register(QStringLiteral("MEASure:CURRent:HARMonic:THD?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(PhaseValue(src, QStringLiteral("measCurrThd"), QStringLiteral("4.75")));
    });
}
