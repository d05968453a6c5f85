#pragma once
// The main window: the source's front panel, menus, tool bars and status bar.
#include "app/layout.h"
#include "link/host.h"

#include <QMainWindow>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QStatusBar;
class QToolButton;
class QWidget;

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

    // ---- Menus and their handlers, File menu, re-initialisation (frmMain_menus.cpp, frmMain_file.cpp)

    // ---- Front panel: controls, layout, handlers (frmMain_panel*.cpp)
public:
    // Frames and their controls; arrays are indexed by phase (0 A, 1 B, 2 C) or by button.
    QWidget* panel = nullptr;   // the client area the frames stand on
    QGroupBox* fraFreq = nullptr;
    QLineEdit* txtFreq = nullptr;
    QSlider* hscFreq = nullptr;
    QLabel* lblFmin = nullptr;
    QLabel* lblFMax = nullptr;
    QGroupBox* fraMode = nullptr;
    std::array<QRadioButton*, 3> optMode{};
    QGroupBox* fraImpedance = nullptr;
    QCheckBox* chkImpedance = nullptr;
    QLineEdit* txtResistive = nullptr;
    QLineEdit* txtInductive = nullptr;
    std::array<QToolButton*, 2> spnResistive{};
    std::array<QToolButton*, 2> spnInductive{};
    QLabel* lblResistive = nullptr;
    QLabel* lblInductive = nullptr;
    QLabel* lblOhms = nullptr;
    QLabel* lblHenry = nullptr;
    QGroupBox* fraOutput = nullptr;
    std::array<QCheckBox*, 3> chkPh{};
    std::array<QRadioButton*, 3> optPhaseSelect{};
    std::array<QLabel*, 3> lblAmp{};
    std::array<QLabel*, 3> lblCur{};
    std::array<QLabel*, 3> lblPhs{};
    std::array<QLabel*, 3> lblOffset{};
    QLabel* lblVolt = nullptr;
    QLabel* lblCLim = nullptr;
    QLabel* lblPhase = nullptr;
    QLabel* lblDCOffset = nullptr;
    QLineEdit* txtAmpc = nullptr;
    QLineEdit* txtCurc = nullptr;
    QLineEdit* txtPhsc = nullptr;
    QLineEdit* txtOffset = nullptr;
    QSlider* hscAmp = nullptr;
    QSlider* hscCur = nullptr;
    QSlider* hscPhase = nullptr;
    QSlider* hscOffset = nullptr;
    QFrame* shpPhaseBox = nullptr;
    QGroupBox* fraWave = nullptr;
    std::array<QComboBox*, 3> cmbWave{};
    std::array<QLabel*, 3> lblWave{};
    QPushButton* RefreshScreen = nullptr;
    QPushButton* cmdClearSystFault = nullptr;
    QGroupBox* fraRelay = nullptr;
    std::array<QRadioButton*, 2> optRelay{};
    QCheckBox* chkFront = nullptr;
    QGroupBox* fraRange = nullptr;
    std::array<QRadioButton*, 3> optRange{};
    QGroupBox* fraPhase = nullptr;
    std::array<QRadioButton*, 2> optPhase{};
    QCheckBox* chkALC = nullptr;
    QCheckBox* chkALCTrip = nullptr;
    QGroupBox* fraProt = nullptr;
    std::array<QRadioButton*, 2> optProt{};
    QLineEdit* txtCLDelay = nullptr;
    std::array<QToolButton*, 2> spnCLDelay{};
    QGroupBox* fraSense = nullptr;
    std::array<QRadioButton*, 2> optSense{};
    QGroupBox* fraClip = nullptr;
    std::array<QComboBox*, 3> cmbClip{};
    QGroupBox* fraZnet = nullptr;
    std::array<QRadioButton*, 2> optZnet{};
    QPushButton* cmdFlickZ = nullptr;
    QGroupBox* fraVoltRef = nullptr;
    QCheckBox* chkVoltRef = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdRecall = nullptr;
    QComboBox* cmbNvm = nullptr;
    QLabel* imgTrelvane = nullptr;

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreatePanel();
    void ConnectPanel();
    // Sets a slider from code: no handler runs.
    static void SetSliderValue(QSlider* s, int value);
    // The current-limit reply of the source shown in the box and the selected phases' labels.
    void ShowCurrentReadBack(const QString& reply, bool labels);
    void SimulationCurrentClamp(float m);
    // Places a control by its design rectangle (twips).
    void Place(QWidget* w, const layout::Rect& r, bool onPanel);
    layout::PanelGeometry mGeom;   // the frames' present rectangles in twips

    // ---- Main-window view: UpdateMainWindow, ShowSettings, model features (frmMain_view.cpp)
public:

private:
    QLabel* mPanels[6] = {};
};
