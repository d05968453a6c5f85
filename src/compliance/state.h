#pragma once
// Program-wide state owned by the the IEC test windows, report setup, harmonic limits.
// Each variable's default is written once here and used by the variable, by ResetComplianceState() and by its
// settings row (settings.cpp).

// Restores every variable of this folder to its default (tests).
void ResetComplianceState();
