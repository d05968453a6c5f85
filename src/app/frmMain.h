#pragma once
// The main window: the source's front panel, menus, tool bars and status bar.
#include "link/host.h"

#include <QMainWindow>

#include <array>
#include <exception>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLockFile;
class QRadioButton;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;

// The status-bar text of an error: its source (else `fallbackSource`, else the program's name), ": " and
// its description.
QString ErrorReportText(const std::exception& e, const QString& fallbackSource = {});

class frmMain : public QMainWindow, public Host {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // Host
    void SetStatusText(int panel, const QString& text) override;
    QString StatusText(int panel) const override;

    QStatusBar* StatusBar1 = nullptr;
    QLabel* lblDemoMode = nullptr;

    // ---- Start-up, shutdown, activation, settings, tool bars and status bar (frmMain_startup.cpp,
    //      frmMain_toolbars.cpp)
    // Initialise step: preselects a model by the executable's name.
    void Form_Initialize();
    // Load step: the whole start-up. Returns false when the program must end at once (another instance
    // runs); nothing has been saved or sent then.
    bool Form_Load();
    void StartUp();
    void Form_Activate();
    // The closing step: the shutdown sequence; ends the program when EndProgramOnClose is set.
    void Form_QueryUnload();
    void Form_Resize();
    void GetDecimalSeparator();
    void SetLogo();
    void LoadSettings();
    void SaveSettings();
    // The manufacturer of the OEM information file ("Korvanth" when it gives none).
    static QString ReadManufacturer(const QString& fileName);

    void BuildToolbar();
    void BuildStatusBar();
    void ShowInterfaceStatus();
    void Toolbar1_ButtonClick(const QString& key);
    void Toolbar2_ButtonClick();
    void imgPellix_Click();
    void Comm1_CommEvent(int eventCode, int transmitCount);
    void Timer1_Timer();
    void tmrRSSend_Timer();

    QToolBar* Toolbar1 = nullptr;
    QToolBar* Toolbar2 = nullptr;   // the logo tool bar
    QToolButton* imgPellix = nullptr;   // the partner logo image; a click opens About
    QTimer* Timer1 = nullptr;
    QTimer* tmrRSSend = nullptr;
    // The action of a tool-bar button by key (nullptr for an unknown key).
    QAction* ToolbarButton(const QString& key) const;

    // The command line after the program name (main() sets it before the load step).
    QStringList CommandLineArgs;
    // The product name of this build (decides the OEM information file).
    QString ProductName;
    // The program folder (beside the executable; data files, "IEC_Test").
    QString ProgramFolder;
    // Tests clear it to keep the test process running after the closing step.
    bool EndProgramOnClose = true;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    // ---- Stubs until the front panel and the menus land (frmMain_stubs.cpp): the controls, menus and
    //      procedures of the other sections that the shell uses. Delete this block when they land.
    bool mEventsEnabled = false;        // the handlers may program the source
    bool mUpdatingWindow = false;       // UpdateMainWindow is configuring the window
    bool mShowingSettings = false;      // ShowSettings is running
    bool mSettingPhaseControls = false; // SetPhaseModeControls is running
    bool mApplyingSetup = false;        // the window is rebuilt after a setup file was applied
    bool mWaveformProtection = false;   // set by the settings loader
    float mMaxCurrent = 0;              // present maximum current limit (A)
    QString SetupFileName;
    QLabel* imgTrelvane = nullptr;
    QCheckBox* chkFront = nullptr;
    std::array<QRadioButton*, 3> optRange{};
    std::array<QRadioButton*, 2> optPhase{};
    std::array<QCheckBox*, 3> chkPh{};
    std::array<QLabel*, 3> lblAmp{}, lblCur{}, lblPhs{}, lblOffset{}, lblWave{};
    std::array<QRadioButton*, 3> optPhaseSelect{};
    std::array<QComboBox*, 3> cmbWave{};
    QGroupBox* fraVoltRef = nullptr;
    QGroupBox* fraPhase = nullptr;
    QGroupBox* fraWave = nullptr;
    QCheckBox* chkALC = nullptr;
    QAction* mnuSource = nullptr;
    QAction* mnuMeas = nullptr;
    QAction* mnuApps = nullptr;
    QAction* mnuRegControl = nullptr;
    QAction* mnuACRegControl = nullptr;
    QAction* mnuDCRegControl = nullptr;
    void CreateStubControls();
    void ShowSettings();
    void SetPhaseModeControls();
    void SetImpedanceAvailability();
    void SetControlLocations();
    void ReDrawMainGUI() override;
    void UpdateMainWindow() override;
    void SetReGenMenuItems(const QString& firmwareBuild, bool regenMenuItemVisible) override;
    bool OpenCommandLineSetupFile(const QString& path);
    void mnuFNew_Click();
    void mnuFOpen_Click();
    void mnuFSave_Click();
    void mnuSTrans_Click();
    void mnuSSequencer_Click();
    void mnuSInit_Click();
    void mnuSConf_Click();
    void mnuSInter_Click();
    void mnuOViewer_Click();
    void mnuWHarm_Click();
    void mnuWArb_Click();
    void mnuMStand_Click();
    void mnuMAnal_Click();
    void mnuMHarm_Click();
    void mnuMWave_Click();
    void mnuAIEC11_Click();
    void mnuAIEC13_Click();
    void mnuAIEC14_Click();
    void mnuAIEC17_Click();
    void mnuAIEC27_Click();
    void mnuAIEC28_Click();
    void mnuAIEC29_Click();
    void mnuADO160Tables_Click();
    void mnuAMS704Tables_Click();
    void mnuAABDTables_Click();
    void mnuAABDA350Tables_Click();
    void mnuAAirbusAMDTables_Click();
    void mnuAB787Tables_Click();
    void mnuHContents_Click();
    void mnuHAbout_Click();
    // ---- End of the stubs.

    // ---- Menus and their handlers, File menu, re-initialisation (frmMain_menus.cpp, frmMain_file.cpp)

    // ---- Front panel: controls, layout, handlers (frmMain_panel*.cpp)

    // ---- Main-window view: UpdateMainWindow, ShowSettings, model features (frmMain_view.cpp)

private:
    QLabel* mPanels[6] = {};
    // Start-up and shell state.
    void InitShell();
    void RunStep(const char* name, const std::function<void()>& step);   // report and go on
    std::optional<bool> ModelIsPolyphase() const;
    QLockFile* mInstanceLock = nullptr;
    bool mClosing = false;
    QString mSettingsReport;          // keys of the store that did not convert, shown once per run
    bool mSettingsReported = false;
    QList<QTimer*> mClockTimers;
};
