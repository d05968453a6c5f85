// The DC ripple run on the source's log: the twelve waveforms and their reuse, the order of a level, the
// regulation, the refused frequency, Stop and a close during the run and its download, the old-syntax
// upload on a serial line and on the NI bus, a missing shape file, and a silent or closed source.
#include "common/captioncheck.h"
#include "common/lostrunreport.h"
#include "common/qtprinters.h"
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "common/privatefolders.h"
#include "common/windowcheck.h"
#include "compliance/services/resultlook.h"
#include "fakesource/sampleblock.h"
#include "iec417rig.h"
#include "link/predicates.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/documents/printer.h"
#include "common/timescale.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>
#include <memory>

namespace {

class Iec417Run : public Iec417Rig {
protected:
    // A window set for a short run: 0.1 minutes of dwell, the AC line at 50 Hz x 2.
    std::unique_ptr<frmNewIEC417> Window()
    {
        // The relay is closed: no warning before the run.
        if (gInterfaceType != InterfaceSimulation) Unit(0).SetValue(QStringLiteral("outp"), QStringLiteral("1"));
        auto w = std::make_unique<frmNewIEC417>();
        w->txtTestTime->setText(QStringLiteral("0.1"));
        w->txtLineFreq->setText(QStringLiteral("50"));
        w->optFreq[1]->setChecked(true);
        return w;
    }
    static QStringList Names(const QStringList& definitions)
    {
        QStringList out;
        for (const QString& d : definitions) out << d.mid(QStringLiteral("trac:def ").size());
        return out;
    }
    static QStringList FromFirst(const QStringList& lines, const QString& first)
    {
        const qsizetype i = lines.indexOf(first);
        return i < 0 ? QStringList{} : lines.mid(i);
    }
    // A run that ended in a failure naming `text`: one box, the status and the record (a lost source's
    // status names the way back and its record the loss: `loss`); no success said, no verdict, the run over.
    void ExpectRunEndedNaming(const frmNewIEC417& w, const QString& text, const QStringList& statuses,
                              const LinkLoss& loss = {})
    {
        EXPECT_EQ(w.StatusText(), loss.Lost() ? LostLinkStatus(loss) : text);
        EXPECT_EQ(prompts, QStringList{text});
        EXPECT_FALSE(statuses.contains(QStringLiteral("Test completed")));
        EXPECT_EQ(w.lblResult->text(), QStringLiteral("ABORT"));
        EXPECT_EQ(w.ReportData.TestResult, loss.Lost() ? LostLinkResult(loss) : NoVerdictResult(text));
        EXPECT_FALSE(w.TestRunning);
    }
    // The lines without the measurement traffic (trace and readings).
    static QStringList WithoutMeasurements(const QStringList& lines)
    {
        static const QStringList kMeasure{"init:acq", "fetc:array:volt? 0,8", "*cls", "meas:volt:dc?", "fetch:curr:dc?",
                                          "fetch:power:ac?", "sens:swe:tint?"};
        QStringList out;
        for (const QString& l : lines)
            if (!kMeasure.contains(l)) out << l;
        return out;
    }
};

const QStringList kTwelve{"I417DCPNOM", "I417DCNNOM", "I417DCPR2", "I417DCPR5",  "I417DCPR10", "I417DCPR15",
                          "I417DCPRU",  "I417DCNR2",  "I417DCNR5", "I417DCNR10", "I417DCNR15", "I417DCNRU"};

TEST_F(Iec417Run, WaveformsOnceThenOnlyTheUserPair)
{
    UseGpib(1);
    auto w = Window();
    Unit(0).ClearLog();
    w->cmdStart->click();
    const QStringList first = Sent();
    EXPECT_EQ(Names(SentStarting(QStringLiteral("trac:def "))), kTwelve);
    EXPECT_EQ(first.count(QStringLiteral("trace:del:all")), 1);
    EXPECT_LT(first.indexOf(QStringLiteral("trace:del:all")), first.indexOf(QStringLiteral("trac:def I417DCPNOM")));
    // One level: the frequency, the output selection, the flat waveform, the level, the ripple, flat again.
    const QStringList order = WithoutMeasurements(FromFirst(first, QStringLiteral("freq 50.00")));
    EXPECT_EQ(order, (QStringList{"freq 50.00", "inst:coup none", "inst:nsel 1", "volt:offs 0.0", "volt:ac 0.0",
                                  "func I417DCPNOM", "volt:ac 24.00", "func I417DCPR2", "func I417DCPNOM", "abort",
                                  "trig:stat?"}));
    EXPECT_EQ(w->ReportData.TestResult, QStringLiteral("PASS"));
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("PASS"));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Test completed"));
    EXPECT_FALSE(w->ReportData.EndTime.isEmpty());
    EXPECT_EQ(w->ReportData.TestSelected, (std::array<int16_t, 5>{-1, 0, 0, 0, 0}));
    EXPECT_TRUE(w->cmdPrint->isEnabled());
    EXPECT_TRUE(w->WaveformsLoaded);

