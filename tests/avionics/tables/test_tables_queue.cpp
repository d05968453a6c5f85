// The controls a test-table window keeps live while it waits, clicked as the operator clicks them: through
// the window system's queue, taken by the waits of the window's own sweep or run. "Abort Meas." ends an
// acquisition sweep after the frequency in progress and the status says it was aborted; the window's close
// stops its sweep; a run's Abort clicked while one of its polls waits for a late reply is taken in that wait.
#include "avionics/tables/tables_measpanel.h"
#include "avionics/tables/tables_run.h"
#include "common/timescale.h"
#include "common/windowqueue.h"
#include "io/exchange.h"
#include "platform/events/clock.h"
#include "tableswindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

namespace {

const QString kFrequencyCommand = QStringLiteral("freq:slew 440;:freq ");

class TablesQueue : public TablesWindowRig {
protected:
    void SetUp() override
    {
        TablesWindowRig::SetUp();
        Clock::SetSpeed(10);   // a frequency's settling is 200 real ms: room for a click on a busy machine
        gPhaseMode = PhaseSingle;
        gOutputOn = 1;
        ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("Reports")));
        gReportFolder = program.file(QStringLiteral("Reports"));
        ASSERT_TRUE(link.UseLan());
        gFirmwareRevNum = 4.4f;
        link.Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    }
    // The window shown, on the page the operator clicks on.
    QPointer<frmTestTables> Shown(int tab)
    {
        QPointer<frmTestTables> w = Open().release();
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        w->tabSections->setCurrentIndex(tab);
        ServeEventsUntil([&] { return w->isVisible(); }, 500);
        return w;
    }
    // The frequency commands the source received since the last clear.
    QStringList Frequencies()
    {
        QStringList out;
        for (const QString& l : Lines(0))
            if (l.startsWith(kFrequencyCommand)) out << l.mid(kFrequencyCommand.size());
        return out;
    }
    // Queues `input` once `when` holds, from inside the waits that follow (the test's own timer).
    static void QueueWhen(QTimer& timer, std::function<bool()> when, std::function<void()> input)
    {
        QObject::connect(&timer, &QTimer::timeout, [&timer, when = std::move(when), input = std::move(input)] {
            if (!when()) return;
            timer.stop();
            input();
        });
        timer.start(1);
    }
};

} // namespace

