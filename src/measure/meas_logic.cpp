#include "measure/meas_logic.h"

#include "io/busmonitor.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "io/readpass.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "io/transports.h"
#include "io/waits.h"
#include "measure/state.h"
#include "platform/events/clock.h"
#include "platform/system/rnd.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr ReadoutInfo kReadouts[9] = {
    {"Voltage (V rms):", "fetc:volt:ac?", "fetc:volt:dc?", "##0.00", "##0.00"},
    {"Current (A rms):", "fetc:curr:ac?", "fetc:curr:dc?", "##0.000", "##0.00"},
    {"Phase (\u00f8):", "FETC:PHAS?", "FETC:PHAS?", "##0.0", "##0.0"},
    {"Power (kW):", "fetc:pow:ac?", "fetc:pow:dc?", "#0.000", "#0.000"},
    {"Appt.Power (kVA):", "", "", "#0.000", ""},
    {"Power Factor:", "fetc:pow:ac:pfac?", "fetc:pow:ac:pfac?", "0.00", "##0.00"},
    {"Peak Curr (A):", "fetc:curr:ampl:max?", "fetc:curr:ampl:max?", "##0.000", "##0.000"},
    {"Crest Factor:", "fetc:curr:cres?", "fetc:curr:cres?", "#0.00", "#0.00"},
    {"DC Offset:", "fetc:volt:dc?", "fetc:volt:dc?", "#0.00", "#0.00"},
};

QString Mask(const char* m) { return QString::fromLatin1(m); }

// Every query of the pass waits 2 s for its reply.
constexpr int kMeasQueryTimeout = 2;

// The values a pass carries from readout to readout: each one nothing until taken in this pass.
struct Carried {
    std::optional<float> voltage;
    std::optional<float> current;
    std::optional<float> realPowerW;
    std::optional<float> apparentVA;
    bool apparentAsked = false;   // the apparent power was computed (or failed) in this pass
};

// The simulated values of one phase, drawn when the phase starts.
struct SimPhase {
    float v = 0, i = 0, ipk = 0, dcofs = 0;
};

SimPhase DrawSimPhase(int p)
{
    const PhaseSetting& ph = gPhase[size_t(p)];
    SimPhase s;
    s.v = (gOutputMode == ModeDc ? ph.DcOffset : ph.Voltage) * (1 + (Rnd() - 0.5f) / 100);
    s.i = ph.CurrLimit * (0.9f + (Rnd() - 0.5f) / 100);
    s.ipk = s.i * ((Rnd() - 0.3f) + 3);
    s.dcofs = ph.DcOffset * (1 + (Rnd() - 0.5f) / 100);
    return s;
}

