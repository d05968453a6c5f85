// The measurement windows while a pass waits for the source, with the operator's input given through the
// window system's queue: Stop (and the standard window's Close) is taken at once, the pass completes and the
// cycle or log ends, the window saying so meanwhile; any other click waits for the pass and lands on the
// control it was made on, wherever the window has moved it by then, after any dialog the click before it
// opened.
#include "common/runoncewhen.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "common/windowqueue.h"
#include "fakesource/fakelink.h"
#include "measure/frmHMeas.h"
#include "measure/frmMeas.h"
#include "measure/measfixture.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/events/inputhold.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

class MeasKeep : public MeasFixture {
protected:
    void SetUp() override
    {
        MeasFixture::SetUp();
        gLogSettings[0].Phase = {-1, 0, 0};
        gLogSettings[0].Readout = {};
        gLogSettings[0].Readout[ReadVoltage] = -1;
        gLogSettings[0].FileName = dir.file(QStringLiteral("meas.txt"));
        gLogSettings[0].Extra = -1;
        gLogSettings[1].Phase = {-1, 0, 0};
        gLogSettings[1].FileName = dir.file(QStringLiteral("harm.txt"));
        gLogSettings[1].Comment = QStringLiteral("Korvanth Corporation. KQ GUI");
        gLogSeparator = 9;
        gPhase[0].Voltage = 120;
        gPhase[0].CurrLimit = 2;
        Clock::SetSpeed(10);
    }
    void TearDown() override
    {
        Clock::SetSpeed(1);
        SetFileDialogResponder(nullptr);
        ForgetKeptInput();
        MeasFixture::TearDown();
    }
    FakeSource& Connect(FakeLink& link)
    {
        EXPECT_TRUE(link.UseLan());
        gFirmwareRevNum = 4.4f;
        FakeProfile p = link.Source().Profile();
        p.firmware = 4.4;
        link.Source().SetProfile(p);
        return link.Source();
    }
    // Connected to a source that answers 300 ms late.
    void ConnectSlow(FakeLink& link)
    {
        FakeFaults slow;
        slow.replyDelayMs = 300;
        Connect(link).SetFaults(slow);
    }
    // Counts the file dialogs asked for, by kind; each is cancelled.
    void CountFileDialogs()
    {
        SetFileDialogResponder([this](const FileDialogRequest& r) -> std::optional<QString> {
            ++(r.kind == FileDialogKind::Open ? opened : saved);
            return std::nullopt;
        });
    }
    // The source goes silent; once `passBegun()` holds (a pass under way, lost), `stop` is clicked through the
    // window system's queue, and noteAtStop gets the first word the window says after it.
    void SilenceAndStopAsThePassBegins(FakeSource& src, QWidget& window, QAbstractButton* stop, std::function<bool()> passBegun)
    {
        FakeFaults silent;
        silent.silent = true;
        src.SetFaults(silent);
        src.ClearLog();
        RunOnceWhen(&window, std::move(passBegun), [this, stop] {
            stopClicked = true;
            WindowQueue::Click(stop);
        });
        RunOnceWhen(&window, [this, &window] { return stopClicked && !InputNote(&window).isEmpty(); },
                    [this, &window] { noteAtStop = InputNote(&window); });
    }
    int opened = 0;
    int saved = 0;
    bool stopClicked = false;
    QString noteAtStop;
    TempDir dir;
};

// Shows the window and lets it lay itself out (a click is given where its controls stand then).
void ShowAndSettle(QWidget& w)
{
    w.show();
    ServeEventsUntil([] { return false; }, 200);
}

// Lines of the source's log holding `part`.
int LinesWith(const FakeSource& src, const QString& part)
{
    int n = 0;
    for (const QString& l : src.Lines()) n += l.contains(part, Qt::CaseInsensitive) ? 1 : 0;
    return n;
}

} // namespace

