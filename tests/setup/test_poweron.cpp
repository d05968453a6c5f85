// The power-on windows: the "pons:" list on one unit and on three GPIB units, the protection words by
// firmware, numbers under a comma locale, the range refusal, and the register and clock-mode choice.
#include "setuprig.h"
#include "common/replyof.h"

#include "core/globals.h"
#include "link/modeltable.h"
#include "shell/help.h"
#include "setup/frmInit.h"
#include "setup/frmKQ15Init.h"
#include "setup/poweron_logic.h"
#include "setup/state.h"
#include "platform/events/clock.h"

#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QPushButton>
#include <QTextBrowser>

namespace {

void PowerOnValues()
{
    gPonFreq = 60;
    gPonRange = 0;
    gPonVoltMode = 0;
    gPonAlc = 1;
    gPonWaveGroup = 2;
    gPonCurrProt = 0;
    gPonVolt = {120, 115, 110};
    gPonCurr = {10, 9, 8};
    gPonAngle = {0, 240, 120};
}

QString FormatPoint(float v) { return QString::number(double(v), 'f', 1); }

QStringList CommandTexts(const QList<PonCommand>& list)
{
    QStringList out;
    for (const PonCommand& c : list) out << QStringLiteral("%1 %2").arg(c.offset).arg(c.command);
    return out;
}

} // namespace

class PowerOn : public SetupRig {};

TEST_F(PowerOn, CloseOnOneUnitSendsTheListInOrder)
{
    Connect(5, 4.4f);
    PowerOnValues();
    gOption[OptMode] = 1;   // a phase-switchable model: the output count goes too
    frmInit w;
    w.Form_Load();
    EXPECT_TRUE(w.txtInitV[1]->isHidden());
    w.cmdOK_Click();
    EXPECT_EQ(gDialogResult, 1);
    const QStringList expected = {"volt:rang?", "pons:freq 60.0", "pons:alc on", "pons:volt:mode ac", "pons:vrange 150.0",
                                  "pons:volt 120.0", "pons:curr 10.0", "pons:outp off", "pons:olo ccur", "pons:sens int",
                                  "pons:wgr 2", "pons:nout onep", "pons:phas 0.0"};
    EXPECT_EQ(Traffic(expected.size()), expected);
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxPrompts().join(QLatin1Char('|')).toStdString();
}

TEST_F(PowerOn, MultiUnitSystemRepeatsTheUnitCommandsWithOffsets)
{
    SetModelParameters(17);
    gModelIndex = 17;
    gFirmwareRevNum = 4.4f;
    PowerOnValues();
    const QStringList c = CommandTexts(PowerOnCommands(17, {150, 300, 0}));
    QStringList expected = {"0 pons:freq 60.0", "0 pons:alc on"};
    for (int u = 0; u < 3; ++u) {
        const QString o = QString::number(u) + QLatin1Char(' ');
        expected << o + "pons:volt:mode ac" << o + "pons:vrange " + FormatPoint(gVacLowMax) << o + "pons:volt " + FormatPoint(gPonVolt[u])
                 << o + "pons:curr " + FormatPoint(gPonCurr[u]) << o + "pons:outp off" << o + "pons:olo ccur" << o + "pons:sens int"
                 << o + "pons:wgr 2" << o + "pons:phas " + FormatPoint(gPonAngle[u]);
    }
    EXPECT_EQ(c, expected);
    const auto list = PowerOnCommands(17, {});
    EXPECT_EQ(list[4].messagePrefix, QStringLiteral("Phase A pons:volt "));
    EXPECT_EQ(list[13].messagePrefix, QStringLiteral("Phase B pons:volt "));
    EXPECT_EQ(list.last().messagePrefix, QStringLiteral("Phase C pons:PHAS "));
}

