// The ripple windows on the fake source's log: the opening's downloads on each interface, the start per
// test type with its list and countdown, AMD24's two levels, 787's polling, Abort, Off, closing idle and
// running, simulation, and a source that stops answering.
#include "avionics/ripple/ripplerig.h"
#include "common/mainwindowopen.h"
#include "common/timescale.h"
#include "fakesource/sentat.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "core/host.h"
#include "io/transports.h"
#include "link/runerrors.h"
#include "platform/gpib/gpib.h"
#include "shell/runregistry.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <limits>
#include <memory>
#include <gtest/gtest.h>

namespace {

class RippleRun : public RippleRig {
protected:
    // The clock time of the first logged line that starts with `prefix` at or after line `from`; -1: none.
    qint64 TimeOf(const QString& prefix, int from = 0, int* index = nullptr)
    {
        const QList<FakeLogEntry> log = link.Source().Log();
        for (int i = from; i < log.size(); ++i)
            if (log[i].text().trimmed().startsWith(prefix)) {
                if (index) *index = i;
                return log[i].timeMs;
            }
        return -1;
    }
    int Count(const QString& line) { return int(Sent().count(line)); }
    // Opens the window on the new-syntax source and lets it activate; the log starts empty after it.
    void Open(frmDCRipple& w)
    {
        Watch(w);
        // The opening's checks time out after 2 s on the clock: at 20 that is 100 ms real, time enough for
        // the source's reply on a loaded machine.
        const double speed = Clock::Speed();
        Speed(20);
        w.Form_Activate();
        EXPECT_TRUE(WaitForLast("source:mode acdc"));
        Speed(speed);
        link.Source().ClearLog();
        statuses.clear();
    }
    // Each case of a loop over faults: a new connection with the new syntax, no boxes yet, the relay closed.
    void NextCase()
    {
        ResetInterfaceObjects();
        UseNewSyntax();
        ClearMsgBoxLog();
        gOutputOn = 1;
    }
    // Presses Abort once the run is counting down.
    void AbortWhenRunning(frmDCRipple& w, int run = 1)
    {
        onStatus = [&w, run, seen = 0](const QString& t) mutable {
            if (t == QLatin1String(w.Profile().runStatus) && ++seen == run)
                QTimer::singleShot(2, &w, [&w] { w.cmdAbort->click(); });
        };
    }
    QString labelAtStart;
};

const QString kData2Start = QStringLiteral("trac:data dcrip2,0.0,");

// The lines that would close the output relay again ("outp 1", "outp on", "*rcl").
int RelayClosingCount(const QStringList& lines)
{
    return int(std::count_if(lines.cbegin(), lines.cend(), [](const QString& l) {
        return ClosesOutputRelay(l) || l.trimmed().startsWith(QLatin1String("*rcl"), Qt::CaseInsensitive);
    }));
}

} // namespace

TEST_F(RippleRun, OpeningDownloadsBothWaveformsOnEachInterface)
{
    enum class Iface { LanNew, PtyOld, GpibOld };
    Speed(50);   // the serial and bus replies' time-outs stay long enough in real time
    for (Iface i : {Iface::LanNew, Iface::PtyOld, Iface::GpibOld}) {
        SCOPED_TRACE(int(i));
        ResetInterfaceObjects();
        if (i == Iface::LanNew) {
            ASSERT_TRUE(link.UseLan());
        } else if (i == Iface::PtyOld) {
            ASSERT_TRUE(link.UseSerial());
            Speed(5);   // the pseudo-terminal carries the 8 kB data lines in real time
        } else {
            link.UseNiGpib(5);
            Speed(50);
        }
        gFirmwareRevNum = i == Iface::LanNew ? 4.4f : 3.0f;
        gOutputMode = ModeDc;
        link.Source().ClearLog();
        link.Source().SetValue("TRAC:DEFS", "");
        link.Gpib().ClearCalls();
        {
            frmDCRipple w(RippleKind::Do160);
            Watch(w);
            w.Form_Activate();
            ASSERT_TRUE(WaitForSent(6));
            const QStringList lines = Sent();
            ASSERT_EQ(lines.size(), 6) << qPrintable(lines.join('|').left(400));
            EXPECT_EQ(lines[0], "trac:lim off");
            EXPECT_EQ(lines[1], "trac:def dcrip2");
            EXPECT_TRUE(lines[2].startsWith(kData2Start)) << qPrintable(lines[2].left(40));
            EXPECT_EQ(lines[2].count(','), 1024);
            EXPECT_EQ(lines[3], "trac:def dcrip16");
            EXPECT_TRUE(lines[4].startsWith("trac:data dcrip16,0.0,"));
            EXPECT_EQ(lines[5], "source:mode acdc");
            EXPECT_EQ(link.Source().Value("TRAC:POINTS:DCRIP2"), "1024");
            EXPECT_EQ(link.Source().Value("TRAC:POINTS:DCRIP16"), "1024");
            EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(MsgBoxLog().value(0).prompt);

            // The waits between the two definitions: 2 s after the definition (4 s on RS-232), 600 ms
            // after the last piece on RS-232, 2 s after each waveform. (Short lines: their time of
            // arrival is their time of sending.)
            const qint64 between = TimeOf("trac:def dcrip16") - TimeOf("trac:def dcrip2");
            EXPECT_GE(between, i == Iface::PtyOld ? 6600 : i == Iface::GpibOld ? 4000 : 2000 + 2 * gArbDownloadDelay);
            if (i == Iface::GpibOld) {
                QList<FakeGpibCall> pieces;
                for (const FakeGpibCall& c : link.Gpib().Calls())
                    if (c.name == "Send" && (c.data.startsWith(",") || c.data.startsWith("trac:data dcrip2"))) pieces << c;
                ASSERT_GE(pieces.size(), 33);
                EXPECT_EQ(pieces[0].data, "trac:data dcrip2");
                for (int k = 0; k < 32; ++k) EXPECT_EQ(pieces[k].value, 0) << k;
                EXPECT_EQ(pieces[32].value, Gpib::NLend);
                EXPECT_TRUE(pieces[32].data.endsWith(" "));
            }
            EXPECT_EQ(gOutputMode, ModeAcDc);
            EXPECT_EQ(w.Session().SavedOutputMode(), ModeDc);
            EXPECT_EQ(w.StatusText(), "Ready");
            EXPECT_TRUE(w.cmdStart->isEnabled());

            // A later activation (after the window's own boxes) runs nothing again.
            link.Source().ClearLog();
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(&w, &activate);
            QCoreApplication::processEvents();
            w.Form_Activate();
            EXPECT_TRUE(Sent().isEmpty());
            EXPECT_EQ(w.Session().SavedOutputMode(), ModeDc);
            w.Session().QueryUnload();
            // The close's last line has arrived (a pseudo-terminal's bytes may still be on their way): the
            // next interface's log starts clean.
            ASSERT_TRUE(WaitForLast(QStringLiteral("sour:mode dc"))) << qPrintable(Sent().join('|').right(200));
        }
    }
}

