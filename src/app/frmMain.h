#pragma once
// The main window: the source's front panel, menus, tool bars and status bar.
#include "app/layout.h"
#include "core/host.h"

#include "app/frmMain_controls.h"

#include <QMainWindow>
#include <array>
#include <exception>
#include <functional>

#include <optional>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLockFile;
class QPushButton;
class QRadioButton;
class QSlider;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;
class QMenu;
class SourceReading;
enum class MenuId;
struct MenuGate;
struct SourceStep;

// What panel 1 says while the operator's relay Open waits for the query or command on the wire to end.
inline constexpr char kRelayOpenWaitingText[] = "Opening the output relay: waiting for the exchange with the source to end...";
// Panel 1 once that wait is over, while the Open and its check go out.
inline constexpr char kRelayOpeningText[] = "Opening the output relay...";
// Why the operator's "Closed" ended an Open still waiting (RelayNotOpenedText).
inline constexpr char kClosedEndsTheOpen[] = "\"Closed\" was clicked";

// The status-bar text of an error: its source (else `fallbackSource`, else the program's name), ": " and
// its description.
QString ErrorReportText(const std::exception& e, const QString& fallbackSource = {});

// What the window is (its controls, in frmMain_controls.h) apart from what it does (the handlers below).
class frmMain : public QMainWindow, public Host, public frmMainControls {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // Host
    void SetStatusText(int panel, const QString& text) override;
    QString StatusText(int panel) const override;
    void SetBusyPointer(bool busy) override;   // the window's pointer: the hourglass or the default
    // The whole window (menus, tool bars, front panel) takes no input while disabled.
    void SetMainWindowEnabled(bool enabled) override;
    bool MainWindowEnabled() const override;


