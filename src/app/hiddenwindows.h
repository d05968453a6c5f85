#pragma once
// The state of the two windows that start-up and activation consult before they are ever shown: the
// model choice (which model button is selected) and the configuration window's option boxes. The
// windows themselves keep this state when they are built; until then these small models stand for them.
#include "link/types.h"

#include <array>
#include <optional>

namespace HiddenWindows {

// The model-choice window: the model code whose option button is selected (-1: none).
struct ModelsState {
    bool loaded = false;
    int selectedModel = -1;
};
ModelsState& frmModels();
// Selects an option button of the model-choice window, creating the window hidden when needed.
void SelectModelButton(int modelCode);

// The configuration window's option boxes (indexed like the installed options). Reading them loads the
// window hidden when it is not loaded: its load step takes the boxes from the installed options.
struct ConfigState {
    bool loaded = false;
    std::array<bool, OptionCount> chkOption{};
};
ConfigState& frmConfig();
// The value of chkOption(index): the configuration window's own box when that window is built in,
// else the box of this model (1 ticked, 0 not).
int ConfigOption(int index);
// Closing the configuration window unloads it; the next read loads it again.
void UnloadConfig();

void Reset();

} // namespace HiddenWindows