TEST_F(RippleRun, AFailedDownloadIsShownAndStartStillWorks)
{
    UseNewSyntax();
    link.Source().SetValue("TRAC:LIMIT", "0");
    // The download's error checks time out after 2 s on the clock: at 5 that is 400 ms real, time enough
    // for the source's reply on a busy machine.
    Speed(5);
    frmDCRipple w(RippleKind::Do160);
    Watch(w);
    w.Form_Activate();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith("AC Source waveform memory is full. Please\r\nfree up custom waveform registers.\r\n-254"));
    EXPECT_TRUE(statuses.contains("Waveform download failed."));
    EXPECT_TRUE(WaitForLast("source:mode acdc"));
    EXPECT_FALSE(Sent().contains("trac:def dcrip16"));
    EXPECT_TRUE(w.cmdStart->isEnabled());
}

TEST_F(RippleRun, EightStepStartCountsDownAndAsksFromPass4491)
{
    UseNewSyntax();
    RunSpeed(20000);
    gOutputOn = 0;
    frmDCRipple w(RippleKind::Do160);
    Open(w);
    BusyUntilPass(4491);
    onStatus = [&](const QString& t) {
        if (t == QLatin1String(w.Profile().runStatus)) labelAtStart = w.lblProgressTest->text();
    };
    w.cmdStart->click();

    ASSERT_EQ(MsgBoxLog().size(), 1) << qPrintable(Prompts().join("|"));
    EXPECT_EQ(MsgBoxLog()[0].prompt, "WARNING: Output relay is not closed. Running this test \r\nwill cause the output relay "
                                     "to close and power will\r\nbe applied to the EUT. Do you wish to continue?");
    const QStringList lines = Sent();
    const QStringList expected{"inst:coup all", "volt:ac 0;:volt:offs 28", "outp 1",
                               "trig:tran:source imm;:list:step auto;:list:rep 0;:list:coun 1",
                               "freq:mode list;:freq:slew:mode list",
                               "list:freq 16.01,200,100,500,62.5,250,312.5,16.01",
                               "list:freq:slew max,0.094,max,0.248,max,0.261,0.348,max",
                               "list:dwell 0.001,1980,0.001,1620,0.001,720,180,0.001",
                               "inst:coup none;:inst:nsel 1", "volt:mode list;:volt:slew:mode list", "func:mode list",
                               "list:volt 0.4,0.4,1.1,1.1,2.8,4,3.8,0",
                               "list:volt:slew max,max,max,max,max,0.003,0.002,max",
                               "list:func sin,sin,dcrip2,dcrip2,dcrip16,dcrip16,dcrip16,sin",
                               "inst:coup none;:inst:nsel 2", "volt:mode fix;:volt:slew:mode fix", "func:mode fix",
                               "inst:coup none;:inst:nsel 3", "volt:mode fix;:volt:slew:mode fix", "func:mode fix",
                               ":init", "trig:stat?", "abort"};
    EXPECT_EQ(Without(lines, "trig:stat?"), Without(expected, "trig:stat?"));
    EXPECT_EQ(lines.last(), "abort");
    EXPECT_EQ(labelAtStart, "Complete test: 000:00:00:00 / 000:01:15:00");
    // The source is asked every 30 passes whether it still answers, and from pass 4491 on for the end of
    // the list; it answers "IDLE" there, after that pass was shown.
    EXPECT_EQ(LastStep(), qMakePair(4491, 4470 / kRippleLinkCheckSeconds));
    EXPECT_EQ(Count("trig:stat?"), 4470 / kRippleLinkCheckSeconds + 1);
    EXPECT_EQ(statuses.last(), "Transient execution completed.");
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_TRUE(w.cmdStart->isEnabled());
    EXPECT_TRUE(w.fraSettings->isEnabled());
    EXPECT_FALSE(w.Session().TestRunning());
}