// A value of the pass: a reading, or one computed from readings, kept only when it is finite.
std::optional<float> Finite(std::optional<float> v)
{
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// What one readout came to: the label's text, or nothing when it was not taken; `sent` says what the
// source sent when its reply was no reading (the note names it).
struct TakenReadout {
    std::optional<QString> text;
    QString sent;
};

// Obtains readout k of phase p from the source or, in simulation, from `sim` with its trace.
TakenReadout TakeReadout(int p, int k, const MeasSelection& sel, const SimPhase& sim, Carried& c,
                         ReadingPass& link, bool connected, bool multi)
{
    const bool newSyntax = UsesNewSyntax();
    const QString query = ReadoutQuery(k, gOutputMode, newSyntax);
    const ReadoutInfo& info = kReadouts[k];
    TakenReadout out;
    auto obtain = [&](const QString& q, float simValue, const char* traceMask) -> std::optional<float> {
        if (connected) {
            const SourceReading r = link.Ask(multi ? p : 0, q, kMeasQueryTimeout, !multi);
            if (out.sent.isEmpty()) out.sent = r.SentText();
            return r.Value();
        }
        TraceExchange(q, FormatNumber(simValue, Mask(traceMask)), 100);
        return simValue;
    };
    auto shown = [&](const std::optional<float>& value, float scale = 1) -> TakenReadout {
        if (const std::optional<float> v = Finite(value ? std::optional<float>(*value * scale) : std::nullopt))
            out.text = FormatDisplay(*v, Mask(info.labelFormat));
        return out;
    };
    switch (k) {
    case ReadVoltage:
        c.voltage = obtain(query, sim.v, info.traceFormat);
        return shown(c.voltage);
    case ReadCurrent:
        c.current = obtain(query, sim.i, info.traceFormat);
        return shown(c.current);
    case ReadPhase: {
        const float angle = gPhase[size_t(p)].PhaseAngle;
        return shown(obtain(query, angle, info.traceFormat));
    }
    case ReadPower: {
        const std::optional<float> kw = obtain(query, sim.v * sim.i * 0.85f / 1000, info.traceFormat);
        c.realPowerW = kw ? std::optional<float>(*kw * 1000) : std::nullopt;
        return shown(kw);
    }
    case ReadApparent: {
        if (!sel.readout[ReadVoltage])
            c.voltage = obtain(ReadoutQuery(ReadVoltage, gOutputMode, newSyntax), sim.v, "##0.00");
        if (!sel.readout[ReadCurrent])
            c.current = obtain(ReadoutQuery(ReadCurrent, gOutputMode, newSyntax), sim.i, "##0.00");
        // S of a voltage or a current not taken is not taken either; a real power not taken raises nothing.
        // Kept in single precision: a product beyond its range is no value.
        c.apparentAsked = true;
        c.apparentVA = Finite(c.voltage && c.current
                                  ? std::optional<float>(ApparentPower(*c.voltage, *c.current, c.realPowerW.value_or(0)))
                                  : std::nullopt);
        return shown(c.apparentVA, 1.0f / 1000);
    }
    case ReadPowerFactor:
        return shown(ShownPowerFactor(obtain(query, 0.85f, info.traceFormat), c.realPowerW, c.apparentVA,
                                      c.apparentAsked, newSyntax, gFirmwareRevNum));
    case ReadPeakCurrent: {
        float& held = gMeasPass.PeakCurrentHold[size_t(p)];
        if (connected) {
            // The source holds the peak: a reading not taken shows no held value of an earlier pass.
            const std::optional<float> peak = obtain(query, 0, info.traceFormat);
            if (!peak) return out;
            held = *peak;
        } else {
            if (sim.ipk > held) held = sim.ipk;
            TraceExchange(query, FormatNumber(held, Mask(info.traceFormat)), 100);
        }
        return shown(held);
    }
    case ReadCrestFactor: {
        const float cf = sim.i == 0 ? 0.0f : sim.ipk / sim.i;
        return shown(obtain(query, cf, info.traceFormat));
    }
    case ReadDcOffset:
        return shown(obtain(query, sim.dcofs, info.traceFormat));
    default:
        return out;
    }
}

// The note's name of a line-to-line voltage j (0 Vac, 1 Vab, 2 Vbc): its log column's name.
QString LineToLineName(int j)
{
    static const char* kNames[3] = {"Vac (V)", "Vab (V)", "Vbc (V)"};
    return QString::fromLatin1(kNames[std::clamp(j, 0, 2)]);
}

} // namespace

const ReadoutInfo& MeasReadoutInfo(int k)
{
    return kReadouts[std::clamp(k, 0, 8)];
}

QString ReadoutQuery(int k, int outputMode, bool newSyntax)
{
    if (k == ReadPeakCurrent && newSyntax) return QStringLiteral("meas:curr:ampl:max?");
    const ReadoutInfo& info = MeasReadoutInfo(k);
    return QString::fromLatin1(outputMode == ModeDc ? info.dcQuery : info.acQuery);
}

QString TriggerQuery(int outputMode)
{
    return outputMode == ModeDc ? QStringLiteral("inst:nsel 1;:meas:volt:dc?")
                                : QStringLiteral("inst:nsel 1;:meas:volt:ac?");
}

