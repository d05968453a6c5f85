// Input of every kind given at random while handlers wait (as a read-back does) or end in a box: whatever the
// order, the keep empties once the handlers have returned, every box is closed by a click on its default
// button, nothing acts that the input was not aimed at, and the window's close ends it. The input comes
// through the window system's queue and boxes run their real modal loop; the seed is fixed and named on a
// failure.
#include "platform/events/inputhold.h"

#include "common/timescale.h"
#include "common/windowqueue.h"
#include "inputholdrig.h"
#include "platform/events/msgbox.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <random>

namespace {

// What each step's handlers do: "First" waits as a read-back does, "Box" waits and then opens a box.
constexpr double kHandlerWaitMs = 100;   // clock

// Clears what the test leaves kept or said, and puts the clock back to its speed.
struct KeptInputResetForRandom {
    ~KeptInputResetForRandom()
    {
        ForgetKeptInput();
        Clock::SetSpeed(1);
    }
};

struct RandomRig {
    RandomRig()
    {
        plain = new QPushButton(QStringLiteral("&Plain"), &w);
        box = new QPushButton(QStringLiteral("&Box"), &w);
        other = new QPushButton(QStringLiteral("Other"), &w);
        spin = new QSpinBox(&w);
        spin->setRange(-1000, 1000);
        // Above the window's room to spare, which takes its note line when one shows: no control moves.
        auto* layout = static_cast<QVBoxLayout*>(w.layout());
        int at = layout->count() - 1;
        for (QWidget* c : {static_cast<QWidget*>(plain), static_cast<QWidget*>(box), static_cast<QWidget*>(other),
                           static_cast<QWidget*>(spin)})
            layout->insertWidget(at++, c);
        w.resize(240, 420);
        QObject::connect(w.first, &QPushButton::clicked, &w, [this] { Handler(false); });
        QObject::connect(box, &QPushButton::clicked, &w, [this] {
            w.Note(QStringLiteral("box"));
            Handler(true);
        });
        QObject::connect(plain, &QPushButton::clicked, &w, [this] { w.Note(QStringLiteral("plain")); });
        QObject::connect(other, &QPushButton::clicked, &w, [this] { w.Note(QStringLiteral("other")); });
        QObject::connect(w.entry, &QLineEdit::textChanged, &w, [this] { w.Note(QStringLiteral("entry")); });
        QObject::connect(w.entry2, &QLineEdit::textChanged, &w, [this] { w.Note(QStringLiteral("entry2")); });
        QObject::connect(spin, &QSpinBox::valueChanged, &w, [this] { w.Note(QStringLiteral("spin")); });
        ServeQueuedInput();
    }
    void Handler(bool endsInABox)
    {
        ++busy;
        WaitUntil([] { return false; }, kHandlerWaitMs);
        if (endsInABox) MsgBox(QStringLiteral("The step has ended."), vbOKOnly);
        --busy;
    }
    // The names of what acted since `from`.
    QSet<QString> ActedSince(qsizetype from) const
    {
        QSet<QString> acted;
        for (qsizetype i = from; i < w.done.size(); ++i) acted.insert(w.done[i].section(QLatin1Char('@'), 0, 0));
        return acted;
    }

    const KeptInputResetForRandom reset;
    const WindowQueue::RealModalLoops realBoxes;
    InputHoldWindow w;
    QPushButton* plain = nullptr;
    QPushButton* box = nullptr;
    QPushButton* other = nullptr;
    QSpinBox* spin = nullptr;
    // Every box is answered by a click on its default button; one still open after five clicks is a fault.
    WindowQueue::BoxAnswerer answerer{ScaledMs(100)};
    int busy = 0;
};

} // namespace