TEST_F(PowerOn, EachUnitOnTheGpibBusReceivesItsColumn)
{
    link = std::make_unique<FakeLink>();
    FakeSource unit2, unit3;
    SetModelParameters(17);
    gModelIndex = 17;
    gFirmwareRevNum = 4.4f;
    link->UseNiGpib(1);
    link->AttachUnit(2, &unit2);
    link->AttachUnit(3, &unit3);
    PowerOnValues();
    gVacLowMax = 150;
    SendPowerOnSettings(17, {150, 300, 0});
    auto sent = [](const FakeSource& s) {
        QStringList out;
        for (const QString& l : s.Lines())
            if (l.trimmed().startsWith(QLatin1String("pons:"))) out << l.trimmed();
        return out;
    };
    const QStringList first = sent(link->Source());
    EXPECT_EQ(first.mid(0, 2), QStringList({"pons:freq 60.0", "pons:alc on"}));
    EXPECT_TRUE(first.contains(QStringLiteral("pons:volt 120.0")));
    EXPECT_EQ(sent(unit2), QStringList({"pons:volt:mode ac", "pons:vrange 150.0", "pons:volt 115.0", "pons:curr 9.0", "pons:outp off",
                                        "pons:olo ccur", "pons:sens int", "pons:wgr 2", "pons:phas 240.0"}));
    EXPECT_EQ(sent(unit3).value(2), QStringLiteral("pons:volt 110.0"));
    EXPECT_FALSE(sent(unit3).join(QLatin1Char(' ')).contains(QStringLiteral("freq")));
}

TEST_F(PowerOn, ProtectionWordsAreSwappedBelow407)
{
    gModelIndex = 5;
    PowerOnValues();
    gPonCurrProt = -1;   // CV
    struct Case {
        float fw;
        const char* word;
    } cases[] = {{4.06f, "pons:olo ccur"}, {4.07f, "pons:olo cvol"}, {3.9f, "pons:olo cvol"}};
    for (const Case& c : cases) {
        gFirmwareRevNum = c.fw;
        EXPECT_TRUE(CommandTexts(PowerOnCommands(5, {})).contains(QStringLiteral("0 ") + QLatin1String(c.word))) << c.fw;
    }
}

TEST_F(PowerOn, CommaLocaleShowsCommasAndSendsPoints)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Connect(5, 4.4f);
    PowerOnValues();
    gPonFreq = 50.5f;
    gPonVolt[0] = 115.5f;
    frmInit w;
    w.Form_Load();
    EXPECT_EQ(w.txtInitF->text(), QStringLiteral("50,5"));
    w.txtInitA[0]->setText(QStringLiteral("12,5"));
    w.cmdOK_Click();
    QLocale::setDefault(QLocale::c());
    const QStringList t = Traffic(12);
    EXPECT_TRUE(t.contains(QStringLiteral("pons:freq 50.5")));
    EXPECT_TRUE(t.contains(QStringLiteral("pons:volt 115.5")));
    EXPECT_TRUE(t.contains(QStringLiteral("pons:phas 12.5")));
    EXPECT_FLOAT_EQ(gPonAngle[0], 12.5f);
}

TEST_F(PowerOn, RangeRefusalSendsAndStoresNothing)
{
    FakeSource& s = Connect(5, 4.4f);
    s.SetValue(QStringLiteral("rang"), QStringLiteral("150"));
    PowerOnValues();
    frmInit w;
    w.Form_Load();
    w.txtInitF->setText(QStringLiteral("55.0"));
    w.txtInitV[0]->setText(QStringLiteral("200.0"));
    w.cmdOK_Click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("The selected Voltage Range of 200.0 is above the current Voltage Range of 150.\r"
                                                     "Please adjust the current Voltage Range to desired Power On Voltage Range first."));
    EXPECT_EQ(Traffic(1), QStringList({"volt:rang?"}));
    EXPECT_FLOAT_EQ(gPonFreq, 60);
    EXPECT_FLOAT_EQ(gPonVolt[0], 120);
    EXPECT_EQ(gDialogResult, 0);
}

