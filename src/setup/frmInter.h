#pragma once
// "Interface Configuration": how the program reaches the source (simulation, serial, NI GPIB, SICL GPIB
// or LAN), the serial and GPIB scans, Verify, the Close step and the command terminal. The work lives in
// setup/inter_logic.h; the handlers here read the controls and show the outcome.
#include "setup/inter_logic.h"
#include "shell/runregistry.h"

#include <QDialog>
#include <array>
#include <exception>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class frmInter : public QDialog {
public:
    explicit frmInter(QWidget* owner = nullptr);
    ~frmInter() override;

    void Form_Load();
    void optType_Click(int index);
    void cmdVerify_Click();
    void CmdAutoScan_Click();
    void CmdGPIBScan_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void TxtComPort_Validate();
    void txtBoardID_LostFocus();
    void cmdUpdateIP_Click();
    void findIP_Click();
    // An operator's edit of octet box `box`: a dotted entry spread over the boxes, or refused.
    void IPField_Change(int box);
    void cmdSend_Click();
    void cmdClear_Click();

    // The frames, Close state, warning and height of interface type `type` (0..4); other values change
    // nothing.
    void ShowInterfaceFrames(int type);
    // The selected type button's index.
    int SelectedType() const;

    std::array<QRadioButton*, 5> optType{};
    QGroupBox *fraType = nullptr, *fraRS = nullptr, *fraIEEE = nullptr, *fraLANSetting = nullptr;
    QGroupBox *fraSend = nullptr, *fraReceive = nullptr;
    QLineEdit* TxtComPort = nullptr;
    QComboBox* cmbBaud = nullptr;
    QCheckBox* chkHandshake = nullptr;
    QPushButton* CmdAutoScan = nullptr;
    QLineEdit* txtBoardID = nullptr;
    QComboBox* cboAddress = nullptr;
    QPushButton* CmdGPIBScan = nullptr;
    std::array<QLineEdit*, 4> IPField{};
    QLineEdit* txtIPPort = nullptr;
    QPushButton *cmdUpdateIP = nullptr, *findIP = nullptr;
    QComboBox* cboSend = nullptr;
    QPushButton *cmdSend = nullptr, *cmdClear = nullptr;
    QPlainTextEdit* txtReceive = nullptr;
    QPushButton *cmdVerify = nullptr, *cmdOK = nullptr, *cmdCancel = nullptr, *cmdHelp = nullptr;
    QLabel* lblWarning = nullptr;

    // The model of the last good Verify; the dotted address Verify built; the scans' stop request.
    int FoundModel = -1;
    QString LanAddress;
    bool ScanAbort = false;

protected:
    void reject() override;   // Cancel, Escape and the close box take the closing rule

private:
    // The window's parts, built in this order: the type options (their button group), the RS232, IEEE
    // and LAN settings frames, the terminal (Send and Receive) at the foot of `top`, then the connections.
    QButtonGroup* BuildTypeFrame();
    QVBoxLayout* BuildSettingsFrames();
    void BuildTerminal(QVBoxLayout* top);
    void ConnectControls(QButtonGroup* group);
    InterChoice Choice() const;
    // Runs the Close step; true when the window is to close.
    bool RunCloseStep();
    // Verify's arguments and call; false (with the reason in the Receive box) when an entry is no number.
    void Verify();
    void ReportError(const std::exception& e);
    void AppendReceive(const QString& text);
    void SelectType(int type);
    int mWideWidth = 0;   // the width that holds the widest frame
    std::array<QString, 4> mIpTyped;   // each octet box's last text without a dot
    // The connection in use when the window loaded: a Verify or Close that would change it while a window's
    // timer steps read from it is refused.
    ConnectionInUse mInUse;
    // A Close refused for that reason (or the program's end): the window closes without applying its choice.
    bool mKeepInterface = false;
    // While open, the window is a run: other windows' timers skip their turns and their starts wait.
    RunRegistration mRunRegistration;
};

// Opener (registered as "frmInter"): gDialogResult 0, then the dialog modally. The Source menu opens it
// only between two steps of the exchange (link/interfacegate.h).
void OpenInter(QWidget* owner);
