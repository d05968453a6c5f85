#pragma once
// The measurement page of a test-table window ("EUT Performance Measurements"): the test-frequency list,
// the measurement buttons, and the four views of tabLoadMeas (the parameters with their limits and
// verdicts, the waveform graphs, the spectrum graphs and the harmonic tables), each with its phase
// buttons. The window embeds it in its measurement tab; the logic is MeasEngine's.
#include "avionics/tables/tables_graphs.h"
#include "avionics/tables/tables_meas.h"
#include "link/startgate.h"

#include <QWidget>
#include <array>
#include <functional>

class Graph;
class QButtonGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTableWidget;

class TablesMeasPanel : public QWidget, public MeasView {
    Q_OBJECT
public:
    TablesMeasPanel(const TableProfile& profile, const QString& programFolder, QWidget* parent = nullptr);
    ~TablesMeasPanel() override;

    MeasEngine& Engine() { return mEngine; }

    // What the window tells the page.
    void SetTestRevision(int revision) { mRevision = revision; }
    void SetPowerGroup(int group) { mGroup = group; }
    // Where the page reads the power group and revision when it needs them (the window's choices);
    // unset, the values set above.
    void SetSelectionSource(std::function<int()> group, std::function<int()> revision);
    // Where the page reads the chosen revision or library folder ("/<item>/", below the program folder).
    void SetLibraryFolderSource(std::function<QString()> folder) { mFolderSource = std::move(folder); }
    // The list follows a chosen power group: the item selected (its selection programs the frequency)
    // and whether the operator may choose another.
    void SelectTestFrequency(int item, bool enabled);
    void SetEutCategoryVisible(bool visible);
    bool FirstMeasurementTabSelected() const;
    // The test-frequency list: its entries (none selected), and whether the operator may choose.
    void FillTestFrequencies(const QStringList& entries);
    void SetTestFrequencyEnabled(bool enabled);
    // The captions that follow the output mode (DC or AC), with the total's caption.
    void SetCaptions(bool dc, const QString& unbalance);
    // Without the waveform option only the scalar readings are shown (no distortion, no sub-tabs).
    void SetAdvancedDisplaysVisible(bool visible);
    // The phase B and C buttons of the views (ShowPhaseBCDisplays).
    void ShowPhaseBCDisplays(bool show);
    // Redraws the graphs for the present output (set-up and activation).
    void InitGraphs();
    // The limit set the tables now hold: the "Limits:" choice is shown, with that set's option ticked,
    // only for one of the profile's two three-phase sets.
    void ShowLimitChoice(int limitSet);

    // MeasView
    void SetStatusText(const QString& text) override;
    void SetBusy(bool busy) override;
    void ProcessEvents() override;
    int TestFrequencyIndex() const override;
    void SelectTestFrequencyIndex(int index) override;
    int TestRevision() const override { return mRevisionSource ? mRevisionSource() : mRevision; }
    int PowerGroup() const override { return mGroupSource ? mGroupSource() : mGroup; }
    QString LibraryFolder() const override { return mFolderSource ? mFolderSource() : QString(); }
    int EutCategory() const override;
    void ShowPanel() override;
    void ShowWaveform(int phase) override;
    void ShowSpectrum(int phase) override;
    void ShowSpectrumTable(int phase) override;
    void ControlsChanged() override;

    // Handlers.
    void cmbTestFrequency_Click(int index);
    void tabLoadMeas_Click(int tab);   // tab 1..4
    void optPhsWave_Click(int phase);
    void optPhsSpectrum_Click(int phase);
    void optPhsTable_Click(int phase);
    void cmdDispSettings_Click();

    // Controls (the system's names).
    QLabel* lblTestFrequency = nullptr;
    QComboBox* cmbTestFrequency = nullptr;
    QPushButton* cmdUpdateMeas = nullptr;
    QPushButton* cmdAutoAcquire = nullptr;
    QPushButton* cmdMeasAbort = nullptr;
    QPushButton* cmdFileRead = nullptr;
    QPushButton* cmdDispSettings = nullptr;
    QPushButton* cmdResetPeak = nullptr;
    QTabBar* tabLoadMeas = nullptr;
    std::array<QFrame*, 5> fraMeas{};   // 1..4
    QLabel *lblVoltRMS = nullptr, *lblCurrRMS = nullptr, *lblFreqMeas = nullptr, *lblPowerlev = nullptr, *lblUnBal = nullptr,
           *lblCurrDistortion = nullptr, *lblVoltDistortion = nullptr, *lblCDistLimit = nullptr, *lblCDistResult = nullptr,
           *lblUnbalance = nullptr;   // beside txtPowerLev(3)
    QLineEdit* txtFreqMeas = nullptr;
    std::array<QLineEdit*, 3> txtVoltRMS{}, txtCurrRMS{}, txtInrush{}, txtPowerFactor{}, txtCurrDistortion{},
        txtVoltDistortion{};
    std::array<QLineEdit*, 4> txtPowerLev{};
    QLineEdit *txtVATotal = nullptr, *txtPFLeadLimit = nullptr, *txtPFLagLimit = nullptr, *txtPFResult = nullptr,
              *txtCDistLimit = nullptr, *txtCDistResult = nullptr;
    QGroupBox* fraEUTCategory = nullptr;
    std::array<QRadioButton*, 3> optEUTCategory{};
    QPlainTextEdit* txtObservations = nullptr;
    std::array<Graph*, 3> pegoCurrent{}, pegoSpectrum{};
    std::array<QTableWidget*, 3> grdSpectrum{};
    QGroupBox *fraDispWave = nullptr, *fraDispSpectrum = nullptr, *fraDispTable = nullptr;
    std::array<QRadioButton*, 3> optPhsWave{}, optPhsSpectrum{}, optPhsTable{};
    // "Limits:" with "Tbl 7" and "Tbl 8": the profile's three-phase set and its alternative (null without).
    QGroupBox* fraCurrDistSelect = nullptr;
    std::array<QRadioButton*, 2> optDistTable{};

Q_SIGNALS:
    // A status text for the window's status bar.
    void statusText(const QString& text);
    // The measurement controls changed: the window follows Controls() for Start, Print and the list.
    void controlsChanged();
    // The operator chose one of the two three-phase limit sets.
    void limitSetChosen(int limitSet);

private:
    QWidget* BuildParameters();
    QGroupBox* BuildPhaseButtons(const QString& name, std::array<QRadioButton*, 3>& buttons, void (TablesMeasPanel::*click)(int));
    int ChosenPhase(const std::array<QRadioButton*, 3>& buttons) const;
    void ApplyPhaseVisibility();
    // The look of a phase's waveform graph of N points: the program's settings and the standard's colours.
    WaveGraphLook WaveLook(int phase, int points) const;

    const TableProfile& mProfile;
    MeasEngine mEngine;
    int mRevision = 0;
    int mGroup = 0;
    int mTab = 1;
    int mBusyDepth = 0;
    bool mListEnabled = true;
    bool mEutVisible = false;
    std::function<int()> mGroupSource, mRevisionSource;
    std::function<QString()> mFolderSource;
    // Update and Acquire clicked inside another step's wait start once the exchange is free.
    RunStartGate* mStartGate = nullptr;
};
