#include "transients/macro_logic.h"
#include "io/programreset.h"

#include "fakesource/fakelink.h"
#include "sourcelog.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A window stand-in: the entry list, its selection and what the run shows.
struct MacroBench {
    QStringList entries;
    int selection = -1;
    bool errorCheck = false;
    bool loop = false;
    QString response = QStringLiteral("(untouched)");
    QStringList statuses;
    QList<float> waits;        // seconds of delay directives, then ms of the fixed waits (negated)
    MacroRunState state;
    std::function<void()> onEvents;

    // A new bench for the next case (the run's state is the same object, back to its start).
    void Reset()
    {
        entries.clear();
        selection = -1;
        errorCheck = loop = false;
        response = QStringLiteral("(untouched)");
        statuses.clear();
        waits.clear();
        state.abort = state.halt = false;
        state.readRegister.clear();
        state.failure.clear();
        onEvents = nullptr;
    }

    MacroServices Services()
    {
        MacroServices s = DefaultMacroServices();
        s.count = [this] { return int(entries.size()); };
        s.entry = [this](int i) { return entries.at(i); };
        s.selected = [this] { return selection; };
        s.select = [this](int i) { selection = (i >= 0 && i < entries.size()) ? i : -1; };
        s.errorCheck = [this] { return errorCheck; };
        s.loop = [this] { return loop; };
        s.setResponse = [this](const QString& t) { response = t; };
        s.setStatus = [this](const QString& t) { statuses << t; };
        s.waitSeconds = [this](float sec) { waits << sec; };
        s.delayMs = [this](float ms) { waits << -ms; };
        s.doEvents = [this] { if (onEvents) onEvents(); };
        return s;
    }
};

class MacroRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        gFirmwareRevNum = 4.4f;   // new syntax: commands go out as written
        Clock::SetSpeed(20);
        ASSERT_TRUE(link.UseLan());
        link.Source().ClearLog();
        ClearMsgBoxLog();
    }
    void TearDown() override
    {
        SetMsgBoxResponder(nullptr);
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }
    // The lines the source received, without the error-queue reads.
    QStringList Sent(qsizetype atLeast = 0)
    {
        link.Source().WaitForLines(int(atLeast), 2000);
        QStringList out;
        for (const QString& l : link.Source().Lines())
            if (!l.startsWith(QLatin1String("*esr?"), Qt::CaseInsensitive) &&
                !l.startsWith(QLatin1String("SYST:ERR?"), Qt::CaseInsensitive))
                out << l;
        return out;
    }
    FakeLink link;
};

struct LineCase {
    const char* name;
    QStringList lines;            // executed in order as entries 0, 1, ...
    QStringList sent;             // what reaches the source (error-queue reads left out)
    QString response;             // the response label afterwards
    QList<float> waits;
    QString lastStatus;           // empty: no status text
    QString boxTitle;             // the one box shown, empty when none
    QString inputAnswer{};
    int promptAnswer = vbOK;
    bool pushError = false;
    bool errorCheck = false;
    bool abort = false;
    bool halt = false;
};

