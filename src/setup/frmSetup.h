#pragma once
// The harmonic display setup ("Harmonic Data Display Setup"): bar colours, grid lines, the y scaling of
// the absolute and relative charts and the graph print mode. "Cl&ose" stores them (gDialogResult 1),
// "&Cancel" and Esc change nothing (gDialogResult 0).
#include "setup/harmsetup_logic.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmSetup : public QDialog {
    Q_OBJECT
public:
    explicit frmSetup(QWidget* owner = nullptr);

    QGroupBox* fraColors = nullptr;
    std::array<QLabel*, 4> lblClr{};
    std::array<QComboBox*, 4> cmbColor{};
    std::array<QGroupBox*, 2> fraScaling{};
    std::array<QRadioButton*, 4> optScale{};
    std::array<QLineEdit*, 2> txtScale{};
    QLabel* lblGrid = nullptr;
    QComboBox* cmbGrid = nullptr;
    QGroupBox* fraPrint = nullptr;
    std::array<QRadioButton*, 2> optGP{};
    QCheckBox* chkBorder = nullptr;   // hidden: the print-border flag
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdHelp = nullptr;

    void txtScale_KeyPressEnter(int index);
    void cmdOk_Click();
    void cmdCancel_Click();

    // What the controls show now.
    HarmonicDisplayChoice Choice() const;

    void reject() override;   // Esc: "&Cancel"

private:
    void Form_Load();
};

// Shows the dialog modally over `owner`; gDialogResult tells how it closed.
void OpenHarmonicSetup(QWidget* owner);
