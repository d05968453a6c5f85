#pragma once
// The DC ripple test windows: "frmDCRipple" (DO-160), "frmAMD_DCRipple" (AMD24) and "frmB787DCRipple"
// (787), one window class with one profile each. The window shows the choices and what the session
// (ripple_run.h) reports; the session does the work.
#include "avionics/ripple/ripple_run.h"
#include "shell/runregistry.h"
#include "link/startgate.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

class frmDCRipple : public QDialog, private RippleView {
    Q_OBJECT
public:
    explicit frmDCRipple(RippleKind kind, QWidget* owner = nullptr);
    ~frmDCRipple() override;

    const RippleProfile& Profile() const { return mSession.Profile(); }
    RippleSession& Session() { return mSession; }

    // ---- Controls.
    QGroupBox *fraSettings = nullptr, *fraCategory = nullptr, *fraPhase = nullptr, *fraOutput = nullptr,
              *fraStatus = nullptr;
    std::array<QRadioButton*, 2> optVDCNom{};
    std::array<QRadioButton*, 3> optCategory{};
    std::array<QCheckBox*, 2> chkDCLevel{};
    std::array<QCheckBox*, 3> chkPhase{};
    QLabel *lblSelectAvg = nullptr, *lblVnom = nullptr, *lblProgressTest = nullptr;
    QLabel *imgOutput = nullptr, *lblOutput = nullptr;
    QPushButton *cmdStart = nullptr, *cmdAbort = nullptr, *cmdOutputOn = nullptr, *cmdOutputOff = nullptr;
    QProgressBar* pgbProgressTest = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    // ---- Handlers.
    // Form.Activate: runs once per opening (QEvent::WindowActivate posts it).
    void Form_Activate();
    // Start: the run, once no exchange step is on the stack (startgate.h).
    void cmdStart_Click();
    void cmdAbort_Click();
    void cmdOutputOn_Click() { mSession.OutputOn(); }
    void cmdOutputOff_Click() { mSession.OutputOff(); }
    void optCategory_Click(int index);

    QString StatusText() const;

Q_SIGNALS:
    // Every status text as it is shown.
    void StatusChanged(const QString& text);
    // Every countdown step as it is shown (elapsed seconds of the total).
    void ProgressChanged(int value, int maximum);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void BuildWindow();
    void Form_Load();
    void CloseIfAsked();

    // RippleView.
    void ShowStatus(const QString& text) override;
    void ShowProgress(int value, int maximum, const QString& label) override;
    void ShowOutputState() override;
    void SetStartEnabled(bool enabled) override;
    void MarkLevel(int level, bool running) override;
    std::array<RipplePhase, 3> Phases() const override;
    int Nominal() const override;
    int Category() const override;
    bool LevelTicked(int level) const override;

    RippleSession mSession;
    bool mActivationPosted = false;
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses a Start during another window's run or a step in progress
};
