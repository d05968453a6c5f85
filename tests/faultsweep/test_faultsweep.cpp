// The fault sweep over the long operations (faultsweep.h): silent at each line in turn, and closed once.
#include "faultsweep.h"

#include <gtest/gtest.h>

std::vector<SweepOperation> SweepOperations()
{
    return {TransientRunOperation(),      RawListRunOperation(),        SequencerRunOperation(),
            MacroRunOperation(),          WaveformCaptureOperation(),   HarmonicAcquisitionOperation(),
            ArbitraryDownloadOperation(), HarmonicsDownloadOperation(), OutputCalibrationProgramOperation(),
            Iec411RunOperation(),         Iec414RunOperation(),         Iec428RunOperation()};
}

namespace {

class FaultSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(FaultSweep, EveryFaultEndsInANamedFailureAndOnlyTheRestoreFollows)
{
    RunFaultSweep(SweepOperations()[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweep, ::testing::Range<size_t>(0, SweepOperations().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return SweepOperations()[info.param].name.toStdString();
                         });

} // namespace