    // The second run: nothing downloaded, no deletion (the waveforms stay in use).
    Unit(0).ClearLog();
    verdict = vbNo;
    w->cmdStart->click();
    EXPECT_TRUE(SentStarting(QStringLiteral("trac:")).isEmpty());
    EXPECT_FALSE(Sent().contains(QStringLiteral("trace:del:all")));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Test completed"));
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("FAIL"));

    // A new user level rebuilds only the user pair, offsets 25 and -25 (shape starts at -1).
    w->optLevel[4]->setChecked(true);
    w->txtUserLevel->setText(QStringLiteral("8"));
    w->CheckUserLevel();
    Unit(0).ClearLog();
    w->cmdStart->click();
    EXPECT_EQ(Names(SentStarting(QStringLiteral("trac:def "))), (QStringList{"I417DCPRU", "I417DCNRU"}));
    const QStringList data = SentStarting(QStringLiteral("trac:data "));
    ASSERT_EQ(data.size(), 2);
    EXPECT_TRUE(data[0].startsWith(QStringLiteral("trac:data I417DCPRU,24.0,"))) << data[0].left(40).toStdString();
    EXPECT_TRUE(data[1].startsWith(QStringLiteral("trac:data I417DCNRU,-24.0,"))) << data[1].left(40).toStdString();
    EXPECT_EQ(data[0].count(u','), 1024);
    EXPECT_TRUE(Sent().contains(QStringLiteral("func I417DCPRU")));

    // Closing after a completed download removes the waveforms before the frequency goes back.
    Unit(0).ClearLog();
    w->close();
    EXPECT_EQ(Sent(), (QStringList{"outp 0", "func sin", "trace:del:all", "freq 50.0", "volt:alc on", "sens:swe:tint min"}));
}

// A level of a settings file that is no number, or beyond what its key holds, is refused at Open naming its
// key, and nothing of it is sent: the run programs the level the box shows. A level the file gives is shown
// and programmed as it reads (an empty one as 0).
TEST_F(Iec417Run, ALevelOfASettingsFileIsRefusedNamingItsKeyOrRunAsShown)
{
    UseGpib(1);
    auto w = Window();
    TempDir dir;
    const QString path = dir.file(QStringLiteral("levels.417"));
    const struct {
        const char* value;
        const char* error;   // "" when the file is read
        const char* shown;
        const char* sent;
    } cases[] = {
        {"abc", "Type mismatch: [TestSetup] DCVoltNom0 = \"abc\" is not a number", "24.0", "volt:ac 24.00"},
        {"1,5", "Type mismatch: [TestSetup] DCVoltNom0 = \"1,5\" is not a number", "24.0", "volt:ac 24.00"},
        {"nan", "Type mismatch: [TestSetup] DCVoltNom0 = \"nan\" is not a number", "24.0", "volt:ac 24.00"},
        {"1e999", "Type mismatch: [TestSetup] DCVoltNom0 = \"1e999\" is not a number", "24.0", "volt:ac 24.00"},
        {"26abc", "Type mismatch: [TestSetup] DCVoltNom0 = \"26abc\" is not a number", "24.0", "volt:ac 24.00"},
        {"3.5e38", "Overflow: [TestSetup] DCVoltNom0 = \"3.5e38\" is out of range", "24.0", "volt:ac 24.00"},
        {"", "", "0.0", "volt:ac 0.00"},
        {"26.4", "", "26.4", "volt:ac 26.40"},
    };
    bool ranRefused = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(WriteText(path, QStringLiteral("[TestSetup]\r\nFreqIndex=1\r\nVDCNomSelect0=True\r\nTestTime=0.1\r\n"
                                                   "ACLineFreq=50\r\nDCVoltNom0=%1\r\n").arg(QLatin1String(c.value))));
        Unit(0).ClearLog();
        prompts.clear();
        chosen = {path};
        w->mnuFOpen_Click();
        EXPECT_TRUE(Sent().isEmpty());
        EXPECT_EQ(prompts, QByteArray(c.error).isEmpty() ? QStringList{} : QStringList{QLatin1String(c.error)});
        EXPECT_EQ(w->txtDCVolt[0]->text(), QLatin1String(c.shown));
        // Every refused file leaves the same box: one run shows what goes out.
        const bool refused = !QByteArray(c.error).isEmpty();
        if (refused && ranRefused) continue;
        ranRefused = ranRefused || refused;
        prompts.clear();
        w->cmdStart->click();
        const QStringList levels = SentStarting(QStringLiteral("volt:ac "));
        ASSERT_EQ(levels.size(), 2) << levels.join(" | ").toStdString();
        EXPECT_EQ(levels[1], QLatin1String(c.sent));
        EXPECT_EQ(w->StatusText(), QStringLiteral("Test completed"));
    }
}

