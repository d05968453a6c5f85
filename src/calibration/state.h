#pragma once
// Program-wide state owned by the calibration access, output and measurement calibration, coefficient sets and reports, output check.
// Each variable's default is written once here and used by the variable, by ResetCalibrationState() and by its
// settings row (settings.cpp).
#include <QString>

// Where calibration data is saved: settings store "UserPreferences/CalSaveDirectory" (empty by default).
inline QString gCalSaveDir;

// Restores every variable of this folder to its default (tests).
void ResetCalibrationState();
