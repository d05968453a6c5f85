// The regenerative-control windows: the command lists per window and ticked phases, the reading of the
// source's replies, the two checks before regenerate mode goes on, and the three windows against the
// fake source and in simulation.
#include "setuprig.h"

#include "common/privatefolders.h"
#include "common/replyof.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "fakesource/fakesource.h"
#include "core/globals.h"
#include "core/host.h"
#include "platform/events/msgbox.h"
#include "setup/frmRegControl.h"
#include "fakesource/startinwait.h"
#include "setup/regcontrol_logic.h"
#include "setup/state.h"
#include "platform/events/clock.h"
#include "platform/events/windowlifetime.h"
#include "shell/runregistry.h"
#include <QWidget>

#include <QDir>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

const QStringList kSix{"REG:UND:VOLT 110.5", "REG:OVER:VOLT 270.0", "REG:DEV:FREQ 0.50",
                       "REG:DEL:FREQ 5.000", "REG:DEL:OUTP 5.000", "REG:CURR 10.0"};
const QStringList kFive{"REG:UND:VOLT 110.5", "REG:OVER:VOLT 270.0", "REG:DEL:FREQ 5.000", "REG:DEL:OUTP 5.000",
                        "REG:CURR 10.0"};
const QStringList kQueries{"REG:UND:VOLT?", "REG:OVER:VOLT?", "REG:DEV:FREQ?", "REG:DEL:FREQ?", "REG:DEL:OUTP?", "REG:CURR?"};

QStringList Cat(std::initializer_list<QStringList> parts)
{
    QStringList out;
    for (const QStringList& p : parts) out << p;
    return out;
}

} // namespace

TEST(RegControlLogic, ExecuteAndClosingListsPerWindowAndTickedPhases)
{
    const RegValues v = CurrentRegValues();
    const QStringList none{"INST:COUP NONE"}, all{"INST:COUP ALL"};
    const QStringList n1{"INST:NSEL 1"}, n2{"INST:NSEL 2"}, n3{"INST:NSEL 3"};
    struct Case {
        const RegWindowProfile* window;
        RegPhases ticked;
        QStringList execute, closing;
    } cases[] = {
        {&RegControlProfile(), {true, false, false}, Cat({none, n1, kSix}), Cat({none, n1, kSix})},
        {&RegControlProfile(), {true, true, true}, Cat({all, kSix}), Cat({all, kSix})},
        {&RegControlProfile(), {false, true, true}, Cat({none, n2, kSix, n3, kSix}), Cat({none, n2, kSix, n3, kSix})},
        {&RegControlProfile(), {false, false, false}, none, none},
        {&ACRegControlProfile(), {true, false, true}, Cat({none, n1, kSix, n3, kSix}), Cat({none, n1, kSix, n3, kSix})},
        // The DC window: coupled whenever A is ticked on Execute, without dFREQ; its closing sends dFREQ
        // per phase but not coupled.
        {&DCRegControlProfile(), {true, false, false}, Cat({all, kFive}), Cat({none, n1, kSix})},
        {&DCRegControlProfile(), {true, true, true}, Cat({all, kFive}), Cat({all, kFive})},
        {&DCRegControlProfile(), {false, true, true}, Cat({none, n2, kFive, n3, kFive}), Cat({none, n2, kSix, n3, kSix})},
        {&DCRegControlProfile(), {false, false, false}, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window->window) + " " + std::to_string(c.ticked[0]) + std::to_string(c.ticked[1])
                     + std::to_string(c.ticked[2]));
        EXPECT_EQ(RegExecuteCommands(*c.window, v, c.ticked), c.execute);
        EXPECT_EQ(RegClosingCommands(*c.window, v, c.ticked), c.closing);
    }
    EXPECT_EQ(RegQuerySettings(DCRegControlProfile()).size(), 5);
    EXPECT_EQ(RegQuerySelection(2), (QStringList{"INST:COUP NONE", "INST:NSEL 3"}));
}

