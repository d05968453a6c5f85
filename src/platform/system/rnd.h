#pragma once
// The program's uniform pseudo-random numbers (simulated readouts, spectra, waveforms and meters).
// Seeded from the clock when first used; tests seed it to get repeatable draws.
#include <QtGlobal>

// A uniform draw in [0, 1).
float Rnd();
// Restarts the sequence from `seed`.
void SeedRnd(quint32 seed);
