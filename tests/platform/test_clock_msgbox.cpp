#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "platform/system/safefile.h"
#include "common/testutil.h"
#include "common/timescale.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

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
    const double rate = Clock::Rate();   // 50, less a slower build's slow-down
    Clock::SetSpeed(1);
    EXPECT_FALSE(never);
    EXPECT_GE(b - a, 500);
    EXPECT_GE(double(b - a), rate * fastMs - 50);  // ran 50 times faster than real time
    EXPECT_LE(double(b - a), rate * totalMs + 50 * TestTimeScale()); // and jumped nowhere
}

TEST(Clock, ASlowDownStretchesTheClockAndKeepsItsSpeed)
{
    const double slowdown = Clock::Slowdown();
    Clock::SetSpeed(40);
    Clock::SetSlowdown(slowdown * 4);
    EXPECT_EQ(Clock::Speed(), 40);
    EXPECT_DOUBLE_EQ(Clock::Rate(), 10 / slowdown);
    EXPECT_EQ(Clock::ToRealMs(100 / slowdown), 10);   // a timer of the program runs on the slower clock
    QElapsedTimer real;
    real.start();
    const qint64 a = Clock::NowMs();
    EXPECT_FALSE(WaitUntil([] { return false; }, 200 / slowdown));   // 200 clock ms at 10 x: 20 real ms
    const qint64 b = Clock::NowMs();
    const double realMs = real.nsecsElapsed() / 1e6;
    Clock::SetSlowdown(slowdown);
    Clock::SetSpeed(1);
    EXPECT_GE(realMs, 19);
    EXPECT_LT(realMs, double(ScaledMs(1000)));
    EXPECT_LE(double(b - a), 10 / slowdown * realMs + 50 * TestTimeScale());   // and jumped nowhere
    EXPECT_DOUBLE_EQ(Clock::Rate(), 1 / slowdown);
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

namespace {
// Counts how often the thread woke up (the dispatcher's "awake") while it lives.
struct WakeCounter {
    int wakes = 0;
    QMetaObject::Connection c = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                                 [this] { ++wakes; });
    ~WakeCounter() { QObject::disconnect(c); }
};
} // namespace

TEST(Clock, AWaitSleepsUntilItsTimeOrItsEvent)
{
    // Nothing happens: the thread sleeps until the one timer that ends the wait.
    {
        WakeCounter counter;
        QElapsedTimer real;
        real.start();
        const qint64 start = Clock::NowMs();
        EXPECT_FALSE(WaitUntil([] { return false; }, 300));
        EXPECT_GE(Clock::NowMs() - start, 300);
        EXPECT_LT(real.elapsed(), ScaledMs(2000));
        EXPECT_LE(counter.wakes, 6) << "a wait of 300 ms woke the thread " << counter.wakes << " times";
    }
    // The event that meets the condition ends it at once, with no look in between.
    {
        bool replied = false;
        QTimer::singleShot(50, [&] { replied = true; });
        WakeCounter counter;
        QElapsedTimer real;
        real.start();
        EXPECT_TRUE(WaitUntil([&] { return replied; }, 5000));
        EXPECT_LT(real.elapsed(), ScaledMs(1500));
        EXPECT_LE(counter.wakes, 6);
    }
}

TEST(Clock, AWaitFollowsASpeedChangeDuringIt)
{
    // Sped up during the wait: it ends by the new speed, not the one it started with.
    Clock::SetSpeed(1);
    QTimer::singleShot(0, [] { Clock::SetSpeed(100); });
    QElapsedTimer real;
    real.start();
    qint64 start = Clock::NowMs();
    EXPECT_FALSE(WaitUntil([] { return false; }, 5000));
    EXPECT_GE(Clock::NowMs() - start, 5000);
    EXPECT_LT(real.elapsed(), ScaledMs(2500));

    // Slowed down during the wait: it still lasts its length on the program's clock.
    Clock::SetSpeed(10);
    QTimer::singleShot(0, [] { Clock::SetSpeed(1); });
    real.restart();
    start = Clock::NowMs();
    EXPECT_FALSE(WaitUntil([] { return false; }, 300));
    EXPECT_GE(Clock::NowMs() - start, 300);
    EXPECT_GE(real.elapsed(), 250);
    Clock::SetSpeed(1);

    // Another thread changes the speed: the wait hears of it as well.
    real.restart();
    start = Clock::NowMs();
    std::thread other([] {
        QThread::msleep(20);
        Clock::SetSpeed(100);
    });
    EXPECT_FALSE(WaitUntil([] { return false; }, 10000));
    other.join();
    Clock::SetSpeed(1);
    EXPECT_GE(Clock::NowMs() - start, 10000);
    EXPECT_LT(real.elapsed(), ScaledMs(5000));
}

TEST(Clock, AConditionOfTimeAsksForItsNextLook)
{
    // Whole once 100 ms have passed with no event: the condition asks for the look it needs.
    QElapsedTimer real;
    real.start();
    const qint64 start = Clock::NowMs();
    EXPECT_TRUE(WaitUntil(
        [&] {
            const qint64 quiet = Clock::NowMs() - start;
            if (quiet < 100) WaitRecheckIn(double(100 - quiet));
            return quiet >= 100;
        },
        10000));
    EXPECT_GE(Clock::NowMs() - start, 100);
    EXPECT_LT(real.elapsed(), ScaledMs(5000));

    // A condition another thread changes is looked at by the poll it asks for.
    std::atomic<bool> set{false};
    std::thread other([&] {
        QThread::msleep(30);
        set = true;
    });
    real.restart();
    EXPECT_TRUE(WaitUntil([&] { return set.load(); }, 10000, 5));
    other.join();
    EXPECT_LT(real.elapsed(), ScaledMs(5000));
}

