#pragma once
// AcquireWaveforms: one quantity of one phase from the source's acquisition memory into a capture buffer
// of a test-table window, optionally arming a new acquisition first, or synthesised from the programmed
// output in simulation. The block reply is read by its header on every interface and decoded into a
// scratch buffer: the samples change only when the whole block came.
#include "avionics/tables/tables_measprofile.h"
#include "link/runerrors.h"

#include <QString>
#include <span>

// What the capture shows and asks on its window.
class CaptureView {
public:
    virtual ~CaptureView() = default;
    virtual void SetStatusText(const QString& text) = 0;
    virtual void SetBusy(bool busy) = 0;
    // "Abort Meas." was clicked: a block read stops.
    virtual bool AbortRequested() const = 0;
    // The window is closing: the capture stops before its next command.
    virtual bool StopRequested() const { return false; }
    // Errors the source had queued, read by the capture's first error check (the capture goes on): shown in
    // the status; a measurement pass also keeps them, since they may be its frequency command's.
    virtual void SourceErrors(const RunErrors& errors) { SetStatusText(errors.text); }
};

// Fills values[0 .. 256 x blocks - 1] with `quantity` (0 voltage, 1 current) of `phase` (0..2).
// Returns false on any failure: the values are then as they were. A reply the source left out (an error
// check, the block) ends it at once with a status that names it, and nothing more is sent; inside a
// measurement pass (a ReadPass) the loss is the pass's, which then asks nothing more. `run`: the run the
// capture belongs to (a measurement pass), which its commands are sent through and whose units its error
// check reads; null outside a run (the check reads the unit the capture's own commands go to).
bool AcquireWaveforms(std::span<float> values, qint64 blocks, bool arm, int quantity, int phase, CaptureView& view,
                      const MeasProfile& m, RunOutcome* run = nullptr);

// The fetch query: "fetc:arr:volt?" / "fetc:arr:curr?", " <offset>,<blocks>" unless the whole record
// (16 blocks from block 0), ";*wai" with the old syntax.
QString CaptureFetchQuery(int quantity, int offset, qint64 blocks, bool newSyntax, const char* oldSyntaxEnd = nullptr);
// The status of a capture whose fetch got no reply.
QString NoWaveformDataText(const QString& query);
// "Retrieving Voltage waveform for phase A" ...
QString RetrievingText(int quantity, int phase);
