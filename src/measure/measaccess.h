#pragma once
// The standard measurement window as another window's run reaches it without including it (the transient
// editor's monitored run): the measurement folder installs these operations when it registers its
// windows. Each one reaching the window creates it hidden when it is not loaded. Without them (no
// measurement window in the program, or a test) the window reads as hidden with nothing ticked, and
// showing it or a pass does nothing.
#include "measure/datalog.h"

#include <functional>

struct MeasWindowAccess {
    std::function<bool()> visible;                // the window is shown
    std::function<void()> show;                   // shows it modeless
    std::function<bool()> logTicked;              // "&Log Data to disk" ticked
    std::function<MeasSelection()> selection;     // the phase and readout boxes ticked and enabled
    std::function<void(bool)> setModeEnabled;     // the "Mo&de:" frame
    std::function<void(bool)> lockSelection;      // boxes fixed while another window's log is open
    std::function<void(DataLogFile*)> measData;   // one measurement pass; a record into the log when given
};

// Installs the operations (an empty record removes them).
void SetMeasWindowAccess(MeasWindowAccess access);
const MeasWindowAccess& MeasWindow();
