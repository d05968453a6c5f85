#pragma once
// Program-wide state owned by the services every test window uses.
// Each variable's default is written once here and used by the variable, by ResetComplianceServicesState() and by its
// settings row (settings.cpp).

// The document reports' start step: set by the load step of the first test window that opens while the
// report format is the document (StartWordProcessorOnce); never reset while the program runs. No word
// processor is started (documents are written directly), so the start's result is always 0.
inline constexpr bool kWordStartedDefault = false;
inline bool gWordStarted = kWordStartedDefault;
inline constexpr int kWordShellResultDefault = 0;
inline int gWordShellResult = kWordShellResultDefault;   // kept, not read

// Restores every variable of this folder to its default (tests).
void ResetComplianceServicesState();
