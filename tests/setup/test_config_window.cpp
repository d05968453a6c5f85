// The source configuration window against the fake source: the load, activation and close exchanges,
// the groups per firmware and series, the clock-mode error path, refusals and Cancel.
#include "setuprig.h"

#include "core/globals.h"
#include "link/modeltable.h"
#include "io/transports.h"
#include "setup/frmConfig.h"
#include "setup/setupforms.h"
#include "common/timescale.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

QString Options(std::initializer_list<std::pair<int, const char*>> set)
{
    QStringList f(22, QStringLiteral("0"));
    for (const auto& [i, text] : set) f[i] = QLatin1String(text);
    return f.join(QLatin1Char(','));
}

} // namespace

class ConfigWindow : public SetupRig {};

TEST_F(ConfigWindow, SimulationSendsNothingAndCloseStoresTheProgramSettings)
{
    FakeLink idle;
    ASSERT_NE(idle.Server().StartTcp(), 0);
    SetModelParameters(5);
    gModelIndex = 5;
    gFirmwareRevNum = 4.4f;
    gUserLimits = {400, 45, 300, 150, 400, 200, -400, -200, 0};
    frmConfig w;
    w.Form_Activate();
    EXPECT_TRUE(w.optSync[0]->isChecked());
    EXPECT_FALSE(w.fraTHDMode->isHidden());
    EXPECT_TRUE(w.optTHDMode[0]->isChecked());
    for (int i : {18, 20, 21}) EXPECT_TRUE(w.chkOption[i]->isChecked()) << i;
    w.txtProgramName->setText(QStringLiteral("My bench"));
    w.Ascii_xFrs->setChecked(true);
    w.chkDataEntryError->setChecked(false);
    w.optSync[1]->setChecked(true);
    w.cmdOK_Click();
    EXPECT_EQ(gDialogResult, 1);
    EXPECT_EQ(gAppTitle, QStringLiteral("My bench"));
    EXPECT_TRUE(gAsciiTransfers);
    EXPECT_FALSE(gDisplayEntryErrors);
    EXPECT_TRUE(gAcRegenAvail);
    EXPECT_TRUE(gDcRegenAvail);
    EXPECT_TRUE(idle.Source().Lines().isEmpty());
    EXPECT_FALSE(Forms::frmConfigLoaded());
}

TEST_F(ConfigWindow, LoadActivationAndCloseGoOutInOrder)
{
    FakeProfile p;
    p.options = Options({{1, "1"}, {2, "1"}, {18, "1"}, {20, "1"}});
    FakeSource& s = Connect(5, 4.4f, p);
    s.SetValue(QStringLiteral("FREQ:MODE"), QStringLiteral("SENS"));
    s.SetValue(QStringLiteral("THD:MODE"), QStringLiteral("FUND"));
    gRiMode = 1;
    gRiLevel = 1;
    gUserLimits = {400, 45, 300, 150, 400, 200, -400, -200, 0};
    frmConfig w;
    w.Form_Activate();
    EXPECT_TRUE(w.optSync[1]->isChecked());
    EXPECT_TRUE(w.optTHDMode[1]->isChecked());
    EXPECT_TRUE(w.chkOption[18]->isChecked());
    EXPECT_TRUE(w.chkOption[1]->isChecked());
    EXPECT_FALSE(w.chkOption[21]->isChecked());
    w.optRemInhibit[2]->setChecked(true);   // sent at once
    w.optSync[0]->setChecked(true);          // sent on Close
    w.cmdOK_Click();
    EXPECT_EQ(gDialogResult, 1);
    EXPECT_EQ(gRiMode, 2);
    EXPECT_TRUE(gAcRegenAvail);
    EXPECT_TRUE(gDcRegenAvail);
    const QStringList expected = {"freq:mode?", "meas:thd:mode?", "meas:thd:mode fund", "outp:ri:lev high", "outp:ri:mode latc",
                                  "*opt?", "*opt?", "outp:ri:mode off", "FREQ:MODE FIX", "*CLS", "meas:array:mode asc",
                                  "lim:volt?"};
    EXPECT_EQ(Traffic(expected.size()), expected);
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxPrompts().join(QLatin1Char('|')).toStdString();
}

