#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/safefile.h"
#include "common/testutil.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

TEST(Clock, SpeedFactorKeepsClockContinuousAndFaster)
{
    // Bounds against real time measured around each part, so a loaded machine moves both sides alike.
    QElapsedTimer total;
    total.start();
    const qint64 a = Clock::NowMs();
    Clock::SetSpeed(50);
    QElapsedTimer fast;
    fast.start();
    const bool never = WaitUntil([] { return false; }, 500); // 500 clock ms at 50x: about 10 real ms
    const double fastMs = fast.nsecsElapsed() / 1e6;
    const qint64 b = Clock::NowMs();
    const double totalMs = total.nsecsElapsed() / 1e6;
    Clock::SetSpeed(1);
    EXPECT_FALSE(never);
    EXPECT_GE(b - a, 500);
    EXPECT_GE(double(b - a), 50 * fastMs - 50);  // ran 50 times faster than real time
    EXPECT_LE(double(b - a), 50 * totalMs + 50); // and jumped nowhere
}

TEST(Clock, WaitUntilSeesTimerEvents)
{
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    EXPECT_TRUE(WaitUntil([&] { return fired; }, 2000));
}

TEST(Clock, ZeroTimeoutIsNotForever)
{
    EXPECT_FALSE(WaitUntil([] { return false; }, 0));
}

TEST(MsgBox, ResponderAnswersAndLogRecords)
{
    SetMsgBoxDefaultTitle(QStringLiteral("KQZT"));
    SetMsgBoxResponder([](const MsgBoxRequest& r) {
        MsgBoxAnswer a;
        a.button = r.prompt.contains(QLatin1String("?")) ? vbNo : vbOK;
        a.text = QStringLiteral("typed");
        return a;
    });
    EXPECT_EQ(MsgBox(QStringLiteral("Open the relay?"), vbYesNo | vbQuestion), vbNo);
    EXPECT_EQ(InputBox(QStringLiteral("Name")), QStringLiteral("typed"));
    ASSERT_EQ(MsgBoxLog().size(), 2);
    EXPECT_EQ(MsgBoxLog()[0].title, QStringLiteral("KQZT"));
    EXPECT_TRUE(MsgBoxLog()[1].isInput);
    SetMsgBoxResponder(nullptr);
}

TEST(MsgBox, HeadlessWithoutResponderAnswersDefaultButton)
{
    EXPECT_EQ(MsgBox(QStringLiteral("x"), vbYesNo), vbYes);
    EXPECT_EQ(MsgBox(QStringLiteral("x"), vbYesNo | vbDefaultButton2), vbNo);
}

TEST(SafeFile, ReplacesWholeOrNothing)
{
    TempDir dir;
    const QString p = dir.file(QStringLiteral("a.stp"));
    ASSERT_TRUE(WriteFileAtomically(p, "first"));
    ASSERT_TRUE(WriteFileAtomically(p, "second"));
    EXPECT_EQ(ReadText(p), QStringLiteral("second"));
    EXPECT_FALSE(WriteFileAtomically(dir.file(QStringLiteral("no/such/dir/b.stp")), "x"));
}