TEST(RegControlLogic, RepliesAndChecks)
{
    for (const char* r : {"1", "ON", "on", " 1 "}) EXPECT_EQ(RegRelayFromReply(ReplyOf(r).State()), true) << r;
    for (const char* r : {"0", "OFF", "Off"}) EXPECT_EQ(RegRelayFromReply(ReplyOf(r).State()), false) << r;
    for (const char* r : {"", "2", "-1", "CLOSED"}) EXPECT_EQ(RegRelayFromReply(ReplyOf(r).State()), std::nullopt) << r;
    EXPECT_EQ(RegRelayFromReply(NoReplyTo("OUTP:IMM?").State()), std::nullopt);
    EXPECT_TRUE(RegModeFromReply(ReplyOf("1").State()));
    EXPECT_FALSE(RegModeFromReply(ReplyOf("ON").State()));
    EXPECT_FALSE(RegModeFromReply(ReplyOf("").State()));
    for (const char* t : {"False", "0"}) EXPECT_TRUE(RegRelayCheckPasses(QString::fromLatin1(t))) << t;
    for (const char* t : {"True", "1", "", "false"}) EXPECT_FALSE(RegRelayCheckPasses(QString::fromLatin1(t))) << t;
    // The source's relay: only an open one passes; no reply refuses as a closed relay does.
    EXPECT_TRUE(RegRelayReplyPasses(ReplyOf("0").Relay()));
    for (const QueryAnswer& a : {ReplyOf("1"), ReplyOf(""), ReplyOf("OFF"), NoReplyTo("OUTP?")}) EXPECT_FALSE(RegRelayReplyPasses(a.Relay()));
    EXPECT_TRUE(RegStateNotReadNote("The regenerate state", ReplyOf("").State()).isEmpty());
    EXPECT_EQ(RegStateNotReadNote("The regenerate state", NoReplyTo("REG:STAT?")),
              QStringLiteral("The regenerate state stays as shown: ") + NoReplyTo("REG:STAT?").Cause() + QLatin1Char('.'));
    struct {
        const char* text;
        bool passes;
    } freq[] = {{"40", false}, {"80", false}, {"40.01", true}, {"79.99", true}, {"60", true}, {"", false},
                {"abc", false}, {"400", false}, {"35", false}};
    for (const auto& f : freq) EXPECT_EQ(RegFrequencyCheckPasses(QString::fromLatin1(f.text)), f.passes) << f.text;
    EXPECT_EQ(RegBoxTextForReply(RegDelayF, ReplyOf("5").Reading()), QStringLiteral("5.000"));
    EXPECT_EQ(RegBoxTextForReply(RegDFreq, ReplyOf("0.5").Reading()), QStringLiteral("0.50"));
    EXPECT_EQ(RegBoxTextForReply(RegCurr, ReplyOf("n/a").Reading()), QStringLiteral("n/a"));
    // The source's frequency is read by the reading rule: SCPI's codes and no number refuse.
    for (const char* r : {"60", "+6.0E+01", " 50.5 "}) EXPECT_TRUE(RegFrequencyReplyPasses(ReplyOf(r).Reading())) << r;
    for (const char* r : {"", "9.91E37", "-9.9E37", "60abc", "6 0", "6,0E1", "40", "80"})
        EXPECT_FALSE(RegFrequencyReplyPasses(ReplyOf(r).Reading())) << r;
    EXPECT_FALSE(RegFrequencyReplyPasses(NoReplyTo("FREQ?").Reading()));
    EXPECT_TRUE(RegSinglePhaseModel(QStringLiteral("KQ15-1Ze")));
    EXPECT_FALSE(RegSinglePhaseModel(QStringLiteral("kq15-1ze")));
}

// ---- The windows.

class RegWindows : public SetupRig {
protected:
    void SetUp() override
    {
        SetupRig::SetUp();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
        InstallHost(&panel);
        gOutputOn = 0;
        gFreq = 60;
        gAlcState = AlcOn;
        SetMsgBoxResponder([](const MsgBoxRequest&) { return MsgBoxAnswer{}; });
    }
    void TearDown() override
    {
        InstallHost(nullptr);
        SetupRig::TearDown();
    }
    // A loaded window, opened as its opener opens it.
    std::unique_ptr<frmRegControl> Load(const RegWindowProfile& p)
    {
        auto w = std::make_unique<frmRegControl>(p);
        w->Form_Load();
        w->Form_Activate();
        return w;
    }
    // Closes without the close's commands reaching the log that the test reads next.
    QStringList AfterClear(FakeSource& src, const std::function<void()>& act, qsizetype count)
    {
        src.ClearLog();
        act();
        return Traffic(count);
    }
    QString Stored(const QString& key)
    {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::applicationName(),
                    QCoreApplication::applicationName());
        return s.value(key).toString();
    }
    TempDir store;
    Host panel;
};