TEST_F(RippleRun, SixStepStartAt14VoltsCategoryB)
{
    UseNewSyntax();
    RunSpeed(20000);
    gOutputOn = 1;
    gPhaseMode = PhaseSingle;
    frmDCRipple w(RippleKind::Do160);
    Open(w);
    BusyUntilPass(2511);
    onStatus = [&](const QString& t) {
        if (t == QLatin1String(w.Profile().runStatus)) labelAtStart = w.lblProgressTest->text();
    };
    w.optVDCNom[1]->setChecked(true);
    w.optCategory[1]->click();
    EXPECT_TRUE(w.optVDCNom[1]->isChecked()) << "the category changes nothing else";
    w.cmdStart->click();
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(Prompts().join("|"));
    const QStringList lines = Sent();
    EXPECT_EQ(lines.mid(0, 2), (QStringList{"inst:coup all", "volt:ac 0;:volt:offs 14"}));
    EXPECT_TRUE(lines.contains("list:freq 100,500,62.5,250,312.5,16.01"));
    EXPECT_TRUE(lines.contains("list:volt 0.6,0.6,1.4,2,1.8,0"));
    EXPECT_FALSE(lines.contains("inst:coup none;:inst:nsel 2")) << "single-phase: only phase 1";
    EXPECT_EQ(labelAtStart, "Complete test: 000:00:00:00 / 000:00:42:00");
    EXPECT_EQ(LastStep(), qMakePair(2511, 2490 / kRippleLinkCheckSeconds));
    EXPECT_EQ(Count("trig:stat?"), 2490 / kRippleLinkCheckSeconds + 1);
    EXPECT_EQ(w.lblProgressTest->text(), "Complete test: 000:00:00:00 / 000:00:42:00");
}

TEST_F(RippleRun, ProgrammingErrorStopsBeforeInit)
{
    Speed(20);   // the list's error check (2 s on the clock) waits 100 ms of real time for its reply
    UseNewSyntax();
    gOutputOn = 1;
    frmDCRipple w(RippleKind::Do160);
    Open(w);
    FakeFaults f;
    f.errorAfter = "list:volt";
    link.Source().SetFaults(f);
    w.cmdStart->click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "Programming Error. Transient run aborted.\r\n-222,\"Data out of range\"\r\n");
    EXPECT_FALSE(Sent().contains(":init"));
    EXPECT_TRUE(w.cmdStart->isEnabled());
    // The status says so too: no earlier text stands for a list that never ran.
    EXPECT_EQ(statuses.last(), "Programming Error. Transient run aborted.");
}

// A start the source refused: the list is aborted before the box shows the source's text, and the run holds
// the source no longer once the program's end has asked it to stop while the box is open.
TEST_F(RippleRun, ARefusedStartIsAbortedBeforeItsBox)
{
    Speed(20);
    UseNewSyntax();
    gOutputOn = 1;
    frmDCRipple w(RippleKind::Do160);
    Open(w);
    FakeFaults f;
    f.refuseAt = ":init";
    f.refuseWholeLine = true;
    f.errorCode = -221;
    f.errorText = "Settings conflict";
    link.Source().SetFaults(f);
    QStringList atBox;
    bool heldBefore = false, heldAfterStop = true;
    SetMsgBoxResponder([&](const MsgBoxRequest&) {
        atBox = Sent();
        heldBefore = w.Session().HoldsSource();
        w.Session().EndWithProgram();
        heldAfterStop = w.Session().HoldsSource();
        return MsgBoxAnswer{};
    });
    w.cmdStart->click();
    SetMsgBoxResponder({});
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "-221,\"Settings conflict\"\r\n\r\nExecution step aborted.");
    ASSERT_FALSE(atBox.isEmpty());
    EXPECT_EQ(atBox.last(), "abort");
    EXPECT_TRUE(heldBefore);
    EXPECT_FALSE(heldAfterStop);
    EXPECT_EQ(Sent(), atBox);   // nothing after the box
    EXPECT_EQ(statuses.last(), "Transient execution failed.");
}

// AMD24 with both levels ticked, the first level's list refused and the second aborted: the status names
// how each level ended, not the last level's text alone.
TEST_F(RippleRun, Amd24StatusNamesEachLevelThatDidNotComplete)
{
    UseNewSyntax();
    gOutputOn = 1;
    frmDCRipple w(RippleKind::Amd24);
    Open(w);
    FakeFaults f;
    f.errorAfter = "list:volt";
    link.Source().SetFaults(f);
    AbortWhenRunning(w);
    w.cmdStart->click();
    EXPECT_EQ(Sent().count(":init"), 1);
    EXPECT_TRUE(statuses.contains("Transient execution aborted."));
    EXPECT_EQ(statuses.last(), "32.0 Vdc: programming error, not run. 24.0 Vdc: aborted.");
}

TEST_F(RippleRun, AnUnansweredErrorCheckIsALostSourceWithOneBox)
{
    // The list's check, and the check of an abort pressed while the run counts down: a lost source,
    // never a programming or source error, and named once.
    for (int check : {1, 3}) {
        SCOPED_TRACE(check);
        NextCase();
        frmDCRipple w(RippleKind::Do160);
        Open(w);
        FakeFaults f;
        f.silentAt = QStringLiteral("*esr?");
        f.silentAtCount = check;
        link.Source().SetFaults(f);
        AbortWhenRunning(w);
        w.cmdStart->click();
        ASSERT_EQ(MsgBoxLog().size(), 1) << qPrintable(Prompts().join("|"));
        // A check after a command is named by that command, never as a query.
        const QString cause = check == 1 ? QStringLiteral("the source did not answer the program's check")
                                         : QStringLiteral("the source did not answer the program's check after \":init\"");
        EXPECT_EQ(MsgBoxLog()[0].prompt, SentenceStart(cause) + QStringLiteral(".\r\nThe ripple run has ended."))
            << MsgBoxLog()[0].prompt.toStdString();
        EXPECT_EQ(statuses.last(), QStringLiteral("Transient run aborted: ") + cause) << statuses.last().toStdString();
        EXPECT_EQ(Sent().contains(":init"), check == 3);
        EXPECT_FALSE(w.Session().TestRunning());
        link.Source().SetFaults({});
        onStatus = nullptr;
    }
}

