#pragma once
// The calibration report of newer-syntax sources: output and measurement coefficients per phase,
// phase angles, impedance and the IEC 61000-4-13 option's coefficients, with a File menu to open a
// ".cal" file and write it back, save, print and exit. Modal; opened by the name "frmRNewuQ".
#include "calibration/calreportwindow.h"

class QAction;
class QGroupBox;
class QMenu;
class QMenuBar;

class frmRNewuQ : public CalReportWindow {
    Q_OBJECT
public:
    explicit frmRNewuQ(QWidget* parent = nullptr);

    QGroupBox *fraOutput = nullptr, *fraMeas = nullptr, *fraPhsCal = nullptr, *fraProgZ = nullptr,
              *fraIHarmCal = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* mnuFile = nullptr;
    QAction *mnuFOpen = nullptr, *mnuFSave = nullptr, *mnuFPrint = nullptr, *mnuFExit = nullptr, *mnuHelp = nullptr;

    void mnuFOpen_Click();
    void mnuFSave_Click();
    void mnuFPrint_Click();
    void mnuHelp_Click();
    void mnuFExit_Click();

protected:
    void ShowConditionalFrames() override;
};

void ShowRNewuQ(QWidget* owner);
