// The lost column: each run that asks the source, with the source gone silent at one query in its middle.
#include "faultsweep.h"

#include "compliance/iec413/iec413_run.h"
#include "compliance/iec413/state.h"

namespace {

SweepLostCase LostAt(SweepOperation op, const char* at, int count, const QStringList& restore, const char* query = "")
{
    SweepLost lost;
    lost.at = QLatin1String(at);
    lost.count = count;
    lost.query = QLatin1String(query);
    lost.restore = restore;
    return {std::move(op), lost};
}

std::vector<SweepLostCase> LostCases()
{
    return {
        LostAt(Iec411RunOperation(), "*OPC?", 1, {"iec411:stat off", "volt "}),
        LostAt(Iec413GroupOperation(QStringLiteral("Iec413Overswing"), GroupOverswing, Class2), "sens:swe:tint? min", 1,
               {"abort"}),
        LostAt(Iec413GroupOperation(QStringLiteral("Iec413Sweep"), GroupSweep, Class2), "iec413:group?", 1, {"abort"}),
        LostAt(Iec413GroupOperation(QStringLiteral("Iec413FlatTop"), GroupFlatTop, Class1), "iec413:run?", 1,
               {"abort", "iec413:stat off"}),
        LostAt(Iec414RunOperation(), "*opc?", 1, {":VOLT:MODE FIX"}),
        LostAt(Iec417Operation(), "trig:stat?", 1, {"abort"}),
        LostAt(Iec427Operation(), "trig:stat?", 1, {"abort", "inst:nsel 2;:phase 120"}),
        LostAt(Iec429Operation(), "trig:stat?", 1, {"abort"}),
        LostAt(TransientRunOperation(), "trig:stat?", 2, {"FREQ:MODE FIX"}, "TRIG:STAT?"),
        LostAt(SequencerRunOperation(), "MEAS:VOLT:AC?", 1, {}),
        LostAt(MacroRunOperation(), "volt?", 1, {}),
        LostAt(RippleRunOperation(), "trig:stat?", 1, {"abort"}),
        LostAt(SwitchingRunOperation(), "trig:stat?", 1, {"abort"}),
        LostAt(FirmwareRunOperation(), "*OPC?", 2, {"ABORT"}),
        LostAt(TablesRunOperation(), "trig:stat?", 1, {"abort"}),
        LostAt(ModulationRunOperation(), "*esr?", 2, {"abort", "volt:mode fix"}),
        LostAt(HarmonicLimitsCheckOperation(), "MEAS:POW:AC?", 1, {}),
        LostAt(OutputCheckOperation(), "MEAS:VOLT:AC?", 2, {"VOLT:AC 30.00"}),
    };
}

std::string LostTestName(const ::testing::TestParamInfo<SweepLostCase>& info) { return info.param.op.name.toStdString(); }

} // namespace

INSTANTIATE_TEST_SUITE_P(Runs, LostSweep, ::testing::ValuesIn(LostCases()), LostTestName);
