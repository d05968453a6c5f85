// The DC ripple test's reading of the DC output: while a waveform of that test ("I417DC...") is
// selected, "MEAS:VOLT:DC?" answers the programmed AC amplitude, negative for the negative waveforms
// ("I417DCN..."), plus the scripted offset "dcMeasOffset" (volts, default 0). With any other waveform it
// answers as the standard readout does ("measVoltSeq", then "voltDc").
// The waveform data of that test hold the DC level with the ripple ("I417DC..." points beyond +-1 are
// taken); any other waveform keeps the register rule of points within +-1 (-222 otherwise).
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

void RegisterIec417Handlers(FakeSource& s)
{
    s.Register(QStringLiteral("TRACe[:DATA]"), [](FakeSource& src, const ScpiCommand& c) {
        const QString name = c.Arg(0).toUpper();
        const QStringList names = src.Value(QStringLiteral("TRAC:DEFS")).toUpper().split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (!names.contains(name)) {
            src.PushError(-224, QStringLiteral("Illegal parameter value"));
            return;
        }
        const bool dcLevels = name.startsWith(QLatin1String("I417DC"));
        for (int i = 1; i < c.args.size(); ++i) {
            bool ok = false;
            const double v = c.args[i].toDouble(&ok);
            if (!ok || (!dcLevels && (v < -1.0 || v > 1.0))) {
                src.PushError(-222, QStringLiteral("Data out of range"));
                return;
            }
        }
        src.SetValue(QStringLiteral("TRAC:POINTS:") + name, QString::number(c.args.size() - 1));
    });
    s.Register(QStringLiteral("MEASure:VOLTage:DC?"), [](FakeSource& src, const ScpiCommand&) {
        if (ReplyNextScripted(src, QStringLiteral("measVoltSeq"))) return;
        const QString func = src.PhaseValue(QStringLiteral("func")).toUpper();
        if (!func.startsWith(QLatin1String("I417DC"))) {
            QString v = src.Value(QStringLiteral("voltDc") + QString::number(src.SelectedPhase()));
            if (v.isEmpty()) v = src.Value(QStringLiteral("voltDc"), QStringLiteral("0.00"));
            src.Reply(v == QLatin1String("<none>") ? QString() : v);
            return;
        }
        const double amplitude = src.PhaseValue(QStringLiteral("volt")).toDouble();
        const double sign = func.startsWith(QLatin1String("I417DCN")) ? -1.0 : 1.0;
        const double offset = src.Value(QStringLiteral("dcMeasOffset"), QStringLiteral("0")).toDouble();
        src.Reply(QString::number(sign * amplitude + offset, 'f', 3));
    });
}