TEST(InputKeepRandom, InputGivenAtRandomDuringWaitsAndBoxesIsDoneAndLeavesNothingBehind)
{
    constexpr unsigned kSeed = 156;
    constexpr int kSequences = 300;
    std::mt19937 random(kSeed);
    const auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    RandomRig rig;
    Clock::SetSpeed(10);
    InputHoldWindow& w = rig.w;
    ulong wheelTime = 900000;
    for (int s = 0; s < kSequences; ++s) {
        // The sequence: its starting handler and the input given during its wait.
        const bool startWithBox = pick(2) == 1;
        QStringList given;
        QSet<QString> targets{startWithBox ? QStringLiteral("box") : QStringLiteral("first")};
        std::vector<std::function<void()>> inputs;
        const int count = 1 + pick(6);
        for (int i = 0; i < count; ++i) {
            switch (pick(8)) {
            case 0: given << "click First"; targets << "first"; inputs.push_back([&w] { WindowQueue::Click(w.first); }); break;
            case 1: given << "click Second"; targets << "second"; inputs.push_back([&w] { WindowQueue::Click(w.second); }); break;
            case 2: given << "click Box"; targets << "box"; inputs.push_back([&rig] { WindowQueue::Click(rig.box); }); break;
            case 3: given << "click Entry"; inputs.push_back([&w] { WindowQueue::Click(w.entry); }); break;
            case 4:
                given << "digit";
                targets << "entry" << "spin";   // the focus: the entry, or the spin box a wheel turn gave it to
                inputs.push_back([&w, d = pick(10)] { WindowQueue::Type(&w, QString::number(d)); });
                break;
            case 5: given << "Alt+P"; targets << "plain"; inputs.push_back([&w] { WindowQueue::Key(&w, Qt::Key_P, QStringLiteral("p"), Qt::AltModifier); }); break;
            case 6:
                given << "wheel";
                targets << "spin";
                wheelTime += 1000;
                inputs.push_back([&rig, &w, t = wheelTime] {
                    const QPoint at = rig.spin->rect().center();
                    QWindowSystemInterface::handleWheelEvent(WindowQueue::HandleOf(&w), t, rig.spin->mapTo(&w, at),
                                                             rig.spin->mapToGlobal(at), QPoint(), QPoint(0, 120));
                });
                break;
            default: given << "close"; targets << "close"; inputs.push_back([&w] { WindowQueue::Close(&w); }); break;
            }
        }
        SCOPED_TRACE(QStringLiteral("seed %1, sequence %2: %3 then %4")
                         .arg(kSeed).arg(s).arg(startWithBox ? "Box" : "First", given.join(", "))
                         .toStdString());
        w.entry->setFocus(Qt::OtherFocusReason);
        const qsizetype from = w.done.size();
        bool givenAll = false;
        RunOnceWhen(&w, [&rig] { return rig.busy > 0; }, [&] {
            for (const auto& give : inputs) give();
            givenAll = true;
        });
        WindowQueue::Click(startWithBox ? rig.box : w.first);
        // Every handler the input starts has returned and every box has been answered: then nothing is kept.
        const bool quiet = ServeEventsUntil([&] {
            return givenAll && rig.busy == 0 && !WindowQueue::OpenBox() && KeptInputCount() == 0;
        }, ScaledMs(5000));
        ASSERT_TRUE(quiet) << "kept " << KeptInputCount() << ", busy " << rig.busy << ", done "
                           << w.done.mid(from).join(" ").toStdString();
        ServeEventsUntil([] { return false; }, 5);
        EXPECT_EQ(KeptInputCount(), 0);
        ASSERT_FALSE(rig.answerer.unanswered);
        const QSet<QString> acted = rig.ActedSince(from);
        for (const QString& a : acted)
            EXPECT_TRUE(targets.contains(a)) << a.toStdString() << " acted: " << w.done.mid(from).join(" ").toStdString();
        EXPECT_TRUE(acted.contains(startWithBox ? QStringLiteral("box") : QStringLiteral("first")));
        if (HasFailure()) break;
    }
    // The window's close given during a wait ends it once the handler has returned.
    w.acceptClose = true;
    RunOnceWhen(&w, [&rig] { return rig.busy > 0; }, [&w] { WindowQueue::Close(&w); });
    WindowQueue::Click(w.first);
    EXPECT_TRUE(ServeEventsUntil([&w] { return w.isHidden(); }, ScaledMs(5000)));
    EXPECT_EQ(rig.busy, 0);
}

