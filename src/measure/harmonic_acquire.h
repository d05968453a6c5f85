#pragma once
// The two readings of the harmonic analysis window: one spectrum of a phase's voltage or current (two
// array queries, or the simulated spectrum without a source), and the THD of voltage and current. Both
// run over a sink (the window), so they run without a window in the tests.
#include "io/lostlink.h"
#include "measure/harmonic_logic.h"

#include <optional>

class HarmonicSink {
public:
    virtual ~HarmonicSink() = default;
    virtual void SetStatus(const QString& text) = 0;
    virtual void SetBusy(bool busy) = 0;
    // What the operator must be told (the source's errors after the amplitude query, a failed
    // acquisition) with the message box style it has; the window shows it in a box, or, while its log
    // runs, in its status text (a box would hold an unattended log).
    virtual void Tell(const QString& text, int style) = 0;
};

// The most rounds of the error check after the amplitude query (each round shows what the source's
// error queue held).
inline constexpr int kHarmonicErrorRounds = 5;

// What an acquisition read: the spectrum and its fields (time, kind, frequency).
struct HarmonicReading {
    HarmonicSpectrum spectrum;
    HarmonicAcquisition acq;
};

// Reads one spectrum: quantity 0 voltage, 1 current; phase 0..2. Nothing when the amplitudes or the
// phase angles were not read (no reply, an empty reply, a value that is no reading, a lost error check):
// the failure is told (status text and Tell) and never thrown; a query or check that got no reply is
// told with the lost-link status (the way back named) and `lost` (when given) says what became of it
// (Kind::None otherwise). The coupling is AC again on every way out.
std::optional<HarmonicReading> AcquireHarmonicSpectrum(HarmonicSink& sink, int quantity, int phase,
                                                       LinkLoss* lost = nullptr);

// The THD of a phase: each its value (none: not read) and its text as shown.
struct HarmonicThd {
    ThdReading voltage, current;
};
// Reads the THD of voltage and current of `phase` (random values without a source).
HarmonicThd ReadThd(HarmonicSink& sink, int phase);
