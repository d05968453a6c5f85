#pragma once
// Program-wide state owned by the the IEC test windows, report setup, harmonic limits.
// Each variable's default is written once here and used by the variable, by ResetComplianceState() and by its
// settings row (settings.cpp).
#include <QString>
#include <array>
#include <cstdint>

namespace ComplianceDefaults {
inline constexpr int Iec411Standard = 0;   // the 1994 edition
} // namespace ComplianceDefaults
// The edition of the IEC 61000-4-11 tests: settings store "UserPreferences/IEC411_Standard".
inline int gIec411Standard = ComplianceDefaults::Iec411Standard;

// The harmonic limit tables of the harmonic limits test: per harmonic order 0 to 50 (1 the fundamental)
// the limit kind (HarmLimitKind, compliance/harmlimits_logic.h) and its value. Every successful read of
// a limit file by the test window replaces both. Default: no limits.
inline std::array<int16_t, 51> gHarmLimitFlags{};
inline std::array<float, 51> gHarmLimitValues{};
// The limit file in use (full path); never kept between runs.
inline QString gLimitFilePath;

// Restores every variable of this folder to its default (tests).
void ResetComplianceState();
