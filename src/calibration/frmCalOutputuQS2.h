#pragma once
// Output calibration of new-syntax sources: per phase the amplifier gain set point, the DC offset and
// the phase offset, sent as soon as they are entered, against a calibration set point programmed in the
// same window. Calibration is opened at loading; at closing the operator decides whether the new values
// are committed, and calibration is locked. Modal; opened by the name "frmCalOutputuQS2".
#include "shell/runregistry.h"

#include <QDialog>
#include <array>

class RunStartGate;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QStatusBar;
struct CalEntry;

class frmCalOutputuQS2 : public QDialog {
    Q_OBJECT
public:
    explicit frmCalOutputuQS2(QWidget* parent = nullptr);

    // Controls.
    QGroupBox *fraCalOutSetting = nullptr, *fraPhaseAngles = nullptr, *fraAmpGain = nullptr;
    std::array<QRadioButton*, 2> optCalRange{}, optFactorySet{};
    QLabel *lblVoltage = nullptr, *lblFreq = nullptr, *lblbPhaseSetPoint = nullptr, *lblGainSetPoint = nullptr,
           *lblDCOffset = nullptr, *lblOutput = nullptr, *imgOutput = nullptr;
    QLineEdit *txtVolt = nullptr, *txtFreq = nullptr;
    QPushButton *cmdUpdate = nullptr, *cmdOutputOff = nullptr, *cmdMeasPhase = nullptr, *cmdHelp = nullptr;
    std::array<QLabel*, 3> lblPhaseMeas{};
    std::array<QLineEdit*, 3> txtPhaseOffset{}, txtGainSetting{}, txtDCOffsetSetting{};
    std::array<QSlider*, 3> hscPhaseAdjust{}, hscDCAdjust{};
    QStatusBar* StatusBar1 = nullptr;

    // Window-level state.
    bool Changed = false;   // a coefficient was sent since loading
    int BeepCount = 0;      // beeps given (tests)

    // Handlers (public for the tests, as the operator's actions).
    void Form_Load();
    void Form_QueryUnload();
    void cmdUpdate_Click();
    void cmdOutputOff_Click();
    // Measure: the phase angles, once no exchange step is on the stack (startgate.h).
    void cmdMeasPhase_Click();
    void cmdHelp_Click();
    void optFactorySet_Click(int index);
    void Control_GotFocus(int phase);            // any gain, offset or phase box or slider of the phase
    void txtGainSetting_Commit(int phase);       // Enter, or the box lost the focus after a change
    void txtDCOffsetSetting_Commit(int phase);
    void txtPhaseOffset_Commit(int phase);
    void hscDCAdjust_Change(int phase);          // released, or moved by an arrow or page step
    void hscPhaseAdjust_Change(int phase);

    // Procedures.
    void ReadOutputCalSettings();
    void ProgramCalSetPoint();
    void MeasurePhaseAngles();

    QString StatusText() const;

public slots:
    void reject() override;   // closing by the title bar or Escape: the closing sequence, once

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's parts, made by the constructor in this order.
    void BuildSetPointFrame();
    void BuildPhaseFrame();
    void BuildGainFrame();
    void BuildHelpAndStatusBar();
    void LayOut();
    void ConnectControls();
    void Beep();
    void SetStatus(const QString& text);
    void SendCoefficient(const QString& command);
    // Whether an entry goes out: an empty box sends nothing; a text that is no number beeps and says so.
    bool EntryToSend(const CalEntry& e, const QString& typed);
    // The status bar's word on the last entry sent or refused: a limited value's text (with a beep), or,
    // for a value sent as it stands, no entry text left from an earlier entry (another text stays).
    void ShowEntrySent(int limited);
    void SetSliderQuietly(QSlider* slider, int value);
    void WatchFocus(QWidget* control, int phase);
    void ConnectSlider(QSlider* slider, int phase, void (frmCalOutputuQS2::*handler)(int));

    bool mSettingSlider = false;
    bool mUnloaded = false;
    quint64 mOutputOffs = 0;   // the operator's "Output Off" that went out (a set point under way then keeps it)
    QString mEntryStatus;   // the entry text the status bar shows, if it still shows one
    RunStartGate* mStartGate = nullptr;   // refuses a start during another window's run or a step in progress
    // Open, the window is a calibration under way: it relies on the phase the source has selected and the
    // settings it made, so other windows' timers skip their turns and their starts are refused until it closes.
    RunRegistration mRunRegistration;
};

// Opens the window modally (loading it first).
void ShowCalOutputuQS2(QWidget* owner);
