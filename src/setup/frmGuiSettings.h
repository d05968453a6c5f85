#pragma once
// "GUI Program Settings": the link's delays and the main window's preferences. Every way of closing
// the window stores them.
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

class frmGuiSettings : public QDialog {
public:
    explicit frmGuiSettings(QWidget* owner = nullptr);

    void Form_Load();
    void cmdSetDefaults_Click();
    // Stores the entries and shows or hides the main window's ZNET frame.
    void Form_QueryUnload();

    QGroupBox *fraInterface = nullptr, *fraUserPreferences = nullptr;
    QLineEdit *txtLANDelay = nullptr, *txtCmdDelay = nullptr, *txtArbDelay = nullptr, *txtVSlider = nullptr;
    QPushButton *cmdSetDefaults = nullptr, *cmdHelp = nullptr;
    QCheckBox *chkDataEntryError = nullptr, *chkAutoRefresh = nullptr, *chkCoupledMode = nullptr, *chkZnetOption = nullptr;

protected:
    void done(int result) override;
};

// Opener (registered as "frmGuiSettings").
void OpenGuiSettings(QWidget* owner);
