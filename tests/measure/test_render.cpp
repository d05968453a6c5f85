// Each window passes the window check at its default size, per phase mode.
#include "common/windowcheck.h"
#include "measure/frmLogger.h"
#include "measure/frmMeas.h"
#include "measure/measfixture.h"
#include "setup/frmWattHour.h"

#include <QCheckBox>
#include <QCoreApplication>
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
        {
            frmLogger w;
            ExpectLaidOut(&w, "frmLogger");
        }
        auto* meter = new frmWattHour;
        meter->findChild<QCheckBox*>()->setChecked(true);
        ExpectLaidOut(meter, three ? "frmWattHour-three" : "frmWattHour-single");
        delete meter;
    }
}