TEST_F(Iec417Run, NegativeLevelRegulatedAgainstTheMeasurement)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("dcMeasOffset"), QStringLiteral("0.2"));
    auto w = Window();
    w->txtDCVolt[0]->setText(QStringLiteral("-24"));
    w->optLevel[1]->setChecked(true);
    w->cmdStart->click();
    const QStringList order = WithoutMeasurements(FromFirst(Sent(), QStringLiteral("func I417DCNNOM")));
    // -24 V measured as -23.8 V: |E| = 0.2 V, so the setpoint rises by half of it, then settles.
    ASSERT_GE(order.size(), 4);
    EXPECT_EQ(order[0], QStringLiteral("func I417DCNNOM"));
    EXPECT_EQ(order[1], QStringLiteral("volt:ac 24.00"));
    EXPECT_EQ(order[2], QStringLiteral("volt:ac 24.10"));
    EXPECT_TRUE(order.contains(QStringLiteral("func I417DCNR5")));
    EXPECT_EQ(order.filter(QStringLiteral("func ")), (QStringList{"func I417DCNNOM", "func I417DCNR5", "func I417DCNNOM"}));
}

TEST_F(Iec417Run, RegulationSendsTheCorrectedSetpoint)
{
    UseGpib(1);
    // 24 V measured as 24.2 V: 23.90 goes out first.
    auto w = Window();
    Unit(0).SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("24.2,24.0"));
    w->cmdStart->click();
    const QStringList order = WithoutMeasurements(FromFirst(Sent(), QStringLiteral("volt:ac 24.00")));
    ASSERT_GE(order.size(), 2);
    EXPECT_EQ(order[1], QStringLiteral("volt:ac 23.90"));
}

// A DC reading that is no reading ("12abc", whose leading digits would read 12 V) is never taken as the
// level on target: the regulation makes no setpoint of it and the level ends not measured, naming the reply;
// no verdict is asked.
TEST_F(Iec417Run, ARegulationReadingThatIsNoReadingEndsTheLevelNotMeasured)
{
    UseGpib(1);
    auto w = Window();
    QStringList statuses;
    QObject::connect(w.get(), &TestWindowFrame::StatusChanged, w.get(), [&statuses](const QString& t) { statuses << t; });
    Unit(0).SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("12abc"));
    prompts.clear();
    w->cmdStart->click();
    const QString named = QStringLiteral("The DC level of 24.00 V was not measured: the reply \"12abc\" to \"meas:volt:dc?\", which is not a number.");
    ASSERT_EQ(prompts.size(), 1) << prompts.join(u'|').toStdString();
    EXPECT_TRUE(prompts[0].contains(named)) << prompts[0].toStdString();
    EXPECT_TRUE(w->StatusText().contains(named)) << w->StatusText().toStdString();
    EXPECT_FALSE(statuses.contains(QStringLiteral("Test completed")));
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_FALSE(w->TestRunning);
    // No setpoint made of it, and no ripple started at the level.
    EXPECT_EQ(SentStarting(QStringLiteral("volt:ac")), (QStringList{"volt:ac 0.0", "volt:ac 24.00"}));
    EXPECT_FALSE(Sent().contains(QStringLiteral("func I417DCPR2")));
}

TEST_F(Iec417Run, FiveVoltsAndZeroAreNotRegulated)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("dcMeasOffset"), QStringLiteral("0.2"));
    auto w = Window();
    w->txtDCVolt[0]->setText(QStringLiteral("5"));
    w->cmdStart->click();
    EXPECT_EQ(SentStarting(QStringLiteral("volt:ac")), (QStringList{"volt:ac 0.0", "volt:ac 5.00"}));
    Unit(0).ClearLog();
    w->txtDCVolt[0]->setText(QStringLiteral("0"));
    w->cmdStart->click();
    EXPECT_EQ(SentStarting(QStringLiteral("volt:ac")), (QStringList{"volt:ac 0.0", "volt:ac 0.00"}));
    EXPECT_TRUE(Sent().contains(QStringLiteral("func I417DCPR2")));
}

