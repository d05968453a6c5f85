#pragma once
// The "Interharmonics Control" window: switches and sets the source's interharmonic generator (a sine of
// adjustable frequency added to the output, its amplitude a percentage of the steady-state voltage or of
// a reference voltage). Every change is sent at once; the state is read back on opening and on every
// activation. The window refuses to close while the generator is on. Modeless; opened by the name
// "frmInterHarmonics".
#include "shell/runregistry.h"
#include "waveforms/interharmonics_logic.h"

#include <QDialog>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

class RunStartGate;

class frmInterHarmonics : public QDialog {
    Q_OBJECT
public:
    explicit frmInterHarmonics(QWidget* parent = nullptr);

    // Controls.
    QGroupBox *fraState = nullptr, *fraCoupling = nullptr, *fraSettings = nullptr;
    std::array<QRadioButton*, 2> optState{}, optCoupled{};
    QSlider *hscFrequency = nullptr, *hscVoltage = nullptr, *hscReference = nullptr;
    QLineEdit *txtFreq = nullptr, *txtVoltage = nullptr, *txtReference = nullptr;
    std::array<QLabel*, 3> lblFreq{}, lblFMin{}, lblFMax{};
    QPushButton *cmdOk = nullptr, *cmdHelp = nullptr;

    // Window variables.
    int MaxIharFreq = 2400;
    IharState State;
    bool Updating = false;
    int BeepCount = 0;   // beeps given (tests)

    // Procedures.
    void EnableInterharmonicControls();
    void ReadState();   // ReadInterharmonicState with a source connected, else SetInterharmonicDefaults

    // Handlers (public for the tests, as the operator's actions).
    void Form_Activate();
    void optState_Click();
    void optCoupled_Click();
    void txtFreq_Check();
    void txtVoltage_Check();
    void txtReference_Check();
    void cmdOk_Click();

public slots:
    void reject() override;   // the close box and Escape: refused while the generator is on

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void Form_Load();
    bool Form_QueryUnload();
    void Beep();
    void Send(const QString& command);
    void SetSlider(QSlider* slider, int value);
    // An entry check's outcome: two beeps for a bad entry, then the box, the slider (sending nothing) and
    // the command (unless Updating).
    void ApplyEntry(const IharEntry& entry, int& stored, QLineEdit* box, QSlider* slider);
    void ShowStateCaption();

    bool mReading = false;
    // The coupling's command and its read-back, clicked inside another step's wait, wait here for it to end.
    RunStartGate* mGate = nullptr;
    RunRegistration mRunRegistration;
};

// Shows the one window modeless (creating it when needed) and brings it forward.
void ShowInterHarmonics(QWidget* owner);
