// The command exchange against the fake source: exact bytes, pacing by kind of command on every
// interface, old-syntax rewriting, the error queue, the re-entrancy rules, the retry, simulation.
#include "fakesource/fakelink.h"
#include "io/programreset.h"
#include "common/qtprinters.h"
#include "io/busmonitor.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "io/owedreply.h"
#include "io/serialtransport.h"
#include "common/timescale.h"
#include "common/testutil.h"
#include "core/globals.h"
#include "core/host.h"
#include "io/interfaceobjects.h"
#include "io/transportsteps.h"
#include "platform/events/clock.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>
#include <QTimer>
#include <clocale>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct PacingRow {
    const char* command;
    int rs232, gpib, lan;   // wait after the command delay, in ms; -1 = gCmdDelay
    int extra;              // further wait in ms (before the error read)
};

constexpr int kCmdDelay = 20;

// Every row of the pacing table and its neighbours.
const PacingRow kPacingRows[] = {
    {"VOLT:RANG 1", 2500, 2200, 1200, 0},
    {"trac:del 1", 2500, 2200, 1200, 0},
    {"trac:def 1,2", 1500, 1200, 1200, 0},
    {"lim:volt 300", 1500, 1200, 1200, 0},
    {"SOURCE:MODE AC", 1500, 1200, 1200, 0},
    {"sour:mode ac", -1, -1, -1, 0},          // not "SOURCE:MODE"
    {"volt 10.5", -1, -1, -1, 0},
    {"pons:alc on", -1, -1, -1, 3 * kCmdDelay},
};

int Expected(const PacingRow& row, int iface)
{
    const int v = iface == InterfaceRs232 ? row.rs232 : iface == InterfaceLan ? row.lan : row.gpib;
    return kCmdDelay + (v < 0 ? kCmdDelay : v) + row.extra;
}

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        BusMonitor::Instance().Reset();
        gCmdDelay = kCmdDelay;
        gLanRecDelay = 0;
        gFirmwareRevNum = 4.4;   // new syntax unless a test says otherwise
        host().SetStatusText(1, QString());
        link.Source().SetLenient(true);
        // Only the pacing counts here: a delete of any register is taken.
        link.Source().Register(QStringLiteral("TRACe:DELete"), [](FakeSource&, const ScpiCommand&) {});
    }
    void TearDown() override { Clock::SetSpeed(1); }

    // Sends each row and checks the bytes and the program's wait between the command and the error read.
    void CheckPacing(int iface)
    {
        Clock::SetSpeed(4);
        for (const PacingRow& row : kPacingRows) {
            SCOPED_TRACE(row.command);
            ExpectPacedSend(QString::fromLatin1(row.command), Expected(row, iface));
        }
        // The last row's bytes, line feeds included.
        EXPECT_EQ(link.Source().ReceivedBytes(), QByteArray("pons:alc on\n*esr?\n"));
    }

    // Sends `command` and checks that the source saw it, then the error read `expectedMs` (clock ms) later.
    //
    // Two measures, so that a loaded machine cannot fail a sound program:
    // - From the clock just before the call to the error read's arrival, the program waited the whole
    //   pacing, whatever the scheduling: checked exactly on every attempt (a short pacing fails here).
    // - The gap between the two lines at the source tells a wait before the command from one after it, and a
    //   long pacing from a right one; the command's late delivery and the program's late wake-up only blur
    //   it, so the gap must fit its window in one of a few attempts. The window is narrower than the 300 ms
    //   that tell one interface's column of the table from another's.
    void ExpectPacedSend(const QString& command, int expectedMs)
    {
        constexpr int kEarly = 50, kLate = 250, kAttempts = 4;
        std::vector<qint64> gaps;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            link.Source().ClearLog();
            const qint64 start = Clock::NowMs();
            EXPECT_EQ(SendCommand(0, command), QString());
            const auto log = link.Source().Log();
            ASSERT_EQ(log.size(), 2);
            EXPECT_EQ(log[0].raw, command.toLatin1());
            EXPECT_EQ(log[1].raw, QByteArray("*esr?"));
            // The clock is read in whole ms on both sides: allow one for the rounding.
            if (log[1].timeMs - start < expectedMs - 1) {
                ADD_FAILURE() << "the error read came " << log[1].timeMs - start << " ms after the call, "
                              << "expected at least " << expectedMs;
                return;
            }
            const qint64 gap = log[1].timeMs - log[0].timeMs;
            gaps.push_back(gap);
            if (gap >= expectedMs - kEarly && gap <= expectedMs + kLate) return;
        }
        ADD_FAILURE() << "no gap within [" << expectedMs - kEarly << ", " << expectedMs + kLate << "] ms: "
                      << ::testing::PrintToString(gaps);
    }

    FakeLink link;
};

} // namespace