TEST_F(MacroRun, EachKindOfLine)
{
    const QString untouched = QStringLiteral("(untouched)");
    const QString prog = QString::fromLatin1(kMacroInProgress);
    const QList<LineCase> cases{
        {"command", {"volt 120;:outp on"}, {"volt 120;:outp on"}, untouched, {}, {}, {}},
        {"query", {"*IDN?"}, {"*IDN?"}, "KORVANTH,KQ3000iX,12345,REV 4.40", {}, {}, {}},
        {"comment", {"#PROMPT(Don't touch)"}, {}, untouched, {}, {}, {}},
        {"halt before prompt", {"#PROMPT(Halt now)"}, {}, untouched, {}, {}, {}, {}, vbOK, false, false, false, true},
        {"delay before prompt", {"#PROMPT(Delay the load)"}, {}, untouched, {0.0f}, prog, {}},
        {"delay", {"#DELAY 2.5"}, {}, untouched, {2.5f}, prog, {}},
        {"delay of no number", {"#DELAY x"}, {}, untouched, {0.0f}, prog, {}},
        {"no blank is no delay", {"#delay5"}, {"delay5"}, untouched, {}, {}, {}},
        {"*RST", {"*RST"}, {"*RST"}, untouched, {-5000.0f}, prog, {}},
        {"*TST", {"*TST"}, {"*TST"}, untouched, {-10000.0f}, prog, {}},
        {"*SAV", {"*SAV 1"}, {"*SAV 1"}, untouched, {-2000.0f}, prog, {}},
        {"*RCL", {"*RCL 1"}, {"*RCL 1"}, untouched, {-2000.0f}, prog, {}},
        {"*RST and *TST", {"*RST;*TST"}, {"*RST;*TST"}, untouched, {-10000.0f}, prog, {}},
        // The fake source does not know "*TST?": it has no wait, and a query without a reply ends the run.
        {"*TST? has no wait", {"*TST?"}, {"*TST?"}, QString(), {}, {},
         "Macro Runtime Error at entry #0", {}, vbOK, false, false, true},
        {"read then write", {"#READ(*IDN?)", "#WRITE(volt:offs )"},
         {"*IDN?", "volt:offs KORVANTH,KQ3000iX,12345,REV 4.40"}, "KORVANTH,KQ3000iX,12345,REV 4.40", {}, {}, {}},
        {"write before read", {"#WRITE(volt:offs 1)"}, {"volt:offs 1"}, untouched, {}, {}, {}},
        {"input answered", {"#INPUT(Enter voltage,volt)"}, {"volt 115"}, untouched, {}, {}, "Parameter Input", "115"},
        {"input unanswered", {"#INPUT(Enter voltage,volt)"}, {}, untouched, {}, {}, "Parameter Input", ""},
        {"other directive", {"#XYZ"}, {"XYZ"}, untouched, {}, {}, {}},
        {"directive query", {"#*IDN?"}, {"*IDN?"}, "KORVANTH,KQ3000iX,12345,REV 4.40", {}, {}, {}},
        {"stop on error, none", {"#STOP ON ERROR"}, {}, untouched, {}, {}, {}},
        {"stop on error, one", {"#STOP ON ERROR"}, {}, "-222,\"Data out of range\"\r\n", {}, {}, {}, {}, vbOK, true,
         false, true},
        {"prompt cancelled", {"#PROMPT(Load the UUT)"}, {}, untouched, {}, {}, "Operator Prompt #0", {}, vbCancel,
         false, false, true},
        {"error check", {"volt 120"}, {"volt 120"}, untouched, {}, {}, "Macro Runtime Error at entry #0", {}, vbOK,
         true, true},
        {"prompt without text", {"#PROMPT("}, {}, untouched, {}, {}, {}},
        {"save without comma", {"#SAVE(x.txt)"}, {}, untouched, {}, {}, {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each line starts on a link in step (a line before may have asked what the source does not answer).
        ResetExchange();
        link.Source().ClearLog();
        link.Source().ClearStatus();
        while (!link.Source().ErrorQueue().isEmpty()) link.Source().PopError();
        ClearMsgBoxLog();
        if (c.pushError) link.Source().PushError(-222, QStringLiteral("Data out of range"));
        SetMsgBoxResponder([&](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            a.button = r.isInput ? vbOK : c.promptAnswer;
            a.text = c.inputAnswer;
            a.cancelled = r.isInput && c.inputAnswer.isEmpty();
            return a;
        });
        MacroBench bench;
        bench.entries = c.lines;
        bench.errorCheck = c.errorCheck;
        const MacroServices s = bench.Services();
        for (int i = 0; i < c.lines.size(); ++i) ExecMacroLine(i, bench.state, s);
        EXPECT_EQ(Sent(c.sent.size()), c.sent);
        EXPECT_EQ(bench.response, c.response);
        EXPECT_EQ(bench.waits, c.waits);
        EXPECT_EQ(bench.statuses.isEmpty() ? QString() : bench.statuses.last(), c.lastStatus);
        if (!c.waits.isEmpty() && !c.lastStatus.isEmpty()) {
            EXPECT_TRUE(bench.statuses.first().startsWith("Executing "));
        }
        EXPECT_EQ(MsgBoxLog().isEmpty() ? QString() : MsgBoxLog().last().title, c.boxTitle);
        EXPECT_EQ(bench.state.abort, c.abort);
        EXPECT_EQ(bench.state.halt, c.halt);
        EXPECT_EQ(bench.selection, c.lines.isEmpty() ? -1 : int(c.lines.size()) - 1);
    }
}

TEST_F(MacroRun, DelayTextsShowTheSeconds)
{
    MacroBench bench;
    bench.entries = {"#DELAY 2.5", "*TST"};
    const MacroServices s = bench.Services();
    ExecMacroLine(0, bench.state, s);
    ExecMacroLine(1, bench.state, s);
    QLocale locale;
    EXPECT_EQ(bench.statuses, (QStringList{"Executing " + locale.toString(2.5) + " sec delay...",
                                           kMacroInProgress, "Executing 10 sec delay...", kMacroInProgress}));
}

TEST_F(MacroRun, SaveDirectiveAppendsAZonedLine)
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    MacroBench bench;
    bench.entries = {"a", "b", "c", "#SAVE(out.txt,*IDN?)"};
    const MacroServices s = bench.Services();
    ExecMacroLine(3, bench.state, s);
    ExecMacroLine(3, bench.state, s);
    QFile f(dir.filePath("out.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray line = "3             *IDN?         KORVANTH,KQ3000iX,12345,REV 4.40\r\n";
    EXPECT_EQ(f.readAll(), line + line);
    EXPECT_EQ(bench.response, "(untouched)");
    QDir::setCurrent(old);
    EXPECT_EQ(MacroSaveLine(12, "12345678901234", "r"), "12            12345678901234              r\r\n");
}

// A run writes exactly its lines and directives: the operator's own command stream. With "Error Check"
// unticked nothing of its own goes first (an entry that reads the queue finds what came before the run);
// ticked, the queue is read and emptied first, so the first entry's check is not blamed for an older error.
TEST_F(MacroRun, TheRunWritesOnlyItsLinesTheQueueEmptiedFirstOnlyWithErrorCheck)
{
    QTemporaryDir dir;
    const QString saved = dir.filePath("saved.txt");
    for (const bool errorCheck : {false, true}) {
        SCOPED_TRACE(errorCheck);
        ResetExchange();
        link.Source().ClearStatus();
        link.Source().ClearLog();
        ClearMsgBoxLog();
        // Left by someone else before the run.
        link.Source().PushError(-222, QStringLiteral("Data out of range"));
        MacroBench bench;
        bench.entries = {"volt?", "#WRITE(volt:offs )", "#SAVE(" + saved + ",*idn?)", "#XYZ", "#STOP ON ERROR"};
        bench.errorCheck = errorCheck;
        RunMacro(bench.state, bench.Services());
        QStringList lines;
        for (const QString& l : link.Source().Lines()) lines << l.trimmed();
        const QStringList own{"volt?", "volt:offs", "*idn?", "XYZ"};
        if (!errorCheck) {
            // The lines, then the stop-on-error's read, which finds the older error and the one "XYZ" made.
            EXPECT_EQ(lines.mid(0, 5), own + QStringList{"*esr?"}) << lines.join(" | ").toStdString();
            EXPECT_TRUE(bench.response.contains("-222,\"Data out of range\"")) << bench.response.toStdString();
            EXPECT_TRUE(bench.response.contains("-113")) << bench.response.toStdString();
            EXPECT_EQ(bench.statuses.last(), kMacroAborted);
            EXPECT_TRUE(MsgBoxLog().isEmpty());
        } else {
            // The queue emptied first; then each line with its check; only "XYZ" is blamed, as entry #3.
            ASSERT_GE(lines.size(), 3);
            EXPECT_EQ(lines.mid(0, 3), QStringList({"*esr?", "SYST:ERR?", "SYST:ERR?"})) << lines.join(" | ").toStdString();
            EXPECT_EQ(WithoutErrorQueueReads(lines), own) << lines.join(" | ").toStdString();
            ASSERT_EQ(MsgBoxLog().size(), 1);
            EXPECT_EQ(MsgBoxLog()[0].title, "Macro Runtime Error at entry #3");
            EXPECT_FALSE(MsgBoxLog()[0].prompt.contains("-222")) << MsgBoxLog()[0].prompt.toStdString();
            EXPECT_EQ(bench.statuses.last(), kMacroCompleted);
        }
    }
}

// A source that stops answering a query or a check of a run or a step ends it naming the lost source and the
// way back in the status and the entry's box; the response shows no reply.
TEST_F(MacroRun, ALostSourceEndsTheRunOrStepNamingItAndTheWayBack)
{
    const struct {
        const char* name;
        bool step;
        bool errorCheck;
        const char* silentAt;
        int count;
    } cases[] = {
        {"a run's query", false, false, "volt?", 1},
        {"a run's check", false, true, "*esr?", 2},   // the first empties the queue before the run
        {"a step's query", true, false, "volt?", 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ResetExchange();
        link.Source().SetFaults({});
        link.Source().ClearStatus();
        link.Source().ClearLog();
        ClearMsgBoxLog();
        FakeFaults f;
        f.silentAt = QLatin1String(k.silentAt);
        f.silentAtCount = k.count;
        link.Source().SetFaults(f);
        MacroBench bench;
        bench.entries = {"volt?", "volt 1"};
        bench.selection = 0;
        bench.errorCheck = k.errorCheck;
        if (k.step) StepMacro(bench.state, bench.Services());
        else RunMacro(bench.state, bench.Services());
        // The program's own check is named as such, never as a query of the operator's.
        const QString cause = k.errorCheck ? QStringLiteral("the source did not answer the program's check")
                                           : QStringLiteral("no reply from the source to \"%1\"").arg(QLatin1String(k.silentAt));
        const QString lost = QStringLiteral("ERROR: Source lost: ") + cause + QStringLiteral(". ") + QLatin1String(kWayBackText);
        EXPECT_EQ(bench.response, QString());   // no reply came
        ASSERT_FALSE(bench.statuses.isEmpty());
        EXPECT_EQ(bench.statuses.last(), lost);
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog()[0].prompt, lost);
        EXPECT_EQ(MsgBoxLog()[0].title, "Macro Runtime Error at entry #0");
        // Nothing more is written after the line left unanswered.
        EXPECT_FALSE(SourceCommands(link.Source()).contains("volt 1"));
    }
}

// The runs, over plain commands so that nothing waits.
class MacroRunner : public ::testing::Test {
protected:
    MacroBench bench;
    QStringList executed;
    MacroServices Services()
    {
        MacroServices s = bench.Services();
        s.send = [this](RunOutcome&, const QString& c) { executed << c; };
        s.query = [this](RunOutcome&, const QString& q) { executed << q; return QString(); };
        s.discardErrors = [](RunOutcome&) { return false; };
        return s;
    }
};

TEST_F(MacroRunner, RunsFromTheSelectedEntry)
{
    bench.entries = {"a", "b", "c"};
    bench.selection = 1;
    RunMacro(bench.state, Services());
    EXPECT_EQ(executed, (QStringList{"b", "c"}));
    EXPECT_EQ(bench.selection, 1);
    EXPECT_EQ(bench.statuses, (QStringList{kMacroInProgress, kMacroCompleted}));
}

TEST_F(MacroRunner, NoSelectionRunsAllAndEndsWithNone)
{
    bench.entries = {"a", "b"};
    RunMacro(bench.state, Services());
    EXPECT_EQ(executed, (QStringList{"a", "b"}));
    EXPECT_EQ(bench.selection, -1);
}

TEST_F(MacroRunner, LoopsFromTheStartUntilAbortAfterTheCurrentLine)
{
    bench.entries = {"a", "b", "c"};
    bench.selection = 1;
    bench.loop = true;
    int events = 0;
    bench.onEvents = [&] { if (++events == 5) bench.state.abort = true; };
    RunMacro(bench.state, Services());
    EXPECT_EQ(executed, (QStringList{"b", "c", "b", "c", "b"}));
    EXPECT_EQ(bench.selection, 1);
    EXPECT_EQ(bench.statuses.last(), kMacroAborted);
}

TEST_F(MacroRunner, HaltLeavesTheSelectionOnTheNextEntry)
{
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        executed.clear();
        bench.Reset();
        bench.entries = {"a", "#HALT", "c"};
        bench.loop = loop;
        RunMacro(bench.state, Services());
        EXPECT_EQ(executed, (QStringList{"a"}));
        EXPECT_EQ(bench.selection, 2);
        EXPECT_FALSE(bench.state.halt);
        EXPECT_EQ(bench.statuses.last(), kMacroCompleted);
    }
    // a halt on the last entry leaves the selection on it
    executed.clear();
    bench.Reset();
    bench.entries = {"a", "#HALT"};
    RunMacro(bench.state, Services());
    EXPECT_EQ(bench.selection, 1);
}

TEST_F(MacroRunner, StepAndEmptyList)
{
    bench.entries = {"a", "b"};
    bench.selection = 0;
    StepMacro(bench.state, Services());
    EXPECT_EQ(bench.selection, 1);
    StepMacro(bench.state, Services());
    EXPECT_EQ(bench.selection, 1);
    EXPECT_EQ(executed, (QStringList{"a", "b"}));

    MacroBench empty;
    MacroServices s = empty.Services();
    RunMacro(empty.state, s);
    StepMacro(empty.state, s);
    EXPECT_TRUE(empty.statuses.isEmpty());
}

} // namespace
