#pragma once
// "Power on settings": the source's state at power-on, stored in the power-on globals and sent as
// "pons:" commands on Close.
#include <QDialog>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct PonEntry;

class frmInit : public QDialog {
public:
    explicit frmInit(QWidget* owner = nullptr);

    void Form_Load();
    void cmdOK_Click();
    void cmdCancel_Click();
    void reject() override;   // the close box counts as Cancel
    void CheckPonFrequency();
    void CheckPonVoltage(int phase);
    void CheckPonCurrent(int phase);

    QGroupBox *fraInit = nullptr, *fraInitRange = nullptr, *fraMode = nullptr, *fraInitPhase = nullptr, *fraRelay = nullptr,
              *fraProt = nullptr, *fraSense = nullptr, *fraAlC = nullptr, *fraWaveGroup = nullptr;
    QLineEdit* txtInitF = nullptr;
    std::array<QLineEdit*, 3> txtInitV{}, txtInitC{}, txtInitA{};
    std::array<QLabel*, 4> lblPhase{};
    std::array<QRadioButton*, 3> optInitRange{}, optMode{}, optInitPhase{}, optALCState{};
    std::array<QRadioButton*, 2> optRelay{}, optProt{}, optSense{};
    std::array<QRadioButton*, 4> optWaveGroup{};
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr, *cmdHelp = nullptr;

private:
    void Build();
    void LayRanges(int mode);
    void ModeRule(int mode);
    void RangeRule(int range);
    int SelectedRange() const;
    int SelectedMode() const;
    PonEntry Entry() const;
    // Each range button's range as its caption shows it (the captions Build gives, then PonRangeLayout's).
    std::array<float, 3> mRangeVolts{150, 300, 400};
};

// Opener (registered as "frmInit").
void OpenInit(QWidget* owner);
