#include "waveforms/frmModulation.h"
#include "waveforms/modulation_logic.h"
#include "waveforms/windows.h"

#include "common/privatefolders.h"
#include "common/timescale.h"
#include "common/qtprinters.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "sourcewindowtest.h"
#include "fakesource/fakelink.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "transients/sourcelog.h"

#include <QDir>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ModulationWindow : public SourceWindowTest {
protected:
    void SetUp() override
    {
        SourceWindowTest::SetUp();
        gVacLowMax = 150;
        gVacHighMax = 300;
        gVdcLowMax = 212;
        gVdcHighMax = 425;
        gFreqMin = 16;
        gFreqMax = 905;
        gFreq = 60;
        gModelIndex = 1;
        gSeries = "KQ";
        gOption[OptAdv] = 1;
        for (PhaseSetting& p : gPhase) p.Voltage = 120;
    }
    // Clicks Abort once the source has received `line`, and notes the clock time of the click.
    void AbortAfter(frmModulation& w, const QString& line, bool close = false)
    {
        auto* timer = new QTimer(&w);
        QObject::connect(timer, &QTimer::timeout, &w, [this, &w, line, close, timer] {
            if (!link.Source().Lines().contains(line)) return;
            timer->stop();
            abortedAtMs = Clock::NowMs();
            if (close) w.reject();
            else w.cmdAbort->click();
        });
        timer->start(5);
    }
    qint64 FirstLineAfter(const QString& text, qint64 fromMs)
    {
        for (const FakeLogEntry& e : link.Source().Log())
            if (e.timeMs >= fromMs && e.text() == text) return e.timeMs;
        return -1;
    }
    // The source on the LAN with the faults `set` gives, the output already on.
    template <typename F> bool OnLanWithOutputOn(const F& set)
    {
        if (!link.UseLan()) return false;
        gOutputOn = 1;
        FakeFaults faults;
        set(faults);
        link.Source().SetFaults(faults);
        return true;
    }
    qint64 abortedAtMs = 0;
};

TEST_F(ModulationWindow, LoadsDefaultsAndTexts)
{
    frmModulation w;
    EXPECT_EQ(w.windowTitle(), "Modulation Control");
    const std::pair<QAction*, const char*> items[] = {{w.mnuFile->menuAction(), "&File"}, {w.mnuFNew, "&New"},
                                                      {w.mnuFOpen, "&Open..."}, {w.mnuFSave, "&Save"},
                                                      {w.mnuFSAs, "Save &As..."}, {w.mnuFExit, "E&xit"},
                                                      {w.mnuHelp, "&Help"}};
    for (const auto& [action, text] : items) EXPECT_EQ(action->text(), text);
    EXPECT_EQ(w.txtVnom[0]->text(), "120.0");
    EXPECT_EQ(w.txtModDepth[0]->text(), "6.0");
    EXPECT_EQ(w.txtModFreq[0]->text(), "10.00");
    EXPECT_EQ(w.txtRunTime[0]->text(), "1");
    EXPECT_EQ(w.txtVnom[1]->text(), "60.0");
    EXPECT_EQ(w.txtModDepth[1]->text(), "3.0");
    EXPECT_EQ(w.lblVDim[0]->text(), "Vrms");
    EXPECT_TRUE(w.tabModulation->isEnabled());
    EXPECT_EQ(w.tabModulation->tabText(1), "Frequency");
    EXPECT_FALSE(w.fraModMode[0]->isHidden());
    EXPECT_TRUE(w.fraModMode[1]->isHidden());
    EXPECT_EQ(w.fraModMode[0]->geometry(), w.fraModMode[1]->geometry());
    // Single phase: the phase frame is off with A ticked.
    EXPECT_FALSE(w.fraPhase->isEnabled());
    EXPECT_TRUE(w.chkPhase[0]->isChecked());
    EXPECT_EQ(w.lblOutput->text(), "Output OFF");
    EXPECT_TRUE(w.imgOutput->isHidden());

    gOutputMode = ModeDc;
    gPhase[0].DcOffset = 50;
    frmModulation dc;
    EXPECT_EQ(dc.txtVnom[0]->text(), "50.0");
    EXPECT_EQ(dc.txtModDepth[0]->text(), "2.5");
    EXPECT_EQ(dc.lblVDim[0]->text(), "Vdc");
    EXPECT_EQ(dc.lblModDim[0]->text(), "± Vdc");
    EXPECT_FALSE(dc.tabModulation->isEnabled());
    EXPECT_EQ(dc.tabModulation->tabText(1), "[Freq n/a in DC mode]");

    gOutputMode = ModeAc;
    gPhaseMode = PhaseThree;
    gModelPhaseAngle = 180;   // split phase: A and C
    frmModulation split;
    EXPECT_TRUE(split.fraPhase->isEnabled());
    EXPECT_FALSE(split.chkPhase[1]->isEnabled());
}

