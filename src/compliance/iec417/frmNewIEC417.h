#pragma once
// The IEC 61000-4-17 DC ripple test window: ripple frequency and level, up to three DC levels and the
// test time, kept in ".417" files; the run builds and downloads the ripple waveforms and applies each DC
// level with regulation, a pre-test and the ripple dwell while the scope tab shows the output.
#include "compliance/iec417/iec417_logic.h"
#include "compliance/services/dcreport.h"
#include "compliance/services/testframe.h"

#include <array>

class Graph;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;

class frmNewIEC417 : public TestWindowFrame {
    Q_OBJECT
public:
    explicit frmNewIEC417(QWidget* owner = nullptr);
    ~frmNewIEC417() override;

    // ---- Controls beyond the frame's.
    std::array<QWidget*, 3> fraIEC417{};
    QGroupBox *fraRippleFreq = nullptr, *fraNominal = nullptr, *fraTestLevel = nullptr, *fraPhase = nullptr;
    std::array<QRadioButton*, 5> optFreq{};
    std::array<QRadioButton*, 5> optLevel{};
    std::array<QRadioButton*, 4> optPhase{};
    std::array<QCheckBox*, 3> chkVoltDC{};
    std::array<QLineEdit*, 3> txtDCVolt{};
    QLineEdit *txtUserFreq = nullptr, *txtUserLevel = nullptr, *txtLineFreq = nullptr, *txtTestTime = nullptr;
    Graph* pegoScope = nullptr;
    std::array<QLabel*, 3> lblMeas{};
    std::array<QLabel*, 3> lblMType{};
    QProgressBar* ProgressBar1 = nullptr;
    QLabel *lblWaveDownLoad = nullptr, *lblDemoMode = nullptr;

    // ---- The window's state.
    Iec417Settings Settings;
    Iec417Limits Limits;
    DcReportData ReportData;
    QString TestFilePath;
    bool SettingsChanged = false;
    bool WaveformsLoaded = false;
    bool UserLevelChanged = true;
    bool TestRunning = false;
    float SavedFreq = 0;
    float LastScopeInterval = 0;
    std::array<float, kScopeSamples> ScopeTrace{};
    // The trace shown is one the source gave (or the simulation made) since the run began: without
    // one the reports say "Not measured" in place of the scope.
    bool ScopeMeasured = false;
    std::array<float, kRipplePoints> RippleShape{};
    QStringList RippleWaveNames;

    // The run's stop flag: the operator's Stop (or a close) or the run's own abort.
    bool StopRequested() const { return mStopFlag || mRun.StopRequested(); }

    // ---- Handlers.
    bool Form_QueryUnload() override;
    void mnuFNew_Click() override;
    void mnuHelp_Click() override;
    void RunAll() override;
    void mnuRAbort_Click() override;
    void PrintReport() override;
    void chkVoltDC_Click(int index);
    void optFreq_Click(int index);
    void optLevel_Click(int index);
    void TabStrip1_Click();

    // ---- Settings and checks.
    void SetDefaultSettings();
    void SetEntryLimits();
    void SettingsToControls();
    void ControlsToSettings();
    void CheckTestTime();
    void CheckLineFreq();
    void CheckUserFreq();
    void CheckUserLevel();
    void CheckTestVoltage(int index);
    // The checks of boxes whose text lies outside their range, run before a run reads the boxes.
    void CheckEntriesBeforeRun();

    // ---- Files.
    // Writes the settings to `path`; a failure is shown and gives false.
    bool Save_settings(const QString& path);
    bool Load_settings(const QString& path);

    // ---- Waveforms, run, display.
    // The ripple shape the run reads: a name beside the program, or a path.
    QString RippleShapeFile = QLatin1String(kRippleShapeFile);
    bool LoadRippleShape(const QString& path);
    bool DownloadIEC417Waveforms();
    bool DownloadWaveform(const QString& name, std::span<const float> data);
    void RunIECTest();
    void FillReportRecord();
    // The printed page (Page 1 of `pageCount`).
    void Print_IEC417_Printer(int pageCount);
    // The document report.
    void Print_IEC417_Word();
    void SetResultLabel(bool passed);
    void SetupScopeDisplay(int points, float voltage, float interval);
    void SetupScopeTrigger(float voltage);
    void FetchScopeWaveform(bool newAcquisition);
    void UpdateMeasurements(bool newAcquisition);
    // The readings' boxes: each text as MeasurementTexts gives it, an empty one (not read) shown as
    // "n/a"; and back, for the reports, with "n/a" empty again.
    void ShowReadings(const std::array<QString, 3>& texts);
    std::array<QString, 3> ShownReadings() const;
    // The run lost its source or was asked to stop.
    bool RunHalted() const;
    // As RunHalted, in a run only (the scope and readings outside a run always go on).
    bool MeasureHalted() const;
    // Stops the trigger system and waits for it to report "IDLE" (bounded); a reply the source leaves
    // out ends the wait, noted in the run. Gives the queue reads of the wait (what the run's last commands
    // and the stop left) for the caller to take; none when the wait failed.
    RunErrors AbortAndWaitIdle();
    // The run's levels: the waveforms, the source's set-up, each ticked level, the verdict. `level` is the
    // level under test when the run ends, `refused` what the source refused then.
    void RunRippleLevels(const Iec417Settings& s, int& level, QString& refused);
    // One level (its regulation, pre-test and dwell); false when the run ends there.
    bool RunRippleLevel(const Iec417Settings& s, int level, QString& refused);
    // Reads the queues of the units the run commanded after the commands of `what`: true when the run
    // ends (a refusal, kept with `what` for its end, or a check the source left unanswered).
    bool RefusedAt(const QString& what, QString& refused);
    // As above, for a read the run has made.
    bool RefusedAt(const RunErrors& read, const QString& what, QString& refused);
    // The run ends as on a Stop by its own decision (a download that failed, a frequency out of range); the
    // report's result names `cause` ("NONE, ..."), none for an operator's Stop.
    void StopRunItself(const QString& cause = QString());

private:
    void BuildWindow();
    QWidget* BuildSetupPage();
    QWidget* BuildScopePage();
    void ConnectSignals();
    void Form_Load();
    void UnloadSource();
    void DisablePrint();
    void ApplyCheck(QLineEdit* box, const Iec417EntryCheck& check, bool beep);
    Iec417Controls ReadControls() const;
    Iec417UserTexts UserTexts() const;
    bool mStopFlag = false;
};
