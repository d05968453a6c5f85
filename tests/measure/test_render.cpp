// Each window passes the window check at its default size, per phase mode.
#include "common/windowcheck.h"
#include "measure/frmLogger.h"
#include "measure/frmMeas.h"
#include "measure/measfixture.h"
#include "setup/frmWattHour.h"
#include "io/lostlink.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QDir>
#include <QPixmap>

namespace {

// The window check at the default size, and a rendering for a look.
void ExpectLaidOut(QWidget* w, const char* name) { ExpectLaidOutAndRendered(w, QLatin1String(name)); }

} // namespace

using Render = MeasFixture;

TEST_F(Render, WindowsAtTheirDefaultSizes)
{
    for (int three : {0, 1}) {
        gPhaseMode = three;
        gShowLineVoltage = three;
        {
            frmMeas w;
            ExpectLaidOut(&w, three ? "frmMeas-three" : "frmMeas-single");
        }
        {
            // The longest note: every reading of three phases and the line-to-line voltages not taken.
            frmMeas w;
            MeasPassOutcome o;
            o.notRead << QStringLiteral("F (Hz)");
            for (QChar phase : {u'A', u'B', u'C'})
                for (int k = 0; k < 9; ++k) o.notRead << ReadoutShortName(k) + QLatin1Char(' ') + phase;
            o.notRead << QStringLiteral("Vac (V)") << QStringLiteral("Vab (V)") << QStringLiteral("Vbc (V)");
            w.ShowPassNote(MeasPassNote(o));
            ExpectLaidOut(&w, three ? "frmMeas-three-note" : "frmMeas-single-note");
        }
        for (const bool modal : {false, true}) {
            // The longest lost-source note: a query not sent for a reply the link still owes, the way back
            // (past the window when it is modal), the log left as it was, the time, and the cycle going on with
            // the passes lost counted.
            frmMeas w;
            if (modal) w.setWindowModality(Qt::ApplicationModal);
            MeasPassOutcome o;
            o.lost = LostLinkCause(LinkLoss::OutOfStep(QStringLiteral("meas:curr:ampl:max?"), QStringLiteral("inst:nsel 1;:meas:volt:ac?")));
            o.logLeft = o.tookAny = true;
            w.ShowPassNote(CycleNote(o, QTime(23, 59, 59), 99999));
            ASSERT_EQ(w.lblNote->text().contains(QLatin1String(kWayBackFromModalText)), modal);
            ExpectLaidOutAndRendered(&w, QStringLiteral("frmMeas-%1-lost%2").arg(three ? "three" : "single", modal ? "-modal" : ""));
        }
        {
            // Readings the source sent SCPI's codes for, each named with what it sent.
            frmMeas w;
            MeasPassOutcome o;
            for (QChar phase : {u'A', u'B', u'C'})
                for (const char* name : {"Irms", "APP PWR", "PF", "Ipk", "CF"})
                    o.notRead << QString::fromLatin1(name) + QLatin1Char(' ') + phase
                                     + (name[0] == 'I' ? QStringLiteral(" (the source sent 9.91E37, not a number)") : QString());
            w.ShowPassNote(MeasPassNote(o));
            ExpectLaidOut(&w, three ? "frmMeas-three-codes" : "frmMeas-single-codes");
        }
        {
            frmLogger w;
            ExpectLaidOut(&w, "frmLogger");
        }
        auto* meter = new frmWattHour;
        meter->findChild<QCheckBox*>()->setChecked(true);
        ExpectLaidOut(meter, three ? "frmWattHour-three" : "frmWattHour-single");
        // The longest note: a lost source with the way back.
        meter->lblNote->setText(QStringLiteral("Source lost: ")
                                + LostLinkCause(LinkLoss::OutOfStep(QStringLiteral("whm:who?"), QStringLiteral("whm:etim?")))
                                + QStringLiteral(". ") + QLatin1String(kWayBackText));
        ExpectLaidOut(meter, three ? "frmWattHour-three-lost" : "frmWattHour-single-lost");
        delete meter;
    }
}