TEST_F(ModulationWindow, WindowCheckPerVariant)
{
    struct { const char* name; int mode; int phase; int tab; } variants[] = {
        {"ac1", ModeAc, PhaseSingle, 0}, {"ac3", ModeAc, PhaseThree, 0}, {"freq", ModeAc, PhaseThree, 1}, {"dc1", ModeDc, PhaseSingle, 0}};
    for (const auto& v : variants) {
        gOutputMode = v.mode;
        gPhaseMode = v.phase;
        frmModulation w;
        w.tabModulation->setCurrentIndex(v.tab);
        EXPECT_WINDOW_OK(&w) << v.name;
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmModulation_%1.png")).arg(v.name));
    }
}

TEST_F(ModulationWindow, EntryNormalisersOnEnterAndLeaving)
{
    frmModulation w;
    Enter(w.txtModDepth[0], "1.25");
    EXPECT_EQ(w.txtModDepth[0]->text(), "1.2");
    EXPECT_TRUE(w.Changed);
    Enter(w.txtModFreq[1], "238");
    EXPECT_EQ(w.txtModFreq[1]->text(), "250.00");
    w.txtRunTime[0]->setText("2.5");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w.txtRunTime[0], &out);
    EXPECT_EQ(w.txtRunTime[0]->text(), "2");
    // Another window taking the focus leaves the entry as typed.
    w.txtRunTime[0]->setText("0.4");
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(w.txtRunTime[0], &away);
    EXPECT_EQ(w.txtRunTime[0]->text(), "0.4");
}

TEST_F(ModulationWindow, TabShowsItsFrame)
{
    frmModulation w;
    w.tabModulation->setCurrentIndex(1);
    EXPECT_EQ(w.Mode, ModFrequency);
    EXPECT_TRUE(w.fraModMode[0]->isHidden());
    EXPECT_FALSE(w.fraModMode[1]->isHidden());
    EXPECT_TRUE(w.fraPhase->isHidden());
    w.tabModulation->setCurrentIndex(0);
    EXPECT_FALSE(w.fraPhase->isHidden());
}

TEST_F(ModulationWindow, VoltageRunOnTheSource)
{
    ASSERT_TRUE(link.UseLan());
    frmModulation w;
    w.txtRunTime[0]->setText("1");
    link.Source().ClearLog();
    w.cmdStart->click();
    const QString list = "list:volt 126.0,114.0;:list:volt:slew 244.8981;:list:dwell 0.05000;:list:coun 10";
    EXPECT_EQ(Commands(), QStringList({"outp 1", "list:rep 0", "list:ttlt 0", "freq:mode fix;:freq:slew:mode fix",
                                       "inst:coup none;:inst:nsel 1", "volt:mode list", "volt:slew:mode list", list,
                                       "trig:tran:source imm;:list:step auto;:trig:coun none",
                                       ":init:cont 0;:trig:sync:sour imm",
                                       "inst:coup none;:inst:nsel 1;:volt:slew 6.0;:volt 114.0", ":init", "abort",
                                       "inst:coup all;:inst:coup all;:volt 120.0", "volt:slew max", "abort",
                                       "volt:mode fix;:volt:slew:mode fix"}));
    EXPECT_EQ(w.StatusText(), "Modulation run time completed");
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_EQ(w.lblOutput->text(), "Output ON");
    EXPECT_TRUE(w.cmdStart->isEnabled());
    EXPECT_EQ(w.ProgressBar1->value(), 0);
    EXPECT_TRUE(link.Source().ErrorQueue().isEmpty());
    EXPECT_EQ(link.Source().Value("LIST:COUN"), "10");
    EXPECT_EQ(link.Source().PhaseValue("VOLT:SLEW", 1), "max");

    // The relay once closed stays closed: the next run does not send "outp 1".
    link.Source().ClearLog();
    w.cmdStart->click();
    EXPECT_NE(Commands().value(0), "outp 1");
}

