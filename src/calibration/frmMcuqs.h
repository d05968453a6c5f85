#pragma once
// Measurement calibration: for one calibration point (output mode, parameter, phase) the window programs
// a fixed output, unlocks calibration and shows the coefficient; the operator types the external
// meter's reading, Calibrate sends it and waits for the source's acknowledgement, and the new
// coefficient is shown with its temperature. Close resets the source. Modal; opened by the name
// "frmMcuqs"; texts from the string table.
#include "calibration/calmeas_logic.h"
#include "shell/runregistry.h"

#include <QDialog>
#include <array>

class RunStartGate;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

class frmMcuqs : public QDialog {
    Q_OBJECT
public:
    explicit frmMcuqs(QWidget* parent = nullptr);

    // Controls.
    QGroupBox *fraMode = nullptr, *fraParameter = nullptr, *fraPhase = nullptr, *fraTemp = nullptr,
              *fraMeter = nullptr;
    std::array<QRadioButton*, 2> optMode{}, optTemp{};
    std::array<QRadioButton*, 4> optParam{};
    std::array<QRadioButton*, 3> optPhs{};
    QLineEdit *txtVolt = nullptr, *txtCur = nullptr;
    QLabel *lblVolt = nullptr, *lblCur = nullptr, *lblVDim = nullptr, *lblCDim = nullptr;
    QLabel *lblHSTempCaption = nullptr, *lblTempCaption = nullptr, *lblCoefCaption = nullptr;
    QLabel *lblHSTemp = nullptr, *lblTemp = nullptr, *lblCoef = nullptr;
    QLabel *imgOutput = nullptr, *lblOutput = nullptr;
    QPushButton *cmdCal = nullptr, *cmdDone = nullptr, *cmdAbort = nullptr, *cmdOk = nullptr, *cmdHelp = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    // Window-level state.
    int calPoint = 0;
    QString calCommand;
    int unitOffset = 0;
    bool abortRequested = false;
    int BeepCount = 0;   // beeps given (tests)

    // Handlers (public for the tests, as the operator's actions).
    void Form_Load();
    void optMode_Click(int index);
    // Set Output and Calibrate start once no exchange step is on the stack (startgate.h).
    void cmdCal_Click();     // Set Output
    void cmdDone_Click();    // Calibrate
    void cmdAbort_Click();
    void cmdOK_Click();      // Close
    void cmdHelp_Click();

    QString StatusText() const;
    // Whether Calibrate is waiting for the source's acknowledgement.
    bool Waiting() const { return mWaiting; }

public slots:
    void reject() override;   // closing by the title bar or Escape: sends nothing

private:
    // The window's parts, made by the constructor in this order.
    void BuildModeFrame();
    void BuildParameterFrame();
    void BuildPhaseFrame();
    void BuildTemperatureFrame();
    void BuildMeterFrame();
    QGridLayout* BuildReadings();
    QHBoxLayout* BuildIndicator();
    void BuildButtons();
    void BuildStatusBar();
    void LayOut(QGridLayout* readings, QHBoxLayout* indicator);
    void ConnectControls();
    void SetStatus(const QString& text);
    void ShowCoefficient(const QueryAnswer& reply);
    void SetOutputExchange(int phase, const QString& setup);
    // Sends the reading and waits for the acknowledgement; false when the wait timed out or the window
    // is closing (the status then stays as it is).
    bool CalibrateExchange(const QString& argument);
    void ToIdle();
    // The window after an abort whose "outp 0" has gone out.
    void ShowAborted();
    void Beep();

    MeasCalPoint mPoint;   // the point of the last Set Output
    bool mWaiting = false;
    bool mClosing = false;
    RunStartGate* mStartGate = nullptr;   // refuses a start during another window's run or a step in progress
    // Open, the window is a calibration under way: it relies on the phase the source has selected and the
    // settings it made, so other windows' timers skip their turns and their starts are refused until it closes.
    RunRegistration mRunRegistration;
};

// Opens the window modally (loading it first).
void ShowMcuqs(QWidget* owner);
