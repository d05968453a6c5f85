#pragma once
// Program-wide state owned by the the IEC test windows, report setup, harmonic limits.
// Each variable's default is written once here and used by the variable, by ResetComplianceState() and by its
// settings row (settings.cpp).

namespace ComplianceDefaults {
inline constexpr int Iec411Standard = 0;   // the 1994 edition
} // namespace ComplianceDefaults
// The edition of the IEC 61000-4-11 tests: settings store "UserPreferences/IEC411_Standard".
inline int gIec411Standard = ComplianceDefaults::Iec411Standard;

// Restores every variable of this folder to its default (tests).
void ResetComplianceState();