TEST_F(Iec417Run, FrequencyBeyondTheSourceIsRefused)
{
    struct Case {
        const char* name;
        int option;   // 2: x 3, 3: x 6
    };
    for (const Case c : {Case{"x 6 = 1200 Hz", 3}, Case{"x 3 = 600 Hz", 2}}) {
        SCOPED_TRACE(c.name);
        UseGpib(1);
        auto w = Window();
        w->txtLineFreq->setText(QStringLiteral("400"));
        w->optFreq[size_t(c.option)]->setChecked(true);
        prompts.clear();
        Unit(0).ClearLog();
        w->cmdStart->click();
        EXPECT_EQ(prompts, QStringList{RippleFrequencyMessage()});
        EXPECT_TRUE(SentStarting(QStringLiteral("freq ")).isEmpty());
        EXPECT_EQ(w->StatusText(), QStringLiteral("Test aborted"));
        EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
        EXPECT_EQ(w->ReportData.TestResult, NoVerdictResult(RippleFrequencyMessage()));
        EXPECT_TRUE(w->ReportData.TestResult.startsWith(QStringLiteral("NONE, ")));
        w->SettingsChanged = false;
    }
}

TEST_F(Iec417Run, StopInThePreTest)
{
    UseGpib(1);
    auto w = Window();
    w->ReportData.TestResult = QStringLiteral("PASS");   // an earlier run's verdict
    QObject::connect(w.get(), &TestWindowFrame::StatusChanged, w.get(), [&w](const QString& t) {
        if (t == PreTestStatus(3)) w->cmdAbort->click();
    });
    Unit(0).ClearLog();
    w->cmdStart->click();
    EXPECT_EQ(w->StatusText(), QStringLiteral("Test aborted"));
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_TRUE(w->ReportData.TestResult.isEmpty());
    EXPECT_FALSE(w->ReportData.EndTime.isEmpty());
    const QStringList tail = WithoutMeasurements(FromFirst(Sent(), QStringLiteral("volt:ac 24.00")));
    EXPECT_EQ(tail, (QStringList{"volt:ac 24.00", "func I417DCPNOM", "abort", "trig:stat?"}));
    EXPECT_FALSE(w->TestRunning);
    EXPECT_TRUE(w->cmdStart->isEnabled());
    EXPECT_TRUE(w->ProgressBar1->isHidden());
}

TEST_F(Iec417Run, CloseDuringTheDwellEndsTheRunFirst)
{
    UseGpib(1);
    auto w = Window();
    w->show();
    QObject::connect(w.get(), &TestWindowFrame::StatusChanged, w.get(), [&w](const QString& t) {
        if (t == DwellStatus(2, 6)) w->close();
    });
    Unit(0).ClearLog();
    w->cmdStart->click();
    EXPECT_TRUE(w->isHidden());
    const QStringList tail = WithoutMeasurements(FromFirst(Sent(), QStringLiteral("func I417DCPR2")));
    EXPECT_EQ(tail, (QStringList{"func I417DCPR2", "func I417DCPNOM", "abort", "trig:stat?", "outp 0", "func sin",
                                 "trace:del:all", "freq 50.0", "volt:alc on", "sens:swe:tint min"}));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Deleting waveforms..."));
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
}

// A close taken while the source's error queue is read after the ripple's start: no acquisition starts, and
// only the stop and the window's closing steps follow.
TEST_F(Iec417Run, CloseDuringTheCheckAfterTheRippleStartsNoAcquisition)
{
    UseGpib(1);
    auto w = Window();
    w->show();
    QPointer<QWidget> window = w.get();
    Unit(0).Register(QStringLiteral("*ESR?"), [window](FakeSource& src, const ScpiCommand&) {
        if (src.PhaseValue(QStringLiteral("func")).trimmed() == QLatin1String("I417DCPR2") && window)
            QMetaObject::invokeMethod(window, [window] { if (window) window->close(); }, Qt::QueuedConnection);
        src.Reply(QString::number(src.TakeEventStatus()));
    });
    Unit(0).ClearLog();
    w->cmdStart->click();
    EXPECT_TRUE(w->isHidden());
    // The check itself (the error-queue reads) is left out of the lines sent.
    const QStringList tail = FromFirst(Sent(), QStringLiteral("func I417DCPR2"));
    EXPECT_EQ(tail.mid(0, 5), (QStringList{"func I417DCPR2", "meas:volt:dc?", "func I417DCPNOM", "abort", "trig:stat?"}))
        << tail.join(" | ").toStdString();
    EXPECT_FALSE(tail.contains(QStringLiteral("init:acq")));
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
}