// A logging "Cycle" whose source goes silent: Stop (or the window's Close) clicked as the lost pass begins is
// taken at once (the window says it stops after the pass), the pass completes, the cycle ends (and the window
// closes) and no pass follows; no other control of the window acts.
TEST_F(MeasKeep, StopClickedAsALostCyclePassBeginsEndsTheCycleAfterThatPass)
{
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "Close" : "Stop");
        stopClicked = false;
        noteAtStop.clear();
        gLogSettings[0].FileName = dir.file(close ? QStringLiteral("meas-close.txt") : QStringLiteral("meas.txt"));
        FakeLink link;
        FakeSource& src = Connect(link);
        // Closed, the window deletes itself.
        const QPointer<frmMeas> window(new frmMeas);
        frmMeas& w = *window;
        w.optMode[1]->setChecked(true);
        w.txtLog->setText(QStringLiteral("5"));
        ASSERT_TRUE(w.chkLog->isChecked());
        ShowAndSettle(w);
        WindowQueue::Click(w.cmdMeas);
        ASSERT_TRUE(ServeEventsUntil([&] { return ReadText(gLogSettings[0].FileName).count(QStringLiteral("\r\n")) >= 3; },
                                     ScaledMs(20000)));
        int others = 0;
        for (QAbstractButton* b : {static_cast<QAbstractButton*>(w.cmdMeas), static_cast<QAbstractButton*>(w.cmdLogFileSelect),
                                   static_cast<QAbstractButton*>(w.cmdPeakzero), static_cast<QAbstractButton*>(w.optMode[0]),
                                   static_cast<QAbstractButton*>(close ? w.cmdStop : w.cmdOK)})
            QObject::connect(b, &QAbstractButton::clicked, [&others] { ++others; });
        SilenceAndStopAsThePassBegins(src, w, close ? w.cmdOK : w.cmdStop,
                                      [&src] { return gMeasBusy && LinesWith(src, QStringLiteral("meas:freq?")) == 1; });
        EXPECT_TRUE(ServeEventsUntil([&] { return stopClicked && (close ? window.isNull() : !w.Running()); }, ScaledMs(30000)));
        EXPECT_EQ(noteAtStop, QStringLiteral("Stopping after this pass..."));   // said while the pass went on
        WaitUntil([] { return false; }, 6000);   // a further pass would have begun by now
        EXPECT_EQ(LinesWith(src, QStringLiteral("meas:freq?")), 1) << src.Lines().join(" | ").toStdString();
        EXPECT_EQ(window.isNull(), close);
        if (!close) {
            EXPECT_FALSE(w.Running());
            EXPECT_TRUE(w.cmdMeas->isEnabled());
            EXPECT_TRUE(w.optMode[1]->isChecked());
            EXPECT_EQ(InputNote(&w), QString());
        }
        EXPECT_FALSE(gMeasLogOpen);
        EXPECT_EQ(others, 0);
        EXPECT_EQ(KeptInputCount(), 0);
        delete window.data();
    }
}

// The harmonic log whose source goes silent: its Stop clicked as the lost cycle begins ends the log after
// that cycle; "Load..." (where the button column moves to meanwhile) never opens.
TEST_F(MeasKeep, StopClickedAsALostHarmonicLogCycleBeginsEndsTheLogAfterThatCycle)
{
    gLogSettings[1].Interval = 5;
    FakeLink link;
    FakeSource& src = Connect(link);
    CountFileDialogs();
    frmHMeas w;
    ShowAndSettle(w);
    WindowQueue::Click(w.cmdLog);
    ASSERT_TRUE(ServeEventsUntil([&] { return ReadText(gLogSettings[1].FileName).count(QStringLiteral("\r\n")) >= 3; },
                                 ScaledMs(30000)))
        << w.StatusBar1->text().toStdString();
    SilenceAndStopAsThePassBegins(src, w, w.cmdLog, [&src] { return LinesWith(src, QStringLiteral(":harm?")) >= 1; });
    EXPECT_TRUE(ServeEventsUntil([&] { return stopClicked && !w.Logging(); }, ScaledMs(40000)));
    EXPECT_EQ(noteAtStop, QStringLiteral("Stopping after this pass..."));   // said while the cycle went on
    const int cycles = LinesWith(src, QStringLiteral(":harm?"));
    WaitUntil([] { return false; }, 7000);   // a further cycle would have begun by now
    EXPECT_EQ(LinesWith(src, QStringLiteral(":harm?")), cycles);
    EXPECT_FALSE(w.Logging());
    EXPECT_EQ(opened + saved, 0);
    EXPECT_EQ(InputNote(&w), QString());
}

// "Load..." clicked while an acquisition waits for a silent source, whose lost note then moves the button
// column: the click acts on "Load..." (an open dialog), not on the button now at its old place.
TEST_F(MeasKeep, AClickDuringALostAcquisitionActsOnItsButtonWhereverTheNoteMovedIt)
{
    FakeLink link;
    FakeSource& src = Connect(link);
    CountFileDialogs();
    frmHMeas w;
    ShowAndSettle(w);
    FakeFaults silent;
    silent.silent = true;
    src.SetFaults(silent);
    QPoint oldPlace;
    // Given 2 px above the button's foot: the column moving up takes the button away from that place.
    RunOnceWhen(&w, [&w] { return w.Measuring(); }, [&] {
        const QPoint at(w.cmdLoad->width() / 2, w.cmdLoad->height() - 2);
        oldPlace = w.cmdLoad->mapTo(&w, at);
        WindowQueue::Click(w.cmdLoad, at);
    });
    WindowQueue::Click(w.cmdMeas);
    EXPECT_TRUE(ServeEventsUntil([&] { return !oldPlace.isNull() && !w.Measuring() && opened + saved > 0; },
                                 ScaledMs(40000)));
    EXPECT_NE(w.childAt(oldPlace), w.cmdLoad) << "the column did not move: " << oldPlace.y() << " "
                                              << w.cmdLoad->mapTo(&w, QPoint()).y();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(saved, 0);
}

