#pragma once
// Output calibration of old-syntax sources, one coefficient at a time: Calibrate programs the step's
// output and reads the coefficient; the operator adjusts it with the scroll bar (or types a DMM
// reading for a full-scale step) while reading an external DMM; Done commits it. Unloading resets the
// source. Modal; opened by the name "frmOcis"; texts from the string table.
#include "calibration/calocis_logic.h"
#include "shell/runregistry.h"

#include <QDialog>
#include <array>

class RunStartGate;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QStatusBar;

class frmOcis : public QDialog {
    Q_OBJECT
public:
    explicit frmOcis(QWidget* parent = nullptr);

    // Controls.
    QGroupBox *fraPhase = nullptr, *fraRange = nullptr, *fraParameter = nullptr, *fraAdjust = nullptr,
              *fraSyncPhase = nullptr;
    std::array<QRadioButton*, 3> optPhs{};
    std::array<QRadioButton*, 2> optRange{};
    std::array<QRadioButton*, 5> optParam{};
    QScrollBar* hscAdjust = nullptr;
    QLineEdit *txtAdjust = nullptr, *txtSyncVolt = nullptr, *txtSyncFreq = nullptr;
    QLabel *lblMin = nullptr, *lblMax = nullptr, *lblSyncVolt = nullptr, *lblSyncFreq = nullptr;
    QCheckBox* chkSyncPhase = nullptr;
    QPushButton *cmdCal = nullptr, *cmdDone = nullptr, *cmdOk = nullptr, *cmdHelp = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    // Window-level state.
    QString Coefficient;     // the coefficient command of the present step
    int unitOffset = 0;      // the unit being calibrated
    bool Adjusting = false;  // scroll-bar changes reach the source
    bool DoneFlag = false;   // Done was pressed
    int BeepCount = 0;       // beeps given (tests)

    // Handlers (public for the tests, as the operator's actions).
    void Form_Load();
    void Form_QueryUnload();
    // Calibrate: the step, once no exchange step is on the stack (startgate.h).
    void cmdCal_Click();
    void cmdDone_Click();
    void cmdOK_Click();
    void cmdHelp_Click();
    void chkSyncPhase_Click();
    void optParam_Click(int index);
    void hscAdjust_Scroll(int value);
    void hscAdjust_Change();
    void txtAdjust_Enter();   // Enter in the entry box

    QString StatusText() const;
    // Whether a step is running (waiting for Done).
    bool StepRunning() const { return mStepRunning; }
    // Whether the running step has done its exchange and waits for Done.
    bool WaitingForDone() const { return mWaitingForDone; }

public slots:
    void reject() override;   // closing by the title bar or Escape

private:
    void SetStatus(const QString& text);
    void Beep();
    // The step's exchange with the source, as a run; the text of a lost source when it ended on one, else empty.
    QString RunStepExchange();
    void SetScrollQuietly(int value);
    bool Engaged() const;

    OcisStep mStep;
    bool mStepRunning = false;
    bool mWaitingForDone = false;
    bool mClosing = false;
    bool mUnloaded = false;
    bool mSettingScroll = false;
    RunStartGate* mStartGate = nullptr;   // refuses a start during another window's run or a step in progress
    // Open, the window is a calibration under way: it relies on the phase the source has selected and the
    // settings it made, so other windows' timers skip their turns and their starts are refused until it closes.
    RunRegistration mRunRegistration;
};

// Opens the window modally (loading it first).
void ShowOcis(QWidget* owner);
