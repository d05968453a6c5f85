#pragma once
// Program-wide state owned by the transient programs, raw lists, the sequencer and command macros.
// Each variable's default is written once here and used by the variable, by ResetTransientsState() and by its
// settings row (settings.cpp).

// Restores every variable of this folder to its default (tests).
void ResetTransientsState();
