// The test-window services: output indicator, end-of-test question, user data file, and the command
// sequences on the wire of an ordinary source and of multi-unit systems.
#include "common/qtprinters.h"
#include "common/replyof.h"
#include "common/testutil.h"
#include "compliance/services/servicesrig.h"
#include "compliance/services/testrun.h"
#include "compliance/services/testwindow.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "platform/events/msgbox.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct IndicatorCase { int outputOn; bool imageShown; const char* text; QColor colour; };

TEST(OutputIndicator, ShowsRelayStateOnTheWindowsOwnControls)
{
    const IndicatorCase cases[] = {{1, true, "Output ON", QColor(255, 0, 0)},
                                   {0, false, "Output OFF", QColor(0, 0, 0)},
                                   {2, false, "Output OFF", QColor(0, 0, 0)}};
    for (const IndicatorCase& c : cases) {
        QWidget w;
        auto* img = new QLabel(&w);
        img->setObjectName(QStringLiteral("imgOutput"));
        auto* lbl = new QLabel(&w);
        lbl->setObjectName(QStringLiteral("lblOutput"));
        gOutputOn = c.outputOn;
        UpdateOutputIndicator(&w);
        EXPECT_EQ(!img->isHidden(), c.imageShown) << c.outputOn;
        EXPECT_EQ(lbl->text(), QLatin1String(c.text)) << c.outputOn;
        EXPECT_EQ(lbl->palette().color(QPalette::WindowText), c.colour) << c.outputOn;
    }
    gOutputOn = 0;
}

TEST(EutStatus, HelpTopicByTitle)
{
    const struct { const char* title; int topic; } cases[] = {
        {" EN/IEC 61000-4-14 Test Report", 660}, {"EN 61000-4-11 Test Report", 650},
        {" EN/IEC 61000-4-28 Test Report", 670}, {"4-17 ripple", 665}, {"iec 61000-4-29", 675},
        {" EN/IEC 61000-4-13 Test Report", 0}, {" EN/IEC 61000-4-27 Test Report", 0},
        {"4-28 and 4-11", 650},
    };
    for (const auto& c : cases) EXPECT_EQ(EutStatusHelpTopic(QLatin1String(c.title)), c.topic) << c.title;
}

TEST(EutStatus, AnswerBecomesVerdictAndBoxCarriesHelp)
{
    for (const auto& [button, verdict] : {std::pair{int(vbYes), "PASS"}, std::pair{int(vbNo), "FAIL"}}) {
        ClearMsgBoxLog();
        const int b = button;
        SetMsgBoxResponder([b](const MsgBoxRequest&) { MsgBoxAnswer a; a.button = b; return a; });
        EXPECT_EQ(AskEUTStatus(QStringLiteral(" EN/IEC 61000-4-14 Test Report")), QLatin1String(verdict));
        ASSERT_EQ(MsgBoxLog().size(), 1);
        const MsgBoxRequest& r = MsgBoxLog().front();
        EXPECT_EQ(r.prompt, QStringLiteral("Is the equipment under test still functional?"));
        EXPECT_EQ(r.title, QStringLiteral(" EN/IEC 61000-4-14 Test Report"));
        EXPECT_EQ(r.style & 0xFF, vbYesNo | vbQuestion);
        EXPECT_TRUE(r.style & vbMsgBoxHelpButton);
        EXPECT_EQ(r.helpTopic, 660);
    }
    SetMsgBoxResponder(nullptr);
}

// A window with the five boxes of the user data file.
struct UserWindow {
    QWidget w;
    QLineEdit* tested = new QLineEdit(&w);
    QLineEdit* eut = new QLineEdit(&w);
    QTextEdit* comment = new QTextEdit(&w);
    QLineEdit* volt = new QLineEdit(&w);
    QLineEdit* freq = new QLineEdit(&w);
    UserWindow()
    {
        tested->setObjectName(QStringLiteral("txtTestedBy"));
        eut->setObjectName(QStringLiteral("txtEUT"));
        comment->setObjectName(QStringLiteral("txtComment"));
        volt->setObjectName(QStringLiteral("txtParm_0"));
        freq->setObjectName(QStringLiteral("txtParm_1"));
    }
};

