// "Program Output(s)" of the output calibration window.
#include "faultsweep.h"

#include "calibration/frmCalOutputuQS2.h"
#include "calibration/state.h"
#include "core/globals.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <memory>

SweepOperation OutputCalibrationProgramOperation()
{
    // The window is loaded before the faults are set; the sweep runs the button.
    auto window = std::make_shared<std::unique_ptr<frmCalOutputuQS2>>();
    SweepOperation op;
    op.name = QStringLiteral("OutputCalibrationProgram");
    op.prepare = [window](FakeLink&) {
        ResetCalibrationState();
        gModelIndex = 0;
        gPhaseMode = PhaseSingle;
        gFirmwareRevNum = 4.4f;
        gVacLowMax = 150;
        gVacHighMax = 300;
        *window = std::make_unique<frmCalOutputuQS2>();
        (*window)->Form_Load();
        gOutputOn = 0;
        gVoltRange = RangeLow;
    };
    op.run = [window](FakeLink&, SweepReport& report) {
        frmCalOutputuQS2& w = **window;
        w.optCalRange[1]->setChecked(true);
        w.txtVolt->setText(QStringLiteral("230"));
        w.cmdUpdate_Click();
        report.Say(w.lblOutput->text());
        window->reset();
    };
    op.restore = {QStringLiteral("outp 0")};
    op.success = {QStringLiteral("Output ON")};
    op.boundMs = 30000;
    return op;
}
