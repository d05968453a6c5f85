// An operator's action on the front panel is done whole or not at all: clicked inside another step's wait
// it waits, whole, until that step has ended (the panel saying so), then runs as a click with nothing
// below it; one that cannot run within its bound is dropped whole, and the operator is told.
#include "panelrig.h"

#include "app/frontpanel_turns.h"
#include "common/qtprinters.h"
#include "common/timescale.h"
#include "core/globals.h"
#include "io/exchange.h"
#include "io/programreset.h"
#include "io/waits.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Runs `click` once from a timer while the exchange waits for the reply to `query`; true when it did.
struct WholeClickInWait {
    WholeClickInWait(const QString& query, std::function<void()> click)
    {
        mTimer.setInterval(1);
        QObject::connect(&mTimer, &QTimer::timeout, [this, query, click = std::move(click)] {
            if (clicked || ExchangeWaitingQuery().compare(query, Qt::CaseInsensitive) != 0) return;
            clicked = true;
            click();
        });
        mTimer.start();
    }
    bool clicked = false;
    QTimer mTimer;
};

} // namespace

// The relay clicked while a range change waits for its read-back ("*OPC?" answered late): nothing of the
// click goes out inside that wait and no failure is shown; the relay's command and then its check follow
// the range's last line, and the panel shows the relay's new state only once its own turn has come.
TEST(FrontPanelWhole, ARelayClickedInsideARangeChangesReadBackFollowsItWhole)
{
    struct Case {
        int click;
        const char* outp;   // the relay as the source has it before
        QStringList tail;   // the relay's action, the last lines the source takes
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {1, "0", {"0 abort;:outp on", "0 outp?", "0 inst:coup all", "0 *esr?"}, "Output Off", "Output On"},
        {0, "1", {"0 abort;:outp off", "0 outp?", "0 *esr?"}, "Output On", "Output Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail[0].toStdString());
        PanelRig rig;
        gRangeLowText = QStringLiteral("150");
        gRangeHighText = QStringLiteral("300");
        rig.Source().SetValue(QStringLiteral("OUTP"), QLatin1String(c.outp));
        gOutputOn = 1 - c.click;
        SetQuietly(rig.w->optRelay[gOutputOn]);
        rig.w->SetStatusText(4, QLatin1String(c.before));
        FakeFaults late;
        late.lateAt = QStringLiteral("*OPC?");
        late.lateAtMs = 800;
        late.lateRepeat = 1;
        rig.Source().SetFaults(late);
        rig.Clear();

        QString statusInWait, relayInWait;
        bool selectedInWait = true;
        // The panel's waiting text stays until the relay's turn has come: the range's action in progress
        // does not write over it.
        QStringList statusWhileWaiting;
        bool rangeReturned = false;
        QTimer sampler;
        sampler.setInterval(1);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (!rangeReturned) statusWhileWaiting << rig.w->StatusText(1);
        });
        WholeClickInWait inWait(QStringLiteral("*OPC?"), [&] {
            rig.w->optRelay[c.click]->click();
            statusInWait = rig.w->StatusText(1);
            relayInWait = rig.w->StatusText(4);
            selectedInWait = rig.w->optRelay[c.click]->isChecked();
            sampler.start();
        });
        rig.w->optRange[1]->setChecked(true);
        rangeReturned = true;
        statusWhileWaiting << rig.w->StatusText(1);
        ASSERT_TRUE(inWait.clicked);
        EXPECT_EQ(statusInWait, PanelTurns::WaitingText());
        EXPECT_EQ(relayInWait, QLatin1String(c.before));
        EXPECT_FALSE(selectedInWait);   // the button shows the state the source has while the click waits

        QStringList sourceTail;
        for (const QString& line : c.tail) sourceTail << line.mid(2);
        ASSERT_TRUE(rig.Source().WaitForLastLines(sourceTail, ScaledMs(3000))) << rig.Log().join(" | ").toStdString();
        sampler.stop();
        statusWhileWaiting.removeDuplicates();
        EXPECT_EQ(statusWhileWaiting, QStringList{PanelTurns::WaitingText()});
        const QStringList log = rig.Log();
        const qsizetype at = log.lastIndexOf(c.tail[0]);
        ASSERT_GT(at, 0);
        EXPECT_EQ(log.mid(at), c.tail);
        EXPECT_EQ(log.count(c.tail[0]), 1);
        EXPECT_TRUE(log.mid(0, at).contains(QStringLiteral("0 volt:rang 300")));
        EXPECT_TRUE(log.mid(0, at).contains(QStringLiteral("0 *OPC?")));
        EXPECT_TRUE(MsgBoxLog().isEmpty());
        EXPECT_EQ(gOutputOn, c.click);
        EXPECT_TRUE(rig.w->optRelay[c.click]->isChecked());
        EXPECT_EQ(rig.w->StatusText(4), QLatin1String(c.after));
        EXPECT_EQ(rig.w->StatusText(1), QStringLiteral("Ready"));
        EXPECT_TRUE(rig.w->fraRelay->isEnabled());
    }
}

