// Waits and the GPIB status texts.
#include "io/gpibtext.h"
#include "core/globals.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"
#include "platform/events/msgbox.h"
#include "common/timescale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

TEST(Waits, TimerFiresDuringDelay)
{
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    const qint64 start = Clock::NowMs();
    Delay(150);
    EXPECT_TRUE(fired);
    EXPECT_GE(Clock::NowMs() - start, 150);
    EXPECT_LT(Clock::NowMs() - start, 150 + ScaledMs(450));
}

TEST(Waits, WaitSecondsStopsWhenAHandlerSetsTheAbortFlag)
{
    bool abort = false;
    QTimer::singleShot(30, [&] { abort = true; });
    const qint64 start = Clock::NowMs();
    WaitSeconds(5.0f, abort);
    EXPECT_LT(Clock::NowMs() - start, ScaledMs(1000));
    int16_t flag = 0;
    QTimer::singleShot(10, [&] { flag = -1; });
    WaitSeconds(5.0f, flag);
    EXPECT_EQ(flag, -1);
}

TEST(Waits, ZeroWaitStillYieldsOnce)
{
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    Delay(0);
    EXPECT_TRUE(ran);
}

TEST(Waits, LongWaitRunsOnTheFastClock)
{
    Clock::SetSpeed(50);
    QElapsedTimer real;
    real.start();
    const qint64 start = Clock::NowMs();
    Delay(2500);
    EXPECT_GE(Clock::NowMs() - start, 2500);
    EXPECT_LT(real.elapsed(), ScaledMs(1000));
    Clock::SetSpeed(1);
}

TEST(Waits, ElapsedSecondsAcrossMidnight)
{
    EXPECT_FLOAT_EQ(ElapsedSeconds(5.0f, 86399.0f), 6.0f);
    EXPECT_FLOAT_EQ(ElapsedSeconds(10.5f, 10.0f), 0.5f);
}

TEST(Waits, BusyWaitDoesNotYield)
{
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    const qint64 start = Clock::NowMs();
    BusyWaitMs(20);
    EXPECT_GT(Clock::NowMs() - start, 20);
    EXPECT_FALSE(ran);
    DoEvents();
    EXPECT_TRUE(ran);
}

TEST(GpibText, StatusTextNamesTheBitsInOrder)
{
    struct Case {
        int sta;
        const char* text;
    } cases[] = {
        {0x8100, "\r\nibsta = &H8100 < ERR CMPL>"},
        {0, "\r\nibsta = &H0 <>"},
        {0xFFFF, "\r\nibsta = &HFFFF < ERR TIMO END SRQI RQS CMPL LOK REM CIC ATN TACS LACS DTAS DCAS>"},
        {0x0600, "\r\nibsta = &H600 <>"},   // bits 9 and 10 have no names
        {0x2124, "\r\nibsta = &H2124 < END CMPL CIC LACS>"},
    };
    for (const auto& c : cases) {
        ibsta = c.sta;
        EXPECT_EQ(GpibStatusText(), QString::fromLatin1(c.text)) << c.sta;
    }
}

TEST(GpibText, ErrorTextFollowsTheTable)
{
    const struct {
        int err;
        const char* text;
    } table[] = {
        {0, "iberr = EDVR <DOS Error>"},       {1, "iberr = ECIC <Not CIC>"},
        {2, "iberr = ENOL <No Listener>"},     {3, "iberr = EADR <Address Error>"},
        {4, "iberr = EARG <Invalid argument>"}, {5, "iberr = ESAC <Not Sys Ctrlr>"},
        {6, "iberr = EABO <Op. aborted>"},      {7, "iberr = ENEB <No GPIB board>"},
        {10, "iberr = EOIP <Async I/O in prg>"}, {11, "iberr = ECAP <No capability>"},
        {12, "iberr = EFSO <File sys. error>"}, {14, "iberr = EBUS <Command error>"},
        {15, "iberr = ESTB <Status byte lost>"}, {16, "iberr = ESRQ <SRQ stuck high>"},
        {20, "iberr = ETAB <Table overflow>"},
    };
    ibsta = Gpib::ERR;
    for (const auto& t : table) {
        iberr = t.err;
        EXPECT_EQ(GpibErrorText(), QStringLiteral("\r\n") + QLatin1String(t.text));
    }
    for (int unknown : {8, 9, 13, 17, 21}) {
        iberr = unknown;
        EXPECT_EQ(GpibErrorText(), QString()) << unknown;
    }
    ibsta = 0;
    iberr = 0;
    EXPECT_EQ(GpibErrorText(), QStringLiteral("\r\nNo error, iberr =  0"));
    iberr = -3;
    EXPECT_EQ(GpibErrorText(), QStringLiteral("\r\nNo error, iberr = -3"));
}

TEST(GpibText, CountTextAndMessageBox)
{
    ibcnt = 255;
    EXPECT_EQ(GpibCountText(), QStringLiteral("\r\nibcnt = 0xFF"));
    ibsta = Gpib::ERR | Gpib::CMPL;
    iberr = Gpib::ENOL;
    ibcnt = 0;
    gAppTitle = QStringLiteral("KQ GUI");
    ClearMsgBoxLog();
    SetMsgBoxResponder([](const MsgBoxRequest&) { return MsgBoxAnswer{}; });
    QString prompt = QStringLiteral("Send failed.");
    ShowGpibError(prompt);
    EXPECT_EQ(prompt, QStringLiteral("Send failed.\r\nibsta = &H8100 < ERR CMPL>\r\niberr = ENOL <No Listener>\r\nibcnt = 0x0"));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, prompt);
    EXPECT_EQ(MsgBoxLog()[0].style, int(vbExclamation));
    EXPECT_EQ(MsgBoxLog()[0].title, QStringLiteral("KQ GUI"));
}