TEST_F(RippleRun, DecliningTheRelayKeepsTheLevelAndRunsNothing)
{
    UseNewSyntax();
    gOutputOn = 0;
    frmDCRipple w(RippleKind::Do160);
    Open(w);
    answers = {vbCancel};
    w.cmdStart->click();
    WaitForSent(2);
    EXPECT_EQ(Sent(), (QStringList{"inst:coup all", "volt:ac 0;:volt:offs 28"}));
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_TRUE(w.cmdStart->isEnabled());
}

// The window's own "Off" clicked during a run while the run's error read is on the wire (the source slow, its
// queue holding several entries) is the operator's power-off: once the question is answered Yes, the run's
// "abort" and "outp 0" go out back to back as soon as the query in progress has its answer, before the rest of
// that read, which then goes on.
TEST_F(RippleRun, OffDuringASlowQueryGoesOutWithinOneQuerysTime)
{
    Speed(20);
    UseNewSyntax();
    gOutputOn = 1;
    ClearMsgBoxLog();
    frmDCRipple w(RippleKind::Do160);
    Open(w);
    FakeFaults faults;
    faults.replyDelayMs = 300;
    faults.refuseAt = QStringLiteral(":init");
    faults.errorAfter = QStringLiteral("SYST:ERR?");
    faults.errorRepeat = 2;   // each entry read queues another, twice
    link.Source().SetFaults(faults);
    answers = {vbYes};
    qsizetype handedAt = -1;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ExchangeWaitingQuery() != QLatin1String("*esr?")) return;
        // The query the exchange waits on may not be written yet (its write waits for the line first): the
        // click comes once the source has it.
        const QStringList got = link.Source().Lines();
        const qsizetype init = got.indexOf(QStringLiteral(":init"));
        if (init < 0 || got.lastIndexOf(QStringLiteral("*esr?")) < init) return;
        poll.stop();
        handedAt = got.size();
        w.cmdOutputOff->click();
    });
    poll.start();
    w.cmdStart->click();
    link.WaitForWritten();
    const QStringList lines = link.Source().Lines();
    const QString all = lines.join(QLatin1String(" | "));
    ASSERT_GE(handedAt, 1) << qPrintable(all);
    EXPECT_EQ(lines.value(handedAt - 1), QStringLiteral("*esr?")) << qPrintable(all);
    EXPECT_EQ(lines.value(handedAt), QStringLiteral("abort")) << qPrintable(all);
    EXPECT_EQ(lines.value(handedAt + 1), QStringLiteral("outp 0")) << qPrintable(all);
    EXPECT_EQ(lines.value(handedAt + 2), QStringLiteral("SYST:ERR?")) << qPrintable(all);   // the read goes on
    const QList<FakeLogEntry> log = link.Source().Log();
    RecordProperty("OffAfterQueryClockMs", int(log.value(handedAt + 1).timeMs - log.value(handedAt - 1).timeMs));
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_TRUE(w.cmdOutputOn->isEnabled());
    link.Source().SetFaults({});
    w.Session().QueryUnload();
}

// The window's own "Off" during the countdown over a source whose error queue never empties (each entry read
// queues another) and whose replies are 500 ms late: once the question is answered Yes, the run's "abort" and
// "outp 0" are the next lines the source gets, within one query's time, before the abort's error read and
// before any box; the window shows the output open under the box that reads the queue.
TEST_F(RippleRun, OffOverANeverEmptyingQueueGoesOutBeforeTheAbortsReadAndItsBox)
{
    Speed(5);
    UseNewSyntax();
    gOutputOn = 1;
    ClearMsgBoxLog();
    frmDCRipple w(RippleKind::Do160);
    Open(w);
    // From the countdown on.
    FakeFaults faults;
    faults.replyDelayMs = 500;
    faults.queueNeverEmpty = true;
    bool faulty = false;
    struct Box {
        QString prompt;
        qsizetype lines = 0;
        qint64 atMs = 0;
        bool showsOpen = false;
    };
    QList<Box> boxes;
    SetMsgBoxResponder([&](const MsgBoxRequest& r) {
        boxes << Box{r.prompt, link.Source().Lines().size(), Clock::NowMs(), w.cmdOutputOn->isEnabled()};
        // The abort's box has shown what matters: the run's own end reads an ordinary queue.
        if (boxes.size() == 2) link.Source().SetFaults({});
        MsgBoxAnswer a;
        a.button = (r.style & 7) == vbYesNo ? vbYes : vbOK;
        return a;
    });
    onStatus = [&](const QString& t) {
        if (t != QLatin1String(w.Profile().runStatus) || std::exchange(faulty, true)) return;
        // The queue is read from here on only: every read of it is the whole 32 entries, half a second each.
        link.Source().SetFaults(faults);
        QTimer::singleShot(2, &w, [&w] { w.cmdOutputOff->click(); });
    };
    w.cmdStart->click();
    SetMsgBoxResponder({});
    link.WaitForWritten();
    const QList<FakeLogEntry> log = link.Source().Log();
    const QStringList lines = link.Source().Lines();
    const QString all = lines.join(QLatin1String(" | "));
    ASSERT_GE(boxes.size(), 2) << qPrintable(all);
    EXPECT_EQ(boxes[0].prompt, RippleText::OffDuringRun());
    const qsizetype at = boxes[0].lines;
    // The next lines after the confirmation: the run's abort and the relay's Open, back to back.
    ASSERT_LT(at + 1, lines.size()) << qPrintable(all);
    EXPECT_EQ(lines.value(at), QStringLiteral("abort")) << qPrintable(all);
    EXPECT_EQ(lines.value(at + 1), QStringLiteral("outp 0")) << qPrintable(all);
    // Within one query's time of the confirmation (the reply on the wire, if any, and a loaded machine's slack).
    const qint64 latency = log.at(at + 1).timeMs - boxes[0].atMs;
    EXPECT_LE(latency, faults.replyDelayMs + ScaledMs(1000)) << latency;
    RecordProperty("OffLatencyClockMs", int(latency));
    // Every box after the question comes after the relay's Open, with the window showing the output open.
    for (qsizetype i = 1; i < boxes.size(); ++i) {
        SCOPED_TRACE(boxes[i].prompt.toStdString());
        EXPECT_GT(boxes[i].lines, at + 1);
        EXPECT_TRUE(boxes[i].showsOpen);
    }
    EXPECT_TRUE(boxes[1].prompt.contains(QLatin1String("-100"))) << qPrintable(boxes[1].prompt);
    // The abort's check came after both.
    EXPECT_EQ(lines.value(at + 2), QStringLiteral("*esr?")) << qPrintable(all);
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_EQ(RelayClosingCount(lines.mid(at + 1)), 0);
    link.Source().SetFaults({});
    w.Session().QueryUnload();
}