// A close while the waveforms go down: the waveform being defined gets no data, no further waveform and no
// level is programmed, and only the stop and the window's closing steps follow.
TEST_F(Iec417Run, CloseDuringTheDownloadSendsNoMoreWaveforms)
{
    UseGpib(1);
    auto w = Window();
    w->show();
    QObject::connect(w.get(), &TestWindowFrame::StatusChanged, w.get(), [&w](const QString& t) {
        if (t == QStringLiteral("Downloading I417DCPR2")) w->close();
    });
    Unit(0).ClearLog();
    w->cmdStart->click();
    EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(Names(SentStarting(QStringLiteral("trac:def "))), (QStringList{"I417DCPNOM", "I417DCNNOM", "I417DCPR2"}));
    EXPECT_TRUE(SentStarting(QStringLiteral("trac:data I417DCPR2")).isEmpty());
    const QStringList tail = FromFirst(Sent(), QStringLiteral("trac:def I417DCPR2"));
    EXPECT_EQ(tail, (QStringList{"trac:def I417DCPR2", "func I417DCPNOM", "abort", "trig:stat?", "freq 50.0", "volt:alc on",
                                 "sens:swe:tint min"}));
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
}

TEST_F(Iec417Run, OldSyntaxUploadOnASerialLine)
{
    ASSERT_TRUE(link.UseSerial(1));
    gFirmwareRevNum = 3.0f;
    auto w = Window();
    Unit(0).ClearLog();
    w->cmdStart->click();
    EXPECT_EQ(Names(SentStarting(QStringLiteral("trac:def "))), kTwelve);
    const QStringList data = SentStarting(QStringLiteral("trac:data "));
    ASSERT_EQ(data.size(), 12);
    // One line-feed-ended command of 1024 values per waveform.
    for (const QString& d : data) EXPECT_EQ(d.count(u','), 1024);
    EXPECT_TRUE(data[0].startsWith(QStringLiteral("trac:data I417DCPNOM,1.0,1.0,")));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Test completed"));
}

TEST_F(Iec417Run, OldSyntaxUploadOnTheNiBusInPieces)
{
    UseGpib(1);
    gFirmwareRevNum = 3.0f;
    auto w = Window();
    link.Gpib().ClearCalls();
    w->cmdStart->click();
    const QList<FakeGpibCall> calls = link.Gpib().Calls();
    qsizetype header = -1;
    for (qsizetype i = 0; i < calls.size(); ++i)
        if (calls[i].name == QLatin1String("Send") && calls[i].data.startsWith("trac:data I417DCPNOM")) {
            header = i;
            break;
        }
    ASSERT_GE(header, 0);
    EXPECT_EQ(calls[header].value, 0);   // the data command goes on
    int pieces = 0;
    for (qsizetype i = header + 1; i < calls.size() && calls[i].name == QLatin1String("Send"); ++i) {
        ++pieces;
        EXPECT_EQ(calls[i].data.count(','), 32);
        const bool last = pieces == 32;
        EXPECT_EQ(calls[i].value != 0, last) << pieces;
        if (last) {
            EXPECT_TRUE(calls[i].data.endsWith(' ') || calls[i].data.endsWith(" \n"));
            break;
        }
    }
    EXPECT_EQ(pieces, 32);
    EXPECT_EQ(Names(SentStarting(QStringLiteral("trac:def "))), kTwelve);
}

TEST_F(Iec417Run, FullWaveformMemoryStopsTheDownload)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("TRAC:LIMIT"), QStringLiteral("3"));
    auto w = Window();
    prompts.clear();
    Unit(0).ClearLog();
    w->cmdStart->click();
    EXPECT_EQ(Names(SentStarting(QStringLiteral("trac:def "))), (QStringList{"I417DCPNOM", "I417DCNNOM", "I417DCPR2", "I417DCPR5"}));
    ASSERT_FALSE(prompts.isEmpty());
    EXPECT_TRUE(prompts.first().startsWith(QStringLiteral("AC Source waveform memory is full.")));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Test aborted"));
    EXPECT_FALSE(w->WaveformsLoaded);
    EXPECT_TRUE(SentStarting(QStringLiteral("freq ")).isEmpty());
}

