// An open calibration window is a calibration under way: the source's phase selection and settings are
// the window's, so another window's timer skips its turn and another window's Start is refused while it
// is open.
#include "calrig.h"

#include "calibration/frmCalOutputuQS2.h"
#include "calibration/frmHighFreqCal.h"
#include "calibration/frmMcuqs.h"
#include "calibration/frmOcis.h"
#include "link/startgate.h"
#include "platform/events/clock.h"
#include "shell/runregistry.h"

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