TEST_F(ModulationWindow, AbortIsAnsweredWithinASecond)
{
    Clock::SetSpeed(4);   // a second of the clock is 250 ms: room for a loaded machine
    ASSERT_TRUE(link.UseLan());
    gOutputOn = 1;
    gOutputMode = ModeDc;
    for (PhaseSetting& p : gPhase) p.DcOffset = 50;
    frmModulation w;
    w.txtRunTime[0]->setText("60");
    link.Source().ClearLog();
    AbortAfter(w, ":init");
    w.cmdStart->click();
    const QStringList c = Commands();
    const qint64 abortAt = FirstLineAfter("abort", abortedAtMs);
    ASSERT_GE(abortAt, 0) << c.join(" | ").toStdString();
    EXPECT_LE(abortAt - abortedAtMs, ScaledMs(1000));
    const qsizetype init = c.indexOf(":init");
    ASSERT_GT(init, 0);
    EXPECT_EQ(c[init - 2], ":init:cont 0");   // DC mode: no synchronisation source
    EXPECT_EQ(c.mid(init + 1), QStringList({"abort", "inst:coup all;:inst:coup all;:volt:dc 50.0", "volt:slew max", "abort",
                                            "volt:mode fix;:volt:slew:mode fix"}));
    EXPECT_EQ(w.StatusText(), "Modulation aborted by operator");
    for (const PhaseSetting& p : gPhase) EXPECT_EQ(p.DcOffset, 50.0f);
}

TEST_F(ModulationWindow, FrequencyRun)
{
    ASSERT_TRUE(link.UseLan());
    gOutputOn = 1;
    frmModulation w;
    w.tabModulation->setCurrentIndex(1);
    w.txtVnom[1]->setText("60");
    w.txtModDepth[1]->setText("0.5");
    w.txtModFreq[1]->setText("2");
    w.txtRunTime[1]->setText("10");
    gFreq = 50;
    link.Source().ClearLog();
    AbortAfter(w, ":init");
    w.cmdStart->click();
    EXPECT_EQ(Commands(), QStringList({"list:rep 0", "list:ttlt 0", "volt:mode fix;:volt:slew:mode fix", "freq:mode list",
                                       "freq:slew:mode list",
                                       "list:freq 60.50,59.5;:list:freq:slew 4.0162;:list:dwell 0.25000;:list:coun 20",
                                       "trig:tran:source imm;:list:step auto;:trig:coun none",
                                       ":init:cont 0;:trig:sync:sour imm", "freq 59.5", ":init", "abort", "freq 60.0",
                                       "abort", "freq:mode fix;:freq:slew:mode fix"}));
    EXPECT_EQ(gFreq, 60.0f);
}

// The list the source refused: the list is not started, the status names the source's entry (also one the
// source flagged and "SYST:ERR?" did not name), and the source goes back to fixed mode.
TEST_F(ModulationWindow, SourceErrorStopsTheRunAndRestoresFixedMode)
{
    const struct {
        const char* name;
        const char* errorReply;   // the fake's "SYST:ERR?" reply for the error; empty: the numbered entry
        const char* status;       // how the status starts
    } cases[] = {
        {"a numbered entry", "", "-222,\"Data out of range\""},
        {"an entry without a number", "Execution error",
         "an error flagged by \"*esr?\" (16) that \"SYST:ERR?\" did not name (it replied \"Execution error\")"},
    };
    ASSERT_TRUE(link.UseLan());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gOutputOn = 1;
        gSeries = "HVT";   // no trigger list
        FakeFaults f;
        f.errorAfter = "list:volt ";
        f.errorReply = QString::fromLatin1(c.errorReply);
        link.Source().SetFaults(f);
        frmModulation w;
        link.Source().ClearLog();
        w.cmdStart->click();
        EXPECT_EQ(Commands().mid(Commands().size() - 2), QStringList({"abort", "volt:mode fix;:volt:slew:mode fix"}));
        EXPECT_FALSE(Commands().contains(":init"));
        EXPECT_FALSE(Commands().contains("list:ttlt 0"));
        EXPECT_TRUE(w.StatusText().endsWith(" - Run aborted")) << w.StatusText().toStdString();
        EXPECT_TRUE(w.StatusText().startsWith(QString::fromLatin1(c.status))) << w.StatusText().toStdString();
        EXPECT_EQ(gPhase[0].Voltage, 120.0f);
        EXPECT_TRUE(w.cmdStart->isEnabled());
    }
}

