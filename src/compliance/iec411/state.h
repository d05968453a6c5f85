#pragma once
// Program-wide state owned by the IEC 61000-4-11 window.
// Each variable's default is written once here and used by the variable, by ResetIec411State() and by its
// settings row (settings.cpp).
namespace Iec411Defaults {
inline constexpr int Iec411Standard = 0;   // the 1994 edition
} // namespace Iec411Defaults
// The edition of the IEC 61000-4-11 tests: settings store "UserPreferences/IEC411_Standard".
inline int gIec411Standard = Iec411Defaults::Iec411Standard;

// Restores every variable of this folder to its default (tests).
void ResetIec411State();
