// The locale sweep of the front panel: each box's Enter under a comma locale sends what it sends under
// "C", and the boxes show the locale's format; every box reads a number as typed in either locale.
#include "common/localesweep.h"
#include "panelrig.h"

#include "app/frontpanel_logic.h"
#include "core/globals.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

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

// The entry table over the front panel: a number is read as typed in either locale and sent with a point;
// a text with a grouping mark or the ambiguous "1.000" is refused as any bad entry is (the message, the
// stored value back) and nothing reaches the source.
TEST(FrontPanelLocaleSweep, EntriesAreReadAsTyped)
{
    struct Box {
        const char* name;
        QLineEdit* frmMain::*box;
        const char* command;   // what a number taken is sent as, before the number
        const char* mask;      // the number's mask, on the wire and in the box
        const char* stored;    // what the box shows back after a refusal
        bool phaseC;           // three phases with C alone ticked (phase A's angle is always 0)
    };
    const Box boxes[] = {
        {"frequency", &frmMain::txtFreq, "0 freq ", "###0.00", "60.00", false},
        {"voltage", &frmMain::txtAmpc, "0 volt:ac ", "##0.0", "100.0", false},
        {"phase", &frmMain::txtPhsc, "0 inst:coup none;:inst:nsel 3;:phas ", "##0.0", "240.0", true},
    };
    std::vector<EntryCase> cases;
    for (const Box& b : boxes) {
        const auto type = [b](const QString& typed) {
            PanelRig rig(InterfaceLan, 1, true);
            if (b.phaseC) rig.Phases(1, false, false, true);
            else rig.Phases(0, true, false, false);
            gUserLimits[1] = 10;   // the lowest frequency: 12.5 Hz is one
            gFreq = 60;
            gPhase[0].Voltage = 100;
            gPhase[2].PhaseAngle = 240;
            if (b.phaseC) rig.w->optPhaseSelect[2]->setChecked(true);
            rig.Clear();
            ClearMsgBoxLog();
            rig.Enter(rig.w.get()->*b.box, typed);
            // Whatever the entry sent is in the source's log once a later query is answered.
            QueryCommand(0, QStringLiteral("*opc?"), 2);
            return rig.Commands() << LoggedPrompts() << CommaToPoint((rig.w.get()->*b.box)->text());
        };
        const auto taken = [b](double v) {
            const QString number = FormatNumber(v, QLatin1String(b.mask));
            return QStringList{QLatin1String(b.command) + number, number};
        };
        const auto refused = [b] { return QStringList{fp::OutOfRangeMessage(), QLatin1String(b.stored)}; };
        cases.push_back({b.name, type, taken, refused});
    }
    ExpectEntriesReadAsTyped(cases, [] {});
}