float ApparentPower(float voltage, float current, float realPowerW)
{
    const float s = voltage * current;
    return s < realPowerW ? realPowerW : s;
}

std::optional<float> ShownPowerFactor(std::optional<float> reply, std::optional<float> realPowerW,
                                      std::optional<float> apparentVA, bool apparentAsked, bool newSyntax,
                                      float firmware)
{
    if (newSyntax && firmware < 4.2f && apparentAsked) {
        // This firmware's reply is replaced by P / S: S not taken, or P not taken for an S above 0, leaves
        // no power factor.
        if (!apparentVA) return std::nullopt;
        if (*apparentVA > 0) {
            if (!realPowerW) return std::nullopt;
            return Finite(*realPowerW / *apparentVA);
        }
    }
    return reply;
}

double LineToLine(double va, double vb, double angleDeg)
{
    const double pi = 4 * std::atan(1.0);
    const double c = std::cos((180.0 - angleDeg) * pi / 180.0);
    return std::sqrt(std::max(0.0, va * va + 2 * va * vb * c + vb * vb));
}

std::array<double, 3> LineToLineVoltages(double va, double vb, double vc, double angleB, double angleC)
{
    return {LineToLine(va, vc, angleC), LineToLine(va, vb, angleB), LineToLine(vb, vc, angleC - angleB)};
}

void TraceExchange(const QString& command, const QString& reply, float delayMs)
{
    LogBusCommand(command);
    Delay(delayMs);
    if (gLogResponses) {
        LogBusResponse(reply);
        DoEvents();
    }
}

QString ReadoutShortName(int k)
{
    // The log column's name up to its unit or phase: "Vrms (V) [Ph" gives "Vrms".
    QString name = QString::fromUtf8(kLogReadoutNames[std::clamp(k, 0, 8)]);
    const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral(" [(\\[]")));
    return cut < 0 ? name : name.left(cut);
}

namespace {
QString MeasPassOwnNote(const MeasPassOutcome& o);
} // namespace

QString MeasPassNote(const MeasPassOutcome& o)
{
    const QString own = MeasPassOwnNote(o);
    if (o.doubt.isEmpty()) return own;
    return own.isEmpty() ? o.doubt : o.doubt + QLatin1Char(' ') + own;
}

namespace {
QString MeasPassOwnNote(const MeasPassOutcome& o)
{
    if (!o.lost.isEmpty()) {
        QString note = QStringLiteral("Source lost: ") + o.lost + QStringLiteral(". ") + QLatin1String(kWayBackText);
        if (o.logLeft)
            note += o.tookAny ? QStringLiteral(" The pass was not logged; the log file was left as it was.")
                              : QStringLiteral(" Nothing was measured or logged; the log file was left as it was.");
        return note;
    }
    if (!o.error.isEmpty()) return o.error;
    if (o.notRead.isEmpty()) return {};
    return QStringLiteral("Not read: ") + o.notRead.join(QStringLiteral(", ")) + QLatin1Char('.');
}
} // namespace

QString CycleNote(const MeasPassOutcome& outcome, const QTime& at, int lost)
{
    QString note = MeasPassNote(outcome);
    if (!outcome.lost.isEmpty())
        note = at.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": ") + note + QStringLiteral(" The cycle goes on.");
    if (lost > 0) note += (note.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("Passes lost since the cycle began: %1.").arg(lost);
    return note;
}

QString MeasLostBeforeLogNote()
{
    MeasPassOutcome lost;
    lost.lost = ConnectionClosedText();
    lost.logLeft = true;
    return MeasPassNote(lost);
}

