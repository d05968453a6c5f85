#pragma once
// The two readings of the harmonic analysis window: one spectrum of a phase's voltage or current (two
// array queries, or the simulated spectrum without a source), and the THD of voltage and current. Both
// run over a sink (the window), so they run without a window in the tests.
#include "measure/harmonic_logic.h"

class HarmonicSink {
public:
    virtual ~HarmonicSink() = default;
    virtual void SetStatus(const QString& text) = 0;
    virtual void SetBusy(bool busy) = 0;
    // The acquisition fields, set when an acquisition starts.
    virtual void SetAcquisition(const HarmonicAcquisition& acq) = 0;
    // The THD captions (texts as shown).
    virtual void SetThd(const QString& voltage, const QString& current) = 0;
};

// The most rounds of the error check after the amplitude query (each round shows what the source's
// error queue held).
inline constexpr int kHarmonicErrorRounds = 5;

// Reads one spectrum into `spectrum`: quantity 0 voltage, 1 current; phase 0..2. Errors are reported
// (message box and status text) and never thrown; the coupling is AC again on every way out.
void AcquireHarmonicSpectrum(HarmonicSink& sink, HarmonicSpectrum& spectrum, int quantity, int phase);
// Reads the THD of voltage and current of `phase` (random values without a source).
void ReadThd(HarmonicSink& sink, int phase);