TEST(UserDataFile, RoundTripWritesLowerCaseFrequencyAndReadsBack)
{
    ClearMsgBoxLog();
    TempDir dir;
    const QString path = dir.file(QStringLiteral("flicker.414_User"));
    UserWindow a;
    a.tested->setText(QStringLiteral("Lab 3"));
    a.eut->setText(QStringLiteral("Drive X"));
    a.comment->setPlainText(QStringLiteral("first run"));
    a.volt->setText(QStringLiteral("230"));
    a.freq->setText(QStringLiteral("50"));
    SaveUserData(&a.w, path);
    const QString text = ReadText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("frequency=50"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[Nominal]")));

    UserWindow b;
    LoadUserData(&b.w, path);
    EXPECT_EQ(b.tested->text(), QStringLiteral("Lab 3"));
    EXPECT_EQ(b.eut->text(), QStringLiteral("Drive X"));
    EXPECT_EQ(b.comment->toPlainText(), QStringLiteral("first run"));
    EXPECT_EQ(b.volt->text(), QStringLiteral("230"));
    EXPECT_EQ(b.freq->text(), QStringLiteral("50"));
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST(UserDataFile, LongValueReadsBackAs254AndMissingSectionKeepsBoxes)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("u.428_User"));
    const QString longText(300, QLatin1Char('x'));
    UserData d;
    d.eut = longText;
    d.voltage = QStringLiteral("120");
    ASSERT_TRUE(WriteUserData(path, d));
    UserData back;
    ReadUserData(path, back);
    EXPECT_EQ(back.eut, longText.left(254));

    ASSERT_TRUE(WriteText(path, QStringLiteral("[UserData]\r\nTestedBy=me\r\nEUT=box\r\nComment=c\r\n")));
    UserWindow w;
    w.volt->setText(QStringLiteral("115"));
    w.freq->setText(QStringLiteral("400"));
    LoadUserData(&w.w, path);
    EXPECT_EQ(w.tested->text(), QStringLiteral("me"));
    EXPECT_EQ(w.volt->text(), QStringLiteral("115"));
    EXPECT_EQ(w.freq->text(), QStringLiteral("400"));
}

TEST(UserDataFile, MissingControlStopsWithCriticalBox)
{
    TempDir dir;
    QWidget w;
    ClearMsgBoxLog();
    SaveUserData(&w, dir.file(QStringLiteral("x.414_User")));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().front().style & 0x70, vbCritical);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("x.414_User"))));
}

// ---- Commands.

TEST(ServiceCommands, ListModeCommandsCompose)
{
    const QString prefix = QStringLiteral("ABORT;:INST:COUP ALL;:TRIG:TRAN:SOURCE IMM;:LIST:STEP AUTO;"
                                          ":OUTP:TTLT:SOUR LIST;:OUTP:TTLT 1;:TRIG:ACQ:SOUR TTLT");
    const struct { int mode; bool hvt; QString volt, freq; } cases[] = {
        {0, false, prefix + QStringLiteral(";:VOLT:MODE LIST;:VOLT:SLEW:MODE LIST"), QStringLiteral(":FREQ:MODE FIX;:FREQ:SLEW:MODE FIX")},
        {1, false, prefix + QStringLiteral(";:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX"), QStringLiteral(":FREQ:MODE LIST;:FREQ:SLEW:MODE LIST")},
        {2, false, QStringLiteral(":VOLT:MODE FIX;:VOLT:SLEW:MODE FIX;:OUTP:TTLT 0;:TRIG:ACQ:SOUR IMM"), QStringLiteral(":FREQ:MODE FIX;:FREQ:SLEW:MODE FIX")},
        {0, true, prefix + QStringLiteral(";:VOLT:MODE LIST;:VOLT:SLEW:MODE LIST"), QStringLiteral(":FREQ:SLEW:MODE FIX")},
        {1, true, prefix + QStringLiteral(";:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX"), QStringLiteral(":FREQ:SLEW:MODE LIST")},
        {2, true, QStringLiteral(":VOLT:MODE FIX;:VOLT:SLEW:MODE FIX;:OUTP:TTLT 0;:TRIG:ACQ:SOUR IMM"), QStringLiteral(":FREQ:SLEW:MODE FIX")},
    };
    for (const auto& c : cases) {
        const ListModeCommands got = BuildListModeCommands(c.mode, c.hvt);
        EXPECT_EQ(got.voltage, c.volt) << c.mode << c.hvt;
        EXPECT_EQ(got.frequency, c.freq) << c.mode << c.hvt;
    }
    EXPECT_EQ(SyncPhaseCommand(270), QStringLiteral("trig:sync:phase 270.0;:trig:sync:sour phas"));
}

