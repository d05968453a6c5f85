#pragma once
// Program-wide state owned by the measurement windows.
// Each variable's default is written once here and used by the variable, by ResetMeasureState() and by its
// settings row (settings.cpp).

// Restores every variable of this folder to its default (tests).
void ResetMeasureState();
