// An operator's action on the front panel runs at once or is refused whole. The operator's input reaches the
// panel only during a run's waits (it waits for every other handler); a click taken while the run's step
// waits for the source is refused at once, nothing of it reaching the source, the control showing what the
// source has. The one exception is the relay's Open, the operator's way to cut the power: the run ends, and
// the Open goes out as soon as the run's step has returned, before anything of the run. The clicks come
// through the window system's queue, as an operator's do.
#include "onesteptable.h"
#include "panelrig.h"

#include "avionics/tables/frmTestTables.h"
#include "avionics/tables/profiles.h"
#include "avionics/tables/stepcolumns.h"
#include "avionics/tables/tablessource.h"
#include "common/qtprinters.h"
#include "common/testutil.h"
#include "common/windowqueue.h"
#include "core/globals.h"
#include "io/exchange.h"
#include "link/runerrors.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "shell/runregistry.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

constexpr double kRunDwellMs = 3000;   // the run's one step, on the program's clock
constexpr int kLatePollMs = 600;       // the run's first poll is answered this late

// A MIL-STD-704 table run over LAN whose first poll ("trig:stat?") is answered late; the main window shown.
class PanelDuringRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = LanRigForTableRuns(2000);
        rig->Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("1"));
        SetQuietly(rig->w->optRelay[1]);
        SetMsgBoxResponder([](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            a.button = (r.style & 7) == vbYesNo ? vbNo : vbOK;
            return a;
        });
        rig->w->show();
        tables = std::make_unique<frmTestTables>(Ms704Profile(), nullptr, program.path());
        tables->show();
        ShowOneLongStep(*tables, kRunDwellMs);
        late.lateAt = QStringLiteral("trig:stat?");
        late.lateAtMs = kLatePollMs;
        late.lateRepeat = 1;
        rig->Source().SetFaults(late);
        rig->Clear();
        ClearMsgBoxLog();
    }
    void TearDown() override
    {
        tables.reset();
        SetMsgBoxResponder(nullptr);
        rig.reset();
    }
    // Runs the table's run; `control` is clicked through the window system's queue while the run's first
    // poll waits for its reply, and `inWait` runs once `handled` says that click has been handled, still
    // inside the wait.
    void RunClickingInThePoll(QWidget* control, const std::function<bool()>& handled, const std::function<void()>& inWait)
    {
        ASSERT_TRUE(control->isVisible());
        RunInputInThePoll([control] { WindowQueue::Click(control); }, handled, inWait);
    }
    // The same with the input `post` queues, at the moment `when` says (the poll waiting when not given).
    void RunInputInThePoll(const std::function<void()>& post, const std::function<bool()>& handled,
                           const std::function<void()>& inWait, std::function<bool()> when = {})
    {
        if (!when) when = [] { return ExchangeWaitingQuery() == QLatin1String("trig:stat?"); };
        bool posted = false;
        bool sampled = false;
        QTimer poke;   // no window's: it runs inside the run's wait
        poke.setInterval(1);
        QObject::connect(&poke, &QTimer::timeout, [&] {
            if (!when()) return;
            if (!posted) {
                // The operator's window is the main window (the run's Start made the table window active).
                if (QGuiApplication::focusWindow() != rig->w->windowHandle()) {
                    rig->w->activateWindow();
                    return;
                }
                posted = true;
                post();
                return;
            }
            if (sampled || !handled()) return;
            sampled = true;
            inWait();
        });
        poke.start();
        QTest::mouseClick(tables->cmdStart, Qt::LeftButton);
        poke.stop();
        rig->link.WaitForWritten();
        EXPECT_TRUE(sampled);
    }
    QStringList Lines() { return rig->Source().Lines(); }

    FakeFaults late;
    TempDir program;
    std::unique_ptr<PanelRig> rig;
    std::unique_ptr<frmTestTables> tables;
};

} // namespace