TEST_F(ConfigWindow, ClockModeErrorIsShownThenStatusIsCleared)
{
    FakeSource& s = Connect(5, 4.4f);
    FakeFaults f;
    f.errorAfter = QStringLiteral("FREQ:MODE SENS");
    f.errorCode = -221;
    f.errorText = QStringLiteral("Settings conflict");
    s.SetFaults(f);
    gUserLimits = {400, 45, 300, 150, 400, 200, -400, -200, 0};
    frmConfig w;
    w.Form_Activate();
    w.optSync[1]->setChecked(true);
    w.cmdOK_Click();
    EXPECT_EQ(gDialogResult, 1);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    const QString prompt = MsgBoxLog()[0].prompt;
    EXPECT_TRUE(prompt.contains(QStringLiteral("Settings conflict")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("\nExternal Sync signal or -LNS option not found!\nClock mode set back to internal.")));
    const QStringList t = Traffic(9);
    const int mode = t.indexOf(QStringLiteral("FREQ:MODE SENS"));
    ASSERT_GE(mode, 0);
    EXPECT_EQ(t.mid(mode, 2), QStringList({"FREQ:MODE SENS", "*CLS"}));
    EXPECT_EQ(t.count(QStringLiteral("FREQ:MODE FIX")), 0);
}

