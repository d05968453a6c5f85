// "Program Output(s)" of the output calibration window, and the output check.
#include "faultsweep.h"

#include "calibration/frmCalCheck.h"
#include "calibration/frmCalOutputuQS2.h"
#include "calibration/state.h"
#include "core/globals.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>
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

// The output check of phase A over a 40 V range (four steps of 10 V), as Acquire runs it.
SweepOperation OutputCheckOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("OutputCheck");
    op.window = NewSweepWindow();
    SweepWindow window = op.window;
    op.prepare = [window](FakeLink&) {
        ResetCalibrationState();
        gModelIndex = 0;
        gPhaseMode = PhaseSingle;
        gFirmwareRevNum = 4.4f;
        gOutputMode = ModeAc;
        gVoltRange = RangeLow;
        gVacLowMax = 40;
        gVacHighMax = 300;
        gVdcLowMax = 200;
        gVdcHighMax = 400;
        gPhase[0].Voltage = 30;
        auto* w = new frmCalCheck;
        w->setAttribute(Qt::WA_DeleteOnClose);
        *window = w;
        w->Form_Load();
        w->Form_Activate();
    };
    op.run = [window](FakeLink&, SweepReport& report) {
        auto* w = dynamic_cast<frmCalCheck*>(window->data());
        QObject::connect(w->StatusBar1, &QStatusBar::messageChanged, w, [&report](const QString& t) {
            if (!t.isEmpty()) report.Say(t);
        });
        w->cmdTest_Click();
    };
    op.status = [window] {
        const auto* w = dynamic_cast<frmCalCheck*>(window->data());
        return w ? w->StatusBar1->currentMessage() : QString();
    };
    // The stored voltage back.
    op.restore = {QStringLiteral("VOLT:AC 30.00")};
    op.success = {QStringLiteral("Ready")};
    op.link = SweepLink::Gpib;
    op.speed = 100;
    op.boundMs = 60000;
    return op;
}