// Code that waits runs at its own depth, and so does its wait's condition; a handler the wait lets run
// runs one deeper, and a wait of that handler one deeper again.
TEST(Clock, AHandlerInsideAWaitRunsDeeperThanTheCodeThatWaits)
{
    const int outside = WaitDepth();
    int handler = -1, inner = -1, innerCondition = -1, outerCondition = -1, doEvents = -1;
    QTimer::singleShot(0, [&] {
        handler = WaitDepth();
        QTimer::singleShot(0, [&] { inner = WaitDepth(); });
        WaitUntil([&] {
            innerCondition = WaitDepth();
            return inner >= 0;
        }, 2000);
    });
    WaitUntil([&] {
        outerCondition = std::max(outerCondition, WaitDepth());
        return inner >= 0;
    }, 2000);
    QTimer::singleShot(0, [&] { doEvents = WaitDepth(); });
    for (int i = 0; i < 10 && doEvents < 0; ++i) DoEvents();
    EXPECT_EQ(handler, outside + 1);
    EXPECT_EQ(inner, outside + 2);
    EXPECT_EQ(innerCondition, outside + 1);
    EXPECT_EQ(outerCondition, outside);
    EXPECT_EQ(doEvents, outside + 1);
    EXPECT_EQ(WaitDepth(), outside);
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

// A box shows a long line by its start and end, and a long prompt by its first lines: a field of a
// megabyte quoted from a file would take the window seconds to lay out. Ordinary prompts show whole.
TEST(MsgBox, ShowsLongLinesAndPromptsCut)
{
    const QString ellipsis(QChar(0x2026));
    const QString field(1000000, u'7');
    const QString quoted = QStringLiteral("Type mismatch: holds \"") + field + QStringLiteral("\", which is not a number.");
    const struct {
        QString prompt;
        QString shown;
    } cases[] = {
        {QStringLiteral("Trapped error Input past end of file\r\nFile: /t/a.trl"),
         QStringLiteral("Trapped error Input past end of file\r\nFile: /t/a.trl")},
        // A CR alone ends a line as the system's boxes show it; the toolkit's label needs a LF.
        {QStringLiteral("First line.\rSecond line.\r"), QStringLiteral("First line.\nSecond line.\n")},
        {QString(300, u'x'), QString(300, u'x')},
        {QString(301, u'x'), QString(240, u'x') + ellipsis + QString(60, u'x')},
        {quoted + QStringLiteral("\r\nFile: /t/a.trl"),
         quoted.left(240) + ellipsis + quoted.right(60) + QStringLiteral("\r\nFile: /t/a.trl")},
        {QStringLiteral("a\n").repeated(39) + QStringLiteral("b"), QStringLiteral("a\n").repeated(39) + QStringLiteral("b")},
        {QStringLiteral("a\n").repeated(100000), QStringLiteral("a\n").repeated(40) + ellipsis},
    };
    for (const auto& c : cases) EXPECT_EQ(MsgBoxShownText(c.prompt), c.shown) << qPrintable(c.prompt.left(40));
}

// A box shows its prompt as text: a cell quoted from a file that holds markup shows those characters,
// and the line break before the file's name stays (read as markup it would show a bold "0.1" and run
// "File:" on into the line before).
TEST(MsgBox, ShowsItsPromptAsPlainText)
{
    const QString quoted = QStringLiteral("Row 3, column \"Level\": \"<b>0.1</b><br><i>ok</i>\" is not a number.");
    const QString prompts[] = {
        quoted + QStringLiteral("\r\nFile: /t/a.429"),
        QStringLiteral("<b>0.1</b>\r\nFile: /t/a.429"),
        QStringLiteral("<html><body>x</body></html>\nFile: &amp;.429"),
    };
    for (const QString& prompt : prompts) {
        SCOPED_TRACE(prompt.toStdString());
        MsgBoxRequest request;
        request.prompt = prompt;
        request.style = vbOKOnly | vbCritical;
        request.title = QStringLiteral("KQZT");
        const auto box = MsgBoxDialog(request);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), prompt);
        // Two lines: the break before "File:" is kept.
        EXPECT_GE(label->sizeHint().height(), 2 * label->fontMetrics().lineSpacing());

        request.isInput = true;
        const auto input = InputBoxDialog(request);
        const QList<QLabel*> labels = input->findChildren<QLabel*>();
        ASSERT_FALSE(labels.isEmpty());
        for (const QLabel* l : labels) EXPECT_EQ(l->textFormat(), Qt::PlainText);
        EXPECT_EQ(input->labelText(), prompt);
    }
    // The box's buttons and icon follow the style.
    MsgBoxRequest save;
    save.prompt = QStringLiteral("Save?");
    save.style = vbYesNoCancel | vbQuestion | vbDefaultButton2;
    const auto box = MsgBoxDialog(save);
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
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
