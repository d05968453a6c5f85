#pragma once
// Read-back of the source's present output settings, the waveform catalogue and the per-phase maximum
// AC voltage.

// Reads the present settings into the steady-state globals and gPhase (callers pass gModelIndex).
void ReadSteadyState(int modelCode);
// Reads the waveform register names into gWaveNames and the clipped-sine level of each phase.
void ReadWaveformCatalog(int modelCode);
// Empties gWaveNames[first..last]; in simulation the three fixed names stay.
void ClearWaveNames(int first, int last);
// Fills gMaxAcVolt for one phase (0..2) or all phases (3).
void ReadMaxAcVoltage(int phase);

inline constexpr const char* kSteadyStateStartText = "Obtaining AC source steady state settings...";
inline constexpr const char* kSteadyStateFailedText = "Query of AC source steady state settings failed: ";
inline constexpr const char* kCatalogFailedText = "Query of AC source waveform catalog failed...";
