#pragma once
// The harmonics generation window: two harmonic tables (odd, even), a preview of the period they give
// (volts over time, or the amplitudes as bars), table files with a waveform file beside each, and the
// transfer into a waveform register of the source. Modeless; opened by the name "frmHarmgen".
#include "waveforms/waveformfiles.h"
#include "waveforms/waveformwindow.h"

#include "platform/widgets/graph.h"

#include <QMainWindow>
#include <exception>
#include <array>

class Grid;
class Graph;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class frmHarmgen : public WaveformWindow {
    Q_OBJECT
public:
    explicit frmHarmgen(QWidget* parent = nullptr);

    // The file the window keeps its table in between sessions (in the working folder).
    static constexpr const char* kLastSaveFile = "lastsave.$$$";

    // Controls.
    QLabel *lblOdd = nullptr, *lblEven = nullptr, *lblWaveform = nullptr;
    Grid *grdOdd = nullptr, *grdEven = nullptr;
    QGroupBox *fraPreview = nullptr, *fraView = nullptr, *fraDisk = nullptr, *fraDownload = nullptr;
    Graph* Pego1 = nullptr;
    std::array<QRadioButton*, 2> optView{};
    QCheckBox *chkGrid = nullptr, *chkAutoPreview = nullptr, *chkDisableProtection = nullptr;
    QPushButton *cmdLoad = nullptr, *cmdSaveAs = nullptr, *cmdPreview = nullptr, *cmdTransfer = nullptr,
                *cmdClear = nullptr, *cmdDelete = nullptr, *cmdOk = nullptr, *cmdCancel = nullptr, *cmdHelp = nullptr;
    QComboBox* cmbWaveform = nullptr;

    // Window-level state.
    ArbPoints HarmonicWave{};
    float PeakVoltage = 0;
    QString RegisterName;

    // Handlers (public for the tests, as the operator's clicks).
    void Form_Activate() override;
    void cmdTransfer_Click();
    void cmdDelete_Click();
    void cmdClear_Click();
    void cmdLoad_Click();
    void cmdSaveAs_Click();
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdPreview_Click();
    void optView_Click(int index);

    // Procedures.
    void InitHarmonicGrids();
    void EnforceMinFundamental();
    HarmonicTable Table() const;
    // Fills both grids from a table file and names the register after it; the failure's description, or
    // empty.
    QString LoadHarmonicTable(const QString& path);
    QString SaveHarmonicTable(const QString& path);
    QString SaveHarmonicWaveFile(const QString& path);
    void SynthesizeWaveform();
    void RecalcAndPreview();
    void PreviewWaveform();
    void SetupTimeGraph(int subsets, int points, bool grid);
    void SetupHarmonicBarGraph(int subsets, int points, bool grid);
    // The resize rules for the present size.
    void ApplyLayout();

protected:
    void resizeEvent(QResizeEvent* e) override;
    // Escape that reaches the window is Cancel: an open drop-down list or a cell's editor takes its own.
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormLoad();
    void ResetChart(GraphKind kind, int subsets, int points, const QColor& back, const QColor& fore);
    void ShowChartError(const std::exception& e);
    bool mSynthesizing = false;
    bool mSynthesizeAgain = false;
    bool mChartErrorShown = false;
};

// Opens (or brings forward) the window; a new one centred on `placeOver` (its owner, else the window
// that asked for it; the screen when neither is given).
void ShowHarmgen(QWidget* owner = nullptr, const QWidget* placeOver = nullptr);
