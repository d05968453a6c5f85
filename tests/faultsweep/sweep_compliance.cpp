// The runs of the IEC 61000-4-11, -4-14 and -4-28 windows.
#include "faultsweep.h"
#include "sweepparts.h"

#include "compliance/fluc/frmFlucTest.h"
#include "compliance/harmlimits/frmHarmComp.h"
#include "compliance/harmlimits/state.h"
#include "compliance/iec411/frmIEC11.h"
#include "compliance/services/state.h"
#include "compliance/state.h"
#include "core/globals.h"
#include "platform/widgets/grid.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>

namespace {

// A source at 230 V and 50 Hz inside the model's limits, as the windows' own tests have it.
void PrepareIecSource(FakeLink& link)
{
    ResetComplianceServicesState();
    ResetComplianceState();
    gPhaseMode = PhaseThree;
    gPhase[0].Voltage = 230;
    gFreq = 50;
    gFreqMin = 45;
    gFreqMax = 500;
    gVacLowMax = 300;
    gVacHighMax = 300;
    gSeries = QStringLiteral("KQ");
    gFirmwareRevNum = 4.4f;
    link.Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
}

} // namespace

SweepOperation Iec411RunOperation() { return Iec411RunOperation(0); }

SweepOperation Iec411RunOperation(int phaseChoice)
{
    SweepOperation op;
    op.name = QStringLiteral("Iec411Run");
    // The window opens on the healthy source (its opening is not the run); the run starts on Start.
    auto window = std::make_shared<std::unique_ptr<frmIEC11>>();
    op.prepare = [window, phaseChoice](FakeLink& link) {
        PrepareIecSource(link);
        auto w = std::make_unique<frmIEC11>();
        w->optPhase[size_t(phaseChoice)]->setChecked(true);
        w->grdSequence->commitEdit(1, 1, QStringLiteral("40"));
        w->grdSequence->commitEdit(1, 2, QStringLiteral("1"));
        w->grdSequence->commitEdit(1, 4, QStringLiteral("2"));
        w->grdSequence->commitEdit(1, 5, QStringLiteral("1"));
        w->grdSequence->commitEdit(1, 6, QStringLiteral("0"));
        w->txtFnom->setText(QStringLiteral("50.00"));
        w->txtParm->setText(QStringLiteral("230"));
        *window = std::move(w);
    };
    // The window while it runs, for the operator's Stop.
    auto running = std::make_shared<frmIEC11*>(nullptr);
    op.run = [window, running](FakeLink&, SweepReport& report) {
        const std::unique_ptr<frmIEC11> w = std::move(*window);
        SayStatusTexts(*w, report);
        *running = w.get();
        w->cmdStart->click();
        *running = nullptr;
        SayVerdict(*w->lblResult, report);
    };
    op.stop = [running] {
        if (*running) (*running)->cmdAbort->click();
    };
    // The end sequence: the dips mode off and the nominal voltage back.
    op.restore = {QStringLiteral("iec411:stat off"), QStringLiteral("volt ")};
    op.success = TestWindowSuccess();
    op.boundMs = 60000;
    return op;
}

namespace {

SweepOperation FlucOperation(const QString& name, FlucTest test)
{
    SweepOperation op;
    op.name = name;
    auto window = std::make_shared<std::unique_ptr<frmFlucTest>>();
    op.prepare = [window, test](FakeLink& link) {
        PrepareIecSource(link);
        auto w = std::make_unique<frmFlucTest>(test);
        const QStringList row = test == FlucVoltage ? QStringList{"100", "10", "1", "1", "1"}
                                                    : QStringList{"10", "2", "10", "1", "1", "1"};
        for (int c = 0; c < row.size(); ++c) w->grdSequence->commitEdit(1, c + 1, row[c]);
        *window = std::move(w);
    };
    op.run = [window](FakeLink&, SweepReport& report) {
        const std::unique_ptr<frmFlucTest> w = std::move(*window);
        SayStatusTexts(*w, report);
        w->cmdStart->click();
        SayVerdict(*w->lblResult, report);
    };
    // The end step: both lists back to fixed mode, and the nominal voltage or frequency.
    op.restore = {QStringLiteral(":VOLT:MODE"), QStringLiteral(":FREQ:MODE"), QStringLiteral(":FREQ:SLEW:MODE"),
                  QStringLiteral("volt "), QStringLiteral("freq ")};
    op.success = TestWindowSuccess();
    op.boundMs = 120000;
    return op;
}

} // namespace

SweepOperation Iec414RunOperation() { return FlucOperation(QStringLiteral("Iec414Run"), FlucVoltage); }

SweepOperation Iec428RunOperation() { return FlucOperation(QStringLiteral("Iec428Run"), FlucFrequency); }

// The harmonic limits check of phase A against a voltage limit file, as Acquire runs it.
SweepOperation HarmonicLimitsCheckOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("HarmonicLimitsCheck");
    op.window = NewSweepWindow();
    SweepWindow window = op.window;
    auto folder = std::make_shared<QTemporaryDir>();
    op.prepare = [window, folder](FakeLink&) {
        ResetComplianceServicesState();
        ResetComplianceState();
        gPhaseMode = PhaseSingle;
        gFreq = 50;
        gFirmwareRevNum = 4.4f;
        gLimitFilePath = folder->filePath(QStringLiteral("volt.hlm"));
        QFile limits(gLimitFilePath);
        if (limits.open(QIODevice::WriteOnly | QIODevice::Truncate)) limits.write("\"V\"\r\n0\r\n3,1,5\r\n");
        auto* w = new frmHarmComp;
        w->setAttribute(Qt::WA_DeleteOnClose);
        *window = w;
    };
    op.run = [window](FakeLink&, SweepReport& report) {
        auto* w = SweepWindowAs<frmHarmComp>(window);
        w->AcquireAndCheckHarmonics(0, 0);
        SayVerdict(*w->lblResult, report);
    };
    op.success = {QStringLiteral("verdict PASS"), QStringLiteral("verdict FAIL")};
    op.link = SweepLink::Gpib;
    op.speed = 100;
    op.boundMs = 30000;
    return op;
}
