#pragma once
// The scope model dialog: the storage scope the arbitrary window uploads from, its GPIB address, and a
// check that the scope answers there. Modal; opened by the name "frmDSOmdl".
#include <QDialog>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class frmDSOmdl : public QDialog {
    Q_OBJECT
public:
    explicit frmDSOmdl(QWidget* parent = nullptr);

    QGroupBox *fraDSO = nullptr, *fraDSOAdr = nullptr;
    std::array<QRadioButton*, 5> optDSO{};
    QLabel* lblDSOAdr = nullptr;
    QLineEdit* txtDSOAdr = nullptr;
    std::array<QToolButton*, 2> spnDSOAdr{};
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr, *cmdHelp = nullptr, *cmdVerify = nullptr;

    void cmdVerify_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void spnDSOAdr_Click(int index);
    int SelectedModel() const;
    int Address() const;

private:
    bool AddressClashes(int address) const;
    bool mAdjusting = false;
};
