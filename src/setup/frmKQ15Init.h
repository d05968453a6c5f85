#pragma once
// "Power on Settings" of the small single-phase models: default settings or setup register 0 at
// power-on, and the power-on clock mode.
#include <QDialog>
#include <array>

class QGroupBox;
class QPushButton;
class QRadioButton;

class frmKQ15Init : public QDialog {
public:
    explicit frmKQ15Init(QWidget* owner = nullptr);

    void Form_Load();
    void cmdOK_Click();
    void cmdCancel_Click();
    // The close box sends the choice, as Close does.
    void reject() override;
    void SendPowerOnChoice();

    QGroupBox *fraSettings = nullptr, *fraClockMode = nullptr;
    std::array<QRadioButton*, 2> optPon{};
    std::array<QRadioButton*, 3> optClockMode{};
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr, *cmdHelp = nullptr;

private:
    bool mClosing = false;
};

// Opener (registered as "frmKQ15Init").
void OpenKQ15Init(QWidget* owner);