TEST_F(RegWindows, LoadReadsTheSettingsAndOnlyAPlainRelayAnswerMovesTheRelay)
{
    FakeSource& src = Connect(5, 4.4f);
    struct Case {
        const RegWindowProfile* window;
        const char* reply;
        bool flag;
        QStringList actions;
    } cases[] = {
        {&RegControlProfile(), "1", true, {"optRelay(1)"}},
        {&RegControlProfile(), "OFF", false, {"optRelay(0)"}},
        {&RegControlProfile(), "<none>", false, {}},   // no answer: the relay stays as the main window shows it
        {&RegControlProfile(), "garbage", false, {}},
        {&DCRegControlProfile(), "1", true, {}},
        {&ACRegControlProfile(), "0", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window->window) + " " + c.reply);
        Host fresh;
        InstallHost(&fresh);
        gOutputOn = 0;
        src.SetValue(QStringLiteral("OUTP:IMM:REPLY"), QString::fromLatin1(c.reply));
        src.SetPhaseValue(QStringLiteral("REG:DEL:FREQ"), QStringLiteral("7.5"));
        src.SetValue(QStringLiteral("regstat"), QStringLiteral("1"));
        src.ClearLog();
        auto w = Load(*c.window);
        EXPECT_EQ(Traffic(8), Cat({kQueries, {"REG:STAT?", "OUTP:IMM?"}}));
        EXPECT_EQ(w->txtSetting[RegDelayF]->text(), QStringLiteral("7.500"));
        EXPECT_EQ(w->txtSetting[RegUnderVolt]->text(), QStringLiteral("110.5"));
        EXPECT_TRUE(gRegenModeFlag);
        EXPECT_TRUE(w->RegenShownOn());
        EXPECT_EQ(gRegenOutputRFlag, c.flag);
        EXPECT_EQ(w->OutputShownOn(), c.flag);
        EXPECT_EQ(fresh.PanelActions(), c.actions);
        InstallHost(&panel);
        src.SetValue(QStringLiteral("OUTP:IMM:REPLY"), QString());
        w->Form_QueryUnload();
    }
}