TEST_F(ExchangeTest, PacingOnLan)
{
    ASSERT_TRUE(link.UseLan());
    CheckPacing(InterfaceLan);
}

TEST_F(ExchangeTest, PacingOnSerial)
{
    ASSERT_TRUE(link.UseSerial(2));
    CheckPacing(InterfaceRs232);
}

TEST_F(ExchangeTest, PacingOnNiGpib)
{
    link.UseNiGpib(5);
    CheckPacing(InterfaceNiGpib);
    EXPECT_TRUE(host().FrontPanelLockTicked());   // ticked before the first GPIB traffic
    for (const auto& c : link.Gpib().Calls())
        if (c.name == QLatin1String("Send")) {
            EXPECT_EQ(c.address, 5);
            EXPECT_EQ(c.value, Gpib::NLend);
        }
}

TEST_F(ExchangeTest, PacingOnSiclGpib)
{
    link.UseSicl(4);
    CheckPacing(InterfaceSiclGpib);
    EXPECT_EQ(gWriteCount, int16_t(QByteArray("*esr?").size() + 1));
}

TEST_F(ExchangeTest, ArrayCommandsWaitLongerOnLan)
{
    ASSERT_TRUE(link.UseLan());
    Clock::SetSpeed(4);
    ExpectPacedSend(QStringLiteral("meas:array:mode bin"), 2 * kCmdDelay + 500);
    // SendCommandNoCheck waits the same 500 ms after ":ARR" and nothing for other text.
    const qint64 start = Clock::NowMs();
    SendCommandNoCheck(0, QStringLiteral("MEAS:ARR:MODE ASC"));
    EXPECT_GE(Clock::NowMs() - start, kCmdDelay + 500);
}

TEST_F(ExchangeTest, OldSyntaxAddsABlankAndWaitToQueries)
{
    ASSERT_TRUE(link.UseLan());
    gFirmwareRevNum = 3.2;
    gLogCommands = gLogResponses = true;
    link.Source().Register(QStringLiteral("MEASure:VOLTage:AC?"), [](FakeSource& s, const ScpiCommand&) {
        s.Reply(QStringLiteral("119.8"));
    });
    EXPECT_EQ(SendCommand(0, QStringLiteral("outp off")), QString());
    EXPECT_EQ(QueryCommand(0, QStringLiteral("meas:volt:ac?"), 2), QStringLiteral("119.8"));
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*idn?"), 2), link.Source().Profile().identity);
    EXPECT_EQ(link.Source().Lines(), (QStringList{"outp off ", "*esr? ", "meas:volt:ac?;*wai ", "*idn? "}));
    const QStringList lines = BusMonitor::Instance().Lines();
    EXPECT_EQ(lines.value(0), QStringLiteral("outp off"));            // as the caller gave it
    EXPECT_EQ(lines.value(3), QStringLiteral("meas:volt:ac?;*wai "));  // as sent
    EXPECT_EQ(lines.value(4), QStringLiteral("<-- 119.8"));

    // Model codes 11, 12 and 23 take the new syntax whatever their firmware.
    for (int model : {11, 12, 23}) {
        gModelIndex = model;
        EXPECT_TRUE(UsesNewSyntax()) << model;
    }
    gModelIndex = 5;
    EXPECT_FALSE(UsesNewSyntax());
    gFirmwareRevNum = 4.0;
    EXPECT_TRUE(UsesNewSyntax());
}

