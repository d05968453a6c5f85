// Input given at random into the main window while a measurement cycle's passes wait for a slow source: whatever
// the order, the keep empties once the pass has returned, every box it opens is closed by a click on its default
// button, only the boxes the input was aimed at send anything, and the program's close ends it. The input comes
// through the window system's queue and boxes run their real modal loop; the seed is fixed and named on a failure.
#include "panelrig.h"

#include "common/runoncewhen.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "common/windowqueue.h"
#include "core/globals.h"
#include "measure/frmMeas.h"
#include "platform/events/inputhold.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <random>

TEST(KeptRandom, InputGivenAtRandomDuringPassesIsDoneAndLeavesNothingBehind)
{
    constexpr unsigned kSeed = 156;
    constexpr int kSequences = 20;
    std::mt19937 random(kSeed);
    const auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };

    PanelRig rig(InterfaceLan);
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("0"));
    ShowPanelActive(rig);
    frmMain& w = *rig.w;
    QPointer<::frmMeas> meas = Forms::frmMeas();
    meas->chkLog->setChecked(false);
    meas->optMode[1]->setChecked(true);
    meas->txtLog->setText(QStringLiteral("1"));
    meas->show();
    ServeEventsUntil([] { return false; }, 200);
    const WindowQueue::RealModalLoops realBoxes;
    WindowQueue::BoxAnswerer answerer(ScaledMs(300));
    int settingsSent = 0;   // over all sequences: the input acted

    FakeFaults slow;
    slow.replyDelayMs = 600;   // a pass takes longer than the cycle's second: passes come back to back
    rig.Source().SetFaults(slow);
    rig.Clear();
    QTimer::singleShot(0, meas->cmdMeas, &QPushButton::click);
    ASSERT_TRUE(ServeEventsUntil([&rig] { return !rig.Source().Lines().isEmpty(); }, ScaledMs(10000)));
    const QString passMark = rig.Source().Lines().value(0);
    const auto passes = [&rig, &passMark] {
        qsizetype n = 0;
        for (const QString& l : rig.Source().Lines()) n += l.compare(passMark, Qt::CaseInsensitive) == 0 ? 1 : 0;
        return n;
    };
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(ServeEventsUntil([&w] { return w.isActiveWindow(); }, 2000));

    for (int s = 0; s < kSequences; ++s) {
        QStringList given;
        std::vector<std::function<void()>> inputs;
        bool entered = false;   // a Return: the box with the focus sends its value
        bool recalled = false;
        const int count = 1 + pick(5);
        for (int i = 0; i < count; ++i) {
            switch (pick(7)) {
            case 0: given << "click Frequency"; inputs.push_back([&w] { WindowQueue::Click(w.txtFreq); }); break;
            case 1: given << "click Amplitude"; inputs.push_back([&w] { WindowQueue::Click(w.txtAmpc); }); break;
            case 2: {
                const int d = pick(10);
                given << QStringLiteral("digit %1").arg(d);
                inputs.push_back([&w, d] { WindowQueue::Type(&w, QString::number(d)); });
                break;
            }
            case 3: given << "Alt+V"; inputs.push_back([&w] { WindowQueue::Key(&w, Qt::Key_V, QStringLiteral("v"), Qt::AltModifier); }); break;
            case 4:
                given << "Return";
                entered = true;
                inputs.push_back([&w] { WindowQueue::Key(&w, Qt::Key_Return, QStringLiteral("\r")); });
                break;
            case 5:
                given << "click Recall";
                recalled = true;
                inputs.push_back([&w] { WindowQueue::Click(w.cmdRecall); });
                break;
            default:
                given << "wheel on Amplitude";
                inputs.push_back([&w, t = ulong(900000 + 1000 * (s * 8 + i))] {
                    const QPoint at = w.txtAmpc->rect().center();
                    QWindowSystemInterface::handleWheelEvent(WindowQueue::HandleOf(&w), t, w.txtAmpc->mapTo(&w, at),
                                                             w.txtAmpc->mapToGlobal(at), QPoint(), QPoint(0, 120));
                });
                break;
            }
        }
        SCOPED_TRACE(QStringLiteral("seed %1, sequence %2: %3").arg(kSeed).arg(s).arg(given.join(", ")).toStdString());
        w.txtFreq->setFocus(Qt::OtherFocusReason);
        w.txtFreq->setCursorPosition(0);
        const qsizetype from = rig.Source().Lines().size();
        const qsizetype passesBefore = passes();
        bool givenAll = false;
        RunOnceWhen(&w, [&] { return gMeasBusy && passes() > passesBefore; }, [&] {
            for (const auto& give : inputs) give();
            givenAll = true;
        });
        // Kept input goes out as the pass returns; a box it opens is answered: once that and a Recall's read-back
        // have ended, nothing is kept.
        const bool quiet = ServeEventsUntil([&] {
            return givenAll && !WindowQueue::OpenBox() && KeptInputCount() == 0;
        }, ScaledMs(recalled ? 20000 : 8000));
        ASSERT_TRUE(quiet) << "kept " << KeptInputCount() << ", box " << (WindowQueue::OpenBox() != nullptr) << ": "
                           << rig.Source().Lines().mid(from).join(" | ").toStdString();
        ASSERT_FALSE(answerer.unanswered);
        ServeEventsUntil([] { return false; }, 300);   // a command of this sequence's would be on its way by now
        rig.link.WaitForWritten();
        ASSERT_TRUE(meas->Running());
        // Only queries (the passes' and read-backs') and the two boxes' settings after a Return.
        for (const QString& l : rig.Source().Lines().mid(from)) {
            if (l.endsWith(QLatin1Char('?'))) continue;
            const bool aimed = (recalled && l.startsWith(QStringLiteral("*rcl"), Qt::CaseInsensitive)) ||
                               (entered && (l.contains(QStringLiteral("volt:ac"), Qt::CaseInsensitive) ||
                                            l.startsWith(QStringLiteral("freq"), Qt::CaseInsensitive)));
            settingsSent += aimed ? 1 : 0;
            EXPECT_TRUE(aimed) << l.toStdString() << " in " << rig.Source().Lines().mid(from).join(" | ").toStdString();
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(settingsSent, 0);
    EXPECT_GT(answerer.boxesSeen, 0);   // the boxes the input opens were reached too
    // The program's close given during a pass ends it once the pass has returned.
    const qsizetype passesBefore = passes();
    RunOnceWhen(&w, [&] { return gMeasBusy && passes() > passesBefore; }, [&w] { WindowQueue::Close(&w); });
    EXPECT_TRUE(ServeEventsUntil([&w] { return w.HasShutDown(); }, ScaledMs(20000)))
        << rig.Source().Lines().join(" | ").toStdString();
    EXPECT_EQ(KeptInputCount(), 0);
    answerer.timer.stop();
    delete meas.data();
}
