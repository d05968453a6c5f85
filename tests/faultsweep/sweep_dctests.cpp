// The runs of the IEC 61000-4-17, -4-27 and -4-29 windows, each in its window as the program opens it.
#include "faultsweep.h"
#include "sweepparts.h"

#include "compliance/iec417/frmNewIEC417.h"
#include "compliance/iec427/frmNewIEC427.h"
#include "compliance/iec427/iec427_logic.h"
#include "compliance/iec429/frmNewIEC429.h"
#include "compliance/iec429/iec429source.h"
#include "compliance/iec427/iec427source.h"
#include "compliance/services/state.h"
#include "compliance/state.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "measure/state.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// The run of a test window of type W kept in op.window: Start pressed, its verdict said; its status; over
// GPIB at a fast clock, the polls collapsed, no success text after a fault.
template <class W>
void StartsTheTestWindow(SweepOperation& op)
{
    SweepWindow window = op.window;
    op.run = [window](FakeLink&, SweepReport& report) {
        auto* w = SweepWindowAs<W>(window);
        SayStatusTexts(*w, report);
        w->cmdStart->click();
        if (!window->isNull()) SayVerdict(*w->lblResult, report);
    };
    op.status = StatusTextOf<W>(window);
    op.stop = [window] {
        if (auto* w = SweepWindowAs<W>(window)) w->cmdAbort->click();
    };
    op.success = TestWindowSuccess();
    op.link = SweepLink::Gpib;
    op.speed = 200;
    op.collapsePolls = true;
    op.mainClose = true;
}

// A single-phase source of the KQ series (revision 4.4) with its output on and 24 V DC on phase A.
void DcSource()
{
    ResetComplianceServicesState();
    ResetComplianceState();
    ResetMeasureState();
    UseDcDipsSourceState();
}

// A three-phase AC source at 230 V 50 Hz with the angles 0, 120 and 240.
void ThreePhaseSource(FakeLink& link)
{
    ResetComplianceServicesState();
    ResetComplianceState();
    ResetMeasureState();
    UseIec427SourceState();
    UseIec427FakeSource(link.Source());
}

} // namespace

// Test 1 of the unbalance window (100, 95 and 90 %, 1 s) in its three rotations, delays skipped.
SweepOperation Iec427Operation()
{
    SweepOperation op;
    op.name = QStringLiteral("Iec427Run");
    op.window = NewSweepWindow();
    SweepWindow window = op.window;
    op.prepare = [window](FakeLink& link) {
        ThreePhaseSource(link);
        // Modeless in the program: deleted when it closes.
        auto* w = new frmNewIEC427;
        w->setAttribute(Qt::WA_DeleteOnClose);
        *window = w;
        w->show();
        w->txtParm[0]->setText(QStringLiteral("230.0"));
        const char* levels[3] = {"100.0", "95.0", "90.0"};
        for (int k = 0; k < 3; ++k) {
            w->grdLevels->setText(k + 1, 3, QLatin1String(levels[k]));
            w->grdLevels->setText(k + 1, 4, QString::number(120 * k));
            w->grdLevels->setText(k + 1, 6, QStringLiteral("1"));
        }
        w->chkTestNo[1]->setChecked(false);
        w->chkTestNo[2]->setChecked(false);
        w->txtSeqDelay->setText(QStringLiteral("1"));
        w->txtPreTest->setText(QStringLiteral("0"));
        w->chkDebug->setChecked(true);
        w->TableChanged = false;
    };
    StartsTheTestWindow<frmNewIEC427>(op);
    // The stop sequence and the phase angles back to 0, 120 and 240 degrees.
    op.restore = QStringList{QStringLiteral("abort"), QStringLiteral("*opc?"), StandardAnglesCommand()} + ErrorQueueReads();
    op.boundMs = 300000;
    return op;
}

// One dip row of the DC interruption window (to 0 % for 10 ms, once, 1 s after it) at 24 V, the maximum
// level only, no pre-test delay.
SweepOperation Iec429Operation()
{
    SweepOperation op;
    op.name = QStringLiteral("Iec429Run");
    op.window = NewSweepWindow();
    SweepWindow window = op.window;
    op.prepare = [window](FakeLink& link) {
        DcSource();
        gOutputMode = ModeDc;
        link.Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
        link.Source().SetValue(QStringLiteral("voltDc"), QStringLiteral("24.0"));
        link.Source().SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
        // Modal in the program, and kept on the opener's stack: deleted once it has closed.
        auto* w = new frmNewIEC429;
        *window = w;
        w->show();
        w->chkDCVolt[1]->setChecked(false);
        w->txtDCVolt[1]->setText(QStringLiteral("24"));
        w->txtPreTest->setText(QStringLiteral("0"));
        const char* cells[4] = {"0", "0.010", "1", "1"};
        for (int c = 0; c < 4; ++c)
            w->grdVDips->setText(1, c + 1, QString::fromLatin1(cells[c]).replace(u'.', QChar(w->grdVDips->decimalChar())));
        w->SettingsChanged = false;
    };
    StartsTheTestWindow<frmNewIEC429>(op);
    // The list stopped.
    op.restore = QStringList{QStringLiteral("abort")} + ErrorQueueReads();
    op.boundMs = 120000;
    return op;
}

// The ripple window's shortest run (0.1 minutes at the first level, 50 Hz line x 2) on an AC+DC source
// at 24 V DC with the relay closed, its twelve waveforms downloaded first.
SweepOperation Iec417Operation()
{
    SweepOperation op;
    op.name = QStringLiteral("Iec417Run");
    op.window = NewSweepWindow();
    SweepWindow window = op.window;
    op.prepare = [window](FakeLink& link) {
        DcSource();
        gOutputMode = ModeAcDc;
        gFreq = 50;
        gFreqMin = 20;
        gFreqMax = 500;
        gVacLowMax = 150;
        gVacHighMax = 300;
        // The ripple shape stands beside the program.
        const QString shape = QDir(ProgramFolder()).filePath(QStringLiteral("iec417p1.abw"));
        if (!QFile::exists(shape)) QFile::copy(QStringLiteral(KQZT_DATA_DIR "/iec417p1.abw"), shape);
        link.Source().SetValue(QStringLiteral("outp"), QStringLiteral("1"));
        link.Source().SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
        // Modal in the program, and kept on the opener's stack: deleted once it has closed.
        auto* w = new frmNewIEC417;
        *window = w;
        w->show();
        w->txtTestTime->setText(QStringLiteral("0.1"));
        w->txtLineFreq->setText(QStringLiteral("50"));
        w->optFreq[1]->setChecked(true);
    };
    StartsTheTestWindow<frmNewIEC417>(op);
    // The flat waveform back and the list stopped.
    op.restore = QStringList{QStringLiteral("func I417DCPNOM"), QStringLiteral("func I417DCNNOM"), QStringLiteral("abort")} +
                 ErrorQueueReads();
    // A stop on a healthy source waits for the trigger system; the window's own closing steps put the
    // source back as it was before the window.
    op.closing = {QStringLiteral("trig:stat?"), QStringLiteral("outp 0"), QStringLiteral("func sin"),
                  QStringLiteral("trace:del:all"), QStringLiteral("freq "), QStringLiteral("volt:alc on"),
                  QStringLiteral("sens:swe:tint min")};
    op.faultLines = &RepresentativeLines;
    op.boundMs = 300000;
    return op;
}

namespace {

std::vector<SweepOperation> DcTestOperations() { return {Iec417Operation(), Iec427Operation(), Iec429Operation()}; }

} // namespace

KQZT_SWEEP_OPERATIONS(DcTests, DcTestOperations);