    // ---- Start-up, shutdown, activation, settings, tool bars and status bar (frmMain_startup.cpp,
    //      frmMain_toolbars.cpp)
    // Initialise step: preselects a model by the executable's name.
    void Form_Initialize();
    // Load step: the whole start-up. Returns false when the program must end at once (another instance
    // runs); nothing has been saved or sent then.
    bool Form_Load();
    void StartUp();
    void Form_Activate();
    // The closing step: the shutdown sequence; ends the program when EndProgramOnClose is set. The close
    // runs it once the runs of the other windows have stopped (closeEvent).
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
    void ShowInterfaceStatus() override;
    // The per-phase waveform lists from gWaveNames (the Waveforms menu and the waveform windows).
    void RefillMainWaveLists() override;
    void Toolbar1_ButtonClick(const QString& key);
    void Toolbar2_ButtonClick();
    void imgPellix_Click();
    void Comm1_CommEvent(int eventCode, int transmitCount);
    void Timer1_Timer();
    void tmrRSSend_Timer();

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
    // Whether the close has run the shutdown sequence (it waits for the other windows' runs to stop).
    bool HasShutDown() const { return mShutDown; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    // ---- Menus and their handlers, File menu, re-initialisation (frmMain_menus.cpp, frmMain_file.cpp)
public:
    // File
    QAction *mnuFile = nullptr, *mnuFNew = nullptr, *mnuFOpen = nullptr, *mnuFSave = nullptr, *mnuFAs = nullptr,
            *mnuBar0 = nullptr, *mnuFPrintSet = nullptr, *mnuFBar1 = nullptr, *mnuFExit = nullptr;
    // Source
    QAction *mnuSource = nullptr, *mnuSTrans = nullptr, *mnuSListEdit = nullptr, *mnuSModulation = nullptr,
            *mnuSSequencer = nullptr, *mnuSInterharmonics = nullptr, *mnuSBar1 = nullptr, *mnuSInit = nullptr,
            *mnuSBar2 = nullptr, *mnuSModel = nullptr, *mnuSConf = nullptr, *mnuSInter = nullptr,
            *mnuSBar3 = nullptr, *mnuSCal = nullptr, *mnuSCalOutput = nullptr, *mnuSCalMeas = nullptr,
            *mnuSCalRep = nullptr, *mnuSCalBar1 = nullptr, *mnuSCalCheck = nullptr, *mnuSCalHFVolt = nullptr,
            *mnuSDisplay = nullptr;
    // Waveforms
    QAction *mnuWave = nullptr, *mnuWHarm = nullptr, *mnuWArb = nullptr, *mnuWBar1 = nullptr,
            *mnuWLibrary = nullptr;
    // Measurements
    QAction *mnuMeas = nullptr, *mnuMStand = nullptr, *mnuMAnal = nullptr, *mnuMHarm = nullptr, *mnuMWave = nullptr,
            *mnuMBar1 = nullptr, *mnuMWattHour = nullptr, *mnuMBar2 = nullptr, *mnuMData = nullptr;
    // Applications
    QAction *mnuApps = nullptr, *mnuAIEC11 = nullptr, *mnuAIEC13 = nullptr, *mnuAIEC14 = nullptr,
            *mnuAIEC17 = nullptr, *mnuAIEC27 = nullptr, *mnuAIEC28 = nullptr, *mnuAIEC29 = nullptr,
            *mnuABar1 = nullptr, *mnuAMIL = nullptr, *mnuAMS704Tables = nullptr, *mnuAMS704FW = nullptr,
            *mnuARTCA = nullptr, *mnuADO160Tables = nullptr, *mnuADO160FW = nullptr, *mnuARTCABar1 = nullptr,
            *mnuARTCADCRipple = nullptr, *mnuAABD = nullptr, *mnuAABDTables = nullptr, *mnuAABDA350Tables = nullptr,
            *mnuAABDTransients = nullptr, *mnuAABDBar1 = nullptr, *mnuAAirbusAMDTables = nullptr,
            *mnuAABD_AMDRipple = nullptr, *mnuABoeing = nullptr, *mnuAB787Tables = nullptr, *mnuAB787Bar1 = nullptr,
            *mnuAB787DCRipple = nullptr, *mnuABar2 = nullptr, *mnuRegControl = nullptr, *mnuACRegControl = nullptr,
            *mnuDCRegControl = nullptr;
    // Options
    QAction *mnuOptions = nullptr, *mnuOViewer = nullptr, *mnuOMacros = nullptr, *mnuOBar1 = nullptr,
            *mnuOReports = nullptr, *mnuOScope = nullptr, *mnuODmm = nullptr, *mnuOGuiSettings = nullptr;
    // Help
    QAction *mnuHelp = nullptr, *mnuHContents = nullptr, *mnuHSearch = nullptr, *mnuBar2 = nullptr,
            *mnuHAbout = nullptr;
    // The menu item of that name (nullptr when there is none).
    QAction* MenuAction(const QString& name) const;

    // The current setup file: empty until one was opened, saved under a name or named on the command line.
    QString SetupFileName;

    // Steady-state setup files. SaveSetupFile writes atomically and returns false (after saying why)
    // when it could not. LoadSetupFile applies a loaded file and refreshes the window; it returns true
    // when the file was loaded. The start-up with a file named on the command line calls
    // OpenCommandLineSetupFile, which also makes it the current setup file when it loaded.
    bool SaveSetupFile(const QString& path);
    bool LoadSetupFile(const QString& path);
    void ApplySetup();
    bool OpenCommandLineSetupFile(const QString& path);

    // File menu.
    void mnuFNew_Click();
    void mnuFOpen_Click();
    void mnuFSave_Click();
    void mnuFAs_Click();
    void mnuFPrintSet_Click();
    void mnuFExit_Click();

    // Re-initialisation (Source menu).
    void mnuSInter_Click();
    void mnuSModel_Click();
    void mnuSConf_Click();
    void mnuSInit_Click();

    // Applications menu.
    void mnuApps_Click();
    void mnuAIEC11_Click();
    void mnuAIEC13_Click();
    void mnuAIEC14_Click();
    void mnuAIEC17_Click();
    void mnuAIEC27_Click();
    void mnuAIEC28_Click();
    void mnuAIEC29_Click();
    void mnuAMS704Tables_Click();
    void mnuAMS704FW_Click();
    void mnuADO160Tables_Click();
    void mnuADO160FW_Click();
    void mnuARTCADCRipple_Click();
    void mnuAABDTables_Click();
    void mnuAABDA350Tables_Click();
    void mnuAABDTransients_Click();
    void mnuAAirbusAMDTables_Click();
    void mnuAABD_AMDRipple_Click();
    void mnuAB787Tables_Click();
    void mnuAB787DCRipple_Click();
    void mnuRegControl_Click();
    void mnuACRegControl_Click();
    void mnuDCRegControl_Click();
    // Source, Waveforms, Measurements, Options and Help menus.
    void mnuSTrans_Click();
    void mnuSListEdit_Click();
    void mnuSModulation_Click();
    void mnuSSequencer_Click();
    void mnuSInterharmonics_Click();
    void mnuSDisplay_Click();
    void mnuSCalOutput_Click();
    void mnuSCalMeas_Click();
    void mnuSCalRep_Click();
    void mnuSCalCheck_Click();
    void mnuSCalHFVolt_Click();
    void mnuWHarm_Click();
    void mnuWArb_Click();
    void mnuWLibrary_Click();
    void mnuMStand_Click();
    void mnuMAnal_Click();
    void mnuMHarm_Click();
    void mnuMWave_Click();
    void mnuMWattHour_Click();
    void mnuMData_Click();
    void mnuOViewer_Click();
    void mnuOMacros_Click();
    void mnuOReports_Click();
    void mnuOScope_Click();
    void mnuOGuiSettings_Click();
    void mnuHContents_Click();
    void mnuHSearch_Click();
    void mnuHAbout_Click();

private:
    void BuildMenus();
    // Runs an entry of the table of menu entries: precondition, question, programming, window, after.
    void RunMenuEntry(MenuId id);
    void OpenGatedWindow(MenuId id, const MenuGate& gate);
    void RunSourceSteps(const QList<SourceStep>& steps);
    // Clears the events flag around UpdateMainWindow (connected only).
    void MainWindowRefresh();
    // The tool bar and the Applications menu while a firmware-mode window is open.
    void SetWindowLock(bool locked);
    // Reports a failing step of a menu handler in status panel 1.
    void ReportMenuError(const char* where, const QString& what);
    // Answers the current-limit question of Save and Save As; false when the operator said No.
    bool ConfirmCurrentLimits();
    // The Interface window, modally, and what its result asks of the main window (Source > Interface...).
    void OpenInterfaceWindow();


    // ---- Front panel: layout and handlers (frmMain_panel*.cpp); its controls are in frmMainControls
public:
    // Window-level flags of the front panel.
    bool mEventsEnabled = false;        // the handlers may program the source
    bool mUpdatingWindow = false;       // UpdateMainWindow is configuring the window
    bool mShowingSettings = false;      // ShowSettings is running
    bool mSettingPhaseControls = false; // SetPhaseModeControls is running
    bool mApplyingSetup = false;        // the window is rebuilt after a setup file was applied
    bool mWaveformProtection = false;   // set by the settings loader
    float mMaxCurrent = 0;              // present maximum current limit (A)
    int mAmpSliderScale = 10, mCurSliderScale = 100, mPhaseSliderScale = 10, mFreqSliderScale = 100;

    // Shared rules of the handlers.
    bool AllPhasesSelected() const;
    bool PhaseSelected(int i) const;   // box ticked and enabled
    int SelectedPhase() const;         // the chosen phase-select button (A when none)
    // The refused-entry message (when `enabled`), then the box shows `restore`.
    void RefuseEntry(QLineEdit* box, bool enabled, const QString& restore);
    // A panel action runs at once or is refused whole. The operator's input waits for the handler in
    // progress, and is let in only during a run's waits: a click taken there is another window's action under
    // the run, refused with the run's text, and one taken while a step is in progress (a query waiting for its
    // reply) could not run either, since what it asks of the source would wait for a step below it on the
    // stack. For a handler's first line: true when it ends now, refused; a box that waits for nothing holds the
    // whole refusal, the reason first (the run, else the step in progress), in place of the last refusal's box
    // when that still stands; status-bar panel 1 the short form; and `showSource` (when given) shows on the
    // control what the source still has. `what` names the action as the operator took it ("the frequency
    // 420", "\"CV\""), `setting` says it sets a value ("was not set"; else "was not carried out"). The one
    // place that words a panel's refusals. A handler another handler calls itself, one a run's code calls,
    // and one run while the window is being filled (events disabled, nothing of its own programmed), go on.
    // The relay's Open is the exception (RelayOpenClicked). A setting, and an action whose command is built
    // from the settings (`fromSettings`: the phase coupling, the range, the limits), is refused too while the
    // source's settings were not read (readback::SourceSettingsRead), and the panel shows them not read again.
    bool PanelRefused(const QString& what, const std::function<void()>& showSource = {}, bool setting = false,
                      bool fromSettings = false);
    // The same for an option button `chosen`: refused, `shown` (the button of the state the source has) is
    // selected again (none, when the settings were not read).
    bool ButtonRefused(QAbstractButton* chosen, QAbstractButton* shown, bool fromSettings = false);
    // The same for a check box: refused, it shows what it showed before the click.
    bool BoxRefused(QAbstractButton* box, bool fromSettings = false);
    // The same for the Enter of an entry box (`caption` names the value): refused, it shows `shown` (the
    // source's value) when given.
    bool EntryRefused(QLineEdit* box, const QString& caption, const QString& shown = {});
    // The same for a phase's list (`phase` 0..2): refused, it shows entry `stored` (the source's).
    bool ListRefused(QComboBox* list, const QString& caption, int phase, int stored);
    // The same for a slider (`caption` names the value it sets): refused, it stands at `position` (the
    // source's value).
    bool SliderRefused(QSlider* slider, const QString& caption, int position);
    // The operator's power-off: "Open" clicked (also on the selected "Open", and taken at once while a handler
    // waits). It goes out at once when no step is in progress, else as soon as the query or command on the wire
    // has its answer or its time-out, before anything else of the step, handler or run below it; on a link whose
    // connection is closed it waits, said in panel 1 and a box, until a write can go out ("Closed", the close
    // and an interface change end it unwritten). It sends whatever the window was doing, ends the runs under
    // way as stopped by the operator immediately before its command is written, and what was in progress never
    // closes the relay again (OperatorPowerCut).
    void RelayOpenClicked();
    // The Open itself, once no query is on the wire (inside the step it interrupted, or after it).
    void OpenRelayNow();
    // The relay handler's work for `Index` (0 open, 1 close); `operatorsOpen`: the operator's power-off.
    void ProgramRelay(int Index, bool operatorsOpen);
    // What panel 1 keeps while the relay's Open waits for the step in progress to end (empty: nothing waits).
    QString mPanelWaiting;
    quint64 mRelayOpens = 0;             // the operator's Opens that went out
    bool mRelayOpenStoppedRuns = false;  // the Open in progress ended runs as stopped by the operator
    bool mClosedWasSelected = false;     // "Closed" was selected when the operator pressed it

    // Output voltage.
    void SendVoltage(float value);
    float MaxVoltage() const;
    void ClampOffsetEntry();
    void txtAmpc_KeyPress(int& KeyAscii);
    void txtAmpc_LostFocus();
    void hscAmp_Scroll();
    // Output frequency.
    void txtFreq_KeyPress(int& KeyAscii);
    void hscFreq_Scroll();
    void hscFreq_MouseUp();
    // Current limit and overload protection.
    float MaxCurrentLimit() const;
    void SendCurrentLimit(float value);
    void ShowCurrentLimits();
    void ShowProtectionMode();
    void txtCurc_KeyPress(int& KeyAscii);
    void txtCurc_LostFocus();
    void hscCur_Scroll();
    void hscCur_Change();
    void optProt_Click(int Index);
    void spnCLDelay_Click(int Index);
    void txtCLDelay_KeyPress(int& KeyAscii);
    // Phase angle.
    void SendPhaseAngle(float angle);
    void txtPhsc_KeyPress(int& KeyAscii);
    void hscPhase_Change();
    // DC offset.
    void SendOffset(float entry);
    void txtOffset_KeyPress(int& KeyAscii);
    void hscOffset_Change();
    // Range controls and slider limits.
    void SetRangeControls();
    // Display of the present settings, phase-mode controls, model features.
    void ShowSettings() override;
    // While the source's settings were not read (a start-up or read-back cut short), the panel shows none of
    // them as read: the entries empty, the phases' values "n/a", no range, phase-mode, sense or protection
    // button selected and no waveform or clipping level chosen. Nothing is sent; a full read (ShowSettings
    // after "Upload Settings") shows them again. The output mode's buttons keep their selection: selected from
    // code, their handler reads the settings again.
    void ShowSettingsNotRead();
    void SetPhaseModeControls() override;
    void SetImpedanceAvailability();
    void RefreshScreen_Click();
    // Output relay.
    void optRelay_Click(int Index);
    // Phase mode and phase selection.
    void optPhase_Click(int Index);
    void chkPh_Click(int Index);
    void optPhaseSelect_Click(int Index);
    void EnablePhaseControls();
    void LayoutPhaseColumns(int phaseMode);
    // Output mode and voltage range.
    void optMode_Click(int Index);
    void optRange_Click(int Index);
    void EnableModeButtons();
    // What the panel shows for an output mode (the range captions, the mode's frames), a voltage range (the
    // mode buttons it allows) and the impedance box's state, nothing sent: for the handlers and for
    // ShowSettings, which sets those controls without running them.
    void ShowModeCaptions(int mode);
    void ShowRangeModes(int range);
    void ShowImpedanceControls(bool ticked);
    bool WaitOperationComplete();
    // Waveforms.
    void cmbWave_Click(int Index);
    void cmbClip_Click(int Index);
    void LoadWaveformCombos();
    void ShowClipSelection();
    // Model features.
    void ShowModelFrames();
    // Output impedance and flicker impedance.
    void SendImpedanceState(int state);
    void SendResistiveImpedance(float value);
    void SendInductiveImpedance(float value);
    void chkImpedance_Click();
    void spnResistive_Click(int Index);
    void spnInductive_Click(int Index);
    void txtResistive_KeyPress(int& KeyAscii);
    void txtInductive_KeyPress(int& KeyAscii);
    void cmdFlickZ_Click();
    void optZnet_Click(int Index);
    // ALC, front-panel lock, configuration check and setup registers.
    void chkALC_Click();
    void chkALCTrip_Click();
    void chkFront_Click();
    void cmdClearSystFault_Click();
    void ShowNvmRegister();
    void cmdSave_Click();
    void cmdRecall_Click();
    bool FrontPanelLockTicked() const override;
    void TickFrontPanelLock() override;
    void UntickFrontPanelLock() override;
    // Sense lines and input voltage reference.
    void optSense_Click(int Index);
    void chkVoltRef_Click(int Index);
    // Applications menu and tool bar by model and option.
    void SetApplicationMenus();
    void ShowApplicationItems(bool bShow);
    void SetReGenMenuItems(const QString& firmwareBuild, bool regenMenuItemVisible) override;
    // The whole window for the connected or simulated model.
    void UpdateMainWindow() override;
    bool mModelHasDc = true;   // the model offers DC and AC+DC output (this session)
    // Layout and redraw.
    void ShowModeFrames(int mode);
    void SetControlLocations();
    void ReDrawMainGUI() override;
    // Range and mode buttons for the link layer (no handler runs).
    void ShowRangeButton(int index, bool visible) override;
    bool RangeButtonVisible(int index) const override;
    void SetOptionalRangeCaption(const QString& caption) override;
    QString OptionalRangeCaption() const override;
    void ShowModeButton(int index, bool visible) override;
    bool ModeButtonVisible(int index) const override;
    bool ModeButtonSelected(int index) const override;
    // Phase buttons, selected range caption and ZNET frame for the set-up windows.
    bool PhaseButtonSelected(int index) const override;
    QString SelectedRangeCaption() const override;
    bool RangeButtonSelected(int index) const override;
    void SetZnetFrameVisible(bool visible) override;
    bool ZnetFrameVisible() const override;
    // Relay, current-limit and ALC controls and the frequency box for the regenerative-control windows.
    void SelectRelayButton(int index) override;
    bool RelayButtonSelected(int index) const override;
    void SelectProtButton(int index) override;
    void UntickAlc() override;
    QString FrequencyText() const override;
    // The measurement window's caption (setting it loads that window hidden).
    void SetMeasurementCaption(const QString& caption) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreatePanel();
    void ConnectPanel();
    // Sets a slider from code: no handler runs.
    static void SetSliderValue(QSlider* s, int value);
    // The current-limit reply of the source shown in the box and the selected phases' labels.
    void ShowCurrentReadBack(const SourceReading& reading, bool labels);
    void SimulationCurrentClamp(float m);
    // Relay state shown in the window (button colour, relay panel, range and sense frames).
    void ShowRelayIndications(bool closed);
    // The completion wait after a range change: polls "*OPC?" until the source is done or time runs out.
    bool CompletionWait() override;
    bool DcModeAllowed(int mode) const;
    // The front-panel lock's read-back of the source into the window.
    void LockReadBack();
    // The per-phase columns by the model's phase count (last step of UpdateMainWindow).
    void ShowPhaseColumnsForModel();
    // The caption names the source: the program title of its series, its model, serial number and firmware.
    void ShowSourceInCaption();
    // Menu items (by name) and tool-bar buttons (by position from 1) shown or hidden.
    void ShowMenuItem(const char* name, bool visible);
    void ShowToolbarButton(int position, bool visible);
    bool mSenseBusy = false;          // the sense handler is running
    bool mLockFromExchange = false;   // the exchange ticked the lock box before its own traffic
    // Places a control by its design rectangle (twips).
    void Place(QWidget* w, const layout::Rect& r, bool onPanel);
    layout::PanelGeometry mGeom;   // the frames' present rectangles in twips

    // ---- Main-window view: UpdateMainWindow, ShowSettings, model features (frmMain_view.cpp)
public:

private:
    QLabel* mPanels[6] = {};
    // The keep's word on the operator's input (platform/events/inputhold.h), shown in panel 1 after the panel's text.
    QString mInputNote;
    QString PanelOneShown(const QString& text) const;
    // Start-up and shell state.
    void InitShell();
    void RunStep(const char* name, const std::function<void()>& step);   // report and go on
    std::optional<bool> ModelIsPolyphase() const;
    QLockFile* mInstanceLock = nullptr;
    bool mClosing = false;
    bool mInCloseEvent = false;
    bool mShutDown = false;           // the shutdown sequence has run: the window closes
    bool mCutOffLink = false;         // a run did not stop in time: the shutdown closes the connection
    // The close once the other windows' runs have stopped (`notStopped`: what did not stop in time).
    void FinishClose(const QStringList& notStopped);
    QString mSettingsReport;          // keys of the store that did not convert, shown once per run
    bool mSettingsReported = false;
    QString mStartupLinkReport;       // why start-up stopped reading the source (empty when it did not)
    QString mStartupReady;            // "Ready", naming the start-up's read-backs that were no reading
    QList<QTimer*> mClockTimers;
};