TEST_F(Iec417Run, MissingShapeFileNamesItsPath)
{
    UseGpib(1);
    // A name beside the program that is not there (the shared shape file stays where it is: other test
    // programs running at the same time read it).
    const QString shape = QDir(ProgramFolder()).filePath(QStringLiteral("iec417p1-missing.abw"));
    auto w = Window();
    w->RippleShapeFile = QFileInfo(shape).fileName();
    prompts.clear();
    Unit(0).ClearLog();
    w->cmdStart->click();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].contains(QDir::toNativeSeparators(shape)));
    EXPECT_TRUE(prompts[0].endsWith(QStringLiteral("could no be found. Test will be aborted.")));
    // The flat waveforms went; no ripple waveform, and they come again next time.
    EXPECT_EQ(Names(SentStarting(QStringLiteral("trac:def "))), (QStringList{"I417DCPNOM", "I417DCNNOM"}));
    EXPECT_FALSE(w->WaveformsLoaded);
    EXPECT_EQ(w->StatusText(), QStringLiteral("Test aborted"));
}

TEST_F(Iec417Run, SilentSourceLeavesTheTraceAndSaysSo)
{
    UseGpib(1);
    auto w = Window();
    w->ScopeTrace.fill(3.0f);
    FakeFaults faults;
    faults.silent = true;
    Unit(0).SetFaults(faults);
    QElapsedTimer t;
    t.start();
    w->UpdateMeasurements(true);
    EXPECT_LT(t.elapsed(), ScaledMs(20000));
    EXPECT_EQ(w->StatusText(), QStringLiteral("No reply to the scope trace query."));
    EXPECT_FLOAT_EQ(w->ScopeTrace[100], 3.0f);
    // An unanswered reading is no reading of 0 V.
    EXPECT_EQ(w->lblMeas[0]->text(), QStringLiteral("n/a"));
}

// A trace block of hexadecimal digits with one that is none: no sample of it is taken (never 0 V), and the
// status names the sample.
TEST_F(Iec417Run, ATraceWithASampleThatIsNoNumberLeavesTheTraceAndNamesIt)
{
    UseGpib(1);
    gAsciiTransfers = true;
    QByteArray block = EncodeSampleBlock(std::vector<float>(kScopeSamples, 1.0f), true).trimmed();
    block.replace(7 + 5 * 8, 8, "3F8000G0");
    for (int p = 1; p <= 3; ++p) Unit(0).SetValue(QStringLiteral("fetchText%1").arg(p), QString::fromLatin1(block));
    auto w = Window();
    w->ScopeTrace.fill(3.0f);
    w->UpdateMeasurements(true);
    EXPECT_EQ(w->StatusText(), QStringLiteral("The scope trace could not be read: sample 6 of 2048 is no number (\"3F8000G0\")."));
    EXPECT_FLOAT_EQ(w->ScopeTrace[5], 3.0f);
    EXPECT_FLOAT_EQ(w->ScopeTrace[100], 3.0f);
}

