#pragma once
// Program-wide state owned by the user waveforms.
// Each variable's default is written once here and used by the variable, by ResetWaveformsState() and by its
// settings row (settings.cpp).
#include <QString>

// The disk waveform library's folder: settings store "DiskLibrary/DefaultDirectory" (by default the
// "Waveform Library" folder of the program folder).
inline QString gWaveLibDir;

// Restores every variable of this folder to its default (tests).
void ResetWaveformsState();
