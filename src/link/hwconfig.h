#pragma once
// Read-back of the connected source's hardware configuration: limits, fitted ranges, installed options,
// phase configuration, impedance limits, remote inhibit and the power-on setup.

// Reads the configuration of a connected source (callers pass gModelIndex) and clamps the user limits.
// Shows its progress and failures in status-bar panel 1; always runs to its end.
void ReadHardwareConfig(int modelCode);

// Reads "lim:volt?" into the range texts and gVacOptMax, shows/hides and captions the range buttons and
// forces gVoltRange to the only range fitted. Traps nothing: a reply with one comma and no second raises
// ProgramError after the low-range text has been stored.
void ReadRangeLimits();

// Clamps gUserLimits to the model limits (DC limits to the fixed 400 V and 200 V).
void ClampUserLimits();

// Texts of the status bar.
inline constexpr const char* kHwConfigStartText = "Analyzing AC Source Hardware Configuration...";
inline constexpr const char* kHwConfigFailedText = "Query of AC source limits failed...";
inline constexpr const char* kHwConfigDoneText = "Query of AC source limits done...";
