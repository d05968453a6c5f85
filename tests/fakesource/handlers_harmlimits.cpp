// The harmonic spectra of the harmonic limits test ("FETC:ARR:VOLT:HARM?", "FETC:ARR:CURR:HARM?") of the
// phase chosen with INST:NSEL. The power readouts it also asks ("MEAS:POW:AC?", "FETC:POW:AC:PFAC?") are
// the standard readouts (handlers_measure.cpp).
//
// Values the tests set (FakeSource::SetValue); "<key><n>" for phase n alone wins over "<key>":
//   "harmVolt", "harmCurr"   the reply, as written (short, long, with empty fields ...); default 51 numbers:
//                            a fundamental of 120 V (1 A) and odd harmonics falling as 1/n
//   A value "<none>" makes the source answer with an empty line, "<silent>" not at all.
// Kept by the source: "harmQueries" (how many spectra were asked for).
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

#include <QStringList>

namespace {

QString DefaultSpectrum(double fundamental)
{
    QStringList fields{QStringLiteral("0.000")};
    for (int n = 1; n <= 50; ++n) {
        const double v = n == 1 ? fundamental : (n % 2 ? fundamental * 0.1 / n : 0.0);
        fields << QString::number(v, 'f', 4);
    }
    return fields.join(u',');
}

void SpectrumQuery(FakeSource& s, const QString& pattern, const QString& key, double fundamental)
{
    s.Register(pattern, [key, fundamental](FakeSource& src, const ScpiCommand&) {
        src.SetValue(QStringLiteral("harmQueries"),
                     QString::number(src.Value(QStringLiteral("harmQueries"), QStringLiteral("0")).toInt() + 1));
        QString v = src.Value(key + QString::number(src.SelectedPhase()));
        if (v.isEmpty()) v = src.Value(key);
        if (v.isEmpty()) v = DefaultSpectrum(fundamental);
        if (v == QLatin1String("<silent>")) return;
        src.Reply(v == QLatin1String("<none>") ? QString() : v);
    });
}

} // namespace

void RegisterHarmLimitsHandlers(FakeSource& s)
{
    SpectrumQuery(s, QStringLiteral("FETCh:ARRay:VOLTage:HARMonic?"), QStringLiteral("harmVolt"), 120.0);
    SpectrumQuery(s, QStringLiteral("FETCh:ARRay:CURRent:HARMonic?"), QStringLiteral("harmCurr"), 1.0);
}