TEST_F(ExchangeTest, ErrorQueueTextIsEveryEntryWithCrLf)
{
    ASSERT_TRUE(link.UseLan());
    FakeFaults f;
    f.errorAfter = QStringLiteral("volt 999");
    f.errorCode = -222;
    link.Source().SetFaults(f);
    link.Source().Register(QStringLiteral("VOLTage"), [](FakeSource& s, const ScpiCommand&) {
        s.PushError(-221, QStringLiteral("Settings conflict"));
    });
    EXPECT_EQ(SendCommand(0, QStringLiteral("volt 999")),
              QStringLiteral("-221,\"Settings conflict\"\r\n-222,\"Data out of range\"\r\n"));
    EXPECT_EQ(link.Source().Lines(), (QStringList{"volt 999", "*esr?", "SYST:ERR?", "SYST:ERR?", "SYST:ERR?"}));
}

TEST_F(ExchangeTest, ErrorQueueIsReadOnlyForErrorBitsOrARegisterValueThatIsNone)
{
    ASSERT_TRUE(link.UseLan());
    // A reply that is no register value (0..255) counts as an error: the queue says what went wrong.
    const struct {
        const char* esr;
        bool readsQueue;
    } cases[] = {{"1", false}, {"128", false}, {"", false}, {"255", true}, {"4", true},
                 {"abc", true}, {"1e10", true}, {"1e16", true}, {"-4", true}, {"256", true}, {"2.5", true}};
    for (const auto& c : cases) {
        link.Source().ClearLog();
        const char* esr = c.esr;
        link.Source().Register(QStringLiteral("*ESR?"), [esr](FakeSource& s, const ScpiCommand&) {
            s.Reply(QString::fromLatin1(esr));
        });
        SetLanTimeout(esr[0] ? 10000 : 100);
        EXPECT_EQ(GetSourceErrors(), QString()) << esr;
        EXPECT_EQ(link.Source().Lines(),
                  c.readsQueue ? (QStringList{"*esr?", "SYST:ERR?"}) : QStringList{"*esr?"}) << esr;
    }
}

TEST_F(ExchangeTest, ErrorQueueReadStopsAfter32Entries)
{
    ASSERT_TRUE(link.UseLan());
    gCmdDelay = 0;
    link.Source().Register(QStringLiteral("*ESR?"), [](FakeSource& s, const ScpiCommand&) { s.Reply(QStringLiteral("32")); });
    link.Source().Register(QStringLiteral("SYSTem:ERRor?"), [](FakeSource& s, const ScpiCommand&) {
        s.Reply(QStringLiteral("-100,\"Command error\""));
    });
    const QString text = GetSourceErrors();
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), kMaxErrorReads);
    EXPECT_EQ(link.Source().Lines().count(QStringLiteral("SYST:ERR?")), kMaxErrorReads);
    EXPECT_TRUE(host().StatusText(1).contains(QStringLiteral("32")));
}

TEST_F(ExchangeTest, SendsWhileAQueryWaitsAreQueuedAndGoOutInOrderWhenItReturns)
{
    ASSERT_TRUE(link.UseLan());
    FakeFaults f;
    f.replyDelayMs = 1000;   // long enough that the nested calls below run while the query waits
    link.Source().SetFaults(f);
    QString nestedSend = QStringLiteral("not run");
    QString nestedQuery = QStringLiteral("not run");
    QStringList shown;   // what a window shows, in the order it shows it
    bool flagsKept = false, inUse = false;
    qint64 sendTook = -1;
    QTimer::singleShot(50, [&] {
        const qint64 start = Clock::NowMs();
        nestedSend = SendCommand(0, QStringLiteral("outp on"));
        sendTook = Clock::NowMs() - start;
        nestedQuery = QueryCommand(0, QStringLiteral("*opt?"), 2);
        SendCommandNoCheck(0, QStringLiteral("abort"));
        SendCommandNoCheckThen(0, QStringLiteral("outp 0"), [&] { shown << QStringLiteral("relay open"); });
        SendCommandThen(0, QStringLiteral("volt 10"), [&](const QString& r) { shown << QStringLiteral("volt:") + r; });
        inUse = ExchangeInUse();
        flagsKept = ExchangeWaitingQuery() == QStringLiteral("*idn?");
        shown << QStringLiteral("handler ended");
    });
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*idn?"), 2), link.Source().Profile().identity);
    EXPECT_EQ(nestedSend, QString::fromLatin1(kCommandQueued));
    EXPECT_LT(sendTook, ScaledMs(100));   // queued at once: no wait behind the query
    EXPECT_EQ(nestedQuery, QString());
    EXPECT_TRUE(flagsKept);
    EXPECT_TRUE(inUse);
    EXPECT_FALSE(ExchangeInUse());
    EXPECT_TRUE(ExchangeWaitingQuery().isEmpty());
    EXPECT_EQ(QueuedCommandCount(), 0);
    // Each state change shows only once its command has gone out.
    EXPECT_EQ(shown, (QStringList{"handler ended", "relay open", "volt:"}));
    ASSERT_TRUE(link.Source().WaitForLines(7));
    EXPECT_EQ(link.Source().Lines(),
              (QStringList{"*idn?", "outp on", "*esr?", "abort", "outp 0", "volt 10", "*esr?"}));
}

