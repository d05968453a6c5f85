#pragma once
// The set-up windows that other windows consult before they are shown: the configuration window (the
// main window reads two of its option boxes) and the model choice (start-up selects a button). Each
// accessor keeps the window's model; reaching a window that is not loaded loads it hidden, running its
// load step (with the configuration window's queries to the source).
#include "setup/config_logic.h"
#include "setup/programsettings_logic.h"

namespace Forms {

// The configuration window's model, loaded (hidden) when not loaded.
ConfigModel& frmConfig();
bool frmConfigLoaded();
// Closing the configuration window unloads it; the next reach loads it again.
void UnloadConfig();
// The value of chkOption(index) (1 ticked, 0 not): a reader registered under
// "frmConfig.chkOption(<index>)" answers when there is one, else the window's box.
int ConfigOption(int index);

// The model window's model, loaded (hidden) when not loaded.
ModelsModel& frmModels();
bool frmModelsLoaded();
void UnloadModels();
// Selects a model button, loading the window hidden when needed.
void SelectModelButton(int modelCode);

// Unloads both (tests).
void ResetSetupForms();

} // namespace Forms
