// Source > Interface...: the window opens only between two handlers, and not during a run.
#include "shellfixture.h"

#include "common/windowqueue.h"
#include "fakesource/fakelink.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "io/transports.h"
#include "link/startgate.h"
#include "setup/frmInter.h"
#include "setup/windows.h"
#include "shell/runregistry.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

using InterfaceMenu = ShellFixture;

// Chosen inside a query's wait, the item opens nothing there: the operator's choice waits for the step in
// progress, the query gets its reply, and the window opens once the step has ended, from the top of the
// event loop. While it is open, another window's timer turn skips naming it.
TEST_F(InterfaceMenu, ChosenInsideAStepsWaitTheWindowOpensAfterTheStep)
{
    Clock::SetSpeed(10);
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeFaults slow;
    slow.lateAt = QStringLiteral("volt?");
    slow.lateAtMs = 1500;
    slow.lateRepeat = 1;
    link.Source().SetFaults(slow);
    RegisterSetupWindows();
    auto w = Window();
    QWidget meter;   // a window whose timer takes turns
    meter.setWindowTitle(QStringLiteral("Watt Hour Measurement"));
    // The menu item as the operator chooses it: a click the window system queues.
    auto* item = new QPushButton(QStringLiteral("Interface..."), &meter);
    meter.resize(200, 80);
    meter.show();
    bool chosen = false;
    bool chosenInWait = false;
    QObject::connect(item, &QPushButton::clicked, w.get(), [&] {
        chosen = true;
        chosenInWait = ExchangeInUse();
        w->mnuSInter_Click();
    });
    // The meter's reading, a handler of its window, waits for its reply; the choice is queued meanwhile.
    auto* read = new QPushButton(QStringLiteral("Read"), &meter);
    read->move(100, 40);
    read->show();
    QString reply;
    QObject::connect(read, &QPushButton::clicked, &meter, [&] {
        QTimer::singleShot(0, &meter, [&] {
            EXPECT_TRUE(ExchangeInUse());
            WindowQueue::Click(item);
        });
        reply = QueryCommand(0, QStringLiteral("volt?"), 5);
    });
    // Inside the window: what the meter's turn finds and where the window runs, then Cancel.
    QString turn;
    int depthOpen = -1;
    bool closed = false;
    QTimer inside;
    QObject::connect(&inside, &QTimer::timeout, [&] {
        auto* dlg = dynamic_cast<frmInter*>(QApplication::activeModalWidget());
        if (!dlg || closed) return;
        turn = TurnWaitsForRun(&meter);
        depthOpen = WaitDepth();
        closed = true;
        dlg->cmdCancel_Click();
    });
    inside.start(5);
    WindowQueue::Click(read);
    ASSERT_TRUE(ServeEventsUntil([&] { return closed; }, 10000)) << chosen;
    inside.stop();
    EXPECT_FALSE(reply.isEmpty());
    EXPECT_TRUE(chosen);
    EXPECT_FALSE(chosenInWait);   // taken once the reading had returned
    EXPECT_EQ(depthOpen, 0);
    EXPECT_EQ(turn, QStringLiteral("Waiting for the run in \"Interface Configuration\""));
    // Closed: the meter's turns take their turn again.
    ServeEventsUntil([] { return QApplication::activeModalWidget() == nullptr; }, 5000);
    EXPECT_EQ(TurnWaitsForRun(&meter), QString());
    EXPECT_EQ(gInterfaceType, InterfaceLan);
}

// Chosen while another window's run is under way, it is refused with the text every window's opening
// gives, and nothing opens.
TEST_F(InterfaceMenu, ChosenDuringARunItIsRefusedNamingTheRun)
{
    int opened = 0;
    Forms::Register(QStringLiteral("frmInter"), [&opened](const Forms::Request&) { ++opened; });
    auto w = Window();
    QWidget runWindow;
    runWindow.setWindowTitle(QStringLiteral("Transient List"));
    const RunRegistration run(&runWindow, RunKind::Run, [] { return true; }, [] {});
    w->mnuSInter_Click();
    const QString text = QStringLiteral("The run in \"Transient List\" is under way; open this window after it ends or is stopped.");
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(w->StatusText(1), text);
    ASSERT_FALSE(MsgBoxLog().isEmpty());
    EXPECT_EQ(MsgBoxLog().last().prompt, text);
    EXPECT_TRUE(MsgBoxLog().last().noWait);
}