// ---- The end of a run.

// The end of a run may still wait (its end sequence): a Start asked inside that wait finds the run still
// under way, and only End marks it ended. A command the run sent while a step held the exchange is queued,
// no refusal; its check is not the run's, and End does not wait for it.
TEST_F(ServicesRig, ARunIsUnderWayUntilItsEndIsComplete)
{
    ASSERT_TRUE(link.UseLan());
    TestRun run([] { return false; });
    const auto scope = run.Begin();
    auto hold = std::make_unique<ExchangeHold>();
    EXPECT_TRUE(run.Send(0, QStringLiteral("volt 10")).deferred);
    bool askedInsideTheEnd = false;
    bool runningThen = false;
    QTimer::singleShot(0, [&] {
        askedInsideTheEnd = true;
        runningThen = run.Running();
        hold.reset();
    });
    // The end sequence's wait.
    EXPECT_EQ(run.WaitFor([&] { return askedInsideTheEnd; }, Clock::NowMs() + 60000, 0.02f), TestRun::Outcome::Done);
    EXPECT_TRUE(runningThen);
    EXPECT_FALSE(run.End());
    EXPECT_FALSE(run.Running());
    EXPECT_FALSE(run.Refused());
}

// ---- The end of a run at an error check.

// The queue's entries read before the check went unanswered stand first in its text: the end names the
// unanswered read, never an entry the source reported.
TEST_F(ServicesRig, ErrorCheckEndNamesTheUnansweredRead)
{
    const QString lost = QLatin1String(kErrorCheckLost) + LostLinkCause(LinkLoss::Silent(QStringLiteral("SYST:ERR?")));
    const QString closed = QLatin1String(kErrorCheckLost) + LostLinkCause(LinkLoss::Closed(QStringLiteral("SYST:ERR?")));
    const struct { QString errors, end; } cases[] = {
        {lost, QStringLiteral("Test aborted: ") + lost},
        {QStringLiteral("-221,\"Settings conflict\"\r\n") + lost, QStringLiteral("Test aborted: ") + lost},
        {QStringLiteral("-221,\"Settings conflict\"\r\n-222,\"Data out of range\"\r\n") + closed,
         QStringLiteral("Test aborted: ") + closed},
        {QStringLiteral("-221,\"Settings conflict\"\r\n"), QStringLiteral("Test aborted. Source reported error.")},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorCheckEndText(c.errors), c.end) << qPrintable(c.errors);

    // As the exchange reads it: one entry answered, the second read left without a reply.
    ASSERT_TRUE(link.UseLan());
    link.Source().PushError(-221, QStringLiteral("Settings conflict"));
    link.Source().PushError(-222, QStringLiteral("Data out of range"));
    FakeFaults f;
    f.silentAt = QStringLiteral("SYST:ERR?");
    f.silentAtCount = 2;
    link.Source().SetFaults(f);
    const QString errors = GetSourceErrors();
    ASSERT_TRUE(errors.startsWith(QStringLiteral("-221,"))) << qPrintable(errors);
    EXPECT_EQ(ErrorCheckEndText(errors), QStringLiteral("Test aborted: ") + lost) << qPrintable(errors);
}