TEST_F(ExchangeTest, AnErrorCheckAskedWhileAQueryWaitsIsQueuedBehindItsCommands)
{
    // A handler run inside a query's wait (Abort during a run's poll) sends and checks: the check can
    // neither go out nor fail there; it follows the queued command, and what it finds reaches the status bar.
    ASSERT_TRUE(link.UseLan());
    link.Source().Register(QStringLiteral("ABORt"), [](FakeSource& s, const ScpiCommand&) {
        s.PushError(-221, QStringLiteral("Settings conflict"));
    });
    FakeFaults f;
    f.replyDelayMs = 300;
    link.Source().SetFaults(f);
    QString nested = QStringLiteral("not run");
    QTimer::singleShot(50, [&] {
        SendCommandNoCheck(0, QStringLiteral("abort"));
        nested = GetSourceErrors();
    });
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*idn?"), 2), link.Source().Profile().identity);
    EXPECT_EQ(nested, QString());
    EXPECT_EQ(QueuedCommandCount(), 0);
    EXPECT_EQ(link.Source().Lines(), (QStringList{"*idn?", "abort", "*esr?", "SYST:ERR?", "SYST:ERR?"}));
    EXPECT_EQ(host().StatusText(1), QStringLiteral("-221,\"Settings conflict\"\r\n"));
}

// A run's checked send issued while a query waits is queued too, and that is no failure: the empty text,
// and a check still to be made (its finding goes where SendCommand's goes once the command has gone out).
TEST_F(ExchangeTest, ARunsSendQueuedBehindAQueryIsNoFailure)
{
    ASSERT_TRUE(link.UseLan());
    FakeFaults f;
    f.replyDelayMs = 300;
    link.Source().SetFaults(f);
    QString told = QStringLiteral("not run");
    ErrorQueueRead check;
    QTimer::singleShot(50, [&] { told = SendCommandRead(0, QStringLiteral("outp on"), &check); });
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*idn?"), 2), link.Source().Profile().identity);
    EXPECT_EQ(told, QString());
    EXPECT_TRUE(check.deferred);
    EXPECT_EQ(QueuedCommandCount(), 0);
    ASSERT_TRUE(link.Source().WaitForLines(3));
    EXPECT_EQ(link.Source().Lines(), (QStringList{"*idn?", "outp on", "*esr?"}));
}

TEST_F(ExchangeTest, SecondSendWhileTheFirstWaitsIsQueuedBehindIt)
{
    ASSERT_TRUE(link.UseLan());
    QString nested = QStringLiteral("not run");
    QTimer::singleShot(5, [&] { nested = SendCommand(0, QStringLiteral("outp off")); });
    EXPECT_EQ(SendCommand(0, QStringLiteral("volt:rang 1")), QString());
    EXPECT_EQ(nested, QString::fromLatin1(kCommandQueued));
    EXPECT_FALSE(ExchangeInUse());
    EXPECT_EQ(link.Source().Lines(), (QStringList{"volt:rang 1", "*esr?", "outp off", "*esr?"}));
}

TEST_F(ExchangeTest, AQueuedSendsFailureGoesToItsCallerOrTheStatusBar)
{
    ASSERT_TRUE(link.UseLan());
    link.Source().Register(QStringLiteral("VOLTage"), [](FakeSource& s, const ScpiCommand&) {
        s.PushError(-222, QStringLiteral("Data out of range"));
    });
    QString told;
    QTimer::singleShot(5, [&] {
        SendCommandThen(0, QStringLiteral("volt 999"), [&](const QString& r) { told = r; });
        SendCommand(0, QStringLiteral("volt 998"));
    });
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*idn?"), 2), link.Source().Profile().identity);
    EXPECT_EQ(told, QStringLiteral("-222,\"Data out of range\"\r\n"));
    EXPECT_EQ(host().StatusText(1), QStringLiteral("-222,\"Data out of range\"\r\n"));
    EXPECT_EQ(link.Source().Lines(), (QStringList{"*idn?", "volt 999", "*esr?", "SYST:ERR?", "SYST:ERR?", "volt 998",
                                                  "*esr?", "SYST:ERR?", "SYST:ERR?"}));
}

