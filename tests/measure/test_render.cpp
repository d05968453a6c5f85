// Renders each window at its default size into /tmp for a look (and checks nothing is cut off).
#include "measure/frmLogger.h"
#include "measure/frmMeas.h"
#include "measure/measfixture.h"
#include "setup/frmWattHour.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

namespace {

// Every visible child lies inside the window and is at least as large as it asks to be.
void ExpectLaidOut(QWidget* w, const char* name)
{
    w->show();
    QCoreApplication::processEvents();
    const QRect client = w->rect();
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (c->isHidden() || !c->isVisibleTo(w) || c->isWindow()) continue;
        const QRect r(c->mapTo(w, QPoint(0, 0)), c->size());
        EXPECT_TRUE(client.contains(r)) << name << " " << c->metaObject()->className() << " "
                                        << c->objectName().toStdString();
        if (c->minimumSizeHint().isValid()) {
            EXPECT_GE(c->width(), c->minimumSizeHint().width()) << name << " " << c->metaObject()->className();
        }
    }
    const QString dir = QDir::tempPath() + QStringLiteral("/kqzt-render");
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}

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
            frmLogger w;
            ExpectLaidOut(&w, "frmLogger");
        }
        auto* meter = new frmWattHour;
        meter->findChild<QCheckBox*>()->setChecked(true);
        ExpectLaidOut(meter, three ? "frmWattHour-three" : "frmWattHour-single");
        delete meter;
    }
}
