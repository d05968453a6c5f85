#include "measure/meas_logic.h"

#include "link/busmonitor.h"
#include "link/conversions.h"
#include "link/exchange.h"
#include "link/globals.h"
#include "link/predicates.h"
#include "link/waits.h"
#include "measure/state.h"
#include "platform/clock.h"
#include "platform/rnd.h"

#include <QDateTime>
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

// The values a pass carries from readout to readout.
struct Carried {
    float voltage = 0;
    float current = 0;
    float realPowerW = 0;
    float apparentVA = 0;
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

// Obtains readout k of phase p from the source or, in simulation, from `sim` with its trace; returns the
// label text.
QString TakeReadout(int p, int k, const MeasSelection& sel, const SimPhase& sim, Carried& c, bool connected,
                    bool multi)
{
    const bool newSyntax = UsesNewSyntax();
    const QString query = ReadoutQuery(k, gOutputMode, newSyntax);
    const ReadoutInfo& info = kReadouts[k];
    auto obtain = [&](const QString& q, float simValue, const char* traceMask) {
        if (connected) return QueryReadout(p, q, multi);
        TraceExchange(q, FormatNumber(simValue, Mask(traceMask)), 100);
        return simValue;
    };
    switch (k) {
    case ReadVoltage:
        c.voltage = obtain(query, sim.v, info.traceFormat);
        return FormatDisplay(c.voltage, Mask(info.labelFormat));
    case ReadCurrent:
        c.current = obtain(query, sim.i, info.traceFormat);
        return FormatDisplay(c.current, Mask(info.labelFormat));
    case ReadPhase: {
        const float angle = gPhase[size_t(p)].PhaseAngle;
        const float v = obtain(query, angle, info.traceFormat);
        return FormatDisplay(connected ? v : angle, Mask(info.labelFormat));
    }
    case ReadPower: {
        const float kw = obtain(query, sim.v * sim.i * 0.85f / 1000, info.traceFormat);
        c.realPowerW = kw * 1000;
        return FormatDisplay(kw, Mask(info.labelFormat));
    }
    case ReadApparent: {
        if (!sel.readout[ReadVoltage])
            c.voltage = obtain(ReadoutQuery(ReadVoltage, gOutputMode, newSyntax), sim.v, "##0.00");
        if (!sel.readout[ReadCurrent])
            c.current = obtain(ReadoutQuery(ReadCurrent, gOutputMode, newSyntax), sim.i, "##0.00");
        c.apparentVA = ApparentPower(c.voltage, c.current, c.realPowerW);
        return FormatDisplay(c.apparentVA / 1000, Mask(info.labelFormat));
    }
    case ReadPowerFactor: {
        const float reply = obtain(query, 0.85f, info.traceFormat);
        return FormatDisplay(ShownPowerFactor(reply, c.realPowerW, c.apparentVA, newSyntax, gFirmwareRevNum),
                             Mask(info.labelFormat));
    }
    case ReadPeakCurrent: {
        float& held = gMeasPass.PeakCurrentHold[size_t(p)];
        if (connected) {
            held = QueryReadout(p, query, multi);
        } else {
            if (sim.ipk > held) held = sim.ipk;
            TraceExchange(query, FormatNumber(held, Mask(info.traceFormat)), 100);
        }
        return FormatDisplay(held, Mask(info.labelFormat));
    }
    case ReadCrestFactor: {
        const float cf = sim.i == 0 ? 0.0f : sim.ipk / sim.i;
        return FormatDisplay(obtain(query, cf, info.traceFormat), Mask(info.labelFormat));
    }
    case ReadDcOffset:
        return FormatDisplay(obtain(query, sim.dcofs, info.traceFormat), Mask(info.labelFormat));
    default:
        return {};
    }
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

float QueryReadout(int phase, const QString& query, bool multiUnit)
{
    QString reply;
    if (multiUnit) {
        reply = QueryCommand(phase, query, 2);
    } else {
        reply = QueryCommand(0, query, 2);
        if (reply.isEmpty()) reply = QueryCommand(0, query, 2);
    }
    return float(LeadingNumber(reply));
}

float ApparentPower(float voltage, float current, float realPowerW)
{
    const float s = voltage * current;
    return s < realPowerW ? realPowerW : s;
}

float ShownPowerFactor(float reply, float realPowerW, float apparentVA, bool newSyntax, float firmware)
{
    if (newSyntax && firmware < 4.2f && apparentVA > 0) return realPowerW / apparentVA;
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

void MeasData(MeasSink& sink, DataLogFile* log)
{
    const bool connected = SourceConnected();
    // 1. The phase boxes follow a change of the phase mode.
    if (gPhaseMode != gMeasPass.LastPhaseMode) {
        sink.PhaseModeChanged(gPhaseMode);
        gMeasPass.LastPhaseMode = gPhaseMode;
    }
    // 2. The watt-hour meter is reading: skip this turn.
    if (gWattHourBusy) {
        sink.SetCaption(QStringLiteral("Waiting for WHM Meas"));
        gMeasBusy = false;
        return;
    }
    sink.SetCaption(QStringLiteral("AC Source Measurements"));
    gMeasBusy = true;
    const MeasSelection sel = sink.Selection();
    const bool multi = bIsMultiController(gModelIndex);
    const QChar sep = LogSeparator();
    QString record;
    Carried carried;
    auto guarded = [&](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            sink.ReportError(QString::fromLocal8Bit(e.what()));
        }
    };

    // 3. Frequency.
    guarded([&] {
        if (gOutputMode == ModeDc) {
            sink.SetFrequency(QStringLiteral("DC"));
            return;
        }
        sink.ShowFrequencyLamp(true);
        float f = gFreq;
        if (connected)
            f = float(LeadingNumber(QueryCommand(0, QStringLiteral("meas:freq?"), 2)));
        else
            TraceExchange(QStringLiteral("MEAS:FREQ?"), FormatNumber(gFreq, QStringLiteral("###0.00")), 50);
        sink.SetFrequency(FormatDisplay(f, QStringLiteral("###0.00")));
    });
    // 4. Measurement trigger, at the first unit only and without a repeat.
    guarded([&] {
        const QString trigger = TriggerQuery(gOutputMode);
        if (connected) {
            carried.voltage = float(LeadingNumber(QueryCommand(0, trigger, 2)));
        } else {
            carried.voltage = gPhase[0].Voltage * (1 + (Rnd() - 0.5f) / 100);
            TraceExchange(trigger, FormatNumber(carried.voltage, QStringLiteral("##0.00")), 100);
        }
    });
    // 5. Record start.
    if (log) record = LogTimeStamp(QDateTime::currentDateTime(), gLogSettings[0].AsciiStamp, sep) + sep
                    + sink.Frequency();
    // 6.
    sink.ShowFrequencyLamp(false);
    // 7. The phases.
    for (int p = 0; p < 3; ++p) {
        if (!sel.phase[size_t(p)]) continue;
        SimPhase sim;
        if (connected) {
            if (gPhaseMode == PhaseThree && !multi)
                SendCommandNoCheck(0, QStringLiteral("inst:nsel ") + QString::number(p + 1));
        } else {
            sim = DrawSimPhase(p);
        }
        for (int k = 0; k < 9; ++k) {
            if (!sel.readout[size_t(k)]) continue;
            sink.ShowLamp(p, k, true);
            guarded([&] { sink.SetReadout(p, k, TakeReadout(p, k, sel, sim, carried, connected, multi)); });
            if (log) record += sep + sink.Readout(p, k);
            sink.ShowLamp(p, k, false);
        }
    }
    // 8.
    gMeasBusy = false;
    // 9. Line-to-line voltages: the record carries all three, computed or not.
    if (gShowLineVoltage != 0) {
        const auto ll = LineToLineVoltages(ToSingle(sink.Readout(0, ReadVoltage)), ToSingle(sink.Readout(1, ReadVoltage)),
                                           ToSingle(sink.Readout(2, ReadVoltage)), gPhase[1].PhaseAngle,
                                           gPhase[2].PhaseAngle);
        for (int j = 0; j < 3; ++j) {
            const int k = ReadVac + j;
            if (sel.readout[size_t(k)]) sink.SetReadout(0, k, FormatDisplay(ll[size_t(j)], QStringLiteral("##0.00")));
            if (log) record += sep + sink.Readout(0, k);
        }
    }
    // 10. The record.
    if (log) {
        QString error;
        if (!log->WriteLine(record, &error)) sink.ReportError(error);
    }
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
