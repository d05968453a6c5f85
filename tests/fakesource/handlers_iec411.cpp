// Commands of the IEC 61000-4-11 test mode: the dip and variation parameters per phase (a phase chosen
// with INST:NSEL, a line-to-line pair "12", "13" or "23", or every phase under INST:COUP ALL), and the run
// commands, after which "*OPC?" answers "0" for the length of the step on the shared clock.
//
// Values the handlers keep (FakeSource::Value):
//   "NSEL:PAIR"   the line-to-line pair last chosen ("" for a single phase)
//   "iec411Runs"  how many run commands were taken
// A run while the test mode is off (IEC411:STAT not ON) is refused with -221 "Settings conflict".
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"
#include "platform/events/clock.h"

namespace {

const char* const kPair = "NSEL:PAIR";

// The phases a setting reaches: the pair's two, else the selected one (0: INST:COUP ALL).
QList<int> TargetPhases(FakeSource& src)
{
    if (src.Coupled()) return {0};
    const QString pair = src.Value(QLatin1String(kPair));
    if (pair.size() == 2) return {pair.at(0).digitValue(), pair.at(1).digitValue()};
    return {src.SelectedPhase()};
}

void StoreForTargets(FakeSource& src, const QString& key, const QString& value)
{
    const int selected = src.SelectedPhase();
    for (int phase : TargetPhases(src)) {
        if (phase > 0) src.SelectPhase(phase);
        src.SetPhaseValue(key, value);
    }
    src.SelectPhase(selected);
}

void StartRun(FakeSource& src, double seconds)
{
    const QString state = src.Value(QStringLiteral("IEC411:STATe")).trimmed().toUpper();
    if (state != QLatin1String("ON") && state != QLatin1String("1")) {
        src.PushError(-221, QStringLiteral("Settings conflict"));
        return;
    }
    src.SetValue(QStringLiteral("iec411Runs"), QString::number(src.Value(QStringLiteral("iec411Runs"), QStringLiteral("0")).toInt() + 1));
    src.SetValue(QStringLiteral("opcBusyUntil"), QString::number(Clock::NowMs() + qint64(seconds * 1000.0 + 0.5)));
}

double PhaseNumber(FakeSource& src, const char* key)
{
    const QList<int> phases = TargetPhases(src);
    return src.PhaseValue(QLatin1String(key), phases.front() > 0 ? phases.front() : 1).toDouble();
}

} // namespace

void RegisterIec411InrushHandlers(FakeSource& s);

void RegisterIec411Handlers(FakeSource& s)
{
    RegisterIec411InrushHandlers(s);
    // INST:NSEL also takes the line-to-line pairs of the test mode.
    s.Register(QStringLiteral("INSTrument:NSELect"), [](FakeSource& src, const ScpiCommand& c) {
        const QString a = c.Arg(0).trimmed();
        if (a == QLatin1String("12") || a == QLatin1String("13") || a == QLatin1String("23")) {
            src.SetValue(QLatin1String(kPair), a);
            src.SelectPhase(a.at(0).digitValue());
            return;
        }
        bool ok = false;
        const int phase = a.toInt(&ok);
        if (!ok || phase < 1 || phase > 3) {
            src.PushError(-222, QStringLiteral("Data out of range"));
            return;
        }
        src.SetValue(QLatin1String(kPair), QString());
        src.SelectPhase(phase);
    });

    struct Setting { const char* pattern; const char* key; };
    static const Setting kSettings[] = {
        {"IEC411:DIPS:VOLTage", "dipsVolt"}, {"IEC411:DIPS:CYCLes", "dipsCycl"}, {"IEC411:DIPS:ANGLe", "dipsAngl"},
        {"IEC411:VARiation:HOLD:VOLTage", "varHoldVolt"}, {"IEC411:VARiation:FALL:TIME", "varFallTime"},
        {"IEC411:VARiation:HOLD:TIME", "varHoldTime"}, {"IEC411:VARiation:RISE:TIME", "varRiseTime"},
    };
    for (const Setting& st : kSettings) {
        const QString key = QLatin1String(st.key);
        s.Register(QLatin1String(st.pattern), [key](FakeSource& src, const ScpiCommand& c) {
            bool ok = false;
            c.argText.toDouble(&ok);
            if (!ok) src.PushError(-224, QStringLiteral("Illegal parameter value"));
            else StoreForTargets(src, key, c.argText);
        });
        s.Register(QLatin1String(st.pattern) + QLatin1Char('?'), [key](FakeSource& src, const ScpiCommand&) {
            src.Reply(src.PhaseValue(key));
        });
    }

    // One execution: a dip lasts its cycles and one more at the programmed frequency; a variation its
    // fall, hold and rise times.
    s.Register(QStringLiteral("IEC411:DIPS:RUN[:SINGle]"), [](FakeSource& src, const ScpiCommand&) {
        double freq = src.Value(QStringLiteral("freq"), QStringLiteral("60")).toDouble();
        if (freq <= 0) freq = 60;
        StartRun(src, (PhaseNumber(src, "dipsCycl") + 1) / freq);
    });
    s.Register(QStringLiteral("IEC411:VARiation:RUN[:SINGle]"), [](FakeSource& src, const ScpiCommand&) {
        StartRun(src, PhaseNumber(src, "varFallTime") + PhaseNumber(src, "varHoldTime") + PhaseNumber(src, "varRiseTime"));
    });
}

// The inrush pre-test's trigger state (its list, peak current and acquisition commands are the list,
// measurement and services topics'): after "INIT" with "trigBusyMs" set (clock ms), "TRIG:STAT?" answers
// "RUNNING" until "trigBusyUntil", then its stored state.
void RegisterIec411InrushHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("TRIGger:STATe?"), [](FakeSource& src, const ScpiCommand&) {
        const QString until = src.Value(QStringLiteral("trigBusyUntil"));
        if (!until.isEmpty() && Clock::NowMs() < until.toLongLong()) src.Reply(QStringLiteral("RUNNING"));
        else src.Reply(src.Value(QStringLiteral("TRIG:STAT")));
    });
}