// An error the front panel left in the queue is not the run's: the run empties the queue before its first
// command, runs, and shows the error nowhere.
TEST_F(ModulationWindow, AnErrorLeftBeforeTheRunIsNotTheRuns)
{
    ASSERT_TRUE(link.UseLan());
    gOutputOn = 0;
    frmModulation w;
    w.txtRunTime[0]->setText("1");
    link.Source().PushError(-221, "Settings conflict");
    link.Source().ClearLog();
    w.cmdStart->click();
    QStringList lines;
    for (const QString& l : link.Source().Lines()) lines << l.trimmed();
    const qsizetype first = lines.indexOf("outp 1");
    ASSERT_GT(first, 0) << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines.mid(0, first).contains("*esr?", Qt::CaseInsensitive)) << lines.join(" | ").toStdString();
    EXPECT_TRUE(Commands().contains(":init")) << Commands().join(" | ").toStdString();
    EXPECT_EQ(w.StatusText(), "Modulation run time completed");
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
    EXPECT_TRUE(link.Source().ErrorQueue().isEmpty());
    EXPECT_EQ(w.lblOutput->text(), "Output ON");
}

// The read that empties the queue gets no reply: the run ends saying so, having sent nothing.
TEST_F(ModulationWindow, ALostSourceBeforeTheRunSendsNothing)
{
    ASSERT_TRUE(link.UseLan());
    gOutputOn = 0;
    frmModulation w;
    FakeFaults f;
    f.silent = true;
    link.Source().SetFaults(f);
    link.Source().ClearLog();
    w.cmdStart->click();
    EXPECT_TRUE(Commands().isEmpty()) << Commands().join(" | ").toStdString();
    // The first thing asked is the program's own check, named as such.
    EXPECT_TRUE(w.StatusText().startsWith("The source did not answer the program's check")) << w.StatusText().toStdString();
    EXPECT_TRUE(w.StatusText().endsWith(" - Run aborted")) << w.StatusText().toStdString();
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_TRUE(w.cmdStart->isEnabled());
}

// The source refuses the start: the countdown does not run, the list is stopped and the level restored,
// and the status names the source's entry on one line, never "completed".
TEST_F(ModulationWindow, ARefusedStartEndsTheRunWithTheSourcesText)
{
    ASSERT_TRUE(OnLanWithOutputOn([](FakeFaults& f) {
        f.refuseAt = ":init";
        f.refuseWholeLine = true;
    }));
    frmModulation w;
    w.txtRunTime[0]->setText("60");
    // Should the countdown run after all, the test still ends soon (and fails below).
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &w, [&w] { w.cmdAbort->click(); });
    guard.start(ScaledMs(3000));
    link.Source().ClearLog();
    w.cmdStart->click();
    guard.stop();
    const QStringList c = Commands();
    const qsizetype init = c.indexOf(":init");
    ASSERT_GT(init, 0) << c.join(" | ").toStdString();
    EXPECT_EQ(c.mid(init + 1), QStringList({"abort", "inst:coup all;:inst:coup all;:volt 120.0", "volt:slew max", "abort",
                                            "volt:mode fix;:volt:slew:mode fix"}));
    const qint64 initAt = FirstLineAfter(":init", 0);
    const qint64 abortAt = FirstLineAfter("abort", initAt);
    ASSERT_GE(abortAt, 0);
    EXPECT_LT(abortAt - initAt, ScaledMs(1000));
    EXPECT_EQ(w.StatusText(), "-222,\"Data out of range\" - Run aborted");
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
    EXPECT_TRUE(link.Source().ErrorQueue().isEmpty());
    EXPECT_TRUE(w.cmdStart->isEnabled());
}