// The operator's Off during the start's set-up, while the list's check is on the wire: the window's own "Off"
// (no question: no run yet) and the main window's Open (the run stopped as the main window stops it). The relay
// opens within that query's time, the start ends before ":init" (nothing started with the output open), the
// window is idle and says why, and a later start is the operator's as ever.
TEST_F(RippleRun, AnOffDuringTheListSetUpEndsTheStartBeforeItsRunCommand)
{
    for (const bool ownOff : {true, false}) {
        SCOPED_TRACE(ownOff ? "the window's own Off" : "the main window's Open");
        Speed(20);
        NextCase();
        frmDCRipple w(RippleKind::Do160);
        Open(w);
        FakeFaults faults;
        faults.replyDelayMs = 300;
        link.Source().SetFaults(faults);
        qsizetype handedAt = -1;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ExchangeWaitingQuery() != QLatin1String("*esr?")) return;
            // The list's check, once the source has it.
            const QStringList got = link.Source().Lines();
            const qsizetype func = got.indexOf(QStringLiteral("list:func sin,sin,dcrip2,dcrip2,dcrip16,dcrip16,dcrip16,sin"));
            if (func < 0 || got.lastIndexOf(QStringLiteral("*esr?")) < func) return;
            poll.stop();
            handedAt = got.size();
            if (ownOff) {
                w.cmdOutputOff->click();
                return;
            }
            OpenRelayAsTheMainWindowDoes();
        });
        poll.start();
        w.cmdStart->click();
        link.WaitForWritten();
        const QStringList lines = link.Source().Lines();
        const QString all = lines.join(QLatin1String(" | "));
        ASSERT_GE(handedAt, 1) << qPrintable(all);
        EXPECT_EQ(lines.value(handedAt), ownOff ? QStringLiteral("outp 0") : QStringLiteral("abort;:outp off")) << qPrintable(all);
        EXPECT_FALSE(lines.contains(QStringLiteral(":init"))) << qPrintable(all);
        EXPECT_EQ(RelayClosingCount(lines.mid(handedAt)), 0) << qPrintable(all);
        EXPECT_EQ(statuses.last(), QLatin1String(kNotStartedOutputOpenedText));
        EXPECT_EQ(gOutputOn, 0);
        EXPECT_FALSE(w.Session().Going());
        EXPECT_TRUE(w.cmdStart->isEnabled());
        EXPECT_TRUE(w.cmdOutputOn->isEnabled());
        EXPECT_TRUE(MsgBoxLog().isEmpty());
        // The next start asks about the relay and runs as ever.
        link.Source().SetFaults({});
        link.Source().ClearLog();
        answers = {vbCancel};
        w.cmdStart->click();
        EXPECT_TRUE(MsgBoxLog().value(0).prompt.startsWith(RippleText::RelayWarning().left(20)));
        w.Session().QueryUnload();
    }
}

TEST_F(RippleRun, AbortAndOffDuringARun)
{
    // The run is stopped before its first pass: all of it (its programming, the stop and their checks,
    // time-outs of 2 s on the clock) at 20, where a check waits 100 ms of real time for the source's reply.
    Speed(20);
    for (bool off : {false, true}) {
        SCOPED_TRACE(off);
        ResetInterfaceObjects();
        UseNewSyntax();
        gOutputOn = 1;
        ClearMsgBoxLog();
        frmDCRipple w(RippleKind::Do160);
        Open(w);
        if (off) {
            answers = {vbYes};
            onStatus = [&w](const QString& t) {
                if (t == QLatin1String(w.Profile().runStatus)) QTimer::singleShot(2, &w, [&w] { w.cmdOutputOff->click(); });
            };
        } else {
            AbortWhenRunning(w);
        }
        w.cmdStart->click();
        const QStringList run = SentFrom(":init");
        EXPECT_EQ(run.count("abort"), 2) << qPrintable(run.join('|'));
        EXPECT_FALSE(run.contains("trig:stat?"));
        // An abort is not a completion.
        EXPECT_EQ(statuses.last(), "Transient execution aborted.");
        EXPECT_FALSE(statuses.contains("Transient execution completed."));
        if (off) {
            EXPECT_EQ(MsgBoxLog().value(0).prompt, "WARNING: Test is in progress. Opening output relay\r\nwill cause test to "
                                                   "be aborted.\r\nDo you wish to proceed anyway?");
            EXPECT_TRUE(run.contains("outp 0"));
            EXPECT_EQ(gOutputOn, 0);
            EXPECT_TRUE(w.cmdOutputOn->isEnabled());
        }
        // Abort while idle still sends "abort" and reads the queue.
        link.Source().ClearLog();
        w.cmdAbort->click();
        EXPECT_EQ(Sent(), QStringList{"abort"});
        w.Session().QueryUnload();
    }
}

