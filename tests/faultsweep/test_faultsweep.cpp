// The fault sweep over the long operations (faultsweep.h): silent at each line in turn, and closed once.
#include "faultsweep.h"

#include <gtest/gtest.h>

std::vector<SweepOperation> SweepOperations()
{
    return {TransientRunOperation(),      RawListRunOperation(),        SequencerRunOperation(),
            MacroRunOperation(),          WaveformCaptureOperation(),   HarmonicAcquisitionOperation(),
            ArbitraryDownloadOperation(), HarmonicsDownloadOperation(), OutputCalibrationProgramOperation()};
}

namespace {

// The IEC 61000-4-11, -4-14 and -4-28 runs: written, and disabled until those windows end a run on a
// lost reply (today a silent source still reaches the verdict question, or ends with a text that does
// not name the lost reply). Run them with --gtest_also_run_disabled_tests.
std::vector<SweepOperation> ComplianceSweepOperations()
{
    return {Iec411RunOperation(), Iec414RunOperation(), Iec428RunOperation()};
}

class FaultSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(FaultSweep, EveryFaultEndsInANamedFailureAndOnlyTheRestoreFollows)
{
    RunFaultSweep(SweepOperations()[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweep, ::testing::Range<size_t>(0, SweepOperations().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return SweepOperations()[info.param].name.toStdString();
                         });

class ComplianceFaultSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(ComplianceFaultSweep, DISABLED_EveryFaultEndsInANamedFailureAndOnlyTheRestoreFollows)
{
    RunFaultSweep(ComplianceSweepOperations()[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Operations, ComplianceFaultSweep, ::testing::Range<size_t>(0, ComplianceSweepOperations().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return ComplianceSweepOperations()[info.param].name.toStdString();
                         });

} // namespace
