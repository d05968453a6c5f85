// Refusals by the source that later commands must not hide, on one source and on multi-unit systems.
#include "panelrig.h"

#include "core/globals.h"

#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// The source (or unit) reports error -221 on every command matching `pattern`; a mode command is taken
// all the same (so that the read-back leaves the window in the mode chosen).
void Refuse(FakeSource& src, const char* pattern)
{
    src.Register(QString::fromLatin1(pattern), [](FakeSource& s, const ScpiCommand& c) {
        s.SetValue(QStringLiteral("mode"), c.argText.toUpper());
        s.PushError(-221, QStringLiteral("Settings conflict"));
    });
}

} // namespace

TEST(FrontPanelFailures, ARefusedModeCommandIsNotOverwrittenByTheRangeCommand)
{
    PanelRig rig;
    Refuse(rig.Source(), "[SOURce:]MODE");
    rig.w->optMode[1]->setChecked(true);
    EXPECT_TRUE(rig.w->StatusText(1).contains(QLatin1String("Settings conflict"))) << rig.w->StatusText(1).toStdString() << rig.Log().join(" | ").toStdString();
    EXPECT_TRUE(rig.Commands().join(" ").contains(QLatin1String("rang"))) << rig.Log().join(" | ").toStdString();
}

TEST(FrontPanelFailures, AMultiUnitRefusalIsReadFromTheUnitThatRefused)
{
    // Each case: which unit refuses; the handler's command goes to all three units.
    for (int refusing = 0; refusing < 3; ++refusing) {
        PanelRig rig(InterfaceNiGpib, 17);
        Refuse(rig.Unit(refusing), "[SOURce:]MODE");
        rig.w->optMode[1]->setChecked(true);
        EXPECT_TRUE(rig.w->StatusText(1).contains(QLatin1String("Settings conflict")))
            << "unit " << refusing << ": " << rig.w->StatusText(1).toStdString();
        // Each unit's queue was read after its own command: none is left holding the error.
        for (int u = 0; u < 3; ++u) EXPECT_TRUE(rig.Unit(u).ErrorQueue().isEmpty()) << "unit " << u;
    }
}