// A reply the source leaves out in a level (the regulation's reading, the trace, a reading, the ripple
// command's next query), silent or with the connection closed: one box and the status name the query, no
// verdict is asked, and only the flat waveform and the stop go out after it. The printed report of a run
// whose connection closed at a query gives the lost source as its result and the run's end as its time.
TEST_F(Iec417Run, LostSourceInALevelEndsTheRunNamingIt)
{
    struct Case {
        const char* at;      // the line the source stops at
        const char* query;   // the query that goes unanswered
        bool closed;
    };
    const Case cases[] = {
        {"meas:volt:dc?", "meas:volt:dc?", false},
        {"fetc:array:volt?", "fetc:array:volt? 0,8", false},
        {"fetch:power:ac?", "fetch:power:ac?", false},
        {"func I417DCPR2", "meas:volt:dc?", true},
        {"fetch:power:ac?", "fetch:power:ac?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.at) + (c.closed ? " closed" : " silent"));
        if (c.closed) {
            ASSERT_TRUE(link.UseLan());
        } else {
            UseGpib(1);
        }
        auto w = Window();
        QStringList statuses;
        QObject::connect(w.get(), &TestWindowFrame::StatusChanged, w.get(), [&statuses](const QString& t) { statuses << t; });
        prompts.clear();
        FakeFaults f;
        (c.closed ? f.closeAt : f.silentAt) = QLatin1String(c.at);
        Unit(0).ClearLog();
        Unit(0).SetFaults(f);
        // The box that names the closed connection is answered late: the report's end time is the run's.
        const bool atQuery = c.closed && QByteArray(c.at) == c.query;
        ClearMsgBoxLog();
        const auto held = atQuery ? HoldTheLostSourceBox() : std::make_shared<int>(0);
        const qint64 start = Clock::NowMs();
        w->cmdStart->click();
        EXPECT_LT(Clock::NowMs() - start, ScaledMs(120000));
        const QString failure = c.closed ? QStringLiteral("Test aborted: the connection to the source was closed (\"%1\").")
                                         : QStringLiteral("Test aborted: no reply from the source to \"%1\".");
        const QString text = failure.arg(QLatin1String(c.query));
        const QString query = QLatin1String(c.query);
        // The boxes shown (the held one was answered past the rig's own log).
        if (atQuery)
            for (const MsgBoxRequest& r : MsgBoxLog()) prompts << r.prompt;
        ExpectRunEndedNaming(*w, text, statuses, c.closed ? LinkLoss::Closed(query) : LinkLoss::Silent(query));
        if (atQuery) {
            // The printed report: the result, and the end time on its aborted line.
            EXPECT_EQ(*held, 1);
            TempDir pdfs;
            SetPrintToPdfFolder(pdfs.path());
            gReportFormat = ReportPrinter;
            w->cmdPrint->click();
            ExpectReportOfALostRun({QStringLiteral("IEC417"), PdfText(PrintedPdfFiles().value(0)), query,
                                    QStringLiteral("Time test aborted:"), [](const QDateTime& t) { return ReportDateTime(t); }},
                                   WhenSourceTook(Unit(0), query));
            SetPrintToPdfFolder(QString());
        }
        if (!c.closed) {
            const QStringList sent = Sent();
            const qsizetype at = sent.lastIndexOf(QLatin1String(c.query));
            ASSERT_GE(at, 0);
            EXPECT_EQ(sent.mid(at + 1), (QStringList{"func I417DCPNOM", "abort"}));
        }
        // The window closes at once when asked, and nothing more reaches the run.
        w->close();
        EXPECT_TRUE(w->isHidden());
        w.reset();
        Unit(0).SetFaults(FakeFaults{});
    }
}

// A level or a ripple the source refused: its errors are read before the first measurement clears the
// queue; the flat waveform and the stop go out, then one box, the status and the report name the
// source's text. An error queued for the level's return to the flat waveform, or for the stop at the run's
// end, is read before the verdict and named the same way. No verdict is asked, no test is called completed.
TEST_F(Iec417Run, ARefusedLevelOrRippleEndsTheRunNamingTheSourcesText)
{
    struct Case {
        const char* refused;   // the line the source refuses ...
        const char* after;     // ... or the line after which it queues the error
        int skip;              // lines like `after` passed over first
        const char* what;      // what the box says the source was asked
    };
    const Case cases[] = {{"volt:ac 24.00", "", 0, "setting the DC level of 24.00 V"},
                          {"func I417DCPR2", "", 0, "starting the ripple at 24.00 V"},
                          {"", "func I417DCPNOM", 1, "returning to the flat DC level after 24.00 V"},
                          {"", "abort", 0, "stopping the test"}};
    const QString named = QStringLiteral("Test aborted: the source reported -221,\"Settings conflict\".");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseGpib(1);
        auto w = Window();
        QStringList statuses;
        QObject::connect(w.get(), &TestWindowFrame::StatusChanged, w.get(), [&statuses](const QString& t) { statuses << t; });
        prompts.clear();
        FakeFaults f;
        f.refuseAt = QLatin1String(c.refused);
        f.errorAfter = QLatin1String(c.after);
        f.errorAfterSkip = c.skip;
        f.errorCode = -221;
        f.errorText = QStringLiteral("Settings conflict");
        Unit(0).ClearLog();
        Unit(0).SetFaults(f);
        w->cmdStart->click();
        EXPECT_EQ(prompts, QStringList{QStringLiteral("The source reported an error ") + QLatin1String(c.what)
                                       + QStringLiteral(":\r\n-221,\"Settings conflict\"\r\nTest aborted.")});
        EXPECT_EQ(w->StatusText(), named);
        EXPECT_EQ(w->ReportData.TestResult, named);
        EXPECT_FALSE(w->ReportData.EndTime.isEmpty());
        EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
        EXPECT_FALSE(statuses.contains(QStringLiteral("Test completed")));
        if (*c.refused) {
            // The refused line is the last the run programmed: its errors, then only the flat waveform and the stop.
            const QStringList all = Unit(0).Lines();
            const qsizetype at =
                all.lastIndexOf(QRegularExpression(QLatin1String("^") + QRegularExpression::escape(QLatin1String(c.refused))));
            ASSERT_GE(at, 0);
            QStringList after;
            for (const QString& l : all.mid(at + 1))
                if (l.compare(QLatin1String("meas:volt:dc?"), Qt::CaseInsensitive) != 0) after << l;
            EXPECT_EQ(WithoutErrorQueueReads(after, true), (QStringList{"func I417DCPNOM", "abort"}));
            EXPECT_TRUE(after.contains(QStringLiteral("*esr?"), Qt::CaseInsensitive));
        }
        w->close();
        w.reset();
        Unit(0).SetFaults(FakeFaults{});
    }
}

