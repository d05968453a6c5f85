// The locale sweep of the front panel: each box's Enter under a comma locale sends what it sends under
// "C", and the boxes show the locale's format.
#include "common/localesweep.h"
#include "panelrig.h"

#include "core/globals.h"
#include "platform/clock.h"

#include <QLineEdit>

TEST(FrontPanelLocaleSweep, BoxesSendTheSameBytesUnderACommaLocale)
{
    struct Box {
        const char* name;
        QLineEdit* frmMain::*box;
        const char* typed;
    };
    const Box boxes[] = {
        {"voltage", &frmMain::txtAmpc, "120.5"},  {"frequency", &frmMain::txtFreq, "50.5"},
        {"current", &frmMain::txtCurc, "5.25"},   {"phase", &frmMain::txtPhsc, "12.5"},
        {"overload delay", &frmMain::txtCLDelay, "0.75"},
    };
    std::vector<LocaleCase> cases;
    for (const Box& b : boxes)
        cases.push_back({b.name, [b] {
                             PanelRig rig(InterfaceLan, 1, true);
                             rig.Phases(0, true, false, false);
                             rig.Clear();
                             rig.Enter(rig.w.get()->*b.box, Typed(b.typed));
                             // The source's log settles (it is read over loopback), within a bound.
                             WaitUntil([&rig] { return !rig.Commands().isEmpty(); }, 2000);
                             QStringList out = rig.Commands();
                             // The box shows the number in the locale's format.
                             const QString shown = (rig.w.get()->*b.box)->text();
                             if (GetLocaleDecimal() != QLatin1String(".")) {
                                 EXPECT_FALSE(shown.contains(u'.')) << shown.toStdString();
                             }
                             return out << CommaToPoint(shown);
                         }});
    ExpectSameBytesInBothLocales(cases, [] {});
}
