#pragma once
// The calibration report of older-syntax sources: every coefficient (output per range, measurement at
// ambient and elevated temperature with their temperatures, phase, impedance), saved as a ".cal"
// file, printed, or loaded from a file and written back. Modal; opened by the name "frmRuqs".
#include "calibration/calreportwindow.h"

#include <array>

class QGroupBox;
class QPushButton;

class frmRuqs : public CalReportWindow {
    Q_OBJECT
public:
    explicit frmRuqs(QWidget* parent = nullptr);

    std::array<QGroupBox*, 2> fraOutput{};
    QGroupBox *fraMeas = nullptr, *fraHighTemp = nullptr, *fraPhsCal = nullptr, *fraProgZ = nullptr;
    QPushButton *cmdLoadCalData = nullptr, *cmdSaveCalData = nullptr, *cmdPrint = nullptr, *cmdHelp = nullptr,
                *cmdOk = nullptr;

    void cmdLoadCalData_Click();
    void cmdSaveCalData_Click();
    void cmdPrint_Click();
    void cmdHelp_Click();
    void cmdOK_Click();

protected:
    void ShowConditionalFrames() override;
};

void ShowRuqs(QWidget* owner);