// The read after the set-up gets no reply: the list is not started, the restore goes out unchecked, and
// the source is not asked again (no second time-out, no box beside the status that says so).
TEST_F(ModulationWindow, ASourceLostAfterTheSetUpIsAskedNothingMore)
{
    // Silent from the second "*esr?" on: the first empties the queue before the run.
    ASSERT_TRUE(OnLanWithOutputOn([](FakeFaults& f) {
        f.silentAt = "*esr?";
        f.silentAtCount = 2;
    }));
    frmModulation w;
    link.Source().ClearLog();
    w.cmdStart->click();
    int reads = 0;
    for (const QString& l : link.Source().Lines()) reads += l.trimmed().compare("*esr?", Qt::CaseInsensitive) == 0;
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(Commands().contains(":init"));
    EXPECT_EQ(Commands().mid(Commands().size() - 2), QStringList({"abort", "volt:mode fix;:volt:slew:mode fix"}));
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
    // The program's check is named by the command it followed, never as a query.
    EXPECT_EQ(w.StatusText(), "ERROR: the source did not answer the program's check after \"list:volt 126.0,114.0;:list:volt:slew "
                              "244.8981;:list:dwell 0.05000;:list:coun 10\" - Run aborted");
    EXPECT_TRUE(w.cmdStart->isEnabled());
}

TEST_F(ModulationWindow, ErrorsLeftAtTheEndAreShown)
{
    ASSERT_TRUE(OnLanWithOutputOn([](FakeFaults& f) { f.errorAfter = "volt:slew max"; }));
    frmModulation w;
    w.cmdStart->click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains("Data out of range"));
    EXPECT_EQ(MsgBoxLog()[0].style & 0xF0, int(vbCritical));
    EXPECT_EQ(w.StatusText(), "Modulation run time completed");
}

TEST_F(ModulationWindow, EntriesRefusedBeforeAnythingIsSent)
{
    ASSERT_TRUE(link.UseLan());
    frmModulation w;
    w.txtVnom[0]->setText("50");
    w.txtModDepth[0]->setText("60");
    link.Source().ClearLog();
    w.cmdStart->click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "Data entry error. Requested modulation\r\ndepth exceeds average voltage.");
    EXPECT_EQ(MsgBoxLog()[0].style, int(vbInformation));
    EXPECT_EQ(w.StatusText(), "Modulation aborted, data entry conflict.");
    EXPECT_TRUE(w.cmdStart->isEnabled());

    gPhaseMode = PhaseThree;
    frmModulation three;
    three.chkPhase[0]->setChecked(false);
    ClearMsgBoxLog();
    three.cmdStart->click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt,
              "No phase was selected. Nothing to do.\r\nPlease select at least one phase\r\nto modulate. Run aborted.");
    EXPECT_EQ(three.StatusText(), "Modulation aborted, no phase selected.");
    EXPECT_TRUE(Commands().isEmpty());
}

TEST_F(ModulationWindow, SplitPhaseAandC)
{
    ASSERT_TRUE(link.UseLan());
    gOutputOn = 1;
    gPhaseMode = PhaseThree;
    gModelPhaseAngle = 180;
    frmModulation w;
    w.chkPhase[2]->setChecked(true);
    link.Source().ClearLog();
    w.cmdStart->click();
    const QStringList c = Commands();
    EXPECT_EQ(c.filter("inst:nsel").mid(0, 2), QStringList({"inst:coup none;:inst:nsel 1", "inst:coup none;:inst:nsel 3"}));
    EXPECT_TRUE(c.contains("inst:coup none;:inst:nsel 3;:volt:slew 6.0;:volt 114.0;:inst:nsel 1;:volt:slew 6.0;:volt 114.0"));
    EXPECT_EQ(link.Source().PhaseValue("LIST:VOLT", 3), "126.0,114.0");
    EXPECT_EQ(link.Source().PhaseValue("LIST:VOLT", 2), "");
}

TEST_F(ModulationWindow, ClosingSendsAbortAndFixedModes)
{
    ASSERT_TRUE(link.UseLan());
    frmModulation w;
    w.show();
    link.Source().ClearLog();
    w.mnuFExit->trigger();
    EXPECT_TRUE(w.isHidden());
    EXPECT_EQ(Commands(), QStringList({"abort", "freq:mode fix;:freq:slew:mode fix", "inst:coup all",
                                       "volt:mode fix;:volt:slew:mode fix", "func:mode fix"}));
    EXPECT_TRUE(MsgBoxLog().isEmpty());   // nothing changed: no question
}

