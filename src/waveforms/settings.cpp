#include "waveforms/settings.h"

#include "waveforms/state.h"

void AddWaveformsSettingsRows(SettingsStore::Table& table)
{
    (void)table;
}