TEST_F(ExchangeTest, AnErrorCheckWithoutAReplyIsAFailureNeverNoError)
{
    ASSERT_TRUE(link.UseLan());
    SetLanTimeout(300);
    Clock::SetSpeed(10);
    // Silent from the check on.
    FakeFaults f;
    f.silentAt = QStringLiteral("*esr?");
    link.Source().SetFaults(f);
    const QString sent = SendCommand(0, QStringLiteral("outp 1"));
    EXPECT_TRUE(ErrorCheckLost(sent)) << sent.toStdString();
    // The program's own check is named by the command it checked, never as a query.
    EXPECT_EQ(sent, QStringLiteral("ERROR: the source did not answer the program's check after \"outp 1\""));
    // The unanswered check is owed: the next check is not written until the source answers the marker
    // that would bring the link back in step, and it does not.
    // Only the program's own queries are unanswered: the text names none of them as a query.
    EXPECT_EQ(GetSourceErrors(), QStringLiteral("ERROR: the source has not answered the program's check of the link"));
    const QStringList lines = link.Source().Lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.mid(0, 2), (QStringList{"outp 1", "*esr?"}));
    EXPECT_TRUE(IsLinkMarker(lines[2])) << qPrintable(lines[2]);

    // Silent at the queue's second entry: what was read, then the lost read (on a fresh start).
    ResetExchange();
    link.Source().ClearLog();
    f = {};
    f.errorAfter = QStringLiteral("volt 999");
    f.silentAt = QStringLiteral("SYST:ERR?");
    f.silentAtCount = 2;
    link.Source().SetFaults(f);
    link.Source().Register(QStringLiteral("VOLTage"), [](FakeSource& s, const ScpiCommand&) {
        s.PushError(-221, QStringLiteral("Settings conflict"));
    });
    const QString partly = SendCommand(0, QStringLiteral("volt 999"));
    EXPECT_TRUE(partly.startsWith(QStringLiteral("-221,\"Settings conflict\"\r\n"))) << partly.toStdString();
    EXPECT_TRUE(ErrorCheckLost(partly));
    // The cause is the lost read's own line, not the entry read before it.
    EXPECT_EQ(LostCheckCause(partly), QStringLiteral("the source did not answer the program's check after \"volt 999\""));
    EXPECT_EQ(SentenceStart(LostCheckCause(sent)), QStringLiteral("The source did not answer the program's check after \"outp 1\""));
    EXPECT_EQ(LostCheckCause(QStringLiteral("-221,\"Settings conflict\"\r\n")), QString());

    // The connection closed at the check: the reason is named.
    ResetExchange();
    link.Source().ClearLog();
    f = {};
    f.closeAt = QStringLiteral("*esr?");
    link.Source().SetFaults(f);
    const QString closed = SendCommand(0, QStringLiteral("outp 0"));
    EXPECT_TRUE(ErrorCheckLost(closed)) << closed.toStdString();
    EXPECT_EQ(link.Source().Lines(), (QStringList{"outp 0", "*esr?"}));

    // In simulation there is no source to ask: no error.
    ResetInterfaceObjects();
    gInterfaceType = InterfaceSimulation;
    EXPECT_EQ(GetSourceErrors(), QString());
}

TEST_F(ExchangeTest, FailingStepIsRetriedOnceAfter200ms)
{
    link.UseSicl(1);
    link.Gpib().FailNext(QStringLiteral("iwrite"));
    const qint64 start = Clock::NowMs();
    EXPECT_EQ(SendCommand(0, QStringLiteral("outp on")), QString());
    const auto log = link.Source().Log();
    ASSERT_GE(log.size(), 1);
    EXPECT_EQ(log[0].raw, QByteArray("outp on"));
    EXPECT_GE(log[0].timeMs - start, 195);
    EXPECT_EQ(host().StatusText(1), QString());

    // Failing twice: reported in the status bar, and the query gives the empty text.
    link.Gpib().FailNext(QStringLiteral("iread"), 2);
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*idn?"), 2), QString());
    EXPECT_EQ(host().StatusText(1), QStringLiteral("I/O error: no talker"));
    EXPECT_FALSE(ExchangeInUse());
}