TEST_F(ModulationWindow, ClosingDuringARunEndsTheRunFirst)
{
    Clock::SetSpeed(4);   // a second of the clock is 250 ms: room for a loaded machine
    ASSERT_TRUE(link.UseLan());
    gOutputOn = 1;
    frmModulation w;
    w.show();
    w.txtRunTime[0]->setText("60");
    link.Source().ClearLog();
    AbortAfter(w, ":init", true);
    w.cmdStart->click();
    EXPECT_TRUE(w.isHidden());
    const QStringList c = Commands();
    const qsizetype init = c.indexOf(":init");
    ASSERT_GT(init, 0) << c.join(" | ").toStdString();
    EXPECT_EQ(c.mid(init + 1), QStringList({"abort", "inst:coup all;:inst:coup all;:volt 120.0", "volt:slew max", "abort",
                                            "volt:mode fix;:volt:slew:mode fix", "abort",
                                            "freq:mode fix;:freq:slew:mode fix", "inst:coup all",
                                            "volt:mode fix;:volt:slew:mode fix", "func:mode fix"}));
    EXPECT_LE(FirstLineAfter("abort", abortedAtMs) - abortedAtMs, ScaledMs(1000));
    EXPECT_EQ(w.StatusText(), "Modulation aborted by operator");
}

TEST_F(ModulationWindow, FilesThroughTheMenus)
{
    TempDir dir;
    QList<FileDialogRequest> dialogs;
    QString chosen = dir.file("first");
    SetFileDialogResponder([&](const FileDialogRequest& r) -> std::optional<QString> {
        dialogs << r;
        return chosen;
    });
    frmModulation w;
    w.txtVnom[0]->setText("100");
    w.txtRunTime[1]->setText("7");
    Enter(w.txtModDepth[0], "5");
    ASSERT_TRUE(w.Changed);
    w.mnuFSave->trigger();   // no file name yet: Save As
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, "Save Modulation Settings As...");
    EXPECT_EQ(dialogs[0].filter, "Modulation Tests (*.mod)|*.mod|All Files (*.*)|*.*");
    EXPECT_EQ(dialogs[0].defaultName, "*.mod");
    EXPECT_EQ(w.FileName, dir.file("first.mod"));
    EXPECT_FALSE(w.Changed);
    const QString text = ReadText(dir.file("first.mod"));
    EXPECT_TRUE(text.contains("Average_Voltage=100.0")) << text.toStdString();
    EXPECT_TRUE(text.contains("Depth=5.0"));
    EXPECT_TRUE(text.contains("[Frequency_Modulation]\nNominal_Frequency=60.00\nDepth=3.0\nRepetition_Rate=10.00\nRun_Time=7"));

    // Save As over an existing file asks; No keeps the file as it was.
    answer = vbNo;
    chosen = dir.file("first.mod");
    w.txtVnom[0]->setText("90");
    w.mnuFSAs->trigger();
    EXPECT_EQ(MsgBoxLog().last().prompt, "File specified already exists. Do you want to \r\noverwrite this file?");
    EXPECT_TRUE(ReadText(dir.file("first.mod")).contains("Average_Voltage=100.0"));

    // Open fills both frames.
    ASSERT_TRUE(WriteText(dir.file("other.mod"),
                          "[Voltage_Modulation]\nAverage_Voltage=110\nDepth=4\nRepetition_Rate=20\nPhase_Selection=1\n"
                          "[Frequency_Modulation]\nNominal_Frequency=50\nDepth=1\nRepetition_Rate=1\nRun_Time=0\n"));
    chosen = dir.file("other");   // no extension: ".mod" is added
    w.mnuFOpen->trigger();
    EXPECT_EQ(dialogs.last().title, "Open Modulation Test File...");
    EXPECT_EQ(w.FileName, dir.file("other.mod"));
    EXPECT_EQ(w.txtVnom[0]->text(), "110.0");
    EXPECT_EQ(w.txtModFreq[0]->text(), "20.00");
    EXPECT_EQ(w.txtRunTime[0]->text(), "60");
    EXPECT_EQ(w.txtVnom[1]->text(), "50.0");
    EXPECT_EQ(w.txtRunTime[1]->text(), "1");

    // A file of another kind is refused and nothing changes.
    chosen = dir.file("list.txt");
    ClearMsgBoxLog();
    w.mnuFOpen->trigger();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt,
              "File type selected is not a valid for this test mode.\r\nIEC 61000-4 file type must be .mod.");
    EXPECT_EQ(w.FileName, dir.file("other.mod"));

    // A damaged file (a run time beyond 16 bits) leaves the boxes and the file name.
    ASSERT_TRUE(WriteText(dir.file("bad.mod"), "[Voltage_Modulation]\nAverage_Voltage=1\nRun_Time=99999\n"));
    chosen = dir.file("bad.mod");
    ClearMsgBoxLog();
    w.mnuFOpen->trigger();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].style & 0xF0, int(vbCritical));
    EXPECT_EQ(w.txtVnom[0]->text(), "110.0");
    EXPECT_EQ(w.FileName, dir.file("other.mod"));

    // A cancelled dialog is silent.
    SetFileDialogResponder([](const FileDialogRequest&) -> std::optional<QString> { return std::nullopt; });
    ClearMsgBoxLog();
    w.mnuFOpen->trigger();
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST_F(ModulationWindow, RunTimeZeroFromAFileRunsOneSecond)
{
    TempDir dir;
    ASSERT_TRUE(WriteText(dir.file("zero.mod"), "[Voltage_Modulation]\nAverage_Voltage=120\nDepth=6\nRepetition_Rate=10\n"
                                                "Run_Time=0\n"));
    SetFileDialogResponder([&](const FileDialogRequest&) -> std::optional<QString> { return dir.file("zero.mod"); });
    ASSERT_TRUE(link.UseLan());
    gOutputOn = 1;
    frmModulation w;
    w.mnuFOpen->trigger();
    EXPECT_EQ(w.txtRunTime[0]->text(), "1");
    link.Source().ClearLog();
    const qint64 start = Clock::NowMs();
    w.cmdStart->click();
    EXPECT_EQ(w.StatusText(), "Modulation run time completed");
    EXPECT_LT(Clock::NowMs() - start, ScaledMs(5000));
    EXPECT_TRUE(Commands().contains("list:volt 126.0,114.0;:list:volt:slew 244.8981;:list:dwell 0.05000;:list:coun 10"));
}

