#include "calibration/calcheck_logic.h"
#include "calibration/calreading.h"

#include "core/conversions.h"
#include "core/listwords.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "io/queryanswer.h"
#include "link/predicates.h"
#include "link/runerrors.h"
#include "core/types.h"
#include "io/waits.h"
#include "platform/widgets/grid.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace {
constexpr int kQueryTimeout = 2;
constexpr double kMatchVolts = 0.05;
constexpr int kSettleReadings = 9;

QChar PhaseLetter(int phase) { return QLatin1Char(char('A' + std::clamp(phase, 1, 3) - 1)); }

// "As a plain number": the shortest text of the value, with a point.
QString PlainSingle(double v) { return QString::number(v, 'g', 7); }
} // namespace

double OutputCheckFullScale(int outputMode, int voltRange)
{
    const bool high = voltRange == RangeHigh;
    if (outputMode == ModeDc) return high ? gVdcHighMax : gVdcLowMax;
    return high ? gVacHighMax : gVacLowMax;
}

OutputCheckPlan PlanOutputCheck(int phase, int outputMode, double fullScale, double frequency)
{
    OutputCheckPlan p;
    p.phase = std::clamp(phase, 1, 3);
    p.outputMode = outputMode;
    p.fullScale = fullScale;
    p.frequency = frequency;
    p.step = fullScale > double(gVdcLowMax) ? 20.0 : 10.0;
    p.steps = int(std::nearbyint(fullScale / p.step));   // the default rounding mode: halves to even
    p.multiUnit = bIsMultiController(gModelIndex);
    p.unit = p.multiUnit ? p.phase - 1 : 0;
    const bool dc = outputMode == ModeDc;
    p.prefix = dc ? QStringLiteral("VOLT:DC ") : QStringLiteral("VOLT:AC ");
    p.suffix = dc ? QStringLiteral("DC?") : QStringLiteral("AC?");
    return p;
}

QString OutputCheckModeCommand(int outputMode, double frequency)
{
    const QString freq = QStringLiteral(":FREQ ") + FormatNumber(frequency, QStringLiteral("##0.00"));
    switch (outputMode) {
    case ModeDc: return QStringLiteral("SOURCE:MODE DC;:VOLT:DC 0");
    case ModeAcDc: return QStringLiteral("SOURCE:MODE ACDC;") + freq + QStringLiteral(";:VOLT:AC 0");
    default: return QStringLiteral("SOURCE:MODE AC;") + freq + QStringLiteral(";:VOLT:AC 0");
    }
}

QString OutputCheckEndText(const RunEnd& end)
{
    switch (end.kind) {
    case RunEnd::Kind::LinkLost: return LostRunStatus(end);
    case RunEnd::Kind::Refused: return QStringLiteral("Output check aborted: the source reported ") + end.read.Named() + QLatin1Char('.');
    case RunEnd::Kind::Failed: return end.failure;
    case RunEnd::Kind::Stopped:
        if (end.outputOpened) return QString::fromLatin1(kRunStoppedOutputOpenedText);
        break;
    case RunEnd::Kind::Completed: break;
    }
    return QStringLiteral("Ready");
}

