#pragma once
// The standard waveform library: six shapes computed into gArbWave on "Cl&ose" (which hides the dialog,
// keeping its entries); "&Cancel" unloads it. Modal; opened by the name "frmLibrary".
#include "waveforms/arb_logic.h"

#include <QDialog>
#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class frmLibrary : public QDialog {
    Q_OBJECT
public:
    explicit frmLibrary(QWidget* parent = nullptr);

    QGroupBox* fraStdwave = nullptr;
    std::array<QRadioButton*, 6> optStd{};
    QLineEdit *txtSine = nullptr, *txtNoise = nullptr, *txtClipped = nullptr, *txtLevel = nullptr, *txtWidth = nullptr,
              *txtAngle = nullptr;
    QComboBox* cmbMult = nullptr;
    std::array<QToolButton*, 2> spnSine{}, spnNoise{}, spnClipped{}, spnLevel{}, spnWidth{}, spnAngle{};
    QLabel *lblSine = nullptr, *lblNoise = nullptr, *lblClipped = nullptr, *lblfor = nullptr, *lblat = nullptr,
           *lblPhs = nullptr;
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr, *cmdHelp = nullptr;

    void optStd_Click(int index);
    void cmdOK_Click();
    void cmdCancel_Click();
    // Whether "&Cancel" unloaded the dialog (the opener then makes a new one next time).
    bool Unloaded() const { return mUnloaded; }
    StdShapeEntries Entries() const;

private:
    void WireEntry(QLineEdit* box, StdEntryBox kind, std::array<QToolButton*, 2>& spin);
    bool mUnloaded = false;
};
