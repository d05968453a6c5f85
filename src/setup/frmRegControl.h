#pragma once
// The regenerative-control windows: six regenerative (sink) settings programmed coupled or per phase and
// read back, and two state buttons for the output relay and the regenerate-control state. One class for
// the three windows; their differences are the data of RegWindowProfile (regcontrol_logic.h).
#include "setup/regcontrol_logic.h"

#include <QDialog>
#include <QStringList>
#include <array>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class RunStartGate;

class frmRegControl : public QDialog {
public:
    explicit frmRegControl(const RegWindowProfile& profile, QWidget* owner = nullptr);

    const RegWindowProfile& Profile() const { return mProfile; }

    QLabel* lblSettings = nullptr;
    QGroupBox *fraVoltCurr = nullptr, *fraFreqDelay = nullptr, *fraSetPhase = nullptr, *fraQueryPhase = nullptr;
    std::array<QLineEdit*, kRegSettings> txtSetting{};   // txtUnderVolt ... txtRegenCurr, in table order
    std::array<QLabel*, kRegSettings> lblSetting{}, lblUnit{};
    std::array<QCheckBox*, 3> chkPhase{};
    std::array<QRadioButton*, 3> optPhaz{};
    QPushButton *cmdOutputState = nullptr, *cmdRegenModeState = nullptr;
    QPushButton *cmdExec = nullptr, *cmdQuerySettings = nullptr, *cmdRegClose = nullptr, *cmdRegCtrlHelp = nullptr;
    // Names the read-backs of the last load or Query that were no reading, and the values kept for them;
    // hidden while there is none.
    QLabel* lblNote = nullptr;

    void Form_Load();
    // The phase rows by the main window's phase mode (the DC and AC windows, when they open).
    void Form_Activate();
    void cmdExec_Click();
    void cmdQuerySettings_Click();
    void cmdOutputState_Click();
    void cmdRegenModeState_Click();
    void cmdRegCtrlHelp_Click();
    // Takes the entries and programs a connected source again, or stores the two flags in simulation.
    void Form_QueryUnload();

    bool OutputShownOn() const { return mOutputOn; }
    bool RegenShownOn() const { return mRegenOn; }

protected:
    void done(int result) override;

private:
    void Build();
    void ShowOutputState(bool on);
    void ShowRegenState(bool on);
    void ShowValue(int setting);
    // Asks the setting's query and shows its reply; one that is no reading adds its note to `notes`.
    void ReadBack(int setting, QStringList& notes);
    void ShowNotes(const QStringList& notes);
    // The entries into the program-wide values (`withDFreq` false leaves dFREQ as it is).
    void TakeEntries(bool withDFreq);
    RegPhases TickedPhases() const;
    void Send(const QStringList& commands);
    void SetPhaseRows(bool allEnabled);

    const RegWindowProfile& mProfile;
    // A button that writes to the source and reads it back runs whole, or is refused while a step is in
    // progress.
    RunStartGate* mGate = nullptr;
    bool mOutputOn = false;
    bool mRegenOn = false;
    bool mClosed = false;
    // What a box shows of a read-back that was no reading, while it shows it: no entry to take.
    std::array<std::optional<QString>, kRegSettings> mShownReply{};
};

// Opener of the three windows (registered as "frmRegControl", "frmDCRegControl", "frmACRegControl"):
// loads the window afresh and shows it modally.
void OpenRegControl(const RegWindowProfile& profile, QWidget* owner);