// A click inside a wait of the panel's own action under way (the relay's waits around its check) waits for
// that action to end: the overload mode's command and check follow the relay's lines, none among them.
TEST(FrontPanelWhole, AClickInsideThePanelsOwnActionWaitsForItToEnd)
{
    PanelRig rig;
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("0"));
    bool clicked = false;
    QTimer poke;
    poke.setInterval(1);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        // The relay's frame is disabled while its handler runs: this is one of its waits.
        if (clicked || rig.w->fraRelay->isEnabled()) return;
        clicked = true;
        rig.w->optProt[1]->setChecked(true);
    });
    poke.start();
    rig.w->optRelay[1]->setChecked(true);
    poke.stop();
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.w->mTurns->Pending() && !ExchangeInUse(); }, ScaledMs(3000)));
    ASSERT_TRUE(rig.Source().WaitForLastLines({QStringLiteral("curr:prot:stat on"), QStringLiteral("*esr?")}, ScaledMs(3000)));
    EXPECT_EQ(rig.Log(), (QStringList{"0 abort;:outp on", "0 outp?", "0 inst:coup all", "0 *esr?", "0 curr:prot:stat on",
                                      "0 *esr?"}));
    EXPECT_EQ(gCurrProt, 1);
    EXPECT_TRUE(rig.w->optProt[1]->isChecked());
}

// The rule without a window: actions asked while a step holds the exchange wait, in order, and run once it
// is free, each whole; a handler the running action calls itself goes on; a slider's positions while one
// waits leave only the last; actions that cannot run within the bound are dropped, all of them, named once,
// and none of them runs.
TEST(FrontPanelWhole, ActionsWaitInOrderAndAreDroppedWholeAfterTheirBound)
{
    ResetProgramState();
    ResetExchange();
    Clock::SetSpeed(20);
    QObject owner;
    QStringList shown, told, ran;
    auto* turns = new PanelTurns(
        &owner, [&](const QString& t) { shown << t; }, [&](const QString& t) { told << t; }, [] { return false; }, 2000);
    std::function<void(const QString&, bool)> handler = [&](const QString& name, bool coalesce) {
        const auto turn = turns->Take(name, [&handler, name, coalesce] { handler(name, coalesce); }, {}, coalesce);
        if (!turn) return;
        ran << name;
        // The action calls another handler itself: part of it, at once.
        if (name == QLatin1String("mode")) handler(QStringLiteral("range"), false);
    };
    {
        const ExchangeHold step;   // a step waits for its reply
        handler(QStringLiteral("relay"), false);
        handler(QStringLiteral("mode"), false);
        handler(QStringLiteral("slider 1"), true);
        handler(QStringLiteral("slider 1"), true);
        EXPECT_TRUE(ran.isEmpty());
        EXPECT_EQ(turns->PendingNames(), (QStringList{"relay", "mode", "slider 1"}));
        EXPECT_EQ(shown, QStringList{PanelTurns::WaitingText()});
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !turns->Pending(); }, ScaledMs(3000)));
    EXPECT_EQ(ran, (QStringList{"relay", "mode", "range", "slider 1"}));
    EXPECT_EQ(shown.last(), QString());
    EXPECT_TRUE(told.isEmpty());

    ran.clear();
    {
        const ExchangeHold step;
        handler(QStringLiteral("\"Closed\""), false);
        handler(QStringLiteral("\"300 V\""), false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, ScaledMs(3000)));
    }
    EXPECT_EQ(told, QStringList{QStringLiteral(
                        "The exchange with the source did not end; \"Closed\" and \"300 V\" were not carried out.")});
    EXPECT_FALSE(turns->Pending());
    QTest::qWait(50);
    EXPECT_TRUE(ran.isEmpty());
    Clock::SetSpeed(1);
}
