#pragma once
// Program-wide state owned by the harmonic limits test and the limit editor.
#include <QString>
#include <array>
#include <cstdint>

// The harmonic limit tables of the harmonic limits test: per harmonic order 0 to 50 (1 the fundamental)
// the limit kind (HarmLimitKind, compliance/harmlimits/harmlimits_logic.h) and its value. Every successful
// read of a limit file by the test window replaces both. Default: no limits.
inline std::array<int16_t, 51> gHarmLimitFlags{};
inline std::array<float, 51> gHarmLimitValues{};
// The limit file in use (full path); never kept between runs.
inline QString gLimitFilePath;

// Restores every variable of this folder to its default (tests).
void ResetHarmLimitsState();