// The end texts every kind of end gives: a Stop its window's status and no result, a refusal the source's
// text, a lost source the window's report of it, a failure of the run's own its text; a completed run none.
TEST(TestEndTexts, EachKindOfEndNamesWhatEndedTheRun)
{
    const QString refused = QStringLiteral("Test aborted: the source reported -221,\"Settings conflict\".");
    const QString lost = QStringLiteral("Test aborted: no reply from the source to \"trig:stat?\".");
    // A lost source's texts name its cause alone, the run's sentence around it left out.
    const QString lostStatus = QStringLiteral("Source lost: no reply from the source to \"trig:stat?\". ") + QLatin1String(kWayBackText);
    const QString lostResult = QStringLiteral("NONE, Source lost: no reply from the source to \"trig:stat?\"");
    const QString failed = QStringLiteral("No reply from the DC source: step 2 did not report its end (\"trig:stat?\").");
    const QString stopped = QStringLiteral("Test aborted");
    const struct {
        RunEnd::Kind kind;
        QString status;
        bool lostReport;
        bool resultSet;
        QString result;
    } cases[] = {
        {RunEnd::Kind::Completed, {}, false, false, {}},  {RunEnd::Kind::Stopped, stopped, false, false, {}},
        {RunEnd::Kind::Refused, refused, false, true, refused}, {RunEnd::Kind::LinkLost, lostStatus, true, true, lostResult},
        {RunEnd::Kind::Failed, failed, false, true, QStringLiteral("NONE, ") + failed},
    };
    for (const auto& c : cases) {
        RunEnd end;
        end.kind = c.kind;
        if (c.kind == RunEnd::Kind::Refused) {
            end.read.state = RunErrors::State::Refused;
            end.read.text = QStringLiteral("-221,\"Settings conflict\"\r\n");
        }
        if (c.kind == RunEnd::Kind::LinkLost) end.failure = lost;
        if (c.kind == RunEnd::Kind::Failed) end.failure = failed;
        const TestEndTexts texts = TestEndTextsFor(end, stopped);
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(texts.status, c.status);
        EXPECT_TRUE(texts.box.isEmpty());
        EXPECT_EQ(texts.lostReport, c.lostReport);
        EXPECT_EQ(texts.resultSet, c.resultSet);
        EXPECT_EQ(texts.result, c.result);
    }
}

// A run's own failure gives no verdict: its result is "NONE, " and the cause on one line, whatever leads the
// cause had ("Test aborted: ", "Test aborted. ", "ERROR: "); a result already said so stands.
TEST(TestEndTexts, AnOwnFailuresResultIsNoneAndTheCause)
{
    const struct {
        const char* cause;
        const char* result;
    } cases[] = {
        {"Test aborted: The output voltage could not be measured: the source gave no reading.",
         "NONE, The output voltage could not be measured: the source gave no reading."},
        {"Test aborted. Selected frequency out of range.\r\nCheck your frequency setting.",
         "NONE, Selected frequency out of range. Check your frequency setting."},
        {"Test aborted. IEC test parameter error.", "NONE, IEC test parameter error."},
        {"ERROR: the source did not answer the program's check after \"volt 230\"",
         "NONE, the source did not answer the program's check after \"volt 230\""},
        {"Test aborted at row 2: the reply \"x\" to \"SENS:SWE:TINT?\", which is not a number.",
         "NONE, Test aborted at row 2: the reply \"x\" to \"SENS:SWE:TINT?\", which is not a number."},
        {"One or more data values entered at step number 2\r\nare out of range.  Test sequence aborted.",
         "NONE, One or more data values entered at step number 2 are out of range. Test sequence aborted."},
        {"NONE, Time-out waiting for the source.", "NONE, Time-out waiting for the source."},
    };
    for (const auto& c : cases) EXPECT_EQ(NoVerdictResult(QString::fromLatin1(c.cause)), QString::fromLatin1(c.result)) << c.cause;
}