// Two clicks kept during an acquisition on a slow source, the first on "Load...": the second (the THD box)
// acts only once the file dialog, run with its real loop, has been closed.
TEST_F(MeasKeep, TheClickAfterLoadWaitsForItsFileDialogToClose)
{
    const WindowQueue::RealModalLoops realLoops;
    FakeLink link;
    ConnectSlow(link);
    frmHMeas w;
    ShowAndSettle(w);
    const bool thdBefore = w.chkTHD->isChecked();
    RunOnceWhen(&w, [&w] { return w.Measuring(); }, [&] {
        WindowQueue::Click(w.cmdLoad);
        WindowQueue::Click(w.chkTHD, QPoint(6, w.chkTHD->height() / 2));   // on its tick mark
    });
    bool dialogSeen = false;
    bool thdWhileOpen = !thdBefore;
    QString noteWhileOpen = QStringLiteral("not looked at");
    RunOnceWhen(&w, [] { return qobject_cast<QFileDialog*>(WindowQueue::OpenBox()) != nullptr; }, [&] {
        dialogSeen = true;
        thdWhileOpen = w.chkTHD->isChecked();
        noteWhileOpen = InputNote(&w);   // "Meas." has ended: nothing waits for it any more
        QTimer::singleShot(ScaledMs(100), [] {
            if (QWidget* dialog = WindowQueue::OpenBox()) WindowQueue::Key(dialog, Qt::Key_Escape);
        });
    });
    WindowQueue::Click(w.cmdMeas);
    EXPECT_TRUE(ServeEventsUntil([&] { return dialogSeen && !WindowQueue::OpenBox() && w.chkTHD->isChecked() != thdBefore; },
                                 ScaledMs(40000)));
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(thdWhileOpen, thdBefore);
    EXPECT_EQ(noteWhileOpen, QString());
    EXPECT_NE(w.chkTHD->isChecked(), thdBefore);
}

// "Log" clicked twice during an acquisition on a slow source: the first starts the log and makes the button
// "Stop"; the second was given on "Log", so it is not taken as Stop: the log goes on and the window names it.
TEST_F(MeasKeep, ASecondLogClickKeptIsNotTakenAsTheStopItBecame)
{
    gLogSettings[1].Interval = 5;
    FakeLink link;
    ConnectSlow(link);
    frmHMeas w;
    ShowAndSettle(w);
    RunOnceWhen(&w, [&w] { return w.Measuring(); }, [&w] {
        WindowQueue::Click(w.cmdLog, QPoint(-1, -1), 900000);
        WindowQueue::Click(w.cmdLog, QPoint(-1, -1), 901000);
    });
    WindowQueue::Click(w.cmdMeas);
    const QString named = QStringLiteral("Not done: \"Log\" had become \"Stop\".");
    EXPECT_TRUE(ServeEventsUntil([&] { return w.Logging() && InputNote(&w) == named; }, ScaledMs(30000)))
        << InputNote(&w).toStdString();
    ServeEventsUntil([] { return false; }, 500);
    EXPECT_TRUE(w.Logging());
    WindowQueue::Click(w.cmdLog);   // now the operator's Stop
    EXPECT_TRUE(ServeEventsUntil([&] { return !w.Logging(); }, ScaledMs(30000)));
}

// "Log" clicked during an acquisition on a slow source, then the same place again once the first click's note
// has moved the button column: the second press fell between two buttons, on no control; as the note goes the
// column moves back and "Log" (now "Stop") stands there again, but the click is not taken as Stop: the log goes
// on and the window names the click.
TEST_F(MeasKeep, AKeptPressBetweenTheButtonsANoteMovedIsNoClickOnTheButtonThere)
{
    gLogSettings[1].Interval = 5;
    FakeLink link;
    ConnectSlow(link);
    frmHMeas w;
    ShowAndSettle(w);
    const QRect logBefore(w.cmdLog->mapTo(&w, QPoint()), w.cmdLog->size());
    QPoint gap;
    RunOnceWhen(&w, [&w] { return w.Measuring(); }, [&] {
        WindowQueue::Click(w.cmdLog, QPoint(-1, -1), 900000);
        RunOnceWhen(&w, [&] { return KeptInputCount() == 1 && w.cmdLog->mapTo(&w, QPoint()) != logBefore.topLeft(); }, [&] {
            for (int y = logBefore.bottom(); y >= logBefore.top() && gap.isNull(); --y) {
                const QPoint p(logBefore.center().x(), y);
                if (!qobject_cast<QAbstractButton*>(w.childAt(p))) gap = p;
            }
            if (!gap.isNull()) WindowQueue::Click(&w, gap, 902000);
        });
    });
    WindowQueue::Click(w.cmdMeas);
    EXPECT_TRUE(ServeEventsUntil([&] { return !gap.isNull() && !w.Measuring() && KeptInputCount() == 0; }, ScaledMs(30000)));
    ASSERT_FALSE(gap.isNull()) << "the note moved no gap over the old place of \"Log\"";
    ServeEventsUntil([] { return false; }, 500);
    EXPECT_TRUE(w.Logging());
    EXPECT_EQ(InputNote(&w), QStringLiteral("Not done: the click was on no control; \"Stop\" stands there now."));
    WindowQueue::Click(w.cmdLog);   // now the operator's Stop
    EXPECT_TRUE(ServeEventsUntil([&] { return !w.Logging(); }, ScaledMs(30000)));
}
