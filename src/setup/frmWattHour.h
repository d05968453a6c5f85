#pragma once
// The watt-hour meter window ("Watt Hour Measurement"): the source's elapsed metering time and energy per
// phase and in total, read once a second while the meter runs, with an optional graph of each total.
#include "shell/runregistry.h"

#include <QWidget>
#include <array>

class Graph;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTimer;

class frmWattHour : public QWidget {
    Q_OBJECT
public:
    explicit frmWattHour(QWidget* parent = nullptr);
    ~frmWattHour() override;

    QLabel* lblELT = nullptr;
    QLabel* lblMELT = nullptr;
    std::array<QLabel*, 4> lblWattHour{};
    std::array<QLabel*, 4> lblMWattHour{};
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdStop = nullptr;
    QCheckBox* chkPlot = nullptr;
    QLabel* lblPlot = nullptr;
    QLineEdit* txtPlotTime = nullptr;
    QLabel* lblHours = nullptr;
    // The window's word on the latest reading: readings not taken and why, a lost source and the way
    // back (empty when all was read).
    QLabel* lblNote = nullptr;
    QTabBar* tbsPhase = nullptr;
    std::array<Graph*, 4> pegoPlot{};
    QTimer* tmrUpdate = nullptr;

    void StartWattHour();
    void StopWattHour();
    void RetrieveWHMData();
    void tbsPhase_Click();
    void ReadPlotTimeBox();
    // The graph shown for each tab (the tab's graph index).
    int GraphOfTab(int tab) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    // One reading of the meter (the body of RetrieveWHMData, which reports its errors).
    virtual void ReadOnce();

private:
    void Build();
    void Form_Load();
    void ShowPlotArea(bool visible, bool single);
    void ArrangeForPhaseMode(bool single);
    void SetupPlot(int index);
    void ClearPlot(int index);
    void UpdatePlot(int index);
    bool mErrorOpen = false;
    bool mReading = false;          // a reading is in progress (its exchanges serve the event queue)
    bool mCloseRequested = false;
    bool mStopAfterReading = false;   // Stop clicked during a reading: the meter stops once it has returned
    RunRegistration mRunRegistration;
};

namespace Forms {
::frmWattHour* frmWattHour();
bool frmWattHourLoaded();
} // namespace Forms
