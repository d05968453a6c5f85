#pragma once
// Program-wide state owned by the source set-up windows.
// Each variable's default is written once here and used by the variable, by ResetSetupState() and by its
// settings row (settings.cpp).

// Power-on clock mode from the source's "pons:cloc?" reply: 0 standard, 1 master, 2 auxiliary. Kept for
// the program run, not stored.
inline constexpr int kPonClockModeDefault = 0;
inline int gPonClockMode = kPonClockModeDefault;

// Restores every variable of this folder to its default (tests).
void ResetSetupState();