TEST_F(ConfigWindow, GroupsAndBoxesFollowFirmwareModelAndSeries)
{
    struct Case {
        const char* what;
        int model;
        float firmware;
        QString firmwareText;
        QString series;
        QString options;
        bool thdShown, riModeShown, riLevelShown, impedanceShown, tick18, arrayCommand;
        std::vector<int> greyed;
    } cases[] = {
        {"firmware 3.9", 5, 3.9f, "3.90", "KQ", Options({}), false, false, true, false, false, true, {0, 11, 12, 19}},
        {"SNKDC only", 5, 4.4f, "4.40", "KQ", Options({{20, "SNKDC"}}), true, true, true, false, true, true, {0, 19}},
        {"model 2 on 5.20-2", 2, 5.2f, "5.20-2", "KQ", Options({}), true, true, true, true, false, true, {0}},
        {"HVT series", 5, 4.4f, "4.40", "HVT", Options({}), true, true, true, false, false, false, {0, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProfile p;
        p.options = c.options;
        FakeSource& s = Connect(c.model, c.firmware, p);
        s.SetValue(QStringLiteral("THD:MODE"), QStringLiteral("FUND"));
        gFirmwareRev = c.firmwareText;
        gModelName = c.model == 2 ? QStringLiteral("KQ45-3") : QStringLiteral("KQ45-3Ze");
        gSeries = c.series;
        gUserLimits = {400, 45, 300, 150, 400, 200, -400, -200, 0};
        Forms::UnloadConfig();
        {
            frmConfig w;
            w.Form_Activate();
            EXPECT_EQ(!w.fraTHDMode->isHidden(), c.thdShown);
            EXPECT_EQ(!w.fraRemoteInhibit->isHidden(), c.riModeShown);
            EXPECT_EQ(!w.fraRemInhLevel->isHidden(), c.riLevelShown);
            EXPECT_EQ(!w.fraImpedance->isHidden(), c.impedanceShown);
            if (c.impedanceShown) {
                for (QLineEdit* e : w.txtImpedance) EXPECT_EQ(e->text(), QStringLiteral("0"));
            }
            if (c.series == QLatin1String("HVT")) {
                EXPECT_TRUE(w.optTHDMode[0]->isChecked());
            }
            EXPECT_EQ(w.chkOption[18]->isChecked(), c.tick18);
            for (int i = 0; i < 22; ++i)
                EXPECT_EQ(!w.chkOption[i]->isEnabled(), std::find(c.greyed.begin(), c.greyed.end(), i) != c.greyed.end()) << i;
            w.cmdOK_Click();
            EXPECT_EQ(gDialogResult, 1);
        }
        const QStringList t = Traffic();
        // Over LAN, which carries no binary arrays, the mode stays ASCII.
        EXPECT_EQ(t.contains(QStringLiteral("meas:array:mode asc")), c.arrayCommand);
        EXPECT_FALSE(t.contains(QStringLiteral("meas:array:mode bin")));
        if (!c.thdShown || c.series == QLatin1String("HVT")) {
            EXPECT_FALSE(t.contains(QStringLiteral("meas:thd:mode?")));
        }
        ResetInterfaceObjects();
        link.reset();
        gInterfaceType = InterfaceSimulation;
    }
}

TEST_F(ConfigWindow, RefusedCloseThenCancelKeepsLimitsModesAndRegenerateFlags)
{
    SetModelParameters(5);
    gModelIndex = 5;
    const std::array<float, 9> limits = {400, 45, 300, 150, 400, 200, -400, -200, 0};
    gUserLimits = limits;
    gAllowMode = {1, 1, 0};
    gAcRegenAvail = true;
    gDcRegenAvail = true;
    gDialogResult = 1;
    frmConfig w;
    w.Form_Activate();
    EXPECT_EQ(gDialogResult, 0);
    EXPECT_FALSE(gDcRegenAvail);   // the activation clears both
    w.txtSoft[2]->setText(QStringLiteral("120"));
    for (QCheckBox* b : w.chkAllowMode) b->setChecked(false);
    w.cmdOK_Click();
    EXPECT_EQ(MsgBoxPrompts(), QStringList({QLatin1String(kNoModeRefusal)}));
    EXPECT_EQ(gUserLimits, limits);
    w.chkAllowMode[0]->setChecked(true);
    w.txtSoft[1]->setText(QStringLiteral("450"));
    w.cmdOK_Click();
    EXPECT_EQ(MsgBoxPrompts().last(), QLatin1String(kFreqOrderRefusal));
    w.reject();   // the close box
    EXPECT_EQ(gDialogResult, 0);
    EXPECT_EQ(gUserLimits, limits);
    EXPECT_EQ(gAllowMode, (std::array<int, 3>{1, 1, 0}));
    EXPECT_TRUE(gAcRegenAvail);
    EXPECT_TRUE(gDcRegenAvail);
}

TEST_F(ConfigWindow, AReadOfABoxLoadsTheWindowHiddenOnceWithItsQueries)
{
    FakeProfile p;
    p.options = Options({{1, "1"}, {18, "1"}});
    Connect(5, 4.4f, p);
    EXPECT_EQ(Forms::ConfigOption(OptMode), 1);
    EXPECT_EQ(Forms::ConfigOption(OptSnk), gOption[OptSnk]);   // the load step leaves box 18 to the installed options
    EXPECT_TRUE(Forms::frmConfigLoaded());
    const QStringList load = {"freq:mode?", "meas:thd:mode?", "*opt?"};
    EXPECT_EQ(Traffic(load.size()), load);
    EXPECT_EQ(Forms::ConfigOption(OptMode), 1);
    frmConfig w;   // already loaded: only the activation step asks
    w.Form_Activate();
    EXPECT_EQ(Traffic(load.size() + 1), load + QStringList{"*opt?"});
    EXPECT_TRUE(w.chkOption[18]->isChecked());
}

// A box read early (before the start-up has read the installed options) loads the window hidden; the
// opening then still shows the options and the transfer mode the program has now. Close over LAN,
// which carries no binary arrays, keeps ASCII transfers even with the box cleared.
TEST_F(ConfigWindow, EachOpeningShowsTheSourceAsItIsAndLanKeepsAscii)
{
    FakeProfile p;
    p.options = Options({{1, "1"}, {18, "1"}});
    Connect(5, 4.4f, p);
    gOption.fill(0);
    gAsciiTransfers = false;
    EXPECT_EQ(Forms::ConfigOption(OptMode), 1);
    ASSERT_TRUE(Forms::frmConfigLoaded());
    // The start-up reads the options and, over LAN, switches to ASCII transfers.
    gOption[OptAdv] = 1;
    gOption[Opt411] = 1;
    gAsciiTransfers = true;

    bool advShown = false, iecShown = false, asciiShown = false, opened = false;
    QTimer poll;   // acts once the window runs modally
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = dynamic_cast<frmConfig*>(QApplication::activeModalWidget());
        if (!w || opened) return;
        opened = true;
        advShown = w->chkOption[OptAdv]->isChecked();
        iecShown = w->chkOption[Opt411]->isChecked();
        asciiShown = w->Ascii_xFrs->isChecked();
        w->Ascii_xFrs->setChecked(false);
        link->Source().ClearLog();
        w->cmdOK->click();
    });
    QTimer guard;   // never left open by a failed check
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
    });
    guard.start(ScaledMs(5000));
    poll.start();
    OpenConfig(nullptr);   // the registry's opener of "frmConfig"
    ASSERT_TRUE(opened);
    EXPECT_TRUE(advShown);
    EXPECT_TRUE(iecShown);
    EXPECT_TRUE(asciiShown);
    EXPECT_EQ(gDialogResult, 1);
    EXPECT_TRUE(gAsciiTransfers);
    const QStringList sent = Traffic();
    EXPECT_TRUE(sent.contains(QStringLiteral("meas:array:mode asc"))) << sent.join(u'|').toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("meas:array:mode bin")));
}
