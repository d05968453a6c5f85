#pragma once
// The main window's controls: every frame, box, button and label of the front panel, the tool bars, the
// status bar and the window's timers. frmMain builds them (frmMain_panel.cpp, frmMain_toolbars.cpp) and
// derives from this struct, so its handlers and the tests name the controls directly.
#include <array>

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
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;

struct frmMainControls {
    // Status bar and demo mark.
    QStatusBar* StatusBar1 = nullptr;
    QLabel* lblDemoMode = nullptr;

    // Tool bars and the window's timers.
    QToolBar* Toolbar1 = nullptr;
    QToolBar* Toolbar2 = nullptr;   // the logo tool bar
    QToolButton* imgPellix = nullptr;   // the partner logo image; a click opens About
    QTimer* Timer1 = nullptr;
    QTimer* tmrRSSend = nullptr;

    // ---- Front panel.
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
    QWidget* rowOffset = nullptr;   // the DC-offset row (caption, box, slider, the phases' offsets)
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
    std::array<QRadioButton*, 2> chkVoltRef{};   // option buttons "Intern." and "Extern."
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdRecall = nullptr;
    QComboBox* cmbNvm = nullptr;
    QLabel* imgTrelvane = nullptr;
};