TEST_F(ExchangeTest, SendNoCheckDoesNotRetry)
{
    link.UseSicl(1);
    link.Gpib().FailNext(QStringLiteral("iwrite"));
    SendCommandNoCheck(0, QStringLiteral("outp on"));
    EXPECT_TRUE(link.Source().Log().isEmpty());
    EXPECT_EQ(host().StatusText(1), QStringLiteral("I/O error: no listener"));
    EXPECT_FALSE(ExchangeInUse());
}

TEST_F(ExchangeTest, NothingIsSentInSimulation)
{
    ASSERT_TRUE(link.UseLan());
    gInterfaceType = InterfaceSimulation;
    gLogCommands = gLogResponses = true;
    const qint64 start = Clock::NowMs();
    EXPECT_EQ(SendCommand(0, QStringLiteral("volt:rang 1")), QString());
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*idn?"), 2), QString());
    SendCommandNoCheck(0, QStringLiteral("outp on"));
    SendMeasurementCommand(0, QStringLiteral("trac:lim off"));
    EXPECT_EQ(GetSourceErrors(), QString());
    EXPECT_LT(Clock::NowMs() - start, std::min(ScaledMs(1000), 1200));   // none of the pacing waits (1200 ms after "volt:rang")
    DoEvents();
    EXPECT_TRUE(link.Source().ReceivedBytes().isEmpty());
    EXPECT_EQ(BusMonitor::Instance().Lines(),
              (QStringList{"volt:rang 1", "*idn?", "<-- ", "outp on", "*esr?", "<-- "}));
}

TEST_F(ExchangeTest, NiTimeOutClasses)
{
    link.UseNiGpib(1);
    const struct {
        int seconds;
        QList<int> codes;
    } cases[] = {{2, {}}, {3, {Gpib::T3s, Gpib::T1s}}, {4, {Gpib::T10s, Gpib::T1s}},
                 {10, {Gpib::T10s, Gpib::T1s}}, {11, {Gpib::T30s, Gpib::T1s}}};
    for (const auto& c : cases) {
        link.Gpib().ClearCalls();
        EXPECT_EQ(QueryCommand(0, QStringLiteral("*opc?"), c.seconds), QStringLiteral("1"));
        QList<int> codes;
        for (const auto& call : link.Gpib().Calls())
            if (call.name == QLatin1String("ibtmo")) codes << call.value;
        EXPECT_EQ(codes, c.codes) << c.seconds;
    }
}

TEST_F(ExchangeTest, NiUnitsOfAMultiUnitSystemByOffset)
{
    FakeSource unit2, unit3;
    link.UseNiGpib(7);
    link.AttachUnit(8, &unit2);
    link.AttachUnit(9, &unit3);
    SendCommandNoCheck(2, QStringLiteral("outp off"));
    EXPECT_EQ(QueryCommand(1, QStringLiteral("*opc?"), 2), QStringLiteral("1"));
    EXPECT_EQ(unit3.Lines(), QStringList{"outp off"});
    EXPECT_EQ(unit2.Lines(), QStringList{"*opc?"});
    EXPECT_TRUE(link.Source().Log().isEmpty());
    // A failed Send gives the IEEE failure text, and a failed query send reads nothing.
    link.Gpib().FailNext(QStringLiteral("Send"));
    EXPECT_EQ(SendCommand(0, QStringLiteral("outp on")), QString::fromLatin1(kIeeeSendFailure));
    link.Gpib().FailNext(QStringLiteral("Send"));
    link.Gpib().ClearCalls();
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*opc?"), 2), QString());
    EXPECT_EQ(link.Gpib().CallNames(), QStringList{"Send"});
}