TEST_F(RippleRun, ClosingIdleResetsDeletesAndRestores)
{
    for (bool restriction : {false, true}) {
        SCOPED_TRACE(restriction);
        ResetInterfaceObjects();
        UseNewSyntax();
        gOutputMode = ModeAc;
        gArbRestriction = restriction;
        frmDCRipple w(RippleKind::Do160);
        Open(w);
        w.show();
        const SentAt sent;   // the wait between the deletions as the program made it
        EXPECT_TRUE(w.close());
        EXPECT_TRUE(WaitForLast("sour:mode ac"));
        EXPECT_EQ(Sent(), (QStringList{"inst:coup all", "list:volt 0;:list:volt:slew max", "list:freq 400.0;:list:freq:slew max",
                                      "list:func sin", "list:ttlt 0;:list:rep 0", "trac:del dcrip2", "trac:del dcrip16",
                                      restriction ? "trac:lim off" : "trac:lim on", "sour:mode ac"}));
        EXPECT_GE(sent.First("trac:del dcrip16") - sent.First("trac:del dcrip2"), 2000);
        EXPECT_EQ(gOutputMode, ModeAc);
        EXPECT_EQ(link.Source().Value("TRAC:DEFS"), "");
    }
}

TEST_F(RippleRun, ClosingDuringARunStopsItThenCloses)
{
    Speed(20);   // as the abort: the run is stopped before its first pass, its checks wait 100 ms real
    UseNewSyntax();
    gOutputOn = 1;
    frmDCRipple w(RippleKind::Do160);
    Open(w);
    w.show();
    answers = {vbYes};
    onStatus = [&w](const QString& t) {
        if (t == QLatin1String(w.Profile().runStatus)) QTimer::singleShot(5, &w, [&w] { w.close(); });
    };
    w.cmdStart->click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "WARNING: Test is in progress. Closing form\r\nnow will cause test to be aborted.\r\n"
                                     "Do you wish to proceed anyway?");
    EXPECT_TRUE(WaitForLast("sour:mode dc"));
    const QStringList run = SentFrom(":init");
    const qsizetype reset = run.indexOf("list:volt 0;:list:volt:slew max");
    ASSERT_GT(reset, 0);
    EXPECT_EQ(run.mid(0, reset).count("abort"), 2) << "the run ends before the closing steps";
    EXPECT_EQ(run.mid(reset + 2, 5), (QStringList{"list:func sin", "list:ttlt 0;:list:rep 0", "trac:del dcrip2",
                                                  "trac:del dcrip16", "trac:lim on"}));
    EXPECT_EQ(run.last(), "sour:mode dc");
    EXPECT_TRUE(w.isHidden());
}

TEST_F(RippleRun, B787PollsEveryPassAndEndsAtTheFirstIdle)
{
    // The source runs 3.5 s from the initiate: polls a second apart see it running at about 1, 2 and 3 s and
    // idle at 4. A busy machine that holds the program back delays polls, so they are judged by time, not
    // counted: every poll but the last came while the source ran, the last after, and the shortest interval
    // (one held-back poll spoils only its own two) is the program's 1 s within 250 ms.
    Speed(5);
    UseNewSyntax();
    gOutputOn = 1;
    frmDCRipple w(RippleKind::B787);
    Open(w);
    link.Source().SetValue("trigBusyMs", "3500");
    link.Source().SetValue("listTiming", "0");
    w.cmdStart->click();
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(Prompts().join("|"));
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last(), "Transient execution completed.");
    const QStringList run = SentFrom(":init");
    ASSERT_FALSE(run.isEmpty());
    EXPECT_EQ(run.last(), "abort");
    EXPECT_EQ(Sent().filter(QRegularExpression("^list:func")),
              QStringList{"list:func sine,sine,dcrip2,dcrip2,dcrip16,dcrip16,dcrip16,sine"});
    int at = 0;
    const qint64 initiated = TimeOf(":init", 0, &at);
    QList<qint64> polls;
    for (qint64 t = TimeOf("trig:stat?", at, &at); t >= 0; t = TimeOf("trig:stat?", at + 1, &at)) polls << t;
    ASSERT_GE(polls.size(), 2) << qPrintable(run.join('|'));
    const qint64 idleFrom = initiated + 3500;
    for (qsizetype k = 0; k + 1 < polls.size(); ++k) EXPECT_LT(polls[k], idleFrom + 20) << "poll " << k + 1;
    EXPECT_GE(polls.last(), idleFrom - 20) << "the run ended before the source was idle";
    qint64 shortest = std::numeric_limits<qint64>::max();
    for (qsizetype k = 1; k < polls.size(); ++k) {
        EXPECT_GE(polls[k] - polls[k - 1], 950);
        shortest = std::min(shortest, polls[k] - polls[k - 1]);
    }
    EXPECT_LT(shortest, 1000 + ScaledMs(250));
    EXPECT_TRUE(statuses.contains("Transient in progress, polling status..."));
    // The list reset of the closing names the sine "sine".
    link.Source().ClearLog();
    EXPECT_TRUE(w.Session().QueryUnload());
    EXPECT_TRUE(WaitForLast("sour:mode dc"));
    EXPECT_TRUE(Sent().contains("list:func sine"));
}