// "Acquire data at all frequencies" over every frequency of the group, and "Abort Meas." clicked at its second
// frequency: while that frequency settles, or during its pass's readings (no waveform option, so the pass
// runs whole). The second frequency is measured and no later one is set; the status says the measurement was
// aborted, naming the data files written, never that the acquisition completed.
TEST_F(TablesQueue, AbortMeasClickedDuringASweepStopsItAfterTheFrequencyInProgress)
{
    struct Case {
        const char* name;
        const char* line;   // the click is queued once the source has this line ...
        int count;          // ... this many times
        int waveformOption;
    };
    const Case cases[] = {
        {"while the second frequency settles", "freq:slew 440;:freq ", 2, 1},
        {"during the second frequency's readings", "freq?", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gOption[OptAdv] = c.waveformOption;
        QPointer<frmTestTables> w = Shown(2);
        TablesMeasPanel& m = w->Measurement();
        w->optTestTable[3]->setChecked(true);   // TVF: every frequency
        ASSERT_TRUE(link.Source().WaitForLastLine(QStringLiteral("abort;:freq:slew max")));
        link.Source().ClearLog();
        int clickedAt = -1;
        QTimer abortMeas;
        QueueWhen(
            abortMeas,
            [&] {
                int seen = 0;
                for (const QString& l : Lines(0)) seen += l.startsWith(QLatin1String(c.line)) ? 1 : 0;
                return seen >= c.count && m.cmdMeasAbort->isEnabled();
            },
            [&] {
                clickedAt = m.cmbTestFrequency->currentIndex();
                WindowQueue::Click(m.cmdMeasAbort);
            });
        WindowQueue::Click(m.cmdAutoAcquire);
        EXPECT_TRUE(ServeEventsUntil([&] { return clickedAt >= 0 && !m.Engine().Busy(); }, ScaledMs(20000)));
        abortMeas.stop();
        ASSERT_GE(clickedAt, 0);
        int measured = 0;
        for (int i = 0; i < m.cmbTestFrequency->count(); ++i) measured += m.Engine().MeasDataAcquired(i) ? 1 : 0;
        EXPECT_EQ(measured, 2);
        EXPECT_TRUE(m.Engine().MeasDataAcquired(clickedAt));
        EXPECT_FALSE(m.Engine().MeasDataAcquired(clickedAt + 1));
        EXPECT_EQ(Lines(0).count(QStringLiteral("freq?")), 2);
        // The two frequencies, then only the return to the entry the sweep started from.
        EXPECT_LE(Frequencies().size(), 3) << qPrintable(Frequencies().join(QLatin1Char('|')));
        EXPECT_TRUE(w->lblStatus->text().startsWith(QStringLiteral("Measurement aborted. Measurement data written to ")))
            << qPrintable(w->lblStatus->text());
        EXPECT_FALSE(m.Engine().AbortMeas());
        delete w.data();
    }
}

// The window's close from its title bar (through the queue) while the sweep's second frequency settles: the
// sweep stops there (that frequency is not measured, no later one is set), it is not told as completed, and
// the window goes once the sweep has unwound.
TEST_F(TablesQueue, ClosedFromItsTitleBarDuringItsSweepTheSweepStops)
{
    QPointer<frmTestTables> w = Shown(2);
    TablesMeasPanel* m = &w->Measurement();
    w->optTestTable[3]->setChecked(true);   // TVF: every frequency
    ASSERT_TRUE(link.Source().WaitForLastLine(QStringLiteral("abort;:freq:slew max")));
    link.Source().ClearLog();
    QStringList shown;
    QObject::connect(w, &frmTestTables::statusShown, [&](const QString& t) { shown << t; });
    bool closeQueued = false;
    QTimer closer;
    QueueWhen(closer, [&] { return Frequencies().size() >= 2; }, [&] {
        WindowQueue::Close(w);
        closeQueued = true;
    });
    WindowQueue::Click(m->cmdAutoAcquire);
    EXPECT_TRUE(ServeEventsUntil([&] { return closeQueued && (w.isNull() || !m->Engine().Busy()); }, ScaledMs(10000)));
    closer.stop();
    ASSERT_TRUE(closeQueued);
    EXPECT_TRUE(WaitUntilGone(w, 3000));
    if (w) delete w.data();
    link.Source().WaitForLastLine(QStringLiteral("OUTP:TTLT:MODE FSTR"));
    EXPECT_EQ(Lines(0).count(QStringLiteral("freq?")), 1) << qPrintable(Lines(0).join(QLatin1Char('|')));
    // After the close, at most the return to the entry the sweep started from.
    EXPECT_LE(Frequencies().size(), 3) << qPrintable(Frequencies().join(QLatin1Char('|')));
    for (const QString& t : shown) EXPECT_FALSE(t.startsWith(QLatin1String("Data acquisition completed."))) << qPrintable(t);
}

// A run of one 30 s step. Once the list has started, the source answers one trigger-state poll 1.2 s late;
// Abort, clicked while that poll waits, is taken inside the wait (the poll still waiting for its reply), and
// the run ends as aborted soon after the reply has come, with its restore: never at the step's end.
TEST_F(TablesQueue, ARunsAbortClickedWhileAPollWaitsLateIsTakenInThatWait)
{
    QPointer<frmTestTables> w = Shown(1);
    LoadSteps(*w, {"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B", "Volt_C", "VSlew_C",
                   "Wave_C", "Dwell", "Loop", "Link", "Description"},
              {{"400", "MAX", "115", "MAX", "", "115", "MAX", "", "115", "MAX", "", "30", "1", "", "a"}});
    ASSERT_TRUE(w->cmdStart->isVisible());
    link.Source().ClearLog();
    // The late reply must come within the poll's time-out; at twice real speed its 1.2 clock seconds leave
    // the click 600 real ms to come during its wait, where ten times fast left a loaded machine 120 ms.
    Clock::SetSpeed(2);
    const int lateMs = 1200;
    bool late = false;
    qsizetype mark = 0;
    qint64 clickedAt = -1, takenAt = -1;
    QString waitingWhenTaken = QStringLiteral("-");
    QObject::connect(w->cmdAbort, &QPushButton::clicked, [&] {
        takenAt = Clock::NowMs();
        waitingWhenTaken = ExchangeWaitingQuery();
    });
    QTimer abort;
    QObject::connect(&abort, &QTimer::timeout, [&] {
        const QStringList lines = link.Source().Lines();
        if (!late) {
            if (!lines.contains(QStringLiteral(":init"))) return;
            FakeFaults f;
            f.lateAt = QStringLiteral("trig:stat?");
            f.lateAtMs = lateMs;
            f.lateRepeat = 1;
            link.Source().SetFaults(f);
            mark = lines.size();
            late = true;
            return;
        }
        if (!lines.mid(mark).contains(QStringLiteral("trig:stat?"))) return;
        abort.stop();
        clickedAt = Clock::NowMs();
        WindowQueue::Click(w->cmdAbort);
    });
    abort.start(1);
    WindowQueue::Click(w->cmdStart);
    EXPECT_TRUE(ServeEventsUntil([&] { return takenAt >= 0 && !w->Run().InStart(); }, ScaledMs(15000)));
    abort.stop();
    const qint64 endedAt = Clock::NowMs();
    ASSERT_GE(clickedAt, 0) << "the run never polled";
    ASSERT_GE(takenAt, 0) << "the click was never taken";
    EXPECT_EQ(waitingWhenTaken, QStringLiteral("trig:stat?"));
    EXPECT_LT(takenAt - clickedAt, lateMs) << "clock ms from the click to its handler";
    EXPECT_LT(endedAt - clickedAt, lateMs + ScaledMs(qint64(3000))) << "clock ms from the click to the run's end";
    EXPECT_EQ(w->lblStatus->text(), QLatin1String(kStatusUserAborted));
    EXPECT_TRUE(link.Source().WaitForLastLine(QStringLiteral("OUTP:TTLT:MODE FSTR")));
    delete w.data();
}
