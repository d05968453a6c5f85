#pragma once
// The voltage fluctuation (IEC 61000-4-14, "frmNewIEC414") and frequency variation (IEC 61000-4-28,
// "frmNewIEC428") windows: one window class, one profile per test. A sequence grid of test rows, the
// nominal values, an optional source regulation check, the operator's user data, and a run that
// executes the rows as list transients of the source and asks the operator for the verdict.
#include "compliance/fluc/fluc_logic.h"
#include "compliance/services/testframe.h"
#include "platform/events/filedialog.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class frmFlucTest : public TestWindowFrame {
    Q_OBJECT
public:
    explicit frmFlucTest(FlucTest test, QWidget* owner = nullptr);

    const FlucProfile& Profile() const { return mProfile; }

    // ---- Controls (the frame holds the menus, grid, observations, user data, run buttons and status).
    std::array<QWidget*, 3> fraTabs{};            // fraIEC414 / fraIEC428 (0 to 2)
    std::array<QLineEdit*, 2> txtParm{};          // Unom, Fnom
    QGroupBox* fraNominal = nullptr;
    QGroupBox* fraTestOptions = nullptr;
    QCheckBox* chkSourceQualification = nullptr;
    QLabel* lblRegulationResult = nullptr;
    QCheckBox* chkPeakCurrent = nullptr;
    QLabel* lblPeakCurrent = nullptr;
    QLabel* lblDim1 = nullptr;

    // ---- Handlers.
    void Form_Activate() override;
    // Offers to save a changed setup; the window always goes.
    bool Form_QueryUnload() override;
    void TabStrip1_Click();
    void MarkGridChanged();
    void mnuFNew_Click() override;
    void mnuHelp_Click() override;
    void RunAll() override;
    void mnuRAbort_Click() override;

    // ---- Procedures.
    void ReadRow(int row);
    void SetResultLabel(bool passed);
    bool CheckRowParameters() const;
    // The source regulation check: PASS, FAIL (a reading measured beyond its limit, whatever else is
    // missing), or not measured when a reading came without a number and none measured fails. The
    // readings of the last check stay in RegulationReadings.
    RegulationOutcome CheckSourceRegulation(float unom, float fnom);
    QList<RegulationReading> RegulationReadings;
    // How one execution of a row ended.
    enum class RowOutcome { Ran, Stopped, Failed };
    RowOutcome ExecuteRow(int levelRepeats, int row);
    void FillReportRecord();
    // The record's fields that say which test it is and with what settings (the run start fills them too).
    void FillFixedReportFields();
    void RunIECTest();
    void PrintReport() override;

    // ---- State.
    RowParams Params{};
    TestReportData ReportRecord;
    bool SetupChanged() const { return mChanged; }
    QString SetupFileName() const { return mSetupFileName; }

private:
    void BuildWindow();
    void Form_Load();
    // The grid's load or save, and the user data file beside it whatever that answered (a grid that
    // could not be read or written is said in a box); true when the grid was read or written.
    bool LoadGridFrom(const QString& name);
    bool SaveGridTo(const QString& name);
    bool StopRequested() const { return mRun.StopRequested(); }
    // One second of the seconds-of-day timer; false when `honourStop` and Stop was pressed meanwhile.
    bool WaitOneSecond(bool honourStop) { return mRun.WaitOneSecond(TestRun::Tick::FullSecond, honourStop); }
    // Polls the source's completion until it reports done or Stop is pressed; false (said in the status and
    // as the row's end, or noted as the run's lost reply) on a time-out or a query left unanswered.
    bool WaitForCompletion(bool allUnits, qint64 limitMs);
    // Reads the error queues of the units the run commanded after a list is programmed or started: true when the source
    // refused it (said in the status and kept for the run's end) or left the check unanswered (the run's
    // lost reply).
    bool ListRefused();
    // The run's body: the nominal values, the source's set-up, the rows, the return to fixed mode and the
    // verdict; it returns where the run ends (its outcome, and `at`, say how).
    void RunFlucSequence(FlucEndPlace& at, float& unom, float& fnom);
    // The queues emptied, the nominal programming and the regulation check, the output, the list mode;
    // false when the run ends there.
    bool PrepareSource(FlucEndPlace& at, float unom, float fnom);
    // The nominal programming (Program_Nominal_Voltage) as the run's: a failure ends the run with its
    // message, a reply the source left out as its lost source. `unread`: a reading came without a number.
    bool ProgramNominal(FlucEndPlace& at, float unom, float fnom, bool& unread);
    // The rows with their repeats and delays; false when the run ends there.
    bool RunRows(FlucEndPlace& at, float unom, float fnom);
    // The run's end as its outcome decides it (FlucEndTextsFor): the status, the box and the report's
    // result of a refusal, a lost source, a failure of the run's own or a Stop.
    void ShowRunEnd(const FlucEndPlace& at);
    void EndStep(float unom, float fnom);
    void SetResultOfEnd(const QString& result);
    RegulationOutcome CheckSourceRegulation414(float unom);
    RegulationOutcome CheckSourceRegulation428(float unom, float fnom);
    RowOutcome ExecuteRow414(int levelRepeats, int row);
    RowOutcome ExecuteRow428(int levelRepeats, int row);
    // Counts `seconds` (whole) in one-second waits that Stop ends, or delays that long when 1 or less.
    void CountSeconds(float seconds, int textId, bool& stopped);
    // The acquisition's wait in ms from the source's sampling interval; nothing when it ends row `row`: a
    // lost reply (the run's), or a reply that holds no number (named in a box, the status and mRowEnd).
    std::optional<float> AcquisitionWait(int row);

    const FlucProfile& mProfile;
    QString mSetupFileName;
    QString mRowEnd;   // why the last row failed, when it says so itself
};

// Opens the test's window modeless (one per test; a second request brings it forward).
void ShowFlucTestWindow(FlucTest test, QWidget* owner);