TEST_F(RippleRun, Amd24RunsBothLevelsWithTheBoxesBetween)
{
    UseNewSyntax();
    RunSpeed(20000);
    gOutputOn = 1;
    frmDCRipple w(RippleKind::Amd24);
    Open(w);
    w.optCategory[2]->click();
    onStatus = [&](const QString& t) {
        if (t == QLatin1String(w.Profile().runStatus) && labelAtStart.isEmpty()) labelAtStart = w.lblProgressTest->text();
        // The second run is stopped at once; the first runs its whole 4500 s.
        if (t == QLatin1String(w.Profile().runStatus) && Sent().count(":init") == 2)
            QTimer::singleShot(2, &w, [&w] { w.cmdAbort->click(); });
    };
    w.cmdStart->click();
    EXPECT_EQ(Prompts(), (QStringList{"About to start second run. Abort flag = False", "Sending command volt:ac 0;:volt:offs 18.5"}))
        << qPrintable(Prompts().join(QLatin1Char('|')));
    const QStringList lines = Sent();
    const qsizetype first = lines.indexOf("volt:ac 0;:volt:offs 32.0"), second = lines.indexOf("volt:ac 0;:volt:offs 18.5");
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    EXPECT_EQ(lines.mid(first, second - first).count(":init"), 1);
    EXPECT_EQ(lines.mid(second).count(":init"), 1);
    EXPECT_TRUE(lines.contains("list:volt 0.4,0.4,1.1,1.1,2.8,4,3.8,0"));
    EXPECT_EQ(labelAtStart, "Complete test: 000:00:00:00 / 000:01:15:00");
    // The second level aborted: the status names both levels, not the abort alone. (At this clock speed the
    // source may end the first list before the countdown's last passes: how the first level ended is the
    // window's own word for it.)
    EXPECT_TRUE(statuses.last().startsWith("32.0 Vdc: ")) << statuses.last().toStdString();
    EXPECT_TRUE(statuses.last().endsWith(". 18.5 Vdc: aborted.")) << statuses.last().toStdString();
}

TEST_F(RippleRun, Amd24AbortSkipsTheSecondLevelAndTheTicksChooseTheRuns)
{
    UseNewSyntax();
    gOutputOn = 1;
    frmDCRipple w(RippleKind::Amd24);
    Open(w);
    // Abort in the first run: the box says True and no second level follows.
    AbortWhenRunning(w);
    w.cmdStart->click();
    EXPECT_EQ(Prompts(), QStringList{"About to start second run. Abort flag = True"});
    EXPECT_FALSE(Sent().contains("volt:ac 0;:volt:offs 24.0"));
    EXPECT_EQ(Sent().count(":init"), 1);
    EXPECT_EQ(statuses.last(), "32.0 Vdc: aborted. 24.0 Vdc: not run.");

    // Only the second level: the first box comes before the only run.
    ClearMsgBoxLog();
    link.Source().ClearLog();
    w.chkDCLevel[0]->setChecked(false);
    AbortWhenRunning(w);
    w.cmdStart->click();
    EXPECT_EQ(Prompts(), (QStringList{"About to start second run. Abort flag = False", "Sending command volt:ac 0;:volt:offs 24.0"}));
    EXPECT_EQ(Sent().count(":init"), 1);
    EXPECT_FALSE(Sent().contains("volt:ac 0;:volt:offs 32.0"));
    // One level asked for: its own text stands.
    EXPECT_EQ(statuses.last(), "Transient execution aborted.");

    // Neither: only the box, nothing sent.
    ClearMsgBoxLog();
    link.Source().ClearLog();
    w.chkDCLevel[1]->setChecked(false);
    w.cmdStart->click();
    EXPECT_EQ(Prompts(), QStringList{"About to start second run. Abort flag = False"});
    EXPECT_TRUE(Sent().isEmpty());

    // The category relabels the level boxes and keeps their ticks.
    w.chkDCLevel[0]->setChecked(true);
    w.optCategory[1]->click();
    EXPECT_EQ(w.chkDCLevel[0]->text(), "32.5 Vdc");
    EXPECT_EQ(w.chkDCLevel[1]->text(), "23.5 Vdc");
    EXPECT_TRUE(w.chkDCLevel[0]->isChecked());
    EXPECT_FALSE(w.chkDCLevel[1]->isChecked());
}

TEST_F(RippleRun, InSimulationARunEndsAfterItsTestTime)
{
    gInterfaceType = InterfaceSimulation;
    Speed(20000);
    gOutputOn = 1;
    frmDCRipple w(RippleKind::Do160);
    Watch(w);
    w.Form_Activate();
    w.optCategory[1]->click();
    const qint64 start = Clock::NowMs();
    w.cmdStart->click();
    EXPECT_GE(Clock::NowMs() - start, 2520 * 1000);
    EXPECT_EQ(LastStep().first, 2520) << "the run ends when its test time has passed";
    EXPECT_EQ(statuses.last(), "Transient execution completed.");
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST_F(RippleRun, ASilentOrClosingSourceEndsTheRunWithNoReply)
{
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing);
        NextCase();
        frmDCRipple w(RippleKind::B787);
        Open(w);
        link.Source().SetValue("trigBusyMs", "100000000");
        onStatus = [&](const QString& t) {
            if (t != QLatin1String(w.Profile().runStatus)) return;
            LoseSource(closing);
        };
        w.cmdStart->click();
        // One box names the failure; the abort's unanswered check is not a second one.
        ASSERT_EQ(MsgBoxLog().size(), 1) << qPrintable(Prompts().join("|"));
        if (closing) {
            EXPECT_EQ(MsgBoxLog()[0].prompt, "The connection to the source was closed.\r\nThe ripple run has ended.");
            EXPECT_TRUE(statuses.contains("Connection to the source closed: ripple run ended."));
        } else {
            EXPECT_EQ(MsgBoxLog()[0].prompt, "No reply from the source to \"trig:stat?\".\r\n"
                                             "The ripple run has ended.");
            EXPECT_TRUE(statuses.contains("Transient run aborted: no reply from the source to \"trig:stat?\""));
        }
        EXPECT_FALSE(statuses.contains("Transient execution completed."));
        EXPECT_FALSE(w.Session().TestRunning());
        link.Source().SetFaults({});
        onStatus = nullptr;
    }
}

