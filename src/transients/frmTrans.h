#pragma once
// The transient list window ("Transient List"): the event table in its grid, the data mode, the phases,
// the trigger pulse, trigger source, step, count and run settings, and the run of trans_run.h.
#include "transients/trans_logic.h"
#include "transients/trans_run.h"

#include <QDialog>
#include <array>

class Grid;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

class frmTrans : public QDialog {
    Q_OBJECT
public:
    explicit frmTrans(QWidget* parent = nullptr);
    ~frmTrans() override;

    Grid* grdRegs = nullptr;
    QLabel* lblGrid = nullptr;
    QLineEdit* txtComment = nullptr;
    std::array<QRadioButton*, 2> optData{};
    QCheckBox* chkSteady = nullptr;
    QLineEdit* txtVnom = nullptr;
    QLineEdit* txtFnom = nullptr;
    QCheckBox* chkCycles = nullptr;
    std::array<QCheckBox*, 3> chkPhase{};
    std::array<QRadioButton*, 2> chkTrigPulse{};
    QLineEdit* txtTrigger = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdStop = nullptr;
    QCheckBox* chkReturnSteady = nullptr;
    std::array<QRadioButton*, 3> optTrigSource{};
    QGroupBox* fraStep = nullptr;
    QRadioButton* optAuto = nullptr;
    QRadioButton* optOnce = nullptr;
    std::array<QRadioButton*, 2> optMode{};   // 0 "Conti&nuous", 1 "R&un"
    QLineEdit* txtMode = nullptr;
    QCheckBox* chkBanner = nullptr;
    QCheckBox* chkMonitor = nullptr;
    QPushButton *cmdInsert = nullptr, *cmdDelete = nullptr, *cmdClear = nullptr, *cmdLoad = nullptr,
                *cmdSave = nullptr, *cmdPrint = nullptr, *cmdHelp = nullptr, *cmdCancel = nullptr, *cmdOK = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    RowEventTypes& RowEventType() { return mRowType; }
    TransientRunSettings RunSettings() const;
    TransientContext Context() const;
    bool Running() const { return mRunner.IsRunning(); }

    void cmdStart_Click();
    void cmdStop_Click();
    void EnableTransientControls(bool enabled);
    void Form_Activate();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Build();
    void SetRunning(bool running);

    RowEventTypes mRowType{};
    TransientRunner mRunner;
    bool mCloseRequested = false;
    bool mClosing = false;
};