// The overload protection clicked during the run: refused at once, panel 1 saying why (while the poll waits,
// the step in progress; between the polls, the run's text); the buttons show the source's state, and nothing
// of the click reaches the source. The run goes on to its end.
TEST_F(PanelDuringRun, AClickDuringTheRunIsRefusedWhole)
{
    for (const bool inPoll : {true, false}) {
        SCOPED_TRACE(inPoll);
        gCurrProt = 0;
        SetQuietly(rig->w->optProt[0]);
        rig->w->SetStatusText(1, QString());
        rig->Source().SetFaults(late);
        rig->Clear();
        // The run is named whether or not its query waits at that moment.
        const QString says = QStringLiteral("The run in \"%1\" is under way: \"CV\" was not carried out.").arg(tables->windowTitle());
        ClearMsgBoxLog();
        const auto betweenPolls = [&] { return Lines().contains(QStringLiteral("trig:stat?")) && !ExchangeInUse(); };
        QString status;
        bool shownInWait = false;
        RunInputInThePoll(
            [&] { WindowQueue::Click(rig->w->optProt[1]); }, [&] { return !rig->w->StatusText(1).isEmpty(); },
            [&] {
                status = rig->w->StatusText(1);
                shownInWait = rig->w->optProt[0]->isChecked() && !rig->w->optProt[1]->isChecked();
            },
            inPoll ? std::function<bool()>() : std::function<bool()>(betweenPolls));
        EXPECT_EQ(status, QStringLiteral("\"CV\" was not carried out."));
        ASSERT_FALSE(MsgBoxLog().isEmpty());
        EXPECT_EQ(MsgBoxLog()[0].prompt, says);
        EXPECT_TRUE(MsgBoxLog()[0].noWait);
        EXPECT_TRUE(shownInWait);
        EXPECT_TRUE(rig->w->optProt[0]->isChecked());
        EXPECT_EQ(gCurrProt, 0);
        for (const QString& l : Lines()) EXPECT_FALSE(l.contains(QStringLiteral("curr:prot"), Qt::CaseInsensitive)) << l.toStdString();
        EXPECT_EQ(tables->lblStatus->text(), QStringLiteral("Test Completed."));
    }
}

// 105 typed into the amplitude box and Enter pressed while the run's poll waits: refused at once, the box
// showing the source's amplitude again; nothing of it reaches the source.
TEST_F(PanelDuringRun, AnEntryWhileTheRunsQueryWaitsIsRefusedWhole)
{
    gPhase[0].Voltage = 115;
    rig->w->txtAmpc->setText(QStringLiteral("105"));
    QString status;
    QString shownInWait;
    const auto refused = [&] { return rig->w->StatusText(1).contains(QStringLiteral(" was not set.")); };
    RunInputInThePoll(
        [&] {
            rig->w->txtAmpc->setFocus(Qt::OtherFocusReason);   // where the operator types
            WindowQueue::Key(rig->w->txtAmpc, Qt::Key_Return);
        },
        refused,
        [&] {
            status = rig->w->StatusText(1);
            shownInWait = rig->w->txtAmpc->text();
        });
    EXPECT_EQ(status, QStringLiteral("The amplitude 105 was not set."));
    EXPECT_EQ(shownInWait, QStringLiteral("115.0"));
    for (const QString& l : Lines()) EXPECT_FALSE(l.contains(QStringLiteral("105"))) << l.toStdString();
}

// 420 typed into the frequency box and Enter pressed while the run's poll waits, then 105 into the amplitude
// box: each refusal stands whole, the reason first, in a box that waits for nothing, and the second replaces
// the first: the operator reads one box. Nothing of either reaches the source.
TEST_F(PanelDuringRun, RefusedEntriesAreToldWholeInOneBoxThatWaitsForNothing)
{
    SetMsgBoxResponder(nullptr);
    SetMsgBoxNoWaitShownOffscreen(true);
    gPhase[0].Voltage = 115;
    gFreq = 400;
    rig->w->txtFreq->setText(QStringLiteral("420"));
    rig->w->txtAmpc->setText(QStringLiteral("105"));
    const auto boxes = [] {
        QList<QMessageBox*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && !box->isHidden()) shown << box;
        return shown;
    };
    const QString run = tables->windowTitle();
    const QString second = QStringLiteral("The run in \"%1\" is under way: the amplitude 105 was not set.").arg(run);
    QStringList shownInWait;
    QString status;
    RunInputInThePoll(
        [&] {
            rig->w->txtFreq->setFocus(Qt::OtherFocusReason);   // where the operator types
            WindowQueue::Key(rig->w->txtFreq, Qt::Key_Return);
            WindowQueue::Click(rig->w->txtAmpc);
            WindowQueue::Key(rig->w->txtAmpc, Qt::Key_Return);
        },
        [&] { return MsgBoxLog().size() >= 2; },
        [&] {
            for (QMessageBox* box : boxes()) shownInWait << box->text();
            status = rig->w->StatusText(1);
        });
    SetMsgBoxNoWaitShownOffscreen(false);
    QStringList prompts;
    for (const MsgBoxRequest& r : MsgBoxLog())
        if (r.noWait) prompts << r.prompt;
    ASSERT_GE(prompts.size(), 2) << prompts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompts.mid(0, 2),
              (QStringList{QStringLiteral("The run in \"%1\" is under way: the frequency 420 was not set.").arg(run), second}));
    EXPECT_EQ(shownInWait, QStringList{second});
    EXPECT_EQ(status, QStringLiteral("The amplitude 105 was not set."));
    EXPECT_EQ(rig->w->txtAmpc->text(), QStringLiteral("115.0"));
    for (const QString& l : Lines()) {
        EXPECT_FALSE(l.contains(QStringLiteral("105"))) << l.toStdString();
        EXPECT_FALSE(l.contains(QStringLiteral("420"))) << l.toStdString();
    }
    for (QMessageBox* box : boxes()) delete box;
}

