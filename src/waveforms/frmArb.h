#pragma once
// The arbitrary waveform window: previews gArbWave in volts, redraws parts of it with the right mouse
// button, loads and saves ".abw" files, opens the point editor and the standard library, uploads a
// scope trace, and transfers the waveform to a register of the source or deletes one. Modeless;
// opened by the name "frmArb".
#include "waveforms/arb_logic.h"
#include "waveforms/waveformwindow.h"

#include <array>
#include <functional>

class Graph;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class frmArb : public WaveformWindow {
    Q_OBJECT
public:
    explicit frmArb(QWidget* parent = nullptr);

    // Controls.
    QGroupBox *fraPreview = nullptr, *fraView = nullptr, *fraDisk = nullptr, *fraDownload = nullptr;
    Graph* Pego1 = nullptr;
    std::array<QRadioButton*, 2> optView{};
    QCheckBox *chkGrid = nullptr, *chkDisableProtection = nullptr;
    QPushButton *cmdLoad = nullptr, *cmdSaveAs = nullptr, *cmdTransfer = nullptr, *cmdDelete = nullptr,
                *cmdLibrary = nullptr, *cmdEdit = nullptr, *cmdDSO = nullptr, *cmdOk = nullptr, *cmdCancel = nullptr,
                *cmdHelp = nullptr;
    QLabel* lblWaveform = nullptr;
    QComboBox* cmbWaveform = nullptr;

    // Window-level state.
    QString RegisterName;
    int LastPoint = 1023;
    float PeakVoltage = 0;
    bool DrawingActive = false;
    StrokeAnchor Anchor;

    // Handlers (public for the tests, as the operator's actions).
    void Form_Activate() override;
    void cmdLoad_Click();
    void cmdSaveAs_Click();
    void cmdTransfer_Click();
    void cmdDelete_Click();
    void cmdEdit_Click();
    void cmdLibrary_Click();
    void cmdDSO_Click();
    void cmdOk_Click();
    void cmdCancel_Click();
    void optView_Click(int index);
    void chkGrid_Click();
    // The drawing with the right button, the pointer in graph units.
    void StartDrawStroke(double x, double y);
    void DrawStroke(double x, double y);
    void EndDrawStroke();

    // Procedures.
    void SetupArbGraph();
    void PreviewArbWave();
    // Reads a file into gArbWave and names the register after it; the failure's description, or empty.
    QString LoadArbFile(const QString& path);
    QString SaveArbFile(const QString& path);
    void ApplyLayout();
    QString StatusText() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    // Escape that reaches the window is Cancel: an open drop-down list or a cell's editor takes its own.
    void keyPressEvent(QKeyEvent* e) override;
};

// Opens (or brings forward) the window.
void ShowArb(QWidget* owner = nullptr);