TEST_F(ExchangeTest, SerialQueryOnlyAtOffsetZeroAndWithAOneSecondFloor)
{
    ASSERT_TRUE(link.UseSerial(1));
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*opc?"), 2), QStringLiteral("1"));
    EXPECT_EQ(QueryCommand(1, QStringLiteral("*opc?"), 2), QString());
    EXPECT_EQ(link.Source().Lines(), QStringList{"*opc?"});
    FakeFaults f;
    f.silent = true;
    link.Source().SetFaults(f);
    Clock::SetSpeed(2);   // the upper bound leaves 400 ms of real time for a loaded machine
    const qint64 start = Clock::NowMs();
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*idn?"), 0), QString());
    const qint64 took = Clock::NowMs() - start;
    EXPECT_GE(took, 1000);
    EXPECT_LT(took, 1000 + ScaledMs(800));
}

TEST_F(ExchangeTest, SerialReplyWithCrLfAndLeadingNul)
{
    ASSERT_TRUE(link.UseSerial(1));
    FakeFaults f;
    f.crlf = true;
    f.leadingNul = true;
    f.splitReply = true;
    link.Source().SetFaults(f);
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*idn?"), 2), link.Source().Profile().identity);
}

TEST_F(ExchangeTest, LanTimeOutIsKeptForLaterQueries)
{
    ASSERT_TRUE(link.UseLan());
    QueryCommand(0, QStringLiteral("*opc?"), 5);
    EXPECT_EQ(gLanTimeout, 5000);
    QueryCommand(0, QStringLiteral("*opc?"), 1);
    EXPECT_EQ(gLanTimeout, 5000);
}

// A measurement command and the return to local control asked inside another step's wait are queued like
// commands: nothing is written during the step, and each goes out, in order, once it has returned.
TEST_F(ExchangeTest, AMeasurementCommandAndTheReturnToLocalInsideAStepAreQueuedNotDropped)
{
    ASSERT_TRUE(link.UseLan());
    SendMeasurementCommand(0, QStringLiteral("trac:lim off"));
    ASSERT_TRUE(link.Source().WaitForLines(1));
    {
        const ExchangeHold query;
        SendMeasurementCommand(0, QStringLiteral("trac:lim on"));
        ReturnSourceToLocal();
        SendCommandNoCheck(0, QStringLiteral("outp off"));
        WaitUntil([] { return false; }, 200);
        EXPECT_EQ(link.Source().Lines(), QStringList{"trac:lim off"});
    }
    // Queued in order; once the source has been released nothing more is written to it: the command
    // queued after the return to local control is not sent.
    ASSERT_TRUE(link.Source().WaitForLines(3));
    WaitUntil([] { return false; }, 200);
    EXPECT_EQ(link.Source().Lines(), (QStringList{"trac:lim off", "trac:lim on", "SYST:LOC"}));
    EXPECT_TRUE(QueryCommand(0, QStringLiteral("outp?"), 1).isEmpty());
    WaitUntil([] { return false; }, 200);
    EXPECT_EQ(link.Source().Lines().size(), 3);
}

TEST_F(ExchangeTest, NumbersOnTheWireCarryAPointInAGermanLocale)
{
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) << "de_DE.UTF-8 is not installed";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_TRUE(link.UseLan());
    link.Source().RegisterSetting(QStringLiteral("VOLTage"), QStringLiteral("VOLT"), QStringLiteral("0"), true);
    EXPECT_EQ(SendCommand(0, QStringLiteral("volt ") + QString::number(115.5)), QString());
    EXPECT_EQ(QueryCommand(0, QStringLiteral("volt?"), 2), QStringLiteral("115.5"));
    EXPECT_EQ(link.Source().Lines().first(), QStringLiteral("volt 115.5"));
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

TEST(Pacing, TableRowsInOrder)
{
    ResetProgramState();
    gCmdDelay = 33;
    EXPECT_EQ(PacingDelayMs(QStringLiteral("lim:rang 1"), InterfaceRs232), 2500);   // first match decides
    EXPECT_EQ(PacingDelayMs(QStringLiteral("source:mode dc"), InterfaceLan), 1200);
    EXPECT_EQ(PacingDelayMs(QStringLiteral("sour:mode dc"), InterfaceLan), 33);
    EXPECT_EQ(PacingDelayMs(QStringLiteral("trac:def 1"), InterfaceNiGpib), 1200);
    EXPECT_EQ(PacingDelayMs(QStringLiteral("trac:def 1"), InterfaceRs232), 1500);
}

