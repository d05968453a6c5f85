// An open calibration window is a calibration under way: the source's phase selection and settings are
// the window's, so another window's timer skips its turn and another window's Start is refused while it
// is open.
#include "calrig.h"

#include "calibration/frmCalOutputuQS2.h"
#include "calibration/frmHighFreqCal.h"
#include "calibration/frmMcuqs.h"
#include "calibration/frmOcis.h"
#include "common/offboxes.h"
#include "io/exchange.h"
#include "link/startgate.h"
#include "platform/events/clock.h"
#include "shell/runregistry.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace {

class CalWindowRun : public CalRig {};

} // namespace

TEST_F(CalWindowRun, AnOpenCalibrationWindowKeepsOtherWindowsTurnsWaitingAndRefusesTheirStarts)
{
    struct Case { const char* name; std::function<std::unique_ptr<QWidget>()> make; };
    const Case cases[] = {
        {"output", [] { return std::unique_ptr<QWidget>(new frmCalOutputuQS2); }},
        {"measurement", [] { return std::unique_ptr<QWidget>(new frmMcuqs); }},
        {"current limit", [] { return std::unique_ptr<QWidget>(new frmOcis); }},
        {"high frequency", [] { return std::unique_ptr<QWidget>(new frmHighFreqCal); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget other;
        other.setWindowTitle(QStringLiteral("Watt Hour Measurement"));
        other.show();
        auto* gate = new RunStartGate(&other, [](const QString&) {});
        const std::unique_ptr<QWidget> w = c.make();
        const QString caption = w->windowTitle();
        ASSERT_FALSE(caption.isEmpty());
        EXPECT_EQ(TurnWaitsForRun(&other), QString());   // not shown: nothing under way
        w->show();
        EXPECT_EQ(TurnWaitsForRun(&other), QStringLiteral("Waiting for the run in \"%1\"").arg(caption));
        EXPECT_FALSE(gate->Admit());
        w->hide();
        EXPECT_EQ(TurnWaitsForRun(&other), QString());
        EXPECT_TRUE(gate->Admit());
    }
}

// Each calibration window's own Off (the measurement window's Abort, which during Calibrate opens the relay only)
// clicked during the
// window's run, while one of its queries is on the wire over a source whose replies are 500 ms late and whose
// error queue never empties: the relay's Open is on the wire as soon as that query has its answer, before the
// error read of what is in progress goes on and before any box.
TEST_F(CalWindowRun, TheOwnOffDuringARunGoesOutWithinOneQuerysTimeBeforeAnyBox)
{
    struct Case {
        const char* name;
        const char* query;   // the Off is clicked while this query is on the wire...
        int nth;             // ...for the nth time
        QStringList off;
        // Makes the window and sets up what its run needs; `click` gives its Off, `run` starts its run.
        std::function<std::unique_ptr<QWidget>(std::function<void()>& click, std::function<void()>& run)> make;
    };
    const Case cases[] = {
        {"output calibration", "SYST:ERR?", 3, {QStringLiteral("outp 0")},
         [](std::function<void()>& click, std::function<void()>& run) -> std::unique_ptr<QWidget> {
             gVacLowMax = 150;
             gVacHighMax = 300;
             gOutputOn = 1;
             auto w = std::make_unique<frmCalOutputuQS2>();
             w->Form_Load();
             w->txtVolt->setText(QStringLiteral("120"));
             frmCalOutputuQS2* p = w.get();
             click = [p] { p->cmdOutputOff->click(); };
             run = [p] { p->cmdUpdate_Click(); };
             return w;
         }},
        {"HF calibration", "meas:volt:ac?", 2, {QStringLiteral("outp 0")},
         [](std::function<void()>& click, std::function<void()>& run) -> std::unique_ptr<QWidget> {
             auto w = std::make_unique<frmHighFreqCal>();
             w->Form_Load();
             frmHighFreqCal* p = w.get();
             click = [p] { p->cmdOutputOff->click(); };
             run = [p] { p->cmdAutoCal_Click(); };
             return w;
         }},
        {"measurement calibration's Abort during Calibrate", "SYST:ERR?", 3, {QStringLiteral("outp 0")},
         [this](std::function<void()>& click, std::function<void()>& run) -> std::unique_ptr<QWidget> {
             auto w = std::make_unique<frmMcuqs>();
             w->Form_Load();
             w->optMode[0]->setChecked(true);
             w->optParam[0]->setChecked(true);
             w->optPhs[0]->setChecked(true);
             w->cmdCal_Click();
             link.Source().SetValue(QStringLiteral("calMeasMs"), QStringLiteral("600000"));
             frmMcuqs* p = w.get();
             click = [p] { p->cmdAbort->click(); };
             run = [p] { p->cmdDone_Click(); };
             return w;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        extra.clear();
        UseGpib(1, PhaseSingle);
        std::function<void()> click, run;
        std::unique_ptr<QWidget> w = c.make(click, run);
        FakeFaults faults;
        faults.replyDelayMs = 500;
        faults.queueNeverEmpty = true;
        OffBoxes boxes(link.Source(), [this] { link.Source().SetFaults({}); });
        link.Source().SetFaults(faults);
        ClearLogs();
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ExchangeWaitingQuery() != QLatin1String(c.query)
                || link.Source().Lines().count(QLatin1String(c.query)) < c.nth)
                return;
            poll.stop();
            boxes.Confirmed();
            click();
        });
        poll.start();
        run();
        link.WaitForWritten();
        link.Source().SetFaults({});
        const qint64 latency = boxes.ExpectOffFirst(faults.replyDelayMs, c.off);
        RecordProperty(std::string("OffLatencyClockMs ") + c.name, int(latency));
        EXPECT_EQ(gOutputOn, 0);
        EXPECT_FALSE(link.Source().Lines().mid(boxes.linesAtYes).contains(QStringLiteral("outp 1")));
        w.reset();
    }
}