// The relay's Open clicked while the run's poll waits: the panel says that it waits and shows the relay as
// the source has it; the Open, its read-back and its error read go out right after that poll's reply, the
// run ends as stopped by the operator (before its ":init": not started), and nothing closes the relay again.
TEST_F(PanelDuringRun, TheRelaysOpenGoesOutRightAfterTheRunsQueryAndEndsTheRun)
{
    QString status;
    bool closedShownInWait = false;
    qsizetype linesInWait = -1;
    const qint64 before = Clock::NowMs();
    const QString waiting = QString::fromLatin1(kRelayOpenWaitingText);
    const auto waits = [&] { return rig->w->StatusText(1) == waiting; };
    // Panel 1 keeps the waiting text as long as the Open waits, whatever else would write there.
    QStringList statusWhileWaiting;
    QTimer sampler;
    sampler.setInterval(1);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (StepEndActionsWaiting() > 0) statusWhileWaiting << rig->w->StatusText(1);
    });
    RunClickingInThePoll(rig->w->optRelay[0], waits, [&] {
        status = rig->w->StatusText(1);
        closedShownInWait = rig->w->optRelay[1]->isChecked();
        linesInWait = Lines().size();
        rig->w->SetStatusText(1, QStringLiteral("another text"));
        sampler.start();
    });
    sampler.stop();
    statusWhileWaiting.removeDuplicates();
    EXPECT_EQ(statusWhileWaiting, QStringList{waiting});
    const qint64 took = Clock::NowMs() - before;
    EXPECT_EQ(status, waiting);
    EXPECT_TRUE(closedShownInWait);
    const QStringList lines = Lines();
    const qsizetype poll = lines.indexOf(QStringLiteral("trig:stat?"));
    ASSERT_GE(poll, 0) << lines.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(linesInWait, poll + 1);   // nothing of the Open inside the poll's wait
    EXPECT_EQ(lines.value(poll + 1), QStringLiteral("abort;:outp off")) << lines.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(lines.value(poll + 2), QStringLiteral("outp?")) << lines.join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(lines.mid(poll + 3).contains(QStringLiteral("*esr?"))) << lines.join(QLatin1String(" | ")).toStdString();
    for (const QString& l : lines.mid(poll + 1)) EXPECT_FALSE(ClosesOutputRelay(l)) << l.toStdString();
    // The run's first poll is its wait for the source's idle before its lists: it never started.
    EXPECT_FALSE(lines.contains(QStringLiteral(":init"))) << lines.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(tables->lblStatus->text(), QString::fromLatin1(kNotStartedOutputOpenedText));
    EXPECT_LT(took, qint64(kRunDwellMs));
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_TRUE(rig->w->optRelay[0]->isChecked());
    EXPECT_NE(rig->w->StatusText(1), status);
    const QString relay = rig->Source().Value(QStringLiteral("OUTP"));
    EXPECT_TRUE(relay == QLatin1String("0") || relay.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) << relay.toStdString();
}

// The same while the run's poll goes unanswered: the Open goes out right after that poll's time-out, before
// anything of the run, and the run ends as stopped by the operator.
TEST_F(PanelDuringRun, TheRelaysOpenGoesOutRightAfterAnUnansweredQueryOfTheRun)
{
    FakeFaults unanswered;
    unanswered.unansweredAt = QStringLiteral("trig:stat?");
    unanswered.unansweredRepeat = 1;
    rig->Source().SetFaults(unanswered);
    RunClickingInThePoll(rig->w->optRelay[0], [] { return StepEndActionsWaiting() > 0; }, [] {});
    const QStringList lines = Lines();
    const qsizetype poll = lines.indexOf(QStringLiteral("trig:stat?"));
    ASSERT_GE(poll, 0) << lines.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(lines.value(poll + 1), QStringLiteral("abort;:outp off")) << lines.join(QLatin1String(" | ")).toStdString();
    EXPECT_LE(rig->Source().Log().at(poll + 1).timeMs - rig->Source().Log().at(poll).timeMs, qint64(gLanTimeout) + 500);
    for (const QString& l : lines.mid(poll + 1)) EXPECT_FALSE(ClosesOutputRelay(l)) << l.toStdString();
    // The run's first poll is its wait for the source's idle before its lists: it never started.
    EXPECT_FALSE(lines.contains(QStringLiteral(":init"))) << lines.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(tables->lblStatus->text(), QString::fromLatin1(kNotStartedOutputOpenedText));
    EXPECT_EQ(gOutputOn, 0);
}
