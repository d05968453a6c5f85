#pragma once
// The source a run was made with: taken when the run starts and kept with the run's record, so that a
// report names the source that ran the test (or that it ran in simulation), whatever source is connected
// when the report is printed.
#include <QString>
#include <optional>

struct RunSourceIdentity {
    QString modelName;
    QString serialNumber;     // as the source gave it
    bool simulated = true;    // no source was connected

    // The source connected now (gModelName, gSerialNumber), or simulation when none is.
    static RunSourceIdentity Present();
    // The serial number a report names: the source's, or "Simulation" for a run made in simulation.
    QString ReportSerial() const;
    bool operator==(const RunSourceIdentity&) const = default;
};

// What a window's run record keeps of the source: nothing until a run starts.
class RunSourceRecord {
public:
    // A run starts: the source connected now (or simulation) is the run's.
    void TakeAtRunStart() { mRun = RunSourceIdentity::Present(); }
    // No run made (a record cleared).
    void Forget() { mRun.reset(); }
    bool RunMade() const { return mRun.has_value(); }
    // The identity a report names: the run's; with no run made, the source connected now.
    RunSourceIdentity Reported() const { return mRun.value_or(RunSourceIdentity::Present()); }
    // The serial number the grid pages name (the sequence and output-check reports): the run's as a report
    // names it; with no run made, the present source's as it stands.
    QString GridReportSerial() const { return mRun ? mRun->ReportSerial() : RunSourceIdentity::Present().serialNumber; }

private:
    std::optional<RunSourceIdentity> mRun;
};
