#pragma once
// A modulation run over the exchange: the output closed when it is open, list set-up, error check, trigger
// set-up, positioning, the list started, a countdown of the run time that an abort flag ends, and the
// return to the average in fixed mode. The run is a RunOutcome (link/runerrors.h): its commands go as its
// own (address offset 0); the error queue is emptied before its first command (what it held then, an
// error the front panel left, is not the run's), and read after the set-up (a refusal, or a check left
// unanswered, ends the run before the list starts), after the start (a refusal or an unanswered check
// ends the run without its countdown; the list is stopped and the average restored) and at the end, unless
// the source is known lost (what it holds then is shown before the end's status). The caller's window
// supplies the output indicator, progress bar, status bar and message box as hooks.
#include "waveforms/modulation_logic.h"

#include <functional>

struct ModulationRunHooks {
    std::function<void()> outputClosed;   // the run closed the output relay ("outp 1", gOutputOn 1)
    std::function<void(int maximum)> progressMaximum;
    std::function<void(int value)> progress;
    std::function<void(const QString&)> status;
    std::function<void(const QString&)> errorMessage;   // a message box with the critical icon
};

enum class ModulationOutcome { Completed, Aborted, SourceError, SourceLost };

// Runs `mode` with the record `s` (already checked); returns when the source is back in fixed mode, or
// at once, having sent nothing, when the read that empties the queue gets no reply (SourceLost).
// `abort` is looked at after each second of the countdown (and ends the second's wait early). Afterwards
// the programmed state holds the average: gPhase's voltages (DC voltages in DC mode) for voltage,
// gFreq for frequency (not when the list set-up ended the run, and the list was never started).
ModulationOutcome RunModulation(int mode, const ModulationSettings& s, const ModulationContext& ctx, const bool& abort,
                                const ModulationRunHooks& hooks);

// Sends ResetFixedModeCommands.
void ResetFixedModes(const ModulationContext& ctx);
