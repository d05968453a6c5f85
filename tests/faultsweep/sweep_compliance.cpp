// The runs of the IEC 61000-4-11, -4-14 and -4-28 windows.
#include "faultsweep.h"

#include "compliance/fluc/frmFlucTest.h"
#include "compliance/iec411/frmIEC11.h"
#include "compliance/services/state.h"
#include "compliance/state.h"
#include "link/globals.h"
#include "platform/grid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

constexpr const char* kVerdictQuestion = "Is the equipment under test still functional?";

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

// Every status text of `w` goes to the report, and at the end the verdict it shows.
void Watch(TestWindowFrame& w, SweepReport& report)
{
    QObject::connect(&w, &TestWindowFrame::StatusChanged, &w, [&report](const QString& t) { report.Say(t); });
}

void SayVerdict(const QLabel& result, SweepReport& report)
{
    if (!result.text().isEmpty()) report.Say(QStringLiteral("verdict ") + result.text());
}

// The success texts of the three runs: the verdict question (asked only after a whole run), the
// completed status and a PASS.
QStringList IecSuccess()
{
    return {QString::fromLatin1(kVerdictQuestion), QStringLiteral("Test completed"), QStringLiteral("verdict PASS")};
}

} // namespace

SweepOperation Iec411RunOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("Iec411Run");
    op.prepare = [](FakeLink& link) { PrepareIecSource(link); };
    op.run = [](FakeLink&, SweepReport& report) {
        frmIEC11 w;
        Watch(w, report);
        w.optPhase[0]->setChecked(true);
        w.grdSequence->commitEdit(1, 1, QStringLiteral("40"));
        w.grdSequence->commitEdit(1, 2, QStringLiteral("1"));
        w.grdSequence->commitEdit(1, 4, QStringLiteral("2"));
        w.grdSequence->commitEdit(1, 5, QStringLiteral("1"));
        w.grdSequence->commitEdit(1, 6, QStringLiteral("0"));
        w.txtFnom->setText(QStringLiteral("50.00"));
        w.txtParm->setText(QStringLiteral("230"));
        w.cmdStart->click();
        SayVerdict(*w.lblResult, report);
    };
    // The end sequence: the dips mode off and the nominal voltage back.
    op.restore = {QStringLiteral("iec411:stat off"), QStringLiteral("volt ")};
    op.success = IecSuccess();
    op.boundMs = 60000;
    return op;
}

namespace {

SweepOperation FlucOperation(const QString& name, FlucTest test)
{
    SweepOperation op;
    op.name = name;
    op.prepare = [](FakeLink& link) { PrepareIecSource(link); };
    op.run = [test](FakeLink&, SweepReport& report) {
        frmFlucTest w(test);
        Watch(w, report);
        const QStringList row = test == FlucVoltage ? QStringList{"100", "10", "1", "1", "1"}
                                                    : QStringList{"10", "2", "10", "1", "1", "1"};
        for (int c = 0; c < row.size(); ++c) w.grdSequence->commitEdit(1, c + 1, row[c]);
        w.cmdStart->click();
        SayVerdict(*w.lblResult, report);
    };
    // The stop and the return to the fixed modes and the nominal values.
    op.restore = {QStringLiteral("abort"), QStringLiteral("volt"), QStringLiteral("freq"), QStringLiteral("list:"),
                  QStringLiteral("outp"), QStringLiteral("inst:"), QStringLiteral("source:mode")};
    op.success = IecSuccess();
    op.boundMs = 120000;
    return op;
}

} // namespace

SweepOperation Iec414RunOperation() { return FlucOperation(QStringLiteral("Iec414Run"), FlucVoltage); }

SweepOperation Iec428RunOperation() { return FlucOperation(QStringLiteral("Iec428Run"), FlucFrequency); }
