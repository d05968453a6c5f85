#pragma once
// The DC ripple windows' tests: a fake source, a fast clock, scripted message boxes (answers in turn,
// else OK or No), 28 V DC in three-phase mode, and the window's status texts and countdown steps as it
// shows them.
#include "avionics/ripple/frmDCRipple.h"
#include "io/programreset.h"
#include "fakesource/fakelink.h"
#include "fakesource/fakesource.h"
#include "core/globals.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"
#include "platform/events/msgbox.h"
#include "common/dialoganswers.h"
#include "common/timescale.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <QPair>
#include <QThread>
#include <QPushButton>
#include <functional>

class RippleRig : public ::testing::Test, protected DialogAnswers {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gAppTitle = QStringLiteral("KQ GUI");
        ClearMsgBoxLog();
        verdict.reset();   // no end-of-test question: every box is answered from `answers`
        AnswerDialogs();
        gPhaseMode = PhaseThree;
        gSeries = QStringLiteral("KQ");
        gOutputMode = ModeDc;
        gFreq = 400;
        gArbDownloadDelay = 50;
        // The error checks and queries time out after 2 s on the clock: at 20 that is 100 ms real, time
        // enough for the source's reply on a busy machine. A run's long countdown is sped up by RunSpeed.
        Speed(20);
        // An idle source answers "IDLE"; an initiated list keeps it busy for the list's length.
        link.Source().SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
        link.Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    }
    void TearDown() override
    {
        StopAnsweringDialogs();
        SetGpibBackend(nullptr);
        Clock::SetSpeed(1);
    }
    // The clock's speed; replies travel in real time, so the LAN time-out stays 1.5 real seconds (a loaded
    // test machine can hold a reply back for a good part of a second).
    static void Speed(double factor)
    {
        Clock::SetSpeed(factor);
        gLanTimeout = int(qMin(1500.0 * factor, 2.0e9));
    }
    // A run's countdown at `factor`, from the first pass after the source has taken ":init" to the last
    // twelve. Before and after, the clock runs at 20: the queries' time-outs are clock time while the
    // replies and the delay in handing ":init" to the source are real time, which a loaded machine
    // stretches.
    void RunSpeed(double factor)
    {
        runSpeed = factor;
        Speed(20);
    }
    void Watch(frmDCRipple& w)
    {
        QObject::connect(&w, &frmDCRipple::StatusChanged, &w, [this](const QString& t) {
            statuses << t;
            if (onStatus) onStatus(t);
        });
        // The status queries the source had received when each countdown step was shown.
        QObject::connect(&w, &frmDCRipple::ProgressChanged, &w, [this](int value, int maximum) {
            steps << qMakePair(value, int(link.Source().Lines().count(QStringLiteral("trig:stat?"))));
            shown = value;
            if (onProgress) onProgress(value);
            // The last passes ask the source: at a speed its replies (real time) keep up with.
            if (runSpeed > 0) {
                // The start and the end of a run (step 0) and the last passes at 20: a run's programming
                // and checks (time-outs of 2 s on the clock) are never timed at the run's speed.
                if (value == 0 || value >= maximum - 12)
                    Speed(20);
                else if (Sent().contains(QStringLiteral(":init")))
                    Speed(runSpeed);
            } else if (value >= maximum - 12 && Clock::Speed() > 400) {
                Speed(400);
            }
        });
    }
    // The source lost: its connection closed, or silent from now on.
    void LoseSource(bool closing)
    {
        if (closing) {
            link.Server().DropConnections();
        } else {
            FakeFaults f;
            f.silent = true;
            link.Source().SetFaults(f);
        }
    }
    // The last countdown step shown before the run's end, and the queries received by then.
    QPair<int, int> LastStep() const
    {
        for (qsizetype i = steps.size() - 1; i >= 0; --i)
            if (steps[i].first != 0) return steps[i];
        return {0, 0};
    }
    // LAN with the new syntax: each download is one command.
    void UseNewSyntax()
    {
        ASSERT_TRUE(link.UseLan());
        gFirmwareRevNum = 4.4f;
        link.Source().ClearLog();
    }
    // The lines the source received, trimmed, without the error-queue reads.
    QStringList Sent() const { return WithoutErrorQueueReads(const_cast<FakeLink&>(link).Source().Lines(), true); }
    // Waits (up to 3 s of real time: bytes travel in real time) until the source has received `count`
    // lines besides the error-queue reads.
    bool WaitForSent(int count)
    {
        return WaitUntilSent([&](const QStringList& lines) { return lines.size() >= count; });
    }
    // The same until the last line received is `last`.
    bool WaitForLast(const QString& last)
    {
        return WaitUntilSent([&](const QStringList& lines) { return !lines.isEmpty() && lines.last() == last; });
    }
    bool WaitUntilSent(const std::function<bool(const QStringList&)>& done)
    {
        QElapsedTimer t;
        t.start();
        while (!done(Sent()) && t.elapsed() < ScaledMs(3000)) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        return done(Sent());
    }
    // The lines from `first` on (the first line equal to it).
    QStringList SentFrom(const QString& first) const
    {
        const QStringList all = Sent();
        const qsizetype at = all.indexOf(first);
        return at < 0 ? QStringList() : all.mid(at);
    }
    static QStringList Without(QStringList lines, const QString& prefix)
    {
        lines.removeIf([&](const QString& l) { return l.startsWith(prefix); });
        return lines;
    }

    QStringList Prompts() const
    {
        QStringList out;
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;
        return out;
    }

    FakeLink link;
    QStringList statuses;
    QList<QPair<int, int>> steps;   // (elapsed, "trig:stat?" received so far)
    std::function<void(const QString&)> onStatus;
    std::function<void(int)> onProgress;   // each countdown step as it is shown
    std::atomic<int> shown{0};              // the countdown step last shown (read by source handlers)
    double runSpeed = 0;

    // A source whose list runs until the countdown has shown `pass`: "RUNNING" before, "IDLE" from then on.
    void BusyUntilPass(int pass)
    {
        link.Source().Register(QStringLiteral("TRIGger:STATe?"), [this, pass](FakeSource& src, const ScpiCommand&) {
            src.Reply(shown.load() >= pass ? QStringLiteral("IDLE") : QStringLiteral("RUNNING"));
        });
    }
};
