#pragma once
// The harmonic limits test: measures one output phase's power and power factor, reads the limit file
// chosen from the program folder, fetches the phase's voltage or current spectrum and judges harmonics
// 1 to 50 against the limits, with Class D power bounds for the Class D limit file. The result grid is
// saved and opened as a harmonic test data file ".htd" and printed. Modeless.
#include "compliance/harmlimits/harmlimits_logic.h"

#include "compliance/harmlimits/harmwindow.h"
#include "shell/runregistry.h"
#include "link/startgate.h"

#include <array>
#include <functional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTabBar;

class frmHarmComp : public HarmWindow {
    Q_OBJECT
public:
    explicit frmHarmComp(QWidget* owner = nullptr);

    // ---- Controls.
    QMenuBar* menuBar = nullptr;
    QMenu* mnuFile = nullptr;
    QAction *mnuFOpen = nullptr, *mnuFSave = nullptr, *mnuFSAs = nullptr, *mnuFPrint = nullptr, *mnuFExit = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction* mnuELimFile = nullptr;
    QAction* mnuAcquire = nullptr;
    QAction* mnuHelp = nullptr;

    QComboBox* cmbLimitFiles = nullptr;
    QTabBar* tbsPhase = nullptr;
    QGroupBox* fraParam = nullptr;
    std::array<QRadioButton*, 2> optParam{};   // (0) "Volt", (1) "Current"
    QPushButton* cmdTest = nullptr;
    std::array<QLabel*, 2> lblMeas{};          // (0) power in W, (1) power factor
    QLabel* lblResult = nullptr;
    QLabel* lblNote = nullptr;                   // which reply of the readings was no reading (hidden when none)
    QGroupBox* fraClassD = nullptr;
    std::array<QLineEdit*, 2> txtClassD{};     // (0) lower bound, (1) upper bound
    Grid* grdHarm = nullptr;

    // ---- Handlers.
    void Form_Activate() override;
    void cmdTest_Click();
    void mnuAcquire_Click();
    void cmbLimitFiles_Click();
    void tbsPhase_Click();
    void mnuELimFile_Click();
    void mnuFOpen_Click();
    void mnuFSave_Click();
    void mnuFSAs_Click();
    void mnuFPrint_Click();
    void mnuFExit_Click();
    void mnuHelp_Click();

    // ---- Procedures.
    // Fills the list with the "*.hlm" files of the program folder, selects the one in use (else the
    // first) and reads it into the limit tables.
    void ListLimitFiles();
    void SetupHarmGrid();
    // The phase of the selected tab (0..2; the second tab of a split-phase model is phase C) and the
    // quantity of "Di&splay:", then the acquisition, once no exchange step is on the stack (startgate.h).
    void RunHarmonicCheck();
    void AcquireAndCheckHarmonics(int phase, int isCurrent);
    // Shows a judgement in the grid and the overall result.
    void ShowCheckResult(const HarmCheckResult& result);
    // Empties the result rows (no reading shown).
    void ClearCheckRows();
    // The note line of the readings (`text` empty: hidden).
    void ShowReadingsNote(const QString& text);
    // Whether the result grid shows a reading (an "Actual" cell that is not empty).
    bool HoldsReadings() const;
    void PrintHarmonicsReport();

    // The phase (0..2) a tab position measures.
    int TabPhase(int tab) const;
    bool Live() const { return mLive; }
    QString TestDataFileName() const { return mTestFile; }
    const HarmSpectrum& Spectrum() const { return mSpectrum; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildWindow();
    void Form_Load();
    void SetResult(const QString& text, const QColor& colour);
    bool SaveTestFile(const QString& name);

    HarmSpectrum mSpectrum{};
    bool mLive = false;
    // The orders with a limit the last check had no reading of, as the print names them ("" for none).
    QString mUnreadOrders;
    bool mBusy = false;            // an acquisition is running (its waits let events in)
    QString mTestFile;
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses an acquisition during another window's run or a step in progress
};
