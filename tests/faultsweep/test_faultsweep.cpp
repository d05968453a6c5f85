// The fault sweep over the long operations of subsystems 4 to 9 (faultsweep.h): silent at each line in
// turn, and closed once.
#include "faultsweep.h"

namespace {

std::vector<SweepOperation> Subsystems4To9()
{
    return {TransientRunOperation(),      RawListRunOperation(),        SequencerRunOperation(),
            MacroRunOperation(),          WaveformCaptureOperation(),   HarmonicAcquisitionOperation(),
            ArbitraryDownloadOperation(), HarmonicsDownloadOperation(), OutputCalibrationProgramOperation(),
            Iec411RunOperation(),         Iec414RunOperation(),         Iec428RunOperation()};
}

} // namespace

KQZT_SWEEP_OPERATIONS(Operations, Subsystems4To9);