// A "volt:rang?" reply that is no reading (SCPI's codes, "1 50" that a reader skipping blanks takes as
// 150, a number with something after it, none) counts as no reply: the main window's range caption is the
// reference, so 250 V on the 150 V range is refused with the box and nothing is sent or stored; the reply
// is named in the status bar. A reading is the reference as it came.
TEST_F(PowerOn, ARangeReplyThatIsNoReadingTakesTheMainWindowsRange)
{
    FakeSource& s = Connect(5, 4.4f);
    const struct {
        const char* reply;
        const char* reference;   // as the box names it; empty: Close goes through
        const char* note;        // panel 1 after the close, empty when not touched
    } cases[] = {
        {"9.91E37", "150", "Not taken: the reply \"9.91E37\" to \"volt:rang?\", which is not a number."},
        {"9.9E37", "150", "Not taken: the reply \"9.9E37\" to \"volt:rang?\", which is infinity."},
        {"-9.9E37", "150", "Not taken: the reply \"-9.9E37\" to \"volt:rang?\", which is minus infinity."},
        {"1 50", "150", "Not taken: the reply \"1 50\" to \"volt:rang?\", which is not a number."},
        {"300abc", "150", "Not taken: the reply \"300abc\" to \"volt:rang?\", which is not a number."},
        {"", "150", ""},
        {"+1.50000E+02", "+1.50000E+02", ""},
        {"300", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        s.SetValue(QStringLiteral("rang"), QLatin1String(c.reply));
        PowerOnValues();
        gDialogResult = 0;
        host().SetStatusText(1, QString());
        ClearMsgBoxLog();
        frmInit w;
        w.Form_Load();
        w.optInitRange[1]->setChecked(true);
        w.txtInitV[0]->setText(QStringLiteral("250.0"));
        s.ClearLog();
        w.cmdOK_Click();
        EXPECT_EQ(host().StatusText(1), QLatin1String(c.note));
        if (!*c.reference) {
            EXPECT_TRUE(MsgBoxLog().isEmpty());
            EXPECT_EQ(gDialogResult, 1);
            EXPECT_TRUE(Traffic(3).contains(QStringLiteral("pons:volt 250.0")));
            continue;
        }
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("The selected Voltage Range of 250.0 is above the current Voltage Range of %1.\r"
                                                         "Please adjust the current Voltage Range to desired Power On Voltage Range first.")
                                             .arg(QLatin1String(c.reference)));
        EXPECT_EQ(Traffic(1), QStringList({"volt:rang?"}));
        EXPECT_FLOAT_EQ(gPonVolt[0], 120);
        EXPECT_EQ(gDialogResult, 0);
    }
}

TEST_F(PowerOn, ReferenceThatIsNoNumberSkipsTheComparison)
{
    PonEntry e;
    e.volt = {QStringLiteral("500"), QStringLiteral("0"), QStringLiteral("0")};
    // The reference: the main window's caption when the source gave no reading, else the source's reading.
    EXPECT_TRUE(PonRangeRefusal(e, PonRangeReference(NoReplyTo("volt:rang?").Reading(), QStringLiteral(""))).isEmpty());
    EXPECT_TRUE(PonRangeRefusal(e, PonRangeReference(ReplyOf("").Reading(), QStringLiteral("HIGH"))).isEmpty());
    EXPECT_FALSE(PonRangeRefusal(e, PonRangeReference(ReplyOf("9.91E37").Reading(), QStringLiteral("300 V"))).isEmpty());
    EXPECT_FALSE(PonRangeRefusal(e, PonRangeReference(ReplyOf("+3.0E+02").Reading(), QStringLiteral("HIGH"))).isEmpty());
    EXPECT_EQ(PonRangeReference(ReplyOf(" +3.0E+02 ").Reading(), QStringLiteral("HIGH")).text, QStringLiteral("+3.0E+02"));
}

TEST_F(PowerOn, LayoutsAndCurrentChecksFollowModeAndRange)
{
    SetModelParameters(5);
    gModelIndex = 5;
    gImax = 16;
    gOption[OptAdv] = 1;
    gOutputMode = 0;
    gPonRange = 0;
    gPonCurr = {20, 0, 0};
    frmInit w;
    w.Form_Load();
    EXPECT_EQ(w.txtInitC[0]->text(), QStringLiteral("16.0"));
    w.optInitRange[1]->setChecked(true);
    EXPECT_EQ(w.txtInitC[0]->text(), QStringLiteral("8.0"));
    if (!w.optInitRange[2]->isHidden()) {
        w.optInitRange[2]->setChecked(true);
        EXPECT_TRUE(w.optMode[1]->isHidden());
        EXPECT_TRUE(w.optMode[2]->isHidden());
    }
    w.optInitRange[1]->setChecked(true);
    w.optMode[1]->setChecked(true);   // DC: no optional range, the low range selected
    EXPECT_TRUE(w.optInitRange[2]->isHidden());
    EXPECT_TRUE(w.optInitRange[0]->isChecked());
    EXPECT_EQ(w.optInitRange[0]->text(), QStringLiteral("200 V"));
}