TEST_F(ServicesRig, NothingGoesOutInSimulation)
{
    gInterfaceType = InterfaceSimulation;
    SendToAllUnits(QStringLiteral("outp 1"));
    ArmAcquisitionAll();
    SetSyncPhaseAll(90);
    EXPECT_TRUE(bSetupListMode(0, nullptr).IsClear());
    RunOutcome run;
    EXPECT_TRUE(bOpcDone(run));
    EXPECT_TRUE(bOpcDoneAllUnits(run));
    EXPECT_TRUE(link.Source().Lines().isEmpty());
}

TEST_F(ServicesRig, SendToAllUnitsReachesEachUnitOfTheSet)
{
    const struct { int units; bool split; QList<int> reached; } cases[] = {
        {1, false, {0}}, {3, false, {0, 1, 2}}, {3, true, {0, 2}}};
    for (const auto& c : cases) {
        extra.clear();
        UseGpib(c.units, c.split);
        for (int u = 0; u < c.units; ++u) Unit(u).ClearLog();
        const qint64 start = Clock::NowMs();
        SendToAllUnits(QStringLiteral("outp 1"));
        // Each send is followed by its 0.05 s pause.
        EXPECT_GE(Clock::NowMs() - start, 50 * c.reached.size());
        for (int u = 0; u < c.units; ++u)
            EXPECT_EQ(Lines(u), c.reached.contains(u) ? QStringList{QStringLiteral("outp 1")} : QStringList{})
                << c.units << c.split << u;
    }
}

TEST_F(ServicesRig, ArmAndSyncPhaseOnEveryUnit)
{
    UseGpib(3);
    ArmAcquisitionAll();
    SetSyncPhaseAll(270);
    for (int u = 0; u < 3; ++u) {
        EXPECT_EQ(Lines(u), (QStringList{QStringLiteral("init:cont 0;:init:acq"), QStringLiteral(":init;*opc 1"),
                                         QStringLiteral("trig:sync:phase 270.0;:trig:sync:sour phas")}))
            << u;
        EXPECT_EQ(Unit(u).Value(QStringLiteral("TRIG:SYNC:PHAS")), QStringLiteral("270.0"));
        EXPECT_EQ(Unit(u).Value(QStringLiteral("acqArmed")), QStringLiteral("1"));
    }
}

TEST_F(ServicesRig, ListModeOnTheWire)
{
    for (const auto& [mode, hvt] : {std::pair{0, false}, std::pair{1, false}, std::pair{2, false},
                                    std::pair{0, true}, std::pair{1, true}, std::pair{2, true}}) {
        extra.clear();
        UseGpib(3);
        gSeries = hvt ? QStringLiteral("HVT") : QStringLiteral("KQ");
        const ListModeCommands c = BuildListModeCommands(mode, hvt);
        EXPECT_TRUE(bSetupListMode(mode, nullptr).IsClear()) << mode << hvt << Unit(0).ErrorQueue().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Lines(0), (QStringList{c.voltage, c.frequency})) << mode << hvt;
        // Frequency list on a multi-unit system: the voltage command to unit 0 alone.
        const QStringList others = mode == 1 ? QStringList{} : QStringList{c.voltage};
        EXPECT_EQ(Lines(1), others) << mode << hvt;
        EXPECT_EQ(Lines(2), others) << mode << hvt;
    }
    EXPECT_EQ(Unit(0).Value(QStringLiteral("FREQ:SLEW:MODE")), QStringLiteral("FIX"));
}