TEST_F(ExchangeTest, PlainSendDuringAnotherStepIsQueuedAndGoesOutWhenItEnds)
{
    ASSERT_TRUE(link.UseLan());
    {
        const ExchangeHold step;
        SendCommandNoCheck(0, QStringLiteral("outp on"));
        EXPECT_TRUE(ExchangeInUse());
        EXPECT_EQ(QueuedCommandCount(), 1);
    }
    EXPECT_EQ(QueuedCommandCount(), 0);
    SendCommandNoCheck(0, QStringLiteral("outp off"));
    ASSERT_TRUE(link.Source().WaitForLines(2));
    EXPECT_EQ(link.Source().Lines(), (QStringList{"outp on", "outp off"}));
}

TEST_F(ExchangeTest, SerialSendFailureIsReported)
{
    TempDir dir;
    MapSerialPort(6, dir.file(QStringLiteral("absent")));
    gInterfaceType = InterfaceRs232;
    Comm1().SetPortNumber(6);
    Clock::SetSpeed(10);
    EXPECT_EQ(SendCommand(0, QStringLiteral("outp on")), QString::fromLatin1(kRs232SendFailure));
    EXPECT_EQ(host().StatusText(1), QStringLiteral("Device unavailable"));
    EXPECT_FALSE(ExchangeInUse());
    EXPECT_FALSE(TransportSteps(Comm1()).WriteBusy());
}

// An action asked while a step holds the exchange runs as soon as the step has returned, after the commands
// queued inside it and before anything asked next, in the order asked; at once when the exchange is free.
// One whose step does not end within its bound is dropped and told once; it never runs.
TEST_F(ExchangeTest, AnActionWaitingForTheStepRunsWhenItEndsOrIsDroppedAfterItsBound)
{
    ASSERT_TRUE(link.UseLan());
    QStringList ran;
    RunWhenStepEnds([&] { ran << QStringLiteral("free"); });
    EXPECT_EQ(ran, QStringList{QStringLiteral("free")});
    ran.clear();
    {
        const ExchangeHold step;
        SendCommandNoCheck(0, QStringLiteral("outp on"));
        RunWhenStepEnds([&] {
            ran << QStringLiteral("first");
            SendCommandNoCheck(0, QStringLiteral("abort;:outp off"));
        });
        RunWhenStepEnds([&] { ran << QStringLiteral("second"); });
        EXPECT_TRUE(ran.isEmpty());
        EXPECT_EQ(StepEndActionsWaiting(), 2);
    }
    EXPECT_EQ(ran, (QStringList{"first", "second"}));
    SendCommandNoCheck(0, QStringLiteral("*cls"));
    ASSERT_TRUE(link.Source().WaitForLines(3));
    EXPECT_EQ(link.Source().Lines(), (QStringList{"outp on", "abort;:outp off", "*cls"}));

    Clock::SetSpeed(20);
    ran.clear();
    QStringList told;
    {
        const ExchangeHold step;
        RunWhenStepEnds([&] { ran << QStringLiteral("late"); }, [&] { told << QStringLiteral("dropped"); }, 2000);
        ASSERT_TRUE(WaitUntil([&] { return !told.isEmpty(); }, 3000.0 * Clock::Speed()));
        EXPECT_EQ(StepEndActionsWaiting(), 0);
    }
    EXPECT_EQ(told, QStringList{QStringLiteral("dropped")});
    EXPECT_TRUE(ran.isEmpty());
    Clock::SetSpeed(1);
}

// Once the source has been released, what would still resume (a handler's poll) neither writes to it nor
// puts it back in remote state: the front-panel lock, unticked by the close, stays so.
TEST_F(ExchangeTest, NothingAfterTheReleasePutsTheSourceBackInRemote)
{
    link.UseNiGpib(5);
    SendCommandNoCheck(0, QStringLiteral("outp off"));
    ReturnSourceToLocal();
    host().UntickFrontPanelLock();
    const qsizetype calls = link.Gpib().Calls().size();
    EXPECT_TRUE(QueryCommand(0, QStringLiteral("*opc?"), 1).isEmpty());
    SendCommandNoCheck(0, QStringLiteral("outp on"));
    WaitUntil([] { return false; }, 200);
    EXPECT_FALSE(host().FrontPanelLockTicked());
    for (const auto& c : link.Gpib().Calls().mid(calls))
        EXPECT_NE(c.name, QLatin1String("Send")) << c.name.toStdString() << " " << c.value;
}
