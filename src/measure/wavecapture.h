#pragma once
// AcquireWaveform: sets the sampling interval, arms a capture (offset, phase trigger), selects the phase
// and fetches one sample array over the interface in use, or synthesises it in simulation.
#include "measure/wavetrace.h"

#include <QString>
#include <span>

// What the capture shows in its window.
class WaveSink {
public:
    virtual ~WaveSink() = default;
    virtual void SetStatus(const QString& text) = 0;
    // The Abort button, shown while a serial line is read.
    virtual void ShowAbort(bool visible) = 0;
    virtual void SetBusy(bool busy) = 0;
};

// The text of a failed transfer in the status bar.
inline constexpr const char* kWaveTransferError = "Error transfering waveform data!";
// The status once the operator's Abort has ended a read before its samples had all come.
inline constexpr const char* kWaveRetrievalAborted = "Waveform retrieval aborted: the trace was not changed.";

// Fills samples[0 .. N-1] (N = gTraceBufSize x 256) of `quantity` (0 voltage, 1 current) of `phase`
// (0..2). `newCapture` arms a new capture first (unless a transient run arms it). Sets the trace's time
// stamp, kind, frequency, interval and the quantity's extremes. Returns false when the transfer failed or
// the operator's Abort ended it (no box then, the status says so): the samples then stay as they were and no
// extremes are stored.
bool AcquireWaveform(WaveTrace& trace, WaveSink& sink, std::span<float> samples, bool newCapture, int quantity,
                     int phase);

// Puts back the samples (and the phases they hold as captured), extremes, time stamp, kind, frequency,
// trigger offset and sampling interval of `from` (a capture of several arrays that failed part-way leaves the trace as it was).
void RestoreTraceData(WaveTrace& trace, const WaveTrace& from);

// The capture wait in milliseconds: a full record, one period at the lowest frequency (16 Hz when the
// model gives none) and 10 ms.
int CaptureWaitMs(float sampleInterval, float freqMin);
