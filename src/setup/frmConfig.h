#pragma once
// "AC Source Configuration": the source's model, options and limits, its clock, remote-inhibit and THD
// modes, the array format, the program title and the user limits. Shows the model that
// Forms::frmConfig() keeps (setup/setupforms.h); the load step has run there.
#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
struct ConfigModel;

class frmConfig : public QDialog {
public:
    explicit frmConfig(QWidget* owner = nullptr);

    // Opening: gDialogResult 0, the regenerate flags kept for Cancel, then the activation step.
    void Form_Activate();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdResetUserLimits_Click();
    // The close box counts as Cancel.
    void reject() override;

    std::array<QCheckBox*, 22> chkOption{};
    std::array<QLineEdit*, 7> txtLimit{};
    std::array<QLineEdit*, 4> txtImpedance{};
    QLineEdit* txtPhase = nullptr;
    QLineEdit* txtSystemSetting = nullptr;
    std::array<QRadioButton*, 2> optSync{};
    std::array<QRadioButton*, 3> optRemInhibit{};
    std::array<QRadioButton*, 2> optRILevel{};
    std::array<QRadioButton*, 2> optTHDMode{};
    QCheckBox* Ascii_xFrs = nullptr;
    QLineEdit* txtProgramName = nullptr;
    std::array<QLineEdit*, 8> txtSoft{};
    std::array<QCheckBox*, 3> chkAllowMode{};
    QPushButton* cmdResetUserLimits = nullptr;
    QCheckBox* chkDataEntryError = nullptr;
    QLabel* lblVOptUserLimit = nullptr;
    QLabel *lblModel = nullptr, *lblSerial = nullptr, *lblCtrlr = nullptr;
    QGroupBox *fraOptions = nullptr, *fraLimits = nullptr, *fraImpedance = nullptr, *fraPhase = nullptr,
              *fraSystemSetting = nullptr, *fraSync = nullptr, *fraRemoteInhibit = nullptr, *fraRemInhLevel = nullptr,
              *fraTHDMode = nullptr, *fraSoftLimits = nullptr;
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr, *cmdHelp = nullptr;

private:
    void Build();
    void BuildOptions(QHBoxLayout* columns);
    void BuildHardwareLimits(QVBoxLayout* mid);
    void BuildPhaseAndSystem(QVBoxLayout* mid);
    void BuildModes(QVBoxLayout* mid);
    void BuildUserLimits(QVBoxLayout* right);
    void BuildProgramSettings(QVBoxLayout* right);
    void BuildBottom(QVBoxLayout* top);
    void ConnectSelections();   // the operator's selections and the buttons
    void ShowModel();        // every control from the model, without running handlers
    void TakeEntries();      // the operator's entries into the model
    void Unload();
    ConfigModel& mModel;
    bool mAcRegenBefore = false, mDcRegenBefore = false;
    bool mShowing = false;
};

// Opener (registered as "frmConfig").
void OpenConfig(QWidget* owner);