namespace {

// A reading's name in the pass's note, with what the source sent when that was no reading:
// "Irms A (the source sent 9.91E37, not a number)".
QString NotReadName(const QString& name, const QString& sent)
{
    return sent.isEmpty() ? name : name + QStringLiteral(" (") + sent + QLatin1Char(')');
}

// Steps 3 to 10 of a pass (MeasData).
void TakeMeasPass(MeasSink& sink, DataLogFile* log, MeasPassOutcome& out)
{
    const bool connected = SourceConnected();
    const MeasSelection sel = sink.Selection();
    const bool multi = bIsMultiController(gModelIndex);
    const QChar sep = LogSeparator();
    const QString notTaken = QLatin1String(kReadingNotTaken);
    ReadingPass link;
    Carried carried;
    // The record's fields after the time stamp: a reading not taken leaves its field empty.
    QStringList fields;

    // 3. Frequency.
    if (gOutputMode == ModeDc) {
        sink.SetFrequency(QStringLiteral("DC"));
        fields << QStringLiteral("DC");
    } else {
        sink.ShowFrequencyLamp(true);
        std::optional<float> f = gFreq;
        QString sent;
        if (connected) {
            const SourceReading r = link.Ask(0, QStringLiteral("meas:freq?"), kMeasQueryTimeout);
            f = r.Value();
            sent = r.SentText();
        } else {
            TraceExchange(QStringLiteral("MEAS:FREQ?"), FormatNumber(gFreq, QStringLiteral("###0.00")), 50);
        }
        const QString text = f ? FormatDisplay(*f, QStringLiteral("###0.00")) : QString();
        sink.SetFrequency(f ? text : notTaken);
        fields << text;
        if (!f) out.notRead << NotReadName(QStringLiteral("F (Hz)"), sent);
    }
    // 4. Measurement trigger, at the first unit only and without a repeat.
    if (connected) {
        carried.voltage = link.Ask(0, TriggerQuery(gOutputMode), kMeasQueryTimeout).Value();
    } else {
        carried.voltage = gPhase[0].Voltage * (1 + (Rnd() - 0.5f) / 100);
        TraceExchange(TriggerQuery(gOutputMode), FormatNumber(*carried.voltage, QStringLiteral("##0.00")), 100);
    }
    // 5. The record's time stamp.
    const QDateTime stamped = QDateTime::currentDateTime();
    // 6.
    sink.ShowFrequencyLamp(false);
    // 7. The phases. The voltages taken in this pass, as shown, for the line-to-line voltages.
    std::array<std::optional<QString>, 3> voltages;
    static const char kLetters[3] = {'A', 'B', 'C'};
    for (int p = 0; p < 3; ++p) {
        // A label whose phase or readout box is unticked shows nothing of an earlier pass.
        for (int k = 0; k < 9; ++k)
            if ((!sel.phase[size_t(p)] || !sel.readout[size_t(k)]) && !sink.Readout(p, k).isEmpty())
                sink.SetReadout(p, k, QString());
        if (!sel.phase[size_t(p)]) continue;
        SimPhase sim;
        if (connected) {
            if (gPhaseMode == PhaseThree && !multi) link.Send(0, QStringLiteral("inst:nsel ") + QString::number(p + 1));
        } else {
            sim = DrawSimPhase(p);
        }
        for (int k = 0; k < 9; ++k) {
            if (!sel.readout[size_t(k)]) continue;
            sink.ShowLamp(p, k, true);
            const TakenReadout taken = TakeReadout(p, k, sel, sim, carried, link, connected, multi);
            const std::optional<QString>& text = taken.text;
            sink.SetReadout(p, k, text.value_or(notTaken));
            fields << text.value_or(QString());
            if (!text) out.notRead << NotReadName(ReadoutShortName(k) + QLatin1Char(' ') + QLatin1Char(kLetters[p]), taken.sent);
            if (k == ReadVoltage) voltages[size_t(p)] = text;
            sink.ShowLamp(p, k, false);
        }
    }
    // 8.
    gMeasBusy = false;
    // 9. Line-to-line voltages: the record always has their three fields, each empty unless computed in
    // this pass from two phase voltages taken in it.
    if (gShowLineVoltage != 0) {
        static const int kPairs[3][2] = {{0, 2}, {0, 1}, {1, 2}};   // Vac, Vab, Vbc
        auto volts = [&](int p) { return voltages[size_t(p)] ? double(ToSingle(*voltages[size_t(p)])) : 0.0; };
        const auto ll = LineToLineVoltages(volts(0), volts(1), volts(2), gPhase[1].PhaseAngle, gPhase[2].PhaseAngle);
        for (int j = 0; j < 3; ++j) {
            const int k = ReadVac + j;
            QString field;
            if (!sel.readout[size_t(k)] && !sink.Readout(0, k).isEmpty()) sink.SetReadout(0, k, QString());
            if (sel.readout[size_t(k)]) {
                if (voltages[size_t(kPairs[j][0])] && voltages[size_t(kPairs[j][1])] && std::isfinite(ll[size_t(j)])) {
                    field = FormatDisplay(ll[size_t(j)], QStringLiteral("##0.00"));
                    sink.SetReadout(0, k, field);
                } else {
                    sink.SetReadout(0, k, notTaken);
                    out.notRead << LineToLineName(j);
                }
            }
            fields << field;
        }
    }
    out.tookAny = connected ? link.TookAny() : true;
    // 10. The record. A pass that lost the source logs nothing: the file keeps what it held.
    if (link.Lost()) {
        out.lost = link.LostCause();
        out.logLeft = log != nullptr;
        return;
    }
    if (log) {
        const QString record = LogTimeStamp(stamped, gLogSettings[0].AsciiStamp, sep) + sep + fields.join(sep);
        QString error;
        if (!log->WriteLine(record, &error)) out.error = error;
    }
}

} // namespace