// A read-back that is no reading (SCPI's codes for "not a number" and the infinities, an infinity
// written otherwise, a number with something after it, a decimal comma) is shown as it came with a note
// naming it, never as a 38-digit number; the setting keeps its value, which Execute and Close send. A
// reading is shown in the box's format and sent as read. No command carries a code or its expansion.
TEST_F(RegWindows, ReadBacksThatAreNoReadingKeepTheirSettingsAndAreNamed)
{
    FakeSource& src = Connect(5, 4.4f);
    const struct {
        int setting;
        const char* reply;
        const char* shown;   // the box after the load
        const char* sent;    // the set command of Execute and Close
        const char* note;    // the note's line, empty for a reading
    } cases[] = {
        {RegUnderVolt, "9.91E37", "9.91E37", "REG:UND:VOLT 110.5",
         "UNDER VOLT keeps 110.5: the source sent 9.91E37, not a number."},
        {RegOverVolt, "9.9E37", "9.9E37", "REG:OVER:VOLT 270.0",
         "OVER VOLT keeps 270.0: the source sent 9.9E37, infinity."},
        {RegDFreq, "+1.25E+00", "1.25", "REG:DEV:FREQ 1.25", ""},
        {RegDelayF, "-9.9E37", "-9.9E37", "REG:DEL:FREQ 5.000",
         "DELAY F keeps 5.000: the source sent -9.9E37, minus infinity."},
        {RegDelayR, "1.#INF", "1.#INF", "REG:DEL:OUTP 5.000",
         "DELAY R keeps 5.000: the source sent \"1.#INF\", not a number."},
        {RegCurr, "12abc", "12abc", "REG:CURR 10.0",
         "REGEN. CURR. keeps 10.0: the source sent \"12abc\", not a number."},
    };
    // The same table once more with the roles turned: a code where a reading was, "1,5" where a code was.
    const struct {
        int setting;
        const char* reply;
    } more[] = {{RegCurr, "-9.9E37"}, {RegUnderVolt, "1,5"}};
    QStringList notes;
    for (const auto& c : cases)
        if (*c.note) notes << QLatin1String(c.note);
    const QStringList expected = [&] {
        QStringList six;
        for (const auto& c : cases) six << QLatin1String(c.sent);
        return six;
    }();
    const auto noCode = [](const QStringList& sent) {
        for (const QString& line : sent)
            if (line.startsWith(QLatin1String("REG:")) && (line.contains(QLatin1String("E3")) || line.size() > 24))
                return line;
        return QString();
    };
    for (const RegWindowProfile* p : {&RegControlProfile(), &ACRegControlProfile()}) {
        SCOPED_TRACE(p->window);
        ResetSetupState();
        // The source answers the table's replies (the last window's close programmed it).
        for (const auto& c : cases) src.SetPhaseValue(QLatin1String(RegRow(c.setting).command).trimmed(), QLatin1String(c.reply));
        auto w = Load(*p);
        for (const auto& c : cases) EXPECT_EQ(w->txtSetting[size_t(c.setting)]->text(), QLatin1String(c.shown)) << c.reply;
        EXPECT_FALSE(w->lblNote->isHidden());
        EXPECT_EQ(w->lblNote->text(), QStringLiteral("Not taken from the source:\n") + notes.join(QLatin1Char('\n')));
        EXPECT_TRUE(WindowPasses(w.get()));
        SaveWindowImage(w.get(), QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_%1_notes.png")).arg(QLatin1String(p->window)));
        const QStringList executed = AfterClear(src, [&] { w->cmdExec_Click(); }, 7);
        EXPECT_EQ(executed, Cat({{"INST:COUP ALL"}, expected}));
        EXPECT_EQ(noCode(executed), QString());
        // A box the operator typed into is an entry again; a code typed is none.
        w->txtSetting[RegUnderVolt]->setText(QStringLiteral("9.91E37"));
        w->txtSetting[RegOverVolt]->setText(QStringLiteral("250"));
        const QStringList closed = AfterClear(src, [&] { w->accept(); }, 7);
        QStringList typed = expected;
        typed[1] = QStringLiteral("REG:OVER:VOLT 250.0");
        EXPECT_EQ(closed, Cat({{"INST:COUP ALL"}, typed}));
        EXPECT_EQ(noCode(closed), QString());
    }
    // A decimal comma from the source is no entry of the operator's in any locale: the value stays.
    for (const auto& m : more) src.SetPhaseValue(QLatin1String(RegRow(m.setting).command).trimmed(), QLatin1String(m.reply));
    ResetSetupState();
    auto w = Load(RegControlProfile());
    EXPECT_EQ(w->txtSetting[RegUnderVolt]->text(), QStringLiteral("1,5"));
    EXPECT_EQ(w->txtSetting[RegCurr]->text(), QStringLiteral("-9.9E37"));
    EXPECT_TRUE(w->lblNote->text().contains(QStringLiteral("UNDER VOLT keeps 110.5: the source sent \"1,5\", not a number.")))
        << w->lblNote->text().toStdString();
    // Query reads again: a reading now clears its box's note and is taken.
    src.SetPhaseValue(QStringLiteral("REG:UND:VOLT"), QStringLiteral("115"));
    for (const auto& c : cases) src.SetPhaseValue(QLatin1String(RegRow(c.setting).command).trimmed(), QStringLiteral("2"));
    AfterClear(src, [&] { w->cmdQuerySettings_Click(); }, 8);
    EXPECT_TRUE(w->lblNote->isHidden());
    EXPECT_EQ(w->txtSetting[RegUnderVolt]->text(), QStringLiteral("2.0"));
    const QStringList closed = AfterClear(src, [&] { w->accept(); }, 7);
    EXPECT_EQ(closed.value(1), QStringLiteral("REG:UND:VOLT 2.0"));
    EXPECT_EQ(closed.value(6), QStringLiteral("REG:CURR 2.0"));
}

TEST_F(RegWindows, ExecuteQueryAndClosingSendTheWindowsLists)
{
    FakeSource& src = Connect(5, 4.4f);
    auto w = Load(RegControlProfile());
    w->chkPhase[1]->setChecked(false);
    w->chkPhase[2]->setChecked(false);
    for (int s = 0; s < kRegSettings; ++s) w->txtSetting[size_t(s)]->setText(RegBoxText(s, CurrentRegValues()[size_t(s)]));
    EXPECT_EQ(AfterClear(src, [&] { w->cmdExec_Click(); }, 8), Cat({{"INST:COUP NONE", "INST:NSEL 1"}, kSix}));
    EXPECT_EQ(src.PhaseValue(QStringLiteral("REG:CURR"), 1), QStringLiteral("10.0"));

    // An entry that is no number keeps the value, which is sent again.
    w->txtSetting[RegOverVolt]->setText(QStringLiteral("abc"));
    w->txtSetting[RegDelayF]->setText(QStringLiteral("6"));
    const QStringList sent = AfterClear(src, [&] { w->cmdExec_Click(); }, 8);
    EXPECT_TRUE(sent.contains(QStringLiteral("REG:OVER:VOLT 270.0")));
    EXPECT_TRUE(sent.contains(QStringLiteral("REG:DEL:FREQ 6.000")));

    w->optPhaz[2]->setChecked(true);
    EXPECT_EQ(AfterClear(src, [&] { w->cmdQuerySettings_Click(); }, 8), Cat({{"INST:COUP NONE", "INST:NSEL 3"}, kQueries}));

    // Closing programs the settings again: those phase C reported to the query.
    w->chkPhase[2]->setChecked(true);
    const QStringList closing = AfterClear(src, [&] { w->reject(); }, 15);
    EXPECT_EQ(closing, Cat({{"INST:COUP NONE", "INST:NSEL 1"}, kSix, {"INST:NSEL 3"}, kSix}));
}

TEST_F(RegWindows, TheDcWindowLeavesDFreqOutAndFollowsThePhaseMode)
{
    FakeSource& src = Connect(5, 4.4f);
    gPhaseMode = PhaseSingle;
    auto w = Load(DCRegControlProfile());
    // Single phase on the main window: only A.
    EXPECT_TRUE(w->chkPhase[0]->isChecked());
    EXPECT_FALSE(w->chkPhase[1]->isChecked());
    EXPECT_FALSE(w->chkPhase[2]->isEnabled());
    EXPECT_FALSE(w->optPhaz[1]->isEnabled());
    EXPECT_EQ(w->lblUnit[RegUnderVolt]->text(), QStringLiteral("VDC"));
    w->txtSetting[RegDFreq]->setText(QStringLiteral("1.25"));
    EXPECT_EQ(AfterClear(src, [&] { w->cmdExec_Click(); }, 6), Cat({{"INST:COUP ALL"}, kFive}));
    EXPECT_FLOAT_EQ(gRegDFreq, 1.25f);   // taken, not sent
    w->txtSetting[RegDFreq]->setText(QStringLiteral("3"));
    EXPECT_EQ(AfterClear(src, [&] { w->cmdQuerySettings_Click(); }, 7),
              Cat({{"INST:COUP NONE", "INST:NSEL 1"}, {"REG:UND:VOLT?", "REG:OVER:VOLT?", "REG:DEL:FREQ?", "REG:DEL:OUTP?", "REG:CURR?"}}));
    EXPECT_EQ(w->txtSetting[RegDFreq]->text(), QStringLiteral("3"));
    // Closing with A alone: per phase, dFREQ from the program-wide value (the box is not taken).
    QStringList six = kSix;
    six[2] = QStringLiteral("REG:DEV:FREQ 1.25");
    EXPECT_EQ(AfterClear(src, [&] { w->accept(); }, 8), Cat({{"INST:COUP NONE", "INST:NSEL 1"}, six}));

    // Three-phase: B and C can be ticked; Execute without A programs each ticked phase.
    gPhaseMode = PhaseThree;
    auto three = Load(DCRegControlProfile());
    EXPECT_TRUE(three->chkPhase[2]->isEnabled());
    three->chkPhase[0]->setChecked(false);
    three->chkPhase[1]->setChecked(false);
    EXPECT_EQ(AfterClear(src, [&] { three->cmdExec_Click(); }, 7), Cat({{"INST:COUP NONE", "INST:NSEL 3"}, kFive}));
    three->Form_QueryUnload();
}

TEST_F(RegWindows, SinglePhaseModelsSetAndQueryPhaseAOnly)
{
    FakeSource& src = Connect(11, 4.4f);
    gModelName = QStringLiteral("KQ15-1Ze");
    gPhaseMode = PhaseSingle;
    for (const RegWindowProfile* p : {&RegControlProfile(), &ACRegControlProfile(), &DCRegControlProfile()}) {
        SCOPED_TRACE(p->window);
        auto w = Load(*p);
        EXPECT_FALSE(w->chkPhase[1]->isEnabled());
        EXPECT_FALSE(w->chkPhase[2]->isChecked());
        EXPECT_FALSE(w->optPhaz[2]->isEnabled());
        const QStringList expected = p->dcProgramming ? Cat({{"INST:COUP ALL"}, kFive})
                                                      : Cat({{"INST:COUP NONE", "INST:NSEL 1"}, kSix});
        EXPECT_EQ(AfterClear(src, [&] { w->cmdExec_Click(); }, expected.size()), expected);
        w->Form_QueryUnload();
    }
}

TEST_F(RegWindows, RegenerateOnChecksRelayThenFrequencyAndOffIsNeverRefused)
{
    FakeSource& src = Connect(5, 4.4f);
    struct Case {
        const char* freq;
        const char* relay;
        QStringList messages;
    } cases[] = {
        {"40", "0", {kRegFrequencyMessage}},
        {"80", "0", {kRegFrequencyMessage}},
        {"abc", "0", {kRegFrequencyMessage}},
        {"40.01", "0", {}},
        {"79.99", "0", {}},
        {"35", "1", {kRegRelayMessage, kRegFrequencyMessage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.freq) + " relay " + c.relay);
        src.SetValue(QStringLiteral("freq"), QString::fromLatin1(c.freq));
        src.SetValue(QStringLiteral("outp"), QString::fromLatin1(c.relay));
        src.SetValue(QStringLiteral("regstat"), QStringLiteral("0"));
        auto w = Load(ACRegControlProfile());
        ClearMsgBoxLog();
        const QStringList sent = AfterClear(src, [&] { w->cmdRegenModeState_Click(); }, c.messages.isEmpty() ? 3 : 2);
        EXPECT_EQ(MsgBoxPrompts(), c.messages);
        for (const MsgBoxRequest& r : MsgBoxLog()) EXPECT_EQ(r.style, vbExclamation);
        const bool on = c.messages.isEmpty();
        EXPECT_EQ(gRegenModeFlag, on);
        EXPECT_EQ(w->RegenShownOn(), on);
        EXPECT_EQ(sent.contains(QStringLiteral("REG:STAT ON")), on);
        if (on) {
            ClearMsgBoxLog();
            EXPECT_TRUE(AfterClear(src, [&] { w->cmdRegenModeState_Click(); }, 1).contains(QStringLiteral("REG:STAT OFF")));
            EXPECT_FALSE(gRegenModeFlag);
            EXPECT_TRUE(MsgBoxLog().isEmpty());
        }
        w->Form_QueryUnload();
    }
}

// "Regenerate on" asked from code while another window's query waits for its reply: its relay and
// frequency questions cannot be asked there, so none of it runs: refused at once, the main window naming
// the exchange in use, and nothing reaches the source.
TEST_F(RegWindows, RegenerateOnAskedInsideAnotherStepsWaitIsRefusedAtOnce)
{
    FakeSource& src = Connect(5, 4.4f);
    src.SetValue(QStringLiteral("freq"), QStringLiteral("60"));
    src.SetValue(QStringLiteral("outp"), QStringLiteral("0"));
    src.SetValue(QStringLiteral("regstat"), QStringLiteral("0"));
    auto w = Load(ACRegControlProfile());
    ClearMsgBoxLog();
    const StartInWait s = StartWhileAQueryWaits(
        *link, [&] { w->cmdRegenModeState->click(); }, [] { return host().StatusText(1); });
    EXPECT_EQ(StartInWaitProblems(s), QString());
    EXPECT_FALSE(w->RegenShownOn());
    EXPECT_FALSE(gRegenModeFlag);
    w->Form_QueryUnload();
}

TEST_F(RegWindows, RelayButtonPerWindow)
{
    FakeSource& src = Connect(5, 4.4f);
    struct Case {
        const RegWindowProfile* window;
        QStringList wire, actions;
    } cases[] = {
        {&RegControlProfile(), {"OUTP:IMM OFF"}, {"optRelay(0)"}},
        {&DCRegControlProfile(), {}, {"optRelay(1)", "optRelay(0)"}},
        {&ACRegControlProfile(), {}, {"optRelay(0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window->window);
        src.SetValue(QStringLiteral("OUTP:IMM:REPLY"), QStringLiteral("1"));
        auto w = Load(*c.window);
        Host fresh;
        InstallHost(&fresh);
        src.ClearLog();
        w->cmdOutputState_Click();
        EXPECT_FALSE(gRegenOutputRFlag);
        EXPECT_FALSE(w->OutputShownOn());
        EXPECT_EQ(w->cmdOutputState->text(), QStringLiteral("OUTPUT RELAY OFF"));
        EXPECT_EQ(Traffic(c.wire.size()), c.wire);
        EXPECT_EQ(fresh.PanelActions(), c.actions);
        InstallHost(&panel);
        w->Form_QueryUnload();
    }
}

TEST_F(RegWindows, SimulationKeepsTheFlagsInTheWindowsSectionAndSendsNothing)
{
    gRegDelayF = 5;
    struct Case {
        const RegWindowProfile* window;
        const char* section;
        const char* dFreqAtLoad;
    } cases[] = {
        {&RegControlProfile(), "RegSinkSettings", "0.50"},
        {&DCRegControlProfile(), "DCRegSinkSettings", "0.50"},
        {&ACRegControlProfile(), "ACRegSinkSettings", "0.75"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window->window);
        const QString section = QLatin1String(c.section);
        gRegDFreq = 0.75f;
        gRegDelayF = 5;
        WriteRegFlag(section, QStringLiteral("RegenModeFlag"), true);
        gOutputOn = 1;   // the main window's relay is closed
        gFreq = 50;
        auto w = Load(*c.window);
        EXPECT_EQ(w->txtSetting[RegDFreq]->text(), QLatin1String(c.window->simLoadShowsDFreq ? "0.75" : "0.50"));
        EXPECT_TRUE(gRegenModeFlag);
        EXPECT_TRUE(gRegenOutputRFlag);   // follows the relay buttons
        EXPECT_TRUE(w->OutputShownOn());
        EXPECT_EQ(w->cmdRegenModeState->text(), QStringLiteral("REGENERATE CONTROL STATE ON"));

        // Execute takes the entries; Query shows them back in their formats.
        w->txtSetting[RegDelayF]->setText(QStringLiteral("5"));
        w->txtSetting[RegDelayF]->setText(QStringLiteral("6"));
        w->cmdExec_Click();
        w->txtSetting[RegDelayF]->clear();
        w->cmdQuerySettings_Click();
        EXPECT_EQ(w->txtSetting[RegDelayF]->text(), QStringLiteral("6.000"));

        // Regenerate off, relay open, then closing stores both flags at once.
        w->cmdRegenModeState_Click();
        w->cmdOutputState_Click();
        EXPECT_EQ(gOutputOn, 0);
        w->accept();
        EXPECT_EQ(Stored(section + QStringLiteral("/RegenModeFlag")), QStringLiteral("False"));
        EXPECT_EQ(Stored(section + QStringLiteral("/RegenOutputRFlag")), QStringLiteral("False"));
        EXPECT_TRUE(MsgBoxLog().isEmpty());
    }
}

TEST_F(RegWindows, TheDcWindowLeavesTheMainWindowAtCcWithAlcOffAroundRegenerate)
{
    gOutputOn = 0;
    gCurrProt = 1;
    auto w = Load(DCRegControlProfile());
    gFreq = 400;   // the DC window makes no frequency check
    w->cmdRegenModeState_Click();
    EXPECT_TRUE(gRegenModeFlag);
    EXPECT_EQ(panel.PanelActions(), (QStringList{"chkALC(0)", "optProt(1)", "optProt(0)"}));
    EXPECT_EQ(gAlcState, AlcOff);
    EXPECT_EQ(gCurrProt, 0);
    w->cmdRegenModeState_Click();
    EXPECT_EQ(panel.PanelActions().mid(3), (QStringList{"optProt(1)", "optProt(0)"}));
}

TEST_F(RegWindows, EachWindowPassesTheWindowCheck)
{
    for (const RegWindowProfile* p : {&RegControlProfile(), &DCRegControlProfile(), &ACRegControlProfile()}) {
        auto w = Load(*p);
        EXPECT_WINDOW_OK(w.get());
        SaveWindowImage(w.get(), QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_%1.png")).arg(QLatin1String(p->window)));
        w->cmdRegenModeState_Click();   // shows ON, red
        SaveWindowImage(w.get(), QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_%1_on.png")).arg(QLatin1String(p->window)));
        EXPECT_WINDOW_OK(w.get());
    }
}

// On a source that answers nothing, a loaded window (AC and DC) keeps every setting, the regenerate state
// and the relay as they were, and its note names each that was not read; "Regenerate on" is refused as for a
// closed relay, with nothing sent. Under another window's run the same holds, the note naming the run.
TEST_F(RegWindows, ASilentSourceOrAnotherWindowsRunChangesNoSettingAndTheNoteNamesWhatWasNotRead)
{
    FakeSource& src = Connect(5, 4.4f);
    QWidget runWindow;
    runWindow.setWindowTitle(QStringLiteral("Output Sequencer"));
    bool running = false;
    const RunRegistration registration{&runWindow, RunKind::Run, [&running] { return running; }, [] {}};
    Clock::SetSpeed(40);   // the lost queries' time-outs
    for (const bool underRun : {false, true}) {
        for (const RegWindowProfile* window : {&ACRegControlProfile(), &DCRegControlProfile()}) {
            SCOPED_TRACE(std::string(window->window) + (underRun ? " under a run" : " silent"));
            gRegenModeFlag = true;
            gRegenOutputRFlag = false;
            const RegValues before = CurrentRegValues();
            FakeFaults silent;
            silent.silent = !underRun;
            src.SetFaults(silent);
            running = underRun;
            src.ClearLog();
            // Opened and clicked as the window's own handlers.
            auto w = std::make_unique<frmRegControl>(*window);
            {
                const WindowHandlerScope handler(w.get());
                w->Form_Load();
                w->Form_Activate();
            }
            EXPECT_EQ(CurrentRegValues(), before);
            EXPECT_TRUE(gRegenModeFlag);
            EXPECT_TRUE(w->RegenShownOn());
            EXPECT_FALSE(gRegenOutputRFlag);
            const QString note = w->lblNote->text();
            EXPECT_FALSE(w->lblNote->isHidden());
            EXPECT_TRUE(note.contains(QStringLiteral("The regenerate state stays as shown: "))) << note.toStdString();
            EXPECT_TRUE(note.contains(QStringLiteral("The output relay stays as shown: "))) << note.toStdString();
            EXPECT_TRUE(note.contains(underRun ? QStringLiteral("Output Sequencer") : QStringLiteral("no reply"))) << note.toStdString();
            if (underRun) {
                EXPECT_TRUE(src.Lines().isEmpty()) << src.Lines().join(QLatin1String(" | ")).toStdString();
            }
            // Regenerate on: no relay state read refuses, as a closed relay does.
            gRegenModeFlag = false;
            ClearMsgBoxLog();
            src.ClearLog();
            {
                const WindowHandlerScope handler(w.get());
                w->cmdRegenModeState_Click();
            }
            EXPECT_TRUE(MsgBoxPrompts().contains(QLatin1String(kRegRelayMessage)));
            EXPECT_FALSE(gRegenModeFlag);
            for (const QString& l : src.Lines()) EXPECT_FALSE(l.startsWith(QLatin1String("REG:STAT ON"), Qt::CaseInsensitive));
            running = false;
            src.SetFaults({});
            w->Form_QueryUnload();
        }
    }
}