// The list-mode change hands its caller the run's read: the queues of the units the run commanded, a
// further unit's entries named by its phase.
TEST_F(ServicesRig, ListModeReportsAnErrorInTheQueue)
{
    const struct {
        int units;
        int unit;            // the unit that queues the error
        const char* text;    // the read's text
    } cases[] = {{1, 0, "-222,\"Data out of range\"\r\n"}, {3, 1, "Phase B: -222,\"Data out of range\"\r\n"},
                 {3, 2, "Phase C: -222,\"Data out of range\"\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        extra.clear();
        UseGpib(c.units);
        FakeFaults f;
        f.errorAfter = QStringLiteral("VOLT:MODE");
        Unit(c.unit).SetFaults(f);
        RunOutcome run;
        const auto scope = run.Begin();
        const RunErrors read = bSetupListMode(2, &run);
        EXPECT_TRUE(read.IsRefused());
        EXPECT_EQ(read.text, QLatin1String(c.text));
    }
}

TEST_F(ServicesRig, OpcDoneAllUnitsNeedsEveryUnit)
{
    UseGpib(3);
    RunOutcome run;
    const auto scope = run.Begin();
    EXPECT_TRUE(bOpcDoneAllUnits(run));
    // A busy first unit keeps the answer false although the last unit is done.
    Unit(0).SetValue(QStringLiteral("opcBusyUntil"), QString::number(Clock::NowMs() + 60000));
    EXPECT_FALSE(bOpcDoneAllUnits(run));
    for (int u = 0; u < 3; ++u) EXPECT_EQ(Lines(u).count(QStringLiteral("*opc?")), 2) << u;
    Unit(0).SetValue(QStringLiteral("opcBusyUntil"), QString());
    Unit(1).SetValue(QStringLiteral("opcBusy"), QStringLiteral("1"));
    EXPECT_FALSE(bOpcDoneAllUnits(run));
    EXPECT_TRUE(bOpcDoneAllUnits(run));
    EXPECT_TRUE(bOpcDone(run));
    EXPECT_FALSE(run.Ended());
    // A unit that leaves its reply out loses the run the source: the units after it are not asked.
    FakeFaults silent;
    silent.silentAt = QStringLiteral("*opc?");
    Unit(1).SetFaults(silent);
    for (int u = 0; u < 3; ++u) Unit(u).ClearLog();
    EXPECT_FALSE(bOpcDoneAllUnits(run));
    EXPECT_EQ(run.Ending(), RunOutcome::End::LinkLost);
    EXPECT_EQ(run.LinkFailure(), QStringLiteral("no reply from the source to \"*opc?\""));
    EXPECT_EQ(Lines(2).count(QStringLiteral("*opc?")), 0);
    // Nothing more is asked of it.
    EXPECT_FALSE(bOpcDone(run));
    EXPECT_EQ(Lines(0).count(QStringLiteral("*opc?")), 1);
}

TEST_F(ServicesRig, NominalVoltageRangeCheckSendsNothingOnRefusal)
{
    UseGpib(1);
    gVoltRange = RangeLow;
    gVacLowMax = 150;
    gPhaseMode = PhaseSingle;
    QString msg;
    EXPECT_FALSE(Program_Nominal_Voltage(150.1f, 60, msg, nullptr));
    EXPECT_EQ(msg, QStringLiteral("ERROR: Requested nominal voltage exceeds selected\r\nvoltage range maximum. "
                                  "Change voltage range\r\nfrom steady state control screen. Test aborted."));
    EXPECT_TRUE(link.Source().Lines().isEmpty());
    EXPECT_TRUE(Program_Nominal_Voltage(150.0f, 60, msg, nullptr));
    EXPECT_EQ(Lines(0), (QStringList{QStringLiteral("SOURCE:MODE AC"), QStringLiteral("INST:COUP ALL;:VOLT:AC 150.0"),
                                     QStringLiteral("FREQ 60.0"), QStringLiteral("INST:NSEL 1;:MEAS:VOLT:AC?")}));
}

TEST_F(ServicesRig, NominalVoltageReadingWithinTwoVolts)
{
    UseGpib(3);
    gVoltRange = RangeHigh;
    gVacHighMax = 300;
    for (const auto& [offset, pass] : {std::pair{"2.0", true}, std::pair{"2.1", false}}) {
        for (int u = 0; u < 3; ++u) Unit(u).ClearLog();
        Unit(1).SetValue(QStringLiteral("measOffset"), QLatin1String(offset));
        QString msg;
        EXPECT_EQ(Program_Nominal_Voltage(230.0f, 50, msg, nullptr), pass) << offset;
        EXPECT_TRUE(msg.startsWith(QStringLiteral("ERROR: Output RMS voltage is outside expected range.")));
        EXPECT_EQ(Lines(0), (QStringList{QStringLiteral("FREQ 50.0"), QStringLiteral("SOURCE:MODE AC"),
                                         QStringLiteral("VOLT:AC 230.0"), QStringLiteral("MEAS:VOLT:AC?")}));
        EXPECT_EQ(Lines(2), (QStringList{QStringLiteral("SOURCE:MODE AC"), QStringLiteral("VOLT:AC 230.0"),
                                         QStringLiteral("MEAS:VOLT:AC?")}));
    }
}

// The readings of the phases judged together: one measured outside the range fails the check whatever
// else came; a reply without a number is no reading of 0 V, and the message says the source gave none.
TEST_F(ServicesRig, NominalReadingsWithoutANumberAreNoReadings)
{
    const QString outside = QStringLiteral("outside");
    const QString noReading = QStringLiteral("ERROR: The source gave no reading of the output voltage (it replied \"x\").\r\n"
                                             "Nothing was measured. Check the source and retry.");
    struct Case {
        QStringList replies;
        bool pass, unread;
        QString message;
    };
    const Case cases[] = {
        {{"230.0", "231.5", "229.0"}, true, false, outside},
        {{"230.0", "x", "229.0"}, false, true, noReading},
        {{"x", "y", "150.0"}, false, false, outside},
        {{"230.0", "x", ""}, false, false, QLatin1String(kNominalNoReply)},
    };
    for (const Case& c : cases) {
        QString message;
        bool unread = true;
        QList<SourceReading> readings;
        for (const QString& r : c.replies) readings << ReplyOf(r, QStringLiteral("MEAS:VOLT:AC?")).Reading();
        EXPECT_EQ(NominalReadingsPass(readings, 230, outside, message, &unread), c.pass) << c.replies.join(u' ').toStdString();
        EXPECT_EQ(unread, c.unread) << c.replies.join(u' ').toStdString();
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(ServicesRig, NominalVoltageSplitPhaseMeasuresAAndC)
{
    UseGpib(1, true);
    gVacLowMax = 150;
    gPhaseMode = PhaseThree;
    QString msg;
    EXPECT_TRUE(Program_Nominal_Voltage(120.0f, 60, msg, nullptr));
    const QStringList lines = Lines(0);
    EXPECT_TRUE(lines.contains(QStringLiteral("INST:NSEL 1;:MEAS:VOLT:AC?")));
    EXPECT_TRUE(lines.contains(QStringLiteral("INST:NSEL 3;:MEAS:VOLT:AC?")));
    EXPECT_FALSE(lines.contains(QStringLiteral("INST:NSEL 2;:MEAS:VOLT:AC?")));
}

TEST_F(ServicesRig, NominalVoltageInSimulationSetsTheOutputState)
{
    gInterfaceType = InterfaceSimulation;
    gVacLowMax = 300;
    gPhaseMode = PhaseThree;
    QString msg;
    EXPECT_TRUE(Program_Nominal_Voltage(230, 50, msg, nullptr));
    EXPECT_EQ(msg, QStringLiteral("No Error"));
    for (const PhaseSetting& p : gPhase) EXPECT_FLOAT_EQ(p.Voltage, 230);
    EXPECT_FLOAT_EQ(gFreq, 50);
    gOption = {};
    gVoltRange = RangeOptional;
    gRangeOpt = 400;
    EXPECT_TRUE(Program_Nominal_Voltage(400, 50, msg, nullptr));
    EXPECT_FALSE(Program_Nominal_Voltage(400.5f, 50, msg, nullptr));
}

} // namespace