TEST_F(PowerOn, KQ15ChoicesAndTheDisabledMaster)
{
    FakeSource& s = Connect(12, 4.4f);
    s.SetValue(QStringLiteral("OUTP:PON"), QStringLiteral("rst"));
    s.SetValue(QStringLiteral("PONS:CLOC"), QStringLiteral("MAST"));
    gOption[OptScpi] = 1;
    {
        frmKQ15Init w;
        w.Form_Load();
        EXPECT_TRUE(w.optPon[1]->isChecked());   // lower case is not "RST": register 0
        EXPECT_TRUE(w.optClockMode[1]->isChecked());
        EXPECT_FALSE(w.optClockMode[1]->isEnabled());
        EXPECT_TRUE(w.optClockMode[2]->isEnabled());
        EXPECT_EQ(gPonClockMode, 1);
        w.cmdOK_Click();
        EXPECT_EQ(gDialogResult, 1);
    }
    EXPECT_EQ(Traffic(3), QStringList({"outp:pon?", "pons:cloc?", "outp:pon rcl0"}));

    s.ClearLog();
    gOption[OptScpi] = 0;
    s.SetValue(QStringLiteral("PONS:CLOC"), QStringLiteral("aux"));
    {
        frmKQ15Init w;
        w.Form_Load();
        EXPECT_EQ(gPonClockMode, 2);
        EXPECT_FALSE(w.optClockMode[2]->isEnabled());
        w.optClockMode[0]->setChecked(true);
        w.reject();   // the close box sends the choice
        EXPECT_EQ(gDialogResult, 1);
    }
    EXPECT_EQ(Traffic(4), QStringList({"outp:pon?", "pons:cloc?", "outp:pon rcl0", "pons:cloc stan"}));

    s.ClearLog();
    {
        frmKQ15Init w;
        w.Form_Load();
        w.cmdCancel_Click();
        EXPECT_EQ(gDialogResult, 0);
    }
    EXPECT_EQ(Traffic(2), QStringList({"outp:pon?", "pons:cloc?"}));
}

// On a source that answers nothing, the power-on choice and the clock mode stay as they were shown, and
// status-bar panel 1 names what was not read.
TEST_F(PowerOn, KQ15ChoicesTheSourceDoesNotAnswerStayAndAreNamed)
{
    FakeSource& s = Connect(12, 4.4f);
    gOption[OptScpi] = 1;
    gPonClockMode = 2;
    FakeFaults silent;
    silent.silent = true;
    s.SetFaults(silent);
    Clock::SetSpeed(40);   // the lost queries' time-outs
    host().SetStatusText(1, QString());
    frmKQ15Init w;
    const bool registerShown = w.optPon[0]->isChecked(), recallShown = w.optPon[1]->isChecked();
    w.Form_Load();
    EXPECT_EQ(w.optPon[0]->isChecked(), registerShown);
    EXPECT_EQ(w.optPon[1]->isChecked(), recallShown);
    EXPECT_EQ(gPonClockMode, 2);
    EXPECT_TRUE(w.optClockMode[2]->isChecked());
    EXPECT_TRUE(host().StatusText(1).startsWith(QStringLiteral("Not taken: "))) << host().StatusText(1).toStdString();
    Clock::SetSpeed(1);
    s.SetFaults({});
    w.cmdCancel_Click();
}

// Help in either power-on window opens the power-on page (the Interface window has its own).
TEST_F(PowerOn, HelpOpensThePowerOnPage)
{
    gManufacturer = QStringLiteral("Korvanth");
    frmInit init;
    frmKQ15Init kq15;
    for (QPushButton* help : {init.cmdHelp, kq15.cmdHelp}) {
        help->click();
        EXPECT_EQ(HelpWindowPage(), QStringLiteral(":/help/120.html"));
        EXPECT_EQ(HelpWindow()->findChild<QTextBrowser*>()->documentTitle(), QStringLiteral("Power-on settings"));
    }
    HelpWindow()->close();
}