MeasPassOutcome MeasData(MeasSink& sink, DataLogFile* log)
{
    MeasPassOutcome out;
    // 1. The phase boxes follow a change of the phase mode.
    if (gPhaseMode != gMeasPass.LastPhaseMode) {
        sink.PhaseModeChanged(gPhaseMode);
        gMeasPass.LastPhaseMode = gPhaseMode;
    }
    // 2. The watt-hour meter is reading: skip this turn.
    if (gWattHourBusy) {
        sink.SetCaption(QStringLiteral("Waiting for WHM Meas"));
        gMeasBusy = false;
        out.skipped = true;
        return out;
    }
    sink.SetCaption(QStringLiteral("AC Source Measurements"));
    gMeasBusy = true;
    ReadPass::TakeDoubtNoted();
    try {
        TakeMeasPass(sink, log, out);
    } catch (const std::exception& e) {
        out.error = QString::fromLocal8Bit(e.what());
    }
    out.doubt = ReadPass::TakeDoubtNoted();
    gMeasBusy = false;
    sink.ShowPassNote(MeasPassNote(out));
    return out;
}

QString ShortLogName(const QString& fileName)
{
    if (fileName.size() <= 20) return fileName;
    return QStringLiteral("...") + fileName.right(14);
}

int ClampMeasInterval(const QString& text)
{
    float v = 0;
    if (!TryParseSingle(text, v) || v < 1) return 1;
    if (v > 3600) return 3600;
    return int(std::nearbyint(v));
}

QList<OffsetCommand> PeakClearCommands(const std::array<bool, 3>& phases, bool multiUnit)
{
    QList<OffsetCommand> out;
    for (int i = 0; i < 3; ++i) {
        if (!phases[size_t(i)]) continue;
        if (multiUnit)
            out.push_back({i, QStringLiteral("MEAS:CURR:AMPL:RESET")});
        else
            out.push_back({0, QStringLiteral("INST:COUP NONE;:INST:NSEL ") + QString::number(i + 1)
                                  + QStringLiteral(";:MEAS:CURR:AMPL:RESET")});
    }
    return out;
}