// A trigger system that never gets idle at the end of the run (an error on every pass, still running): the
// wait ends at its bound, and the run ends naming the time-out: no verdict asked, no success said.
TEST_F(Iec417Run, TriggerSystemNeverIdleEndsTheRunNamingTheTimeOut)
{
    UseGpib(1);
    auto w = Window();
    QStringList statuses;
    QObject::connect(w.get(), &TestWindowFrame::StatusChanged, w.get(), [&statuses](const QString& t) { statuses << t; });
    Unit(0).Register(QStringLiteral("TRIGger:STATe?"), [](FakeSource& s, const ScpiCommand&) {
        s.PushError(-221, QStringLiteral("Settings conflict"));
        s.Reply(QStringLiteral("RUNNING"));
    });
    Clock::SetSpeed(100);
    prompts.clear();
    Unit(0).ClearLog();
    const qint64 start = Clock::NowMs();
    w->cmdStart->click();
    EXPECT_GE(Clock::NowMs() - start, kTrigStateWaitLimitMs);
    ExpectRunEndedNaming(*w, QStringLiteral("Test aborted: Time-out waiting for the trigger state IDLE."), statuses);
    // After the wait: the flat waveform and the stop, nothing asked.
    const QStringList sent = Sent();
    EXPECT_EQ(sent.mid(sent.lastIndexOf(QStringLiteral("trig:stat?")) + 1), (QStringList{"func I417DCPNOM", "abort"}));
}

// The relay query before the run left unanswered: the command ends there, naming it; nothing is programmed.
TEST_F(Iec417Run, SilentRelayQueryProgramsNothing)
{
    UseGpib(1);
    auto w = Window();
    FakeFaults f;
    f.silentAt = QStringLiteral("outp?");
    Unit(0).ClearLog();
    Unit(0).SetFaults(f);
    w->cmdStart->click();
    const QString text = QStringLiteral("Test aborted: no reply from the source to \"outp?\".");
    EXPECT_EQ(w->StatusText(), LostLinkStatus(LinkLoss::Silent(QStringLiteral("outp?"))));
    EXPECT_EQ(prompts, QStringList{text});
    EXPECT_EQ(Sent(), QStringList{"outp?"});
    EXPECT_TRUE(w->cmdStart->isEnabled());
}

// "BUSY" while the run goes, then the verdict, each readable on its colour.
TEST_F(Iec417Run, TheResultLabelReadsOnItsColour)
{
    auto w = Window();
    w->txtDCVolt[0]->setText(QStringLiteral("24"));
    ExpectReadableBusyThenPass(*w, [&] { w->cmdStart->click(); });
}

// The level under test marked in cyan while the run holds its box disabled: its caption reads on the colour.
TEST_F(Iec417Run, TheLevelUnderTestReadsOnItsColour)
{
    auto w = Window();
    w->show();
    w->txtDCVolt[0]->setText(QStringLiteral("24"));
    bool seen = false;
    QObject::connect(w.get(), &TestWindowFrame::StatusChanged, w.get(), [&](const QString& t) {
        if (seen || t != PreTestStatus(1)) return;
        seen = true;
        QCheckBox* box = w->chkVoltDC[0];
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(RenderedFace(box), QColor(0, 255, 255));
        EXPECT_GE(RenderedCaptionContrast(box), 4.5);
        if (!qEnvironmentVariableIsEmpty("KQZT_SAVE_RENDERINGS"))
            SaveWindowImage(w.get(), QDir(RenderingFolder()).filePath(QStringLiteral("frmNewIEC417_running.png")));
    });
    w->cmdStart->click();
    EXPECT_TRUE(seen);
}

TEST_F(Iec417Run, SimulationDrawsTheTraceFromTheShape)
{
    auto w = Window();
    w->txtDCVolt[0]->setText(QStringLiteral("24"));
    w->optLevel[2]->setChecked(true);
    w->cmdStart->click();
    EXPECT_EQ(w->StatusText(), QStringLiteral("Test completed"));
    w->UpdateMeasurements(false);
    EXPECT_EQ(w->lblMeas[0]->text(), QStringLiteral("24.00"));
    EXPECT_EQ(w->lblMeas[1]->text(), QStringLiteral("2.400"));
    EXPECT_EQ(w->lblMeas[2]->text(), QStringLiteral("57.6"));
    EXPECT_NEAR(*std::max_element(w->ScopeTrace.begin(), w->ScopeTrace.end()), 25.2f, 1e-4);
    EXPECT_NEAR(*std::min_element(w->ScopeTrace.begin(), w->ScopeTrace.end()), 22.8f, 1e-4);
}

} // namespace