int CheckPhaseOutput(const OutputCheckPlan& plan, bool& abortRequested, const OutputCheckHooks& hooks)
{
    const auto status = [&](const QString& text) {
        if (hooks.status) hooks.status(text);
    };
    // The check is a run: it empties the queues first, sends, asks and reads through its run object, and ends
    // through it. A command the source refuses or a reply it leaves out ends the check before its next step.
    RunOutcome run;
    const RunOutcome::Scope scope = run.Begin();
    const auto toUnits = [&](const QString& command) {
        run.SendNoCheck(0, command);
        if (plan.multiUnit) {
            run.SendNoCheck(1, command);
            run.SendNoCheck(2, command);
        }
    };
    // A reply that is no number is no reading.
    const auto reading = [&](const QString& query) -> std::optional<double> {
        const std::optional<float> value = CalReadingValue(run.Ask(plan.unit, query, kQueryTimeout).Reading());
        if (!value) return std::nullopt;
        return double(*value);
    };

    int done = 0;
    if (!run.DiscardEndsRun()) {
        run.SendNoCheck(plan.unit, QStringLiteral(":INST:COUP NONE;:INST:NSEL ") + QString::number(plan.phase));
        run.SendNoCheck(0, OutputCheckModeCommand(plan.outputMode, plan.frequency));
        gOutputOn = 1;
        run.SendNoCheck(0, QStringLiteral("inst:coup all"));
        run.SendNoCheck(0, QStringLiteral("outp on"));
        if (plan.multiUnit) {
            run.SendNoCheck(1, QStringLiteral("OUTP ON"));
            run.SendNoCheck(2, QStringLiteral("OUTP ON"));
        }
        if (hooks.outputChanged) hooks.outputChanged();
        // The set-up the source refused: no step is checked.
        run.TakeEndsRun(run.ReadErrors());
    }

    for (int i = 1; i <= plan.steps && !run.Ended(); ++i) {
        if (abortRequested) {
            abortRequested = false;
            break;
        }
        OutputCheckRow row;
        row.setPoint = i * plan.step;
        if (hooks.stepStarted) hooks.stepStarted(i, row.setPoint);
        const QString setPoint = FormatNumber(row.setPoint, QStringLiteral("##0.00"));
        toUnits(plan.prefix + setPoint);
        status(QStringLiteral("Checking phase ") + PhaseLetter(plan.phase) + QStringLiteral(" output at ") + setPoint +
               QStringLiteral(" Volt..."));
        // A set point the source refused is not read as one it took.
        if (run.TakeEndsRun(run.ReadErrors())) break;
        WaitSeconds(1.0f);
        for (int n = 0; n < kSettleReadings; ++n) {
            WaitSeconds(1.0f);
            row.reading = reading(QStringLiteral("MEAS:VOLT:") + plan.suffix);
            if ((row.reading && std::fabs(row.setPoint - *row.reading) < kMatchVolts) || abortRequested || run.Ended()) break;
        }
        if (row.reading) {
            row.delta = row.setPoint - *row.reading;
            row.percent = plan.fullScale > 0 ? std::fabs(*row.delta) / plan.fullScale * 100.0 : 0.0;
        }
        if (!run.Ended()) row.current = reading(QStringLiteral("FETC:CURR:") + plan.suffix);
        if (!run.Ended()) row.power = reading(QStringLiteral("FETC:POW:") + plan.suffix);
        if (hooks.stepDone) hooks.stepDone(i, row);
        // A step whose reading the source left out is not a completed one.
        if (run.Ended()) break;
        ++done;
    }

    // The stored voltages back, unchecked: phase A's on the first unit, B's and C's on the others.
    const auto stored = [&](int phase) {
        const PhaseSetting& s = gPhase[size_t(phase)];
        return FormatNumber(plan.outputMode == ModeDc ? s.DcOffset : s.Voltage, QStringLiteral("##0.00"));
    };
    run.SendNoCheck(0, plan.prefix + stored(0));
    if (plan.multiUnit) {
        run.SendNoCheck(1, plan.prefix + stored(1));
        run.SendNoCheck(2, plan.prefix + stored(2));
    }
    status(OutputCheckEndText(run.TheEnd()));
    return done;
}

QString OutputCheckReportHeader(int phase, bool threePhase, const RunSourceRecord& source)
{
    const double range = gVoltRange == RangeHigh ? gVacHighMax : gVacLowMax;
    const char* mode = gOutputMode == ModeDc ? "DC" : gOutputMode == ModeAcDc ? "AC+DC" : "AC";
    // Names print as written: a "/" in them is no print code.
    QString h = Grid::EscapePrintText(gAppTitle) + QStringLiteral("/cSource Output Check/rPage #/p/nOutput Frequency set to ") +
                PlainSingle(gFreq) + QStringLiteral(" Hz, Voltage range is ") + PlainSingle(range) + QStringLiteral(" Volt/nModel = ") +
                Grid::EscapePrintText(source.Reported().modelName) + QStringLiteral(", Serial no.= ") +
                Grid::EscapePrintText(source.GridReportSerial()) +
                QStringLiteral(", Volt mode = ") + QLatin1String(mode);
    if (threePhase) h += QStringLiteral(", Phase = ") + PhaseLetter(phase);
    return h + QStringLiteral("/n");
}

QString OutputCheckNotMeasuredText(const QList<OutputCheckRow>& rows)
{
    struct Column {
        const char* heading;
        std::optional<double> OutputCheckRow::*value;
    };
    static const Column kColumns[] = {{"V meas.", &OutputCheckRow::reading},
                                      {"Irms (A)", &OutputCheckRow::current},
                                      {"P (kW)", &OutputCheckRow::power}};
    QStringList parts;
    for (const Column& c : kColumns) {
        QStringList at;
        for (const OutputCheckRow& r : rows)
            if (!(r.*c.value)) at << QLocale().toString(r.setPoint, 'f', 2) + QStringLiteral(" V");
        if (!at.isEmpty()) parts << QLatin1String(c.heading) + QStringLiteral(" at ") + AndJoined(at);
    }
    if (parts.isEmpty()) return {};
    return QStringLiteral("Not measured: ") + parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QString OutputCheckReportFooter()
{
    return QStringLiteral("Printed on: ") +
           Grid::EscapePrintText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)) +
           QStringLiteral("/rPage #/p");
}
