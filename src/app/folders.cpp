#include "app/folders.h"

#include "avionics/settings.h"
#include "avionics/state.h"
#include "avionics/windows.h"
#include "calibration/settings.h"
#include "calibration/state.h"
#include "calibration/windows.h"
#include "compliance/services/settings.h"
#include "compliance/services/state.h"
#include "compliance/services/windows.h"
#include "compliance/settings.h"
#include "compliance/state.h"
#include "compliance/windows.h"
#include "core/globals.h"
#include "shell/windows.h"
#include "measure/settings.h"
#include "measure/state.h"
#include "measure/windows.h"
#include "setup/settings.h"
#include "setup/state.h"
#include "setup/windows.h"
#include "transients/settings.h"
#include "transients/state.h"
#include "transients/windows.h"
#include "waveforms/settings.h"
#include "waveforms/state.h"
#include "waveforms/windows.h"

void RegisterFolderWindows()
{
    RegisterShellWindows();
    RegisterSetupWindows();
    RegisterMeasureWindows();
    RegisterWaveformsWindows();
    RegisterTransientsWindows();
    RegisterCalibrationWindows();
    RegisterComplianceServicesWindows();
    RegisterComplianceWindows();
    RegisterAvionicsWindows();
}

void AddFolderSettingsRows(SettingsStore::Table& table)
{
    AddSetupSettingsRows(table);
    AddMeasureSettingsRows(table);
    AddWaveformsSettingsRows(table);
    AddTransientsSettingsRows(table);
    AddCalibrationSettingsRows(table);
    AddComplianceServicesSettingsRows(table);
    AddComplianceSettingsRows(table);
    AddAvionicsSettingsRows(table);
}

namespace {
// ResetProgramState restores the folders' variables too.
[[maybe_unused]] const bool kFolderResetsAdded = (AddStateReset(&ResetFolderStates), true);
} // namespace

void ResetFolderStates()
{
    ResetSetupState();
    ResetMeasureState();
    ResetWaveformsState();
    ResetTransientsState();
    ResetCalibrationState();
    ResetComplianceServicesState();
    ResetComplianceState();
    ResetAvionicsState();
}
