#pragma once
// Program-wide state owned by the source set-up windows.
// Each variable's default is written once here and used by the variable, by ResetSetupState() and by its
// settings row (settings.cpp).

// Restores every variable of this folder to its default (tests).
void ResetSetupState();