TEST_F(ModulationWindow, ChangesOfferASaveOnClosingAndNewAsksFirst)
{
    TempDir dir;
    int dialogs = 0;
    SetFileDialogResponder([&](const FileDialogRequest&) -> std::optional<QString> {
        ++dialogs;
        return dir.file("closing.mod");
    });
    frmModulation w;
    w.show();
    Enter(w.txtVnom[0], "80");
    answer = vbNo;
    w.mnuFNew->trigger();
    EXPECT_EQ(MsgBoxLog().last().prompt, "This operation will erase all settings.\r\nAre you sure you want to continue ?");
    EXPECT_EQ(w.txtVnom[0]->text(), "80");
    answer = vbYes;
    w.mnuFNew->trigger();
    EXPECT_EQ(w.txtVnom[0]->text(), "120.0");
    EXPECT_FALSE(w.Changed);

    Enter(w.txtVnom[0], "80");
    ClearMsgBoxLog();
    w.reject();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "You made changes to the test parameters.\r\nWould you like to save these changes?");
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(ReadText(dir.file("closing.mod")).contains("Average_Voltage=80.0"));
    EXPECT_TRUE(w.isHidden());
}

TEST_F(ModulationWindow, OpenerRunsTheWindowModally)
{
    Forms::Clear();
    RegisterWaveformsWindows();
    bool seen = false;
    QTimer::singleShot(50, [&] {
        auto* w = qobject_cast<frmModulation*>(QApplication::activeModalWidget());
        seen = w != nullptr;
        if (w) w->mnuFExit->trigger();
    });
    ASSERT_TRUE(Forms::Run("frmModulation", Forms::Action::ShowModal));
    EXPECT_TRUE(seen);
    Forms::Clear();
}

} // namespace

namespace {

TEST_F(ModulationWindow, AFailedSaveSaysWhereAndKeepsTheChanges)
{
    TempDir dir;
    frmModulation w;
    Enter(w.txtVnom[0], "80");
    w.FileName = dir.file("no/such/folder/x.mod");
    w.mnuFSave->trigger();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.endsWith("\r\nError in module frmModulation - Save_To_IniFile"))
        << MsgBoxLog()[0].prompt.toStdString();
    EXPECT_EQ(MsgBoxLog()[0].style, int(vbCritical));
    EXPECT_TRUE(w.Changed);
}

} // namespace
