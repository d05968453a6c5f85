#pragma once
// "Calibration - High Frequency Output": the 500-800 Hz output correction factors per phase, measured
// with the source's own voltage measurement, typed, or reset, and saved to the factor file on closing.
#include "shell/runregistry.h"

#include <QDialog>
#include <array>

class RunStartGate;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmHighFreqCal : public QDialog {
public:
    explicit frmHighFreqCal(QWidget* owner = nullptr);

    void Form_Load();
    // The closing question; false when the window is to stay (the factor file could not be written).
    bool Form_QueryUnload();
    void optPhs_Click(int phase);
    void optFreqRange_Click(int index);
    // Enter in factor box `index`: the typed factor is stored.
    void txtFHVCoef_Enter(int index);
    void cmdReset_Click();
    // Calibrate: the automatic calibration, once no exchange step is on the stack (startgate.h).
    void cmdAutoCal_Click();
    void cmdOutputOn_Click();
    void cmdOutputOff_Click();

    void ShowPhaseFactors(int phase);
    void ShowOutputRelayState();
    int SelectedPhase() const;

    QGroupBox *fraPhase = nullptr, *fraCalCoeffients = nullptr, *fraAutoCal = nullptr, *fraOutputRelay = nullptr;
    std::array<QRadioButton*, 4> optPhs{};          // 1..3 used
    std::array<QRadioButton*, 4> optFreqRange{};
    std::array<QLineEdit*, 4> txtFHVCoef{};
    QPushButton* cmdReset = nullptr;
    QLineEdit *txtSetFreq = nullptr, *txtSetVolt = nullptr;
    QLabel* lblMeasVolt = nullptr;
    QPushButton* cmdAutoCal = nullptr;
    QPushButton *cmdOutputOn = nullptr, *cmdOutputOff = nullptr;
    QLabel *imgOutput = nullptr, *lblOutput = nullptr;

    int freqStep = 3;
    bool factorsChanged = false;
    // The factor file the window reads at load and writes on closing (beside the program unless set).
    QString factorFile;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RunStartGate* mStartGate = nullptr;   // refuses a start during another window's run or a step in progress
    // Open, the window is a calibration under way: it relies on the phase the source has selected and the
    // settings it made, so other windows' timers skip their turns and their starts are refused until it closes.
    RunRegistration mRunRegistration;
};

// Opener (registered as "frmHighFreqCal"): modal.
void ShowHighFreqCal(QWidget* owner);
