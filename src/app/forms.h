#pragma once
// One opener per window that the main window opens. A window registers its opener when it is built into
// the program; until then its opener says in status panel 1 that the window is not available.
// The hidden windows that start-up and activation consult keep their state in small model objects.
#include "link/types.h"

#include <QString>
#include <array>
#include <functional>

namespace Forms {

// Runs the opener of the window `name` ("frmArb", "frmModels", ...). Returns false when the window is
// not available (status panel 1 then says so).
bool Open(const QString& name);
// Registers (or, with an empty function, removes) the opener of a window.
void RegisterOpener(const QString& name, std::function<void()> opener);
bool IsAvailable(const QString& name);
// Unloads a window that an opener showed without waiting (the splash window); nothing when it has no
// unloader registered.
void Unload(const QString& name);
void RegisterUnloader(const QString& name, std::function<void()> unloader);
QString NotAvailableText(const QString& name);

// The model-choice window's state: the model code whose option button is selected (-1: none).
struct ModelsState {
    bool loaded = false;
    int selectedModel = -1;
};
ModelsState& frmModels();
// Selects an option button of the model-choice window (creating it hidden when it does not exist).
void SelectModelButton(int modelCode);

// The configuration window's option boxes, indexed like the installed options.
struct ConfigState {
    bool loaded = false;
    std::array<bool, OptionCount> chkOption{};
};
// Reading the configuration window loads it hidden when it is not loaded: its load step takes the option
// boxes from the installed options.
ConfigState& frmConfig();
// Closing the configuration window unloads it; the next read loads it again.
void UnloadConfig();

// Forgets every registered opener and window state (tests).
void Reset();

} // namespace Forms