TEST_F(RippleRun, ALostSourceIsNoticedWhileTheListRuns)
{
    // A 75-minute DO-160 run: a closed connection is seen in the pass after it closed, a silent source at
    // the next check of the link, long before the end of the list.
    for (bool closing : {true, false}) {
        SCOPED_TRACE(closing);
        NextCase();
        RunSpeed(20000);
        steps.clear();
        frmDCRipple w(RippleKind::Do160);
        Open(w);
        BusyUntilPass(4491);
        onProgress = [&, done = false](int value) mutable {
            if (done || value != 99) return;
            done = true;
            LoseSource(closing);
        };
        w.cmdStart->click();
        ASSERT_EQ(MsgBoxLog().size(), 1) << qPrintable(Prompts().join("|"));
        EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(closing ? "The connection to the source was closed"
                                                             : "No reply from the source to \"trig:stat?\""));
        EXPECT_EQ(LastStep().first, closing ? 100 : 120);
        EXPECT_FALSE(statuses.contains("Transient execution completed."));
        EXPECT_FALSE(w.Session().TestRunning());
        link.Source().SetFaults({});
        onProgress = nullptr;
    }
}

TEST_F(RippleRun, AListTheSourceEndsEarlyIsNamed)
{
    UseNewSyntax();
    RunSpeed(20000);
    gOutputOn = 1;
    frmDCRipple w(RippleKind::Do160);
    Open(w);
    BusyUntilPass(100);
    w.cmdStart->click();
    EXPECT_EQ(LastStep().first, 120);
    EXPECT_EQ(statuses.filter("Transient execution").size(), 0);
    EXPECT_EQ(statuses.last(), "The source ended the list early, after 000:00:02:00 of 000:01:15:00: the ripple is "
                               "no longer applied.");
    EXPECT_EQ(Sent().last(), "abort");
}

TEST_F(RippleRun, TheProtectionRestoreWaitsForAQueryAndIsNeverDropped)
{
    // Another window's query may be waiting for its reply while this one closes: the restore of the
    // waveform protection goes out, in its place, once the query is over.
    UseNewSyntax();
    gOutputMode = ModeAc;
    gArbRestriction = false;
    frmDCRipple w(RippleKind::Do160);
    w.show();
    link.Source().ClearLog();
    {
        ExchangeHold query;
        EXPECT_TRUE(w.close());
    }
    EXPECT_TRUE(WaitForLast("sour:mode ac"));
    EXPECT_EQ(SentFrom("trac:del dcrip2"), (QStringList{"trac:del dcrip2", "trac:del dcrip16", "trac:lim on", "sour:mode ac"}));
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(Prompts().join('|'));
}

TEST_F(RippleRun, OpeningAndClosingOnAClosedConnectionReportItAndNeverEndTheProgram)
{
    // The waveform-protection commands are written without the exchange; on a connection the source has
    // closed the write fails. That failure once escaped the window's opening and ended the program.
    UseNewSyntax();
    ASSERT_TRUE(link.CloseTakenConnection());
    ClearMsgBoxLog();
    std::unique_ptr<frmDCRipple> w;
    ASSERT_NO_THROW(w = std::make_unique<frmDCRipple>(RippleKind::Do160));
    ASSERT_FALSE(MsgBoxLog().isEmpty());
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith("The waveform protection command \"trac:lim off\" could not be sent: "))
        << MsgBoxLog()[0].prompt.toStdString();
    ClearMsgBoxLog();
    w->show();
    // Told once at the opening: the close tries its steps without a word and closes.
    EXPECT_NO_THROW(w->close());
    EXPECT_TRUE(w->isHidden());
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(Prompts().join('|'));
}

TEST_F(RippleRun, AfterTheRunToldOfAClosedConnectionTheCloseIsQuiet)
{
    UseNewSyntax();
    gOutputOn = 1;
    frmDCRipple w(RippleKind::B787);
    Open(w);
    w.show();
    link.Source().SetValue("trigBusyMs", "100000000");
    onStatus = [&](const QString& t) {
        if (t == QLatin1String(w.Profile().runStatus)) LoseSource(true);
    };
    w.cmdStart->click();
    onStatus = nullptr;
    ASSERT_EQ(Prompts(), QStringList{"The connection to the source was closed.\r\nThe ripple run has ended."});
    ClearMsgBoxLog();
    QElapsedTimer closing;
    closing.start();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(w.isHidden());
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(Prompts().join('|'));
    // the closing steps were tried: their waits passed (2 s twice on the clock), no more
    EXPECT_LT(closing.elapsed(), ScaledMs(3000));
    EXPECT_EQ(gOutputMode, ModeDc);
}