// The same sequence of input played live and kept behind a handler's wait (a click into an entry, digits, Ctrl+A,
// Tab, the access key of a button, a click on a button), for seeds of our own: what the window's handlers did,
// in order, what the entries hold and where the focus is are the same both ways.
TEST(InputKeepRandom, InputKeptBehindAWaitEndsAsTheSameInputPlayedLive)
{
    constexpr unsigned kSeeds = 10;
    struct Outcome {
        QStringList done;
        QString entry, entry2;
        qsizetype focus = -1;
    };
    const auto play = [](unsigned seed, bool kept) {
        std::mt19937 random(seed);
        const auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
        const KeptInputResetForRandom reset;
        InputHoldWindow w;
        auto* plain = new QPushButton(QStringLiteral("&Plain"), &w);
        auto* busy = new QPushButton(QStringLiteral("Busy"), &w);
        busy->setFocusPolicy(Qt::NoFocus);   // its click leaves the focus where the input finds it live
        auto* layout = static_cast<QVBoxLayout*>(w.layout());
        layout->insertWidget(layout->count() - 1, plain);
        layout->insertWidget(layout->count() - 1, busy);
        w.resize(240, 320);
        QObject::connect(plain, &QPushButton::clicked, &w, [&w] { w.Note(QStringLiteral("plain")); });
        QObject::connect(w.entry, &QLineEdit::textChanged, &w, [&w](const QString& t) { w.Note(QStringLiteral("entry ") + t); });
        QObject::connect(w.entry2, &QLineEdit::textChanged, &w, [&w](const QString& t) { w.Note(QStringLiteral("entry2 ") + t); });
        bool waiting = false;
        QObject::connect(busy, &QPushButton::clicked, &w, [&waiting] {
            waiting = true;
            WaitUntil([] { return false; }, 300);
            waiting = false;
        });
        ServeQueuedInput();
        w.entry->setFocus(Qt::OtherFocusReason);
        std::vector<std::function<void()>> inputs;
        const int count = 6 + pick(8);
        for (int i = 0; i < count; ++i) {
            switch (pick(7)) {
            case 0: inputs.push_back([&w] { WindowQueue::Click(w.entry); }); break;
            case 1: inputs.push_back([&w] { WindowQueue::Click(w.entry2); }); break;
            case 2: inputs.push_back([&w, d = pick(10)] { WindowQueue::Type(&w, QString::number(d)); }); break;
            case 3: inputs.push_back([&w] { WindowQueue::Key(&w, Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier); }); break;
            case 4: inputs.push_back([&w] { WindowQueue::Key(&w, Qt::Key_Tab, QStringLiteral("\t")); }); break;
            case 5: inputs.push_back([&w] { WindowQueue::Key(&w, Qt::Key_P, QStringLiteral("p"), Qt::AltModifier); }); break;
            default: inputs.push_back([&w] { WindowQueue::Click(w.second); }); break;
            }
        }
        const auto giveAll = [&inputs] {
            for (const auto& give : inputs) give();
        };
        if (kept) {
            RunOnceWhen(&w, [&waiting] { return waiting; }, giveAll);
            WindowQueue::Click(busy);
        } else {
            // As the operator types: each once the one before has been done (an access key's click included).
            for (const auto& give : inputs) {
                give();
                ServeEventsUntil([] { return false; }, 150);
            }
        }
        ServeQueuedInput();
        ServeEventsUntil([&waiting] { return !waiting && KeptInputCount() == 0; }, ScaledMs(5000));
        ServeEventsUntil([] { return false; }, 200);   // the toolkit's own clicks of access keys have come
        const QList<QWidget*> controls{w.first, w.second, w.entry, w.entry2, plain, busy};
        return Outcome{w.done, w.entry->text(), w.entry2->text(), controls.indexOf(QApplication::focusWidget())};
    };
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
        const Outcome live = play(seed, false);
        const Outcome kept = play(seed, true);
        EXPECT_EQ(kept.done.join(QLatin1Char(' ')).toStdString(), live.done.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(kept.entry, live.entry);
        EXPECT_EQ(kept.entry2, live.entry2);
        EXPECT_EQ(kept.focus, live.focus);
    }
}
