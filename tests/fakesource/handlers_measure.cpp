// The standard readouts per phase, the peak-current reset and the watt-hour meter.
//
// Values the tests set (FakeSource::SetValue); "<key><n>" for phase n alone wins over "<key>":
//   "measFreq"                 answer to "MEAS:FREQ?" (default "60.00")
//   "voltAc", "voltDc"         voltages of "FETC:VOLT:AC?" and of "FETC:VOLT:DC?"/"MEAS:VOLT:DC?"
//                              ("120.00", "0.00")
//   "currAc", "currDc"         currents ("1.000", "0.000")
//   "phase"                    "FETC:PHAS?" (default: phase 1 "0", 2 "240", 3 "120")
//   "powAc", "powDc"           kW ("0.102", "0.000");  "pfac" power factor ("0.85")
//   "ipk"                      peak current ("1.414");  "cres" crest factor ("1.41")
//   "whmEtim"                  "WHM:ETIM?" ("0,0,0,0");  "whmWho" kWh of a phase ("0.000"),
//   "whmWhoSum"                kWh under INST:COUP ALL ("0.000")
//   A value "<none>" makes the source answer with an empty line.
// Kept by the source: "whmState" ("0"/"1", from "WHM:STAT"), "peakResets<n>" (resets of phase n).
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

namespace {

QString PhaseReply(FakeSource& src, const QString& key, const QString& fallback, int phase = 0)
{
    const int p = phase > 0 ? phase : src.SelectedPhase();
    QString v = src.Value(key + QString::number(p));
    if (v.isEmpty()) v = src.Value(key);
    if (v.isEmpty()) v = fallback;
    return v == QLatin1String("<none>") ? QString() : v;
}

void Readout(FakeSource& s, const QString& pattern, const QString& key, const QString& fallback)
{
    s.Register(pattern, [key, fallback](FakeSource& src, const ScpiCommand&) { src.Reply(PhaseReply(src, key, fallback)); });
}

} // namespace

void RegisterMeasureHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("MEASure:FREQuency?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(PhaseReply(src, QStringLiteral("measFreq"), QStringLiteral("60.00"), 1));
    });
    for (const QString& verb : {QStringLiteral("FETCh"), QStringLiteral("MEASure")}) {
        // "MEAS:VOLT:AC?" is the services' (the programmed voltage plus a scripted offset).
        if (verb == QLatin1String("FETCh"))
            Readout(s, verb + QStringLiteral(":VOLTage:AC?"), QStringLiteral("voltAc"), QStringLiteral("120.00"));
        if (verb == QLatin1String("MEASure"))
            s.Register(verb + QStringLiteral(":VOLTage:DC?"), [](FakeSource& src, const ScpiCommand&) {
                if (!ReplyNextScripted(src, QStringLiteral("measVoltSeq")))
                    src.Reply(PhaseReply(src, QStringLiteral("voltDc"), QStringLiteral("0.00")));
            });
        else
            Readout(s, verb + QStringLiteral(":VOLTage:DC?"), QStringLiteral("voltDc"), QStringLiteral("0.00"));
        Readout(s, verb + QStringLiteral(":CURRent:AC?"), QStringLiteral("currAc"), QStringLiteral("1.000"));
        Readout(s, verb + QStringLiteral(":CURRent:DC?"), QStringLiteral("currDc"), QStringLiteral("0.000"));
        Readout(s, verb + QStringLiteral(":POWer:AC?"), QStringLiteral("powAc"), QStringLiteral("0.102"));
        Readout(s, verb + QStringLiteral(":POWer:DC?"), QStringLiteral("powDc"), QStringLiteral("0.000"));
        Readout(s, verb + QStringLiteral(":POWer:AC:PFACtor?"), QStringLiteral("pfac"), QStringLiteral("0.85"));
        Readout(s, verb + QStringLiteral(":CURRent:AMPLitude:MAXimum?"), QStringLiteral("ipk"), QStringLiteral("1.414"));
        Readout(s, verb + QStringLiteral(":CURRent:CREStfactor?"), QStringLiteral("cres"), QStringLiteral("1.41"));
        s.Register(verb + QStringLiteral(":PHASe?"), [](FakeSource& src, const ScpiCommand&) {
            static const char* kAngles[4] = {"0", "0", "240", "120"};
            src.Reply(PhaseReply(src, QStringLiteral("phase"), QString::fromLatin1(kAngles[src.SelectedPhase() & 3])));
        });
    }
    s.Register(QStringLiteral("MEASure:CURRent:AMPLitude:RESet"), [](FakeSource& src, const ScpiCommand&) {
        const QString key = QStringLiteral("peakResets") + QString::number(src.SelectedPhase());
        src.SetValue(key, QString::number(src.Value(key, QStringLiteral("0")).toInt() + 1));
    });

    // The watt-hour meter.
    s.Register(QStringLiteral("WHM:STATe"), [](FakeSource& src, const ScpiCommand& c) {
        const bool on = c.argText == QLatin1String("1") || c.argText.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
        src.SetValue(QStringLiteral("whmState"), on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    s.Register(QStringLiteral("WHM:STATe?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(src.Value(QStringLiteral("whmState"), QStringLiteral("0")));
    });
    s.Register(QStringLiteral("WHM:ETIMe?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(PhaseReply(src, QStringLiteral("whmEtim"), QStringLiteral("0,0,0,0"), 1));
    });
    s.Register(QStringLiteral("WHM:WHOur?"), [](FakeSource& src, const ScpiCommand&) {
        if (src.Coupled())
            src.Reply(PhaseReply(src, QStringLiteral("whmWhoSum"), QStringLiteral("0.000"), 1));
        else
            src.Reply(PhaseReply(src, QStringLiteral("whmWho"), QStringLiteral("0.000")));
    });
}
