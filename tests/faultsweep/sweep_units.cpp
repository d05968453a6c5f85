// The unit column: every run that commands several units of a multi-unit system (three units on the
// GPIB bus), once with a further unit refusing the command that sets the test's level. The run reads the
// queues of exactly the units it commanded: the refusal is named with its phase ("Phase B: -221,...") and
// the run ends refused, sending nothing after it but its own end sequence.
#include "faultsweep.h"
#include "sweepparts.h"

#include "compliance/iec411/iec11_logic.h"

namespace {

// The further unit's text as the runs name it.
QString PhaseNamed(int unit)
{
    return QStringLiteral("Phase %1: ").arg(QLatin1Char(char('A' + unit))) + QString::number(kRefusalCode) + QStringLiteral(",\"")
           + QLatin1String(kRefusalText) + u'"';
}

struct UnitRow {
    SweepOperation (*make)();
    const char* name;
    int unit;
    const char* refuseAt;
    QStringList shown;        // besides the unit's text
    QStringList status;       // parts the status at the end holds (besides the unit's text, where the run has one)
    QStringList endSequence;  // commands the end sequence sends besides the run's restore (beginnings)
};

SweepOperation Iec411AllPhases() { return Iec411RunOperation(PhaseChoiceAll); }

std::vector<SweepRefusalCase> UnitRefusals()
{
    const QStringList flucEnd = QStringList{QStringLiteral("abort")} + ErrorQueueReads();
    const QString aborted = QStringLiteral("Test aborted: the source reported ");
    const UnitRow rows[] = {
        {&Iec411AllPhases, "LevelPhaseB", 1, "dips:VOLT 40", {aborted, QStringLiteral("programming step 1")}, {}, {}},
        {&Iec411AllPhases, "NominalPhaseC", 2, "volt:ac 230.0", {QStringLiteral("Error reported by Program_Nominal_Voltage")}, {}, {}},
        {&Iec414RunOperation, "NominalPhaseB", 1, "VOLT:AC 230.0", {QStringLiteral("could not be programmed")}, {}, flucEnd},
        {&Iec414RunOperation, "ListModePhaseC", 2, "VOLT:MODE LIST", {QStringLiteral("Failed to initialize source output")}, {}, flucEnd},
        {&Iec414RunOperation, "LevelPhaseC", 2, "list:volt ", {aborted, QStringLiteral("error at row 1")}, {}, flucEnd},
        {&Iec428RunOperation, "CountPhaseB", 1, "list:coun", {aborted, QStringLiteral("error at row 1")}, {}, flucEnd},
        {&Iec427Operation, "SyncPhaseB", 1, "trig:sync:phase", {QStringLiteral("Test sequence will be aborted.")}, {}, {}},
        {&SequencerRunOperation, "StepPhaseC", 2, "VOLT:AC 120.00;:CURR",
         {QStringLiteral("Test sequence aborted at step 1. Setting error occurred.")}, {}, {}},
    };
    std::vector<SweepRefusalCase> cases;
    for (const UnitRow& row : rows) {
        SweepOperation op = OnThreeUnits(row.make());
        SweepRefusal r;
        r.name = QLatin1String(row.name);
        r.unit = row.unit;
        r.refuseAt = QLatin1String(row.refuseAt);
        r.shown = QStringList{PhaseNamed(row.unit)} + row.shown;
        r.status = row.status;
        if (op.status) r.status << QLatin1String(kRefusalText);
        r.endsRun = true;
        op.restore += row.endSequence;
        cases.push_back({op, r});
    }
    return cases;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(UnitColumn, RefusalSweep, ::testing::ValuesIn(UnitRefusals()), RefusalTestName);
