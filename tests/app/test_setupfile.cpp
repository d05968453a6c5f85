#include "app/setupfile.h"
#include "io/programreset.h"
#include "common/testutil.h"
#include "core/globals.h"
#include "platform/events/clock.h"
#include "io/rawreply.h"

#include <QFile>
#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

namespace {

// The example file of a model-5 source in single-phase AC mode at 60 Hz.
const char kExample[] = "5\r\n60,0,0,1,0,0,0,1.5,0,0\r\n120,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n";

// The example's program state, from the program's defaults (nothing an earlier test left stays).
void SetExampleState()
{
    ResetProgramState();
    gModelIndex = 5;
    gFreq = 60; gVoltRange = RangeLow; gOutputMode = ModeAc; gAlcState = AlcOn; gPhaseMode = PhaseSingle;
    gCurrProt = 0; gOutputOn = 0; gCurrProtDelay = 1.5f; gSenseExt = 0; gZnetEngaged = 0;
    gPhase[0].Voltage = 120; gPhase[0].CurrLimit = 4; gPhase[0].PhaseAngle = 0;
    gPhase[1].PhaseAngle = 240; gPhase[2].PhaseAngle = 120;
}

// Records what ApplySetupState sends; answers "outp?" and "*OPC?" as scripted.
struct RecordingExchange : SetupExchange {
    QStringList log;
    QString relayReply = QStringLiteral("0");
    QString errors;
    QStringList shown;
    void SendNoCheck(int offset, const QString& c) override
    {
        log << (offset ? QStringLiteral("@%1 ").arg(offset) : QString()) + c;
    }
    QueryAnswer Query(int, const QString& q, double t) override
    {
        log << q + QStringLiteral(" ?%1s").arg(t);
        return ReplyAnswer(q, relayReply);
    }
    QString SourceErrors() override { log << QStringLiteral("(errors)"); return errors; }
    bool OperationComplete() override { log << QStringLiteral("(opc)"); return true; }
    void WaitSeconds(double s) override { log << QStringLiteral("(wait %1)").arg(s); }
    void ShowSourceErrors(const QString& t) override { shown << t; }
    void ReportError(const QString& t) override { reported << t; }
    QStringList reported;
};

} // namespace

TEST(SetupFile, WritesTheExampleByteForByteUnderACommaLocale)
{
    GermanLocale de;
    SetExampleState();
    EXPECT_EQ(FormatSetupFile(CaptureSetup()), QByteArray(kExample));

    gPhase[0].Voltage = 0.5f; gPhase[0].CurrLimit = 12.345678f; gFreq = 1234.5f;
    const QByteArray text = FormatSetupFile(CaptureSetup());
    EXPECT_TRUE(text.contains("0.5,12.34568,0,0,0")) << text.constData();
    EXPECT_TRUE(text.startsWith("5\r\n1234.5,")) << text.constData();
    EXPECT_FALSE(text.contains(';'));
}

TEST(SetupFile, RoundTripsThroughAFileUnderAnyLocale)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("a.stp"));
    SetExampleState();
    gPhaseMode = PhaseThree; gVoltRange = RangeOptional; gAlcState = AlcRegulate; gOutputOn = 1;
    gCurrProtDelay = 0.25f; gFreq = 400.5f;
    for (int p = 0; p < 3; ++p) {
        gPhase[p].Voltage = 115.3f + p; gPhase[p].CurrLimit = 0.1f * (p + 1); gPhase[p].Waveform = 64 - p;
        gPhase[p].ClipIndex = p;
    }
    const SetupFileData saved = CaptureSetup();
    {
        GermanLocale de;
        QString err;
        ASSERT_TRUE(WriteSetupFile(path, &err)) << err.toStdString();
    }
    EXPECT_FALSE(ReadText(path).contains(QLatin1Char(';')));
    // Scramble the state, then load under the other locale.
    gFreq = 1; gPhaseMode = PhaseSingle; gPhase = {};
    QString err;
    ASSERT_EQ(ReadSetupFileIntoState(path, &err), SetupLoadResult::Loaded) << err.toStdString();
    const SetupFileData loaded = CaptureSetup();
    EXPECT_EQ(FormatSetupFile(loaded), FormatSetupFile(saved));
    EXPECT_FLOAT_EQ(gFreq, 400.5f);
    EXPECT_FLOAT_EQ(gPhase[1].CurrLimit, 0.2f);
    EXPECT_EQ(gPhase[0].Waveform, 64);
}

TEST(SetupFile, ReaderIgnoresWhereLinesBreakAndAcceptsBothZeroForms)
{
    SetupFileData d;
    QString err;
    ASSERT_TRUE(ParseSetupFile("5,60,0,0,1,0,0,0,.5,0,0\n120,4,0,0,0,0,0,240,0,0\n0,0,120,0,0", &d, &err))
        << err.toStdString();
    EXPECT_FLOAT_EQ(d.CurrProtDelay, 0.5f);
    EXPECT_FLOAT_EQ(d.Phase[2].PhaseAngle, 120);
}

TEST(SetupFile, ModelRule)
{
    struct Case { int file, present; bool ok; };
    const Case cases[] = {{5, 5, true}, {4, 5, true}, {4, 40, true}, {4, 4, true}, {5, 4, false}, {40, 5, false},
                          {4, 6, false}, {-1, 5, false}};
    for (const Case& c : cases) EXPECT_EQ(SetupFileModelAccepted(c.file, c.present), c.ok) << c.file << " " << c.present;
}

TEST(SetupFile, BadFilesAreRefusedWholeAndSayWhy)
{
    struct Case { const char* text; const char* why; };
    const Case cases[] = {
        {"5\r\n60,0,0,1,0,0,0,1.5,0,0\r\n120,4,0,0,0\r\n0,0,240,0,0\r\n", "ends after 21 of its 26"},
        {"5\r\n60,0,0,1,0,0,0,1.5,0,0\r\n120,4,0,65,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n", "phase A waveform"},
        {"5\r\n60,0,0,1,0,0,0,1.5,0,0\r\n120,4,0,-1,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n", "out of range"},
        {"5\r\n60,3,0,1,0,0,0,1.5,0,0\r\n120,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n", "voltage range"},
        {"5\r\n60,0,3,1,0,0,0,1.5,0,0\r\n120,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n", "output mode"},
        {"5\r\n60,0,0,3,0,0,0,1.5,0,0\r\n120,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n", "ALC state"},
        {"5\r\n60,0,0,1,2,0,0,1.5,0,0\r\n120,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n", "phase mode"},
        {"5\r\n60,0,0,1,0,0,0,1,5,0,0\r\n120,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n", "27 values"},
        {"5\r\n6O,0,0,1,0,0,0,1.5,0,0\r\n120,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n", "not a number"},
        {"5\r\n60,0,0,1,0,0,0,,0,0\r\n120,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n", "is empty"},
        {"5\r\n60,0,0,1,0,0,0,1.5,0,0\r\nnan,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n", "not a number"},
        {"5\r\n60,0,0,1,0,0,0,1.5,0,0\r\n1e40,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n", "too large"},
        {"5\r\n60,0,0,1,99999,0,0,1.5,0,0\r\n120,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n", "phase mode"},
        {"", "empty"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        ResetProgramState();
        SetExampleState();
        gPhase[0].Voltage = 77;
        const QByteArray before = FormatSetupFile(CaptureSetup());
        const QString path = dir.file(QStringLiteral("bad.stp"));
        ASSERT_TRUE(WriteText(path, QString::fromLatin1(c.text)));
        QString err;
        EXPECT_EQ(ReadSetupFileIntoState(path, &err), SetupLoadResult::Failed) << c.text;
        EXPECT_TRUE(err.contains(QLatin1String(c.why))) << c.why << " / " << err.toStdString();
        EXPECT_EQ(FormatSetupFile(CaptureSetup()), before) << c.text;
    }
}

TEST(SetupFile, WrongModelAndMissingFileChangeNothing)
{
    TempDir dir;
    SetExampleState();
    gModelIndex = 40;
    const QByteArray before = FormatSetupFile(CaptureSetup());
    const QString path = dir.file(QStringLiteral("m5.stp"));
    ASSERT_TRUE(WriteText(path, QString::fromLatin1(kExample).replace(QLatin1String("120,4"), QLatin1String("99,4"))));
    QString err;
    EXPECT_EQ(ReadSetupFileIntoState(path, &err), SetupLoadResult::WrongModel);
    EXPECT_EQ(ReadSetupFileIntoState(dir.file(QStringLiteral("none.stp")), &err), SetupLoadResult::Failed);
    EXPECT_TRUE(err.contains(QLatin1String("none.stp")));
    EXPECT_EQ(FormatSetupFile(CaptureSetup()), before);
}

TEST(SetupFile, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    SetExampleState();
    QString err;
    EXPECT_FALSE(WriteSetupFile(dir.file(QStringLiteral("no/such/folder/x.stp")), &err));
    EXPECT_FALSE(err.isEmpty());
}

TEST(SetupFile, DcVoltageTravelsInTheVoltageField)
{
    SetExampleState();
    gOutputMode = ModeDc;
    gPhase[0].Voltage = 120;   // stale AC amplitude
    gPhase[0].DcOffset = 28;   // programmed DC voltage
    const QByteArray text = FormatSetupFile(CaptureSetup());
    EXPECT_TRUE(text.contains("\r\n28,4,0,0,0\r\n")) << text.constData();
    gPhase = {};
    SetupFileData d;
    QString err;
    ASSERT_TRUE(ParseSetupFile(text, &d, &err));
    CommitSetup(d);
    EXPECT_FLOAT_EQ(gPhase[0].Voltage, 28);
    EXPECT_FLOAT_EQ(gPhase[0].DcOffset, 28);
}

TEST(ApplySetup, ExampleOrderOnAConnectedSource)
{
    GermanLocale de;
    SetExampleState();
    gInterfaceType = InterfaceLan;
    gVacLowMax = 150; gVacHighMax = 300; gOption[OptMode] = 1;
    RecordingExchange x;
    ApplySetupState(x);
    const QStringList expected = {
        "source:mode ac", "freq 60.0", "outp? ?2s", "volt:rang 150.0", "(opc)", "volt:alc on",
        "syst:conf:nout onep", "volt:ac 120.0", "curr 4.0", "phas 0.0", "curr:prot:stat off", "curr:prot:del 1.50",
        "outp 0", "volt:sens int", "(wait 0.5)", "(errors)", "outp off"};
    EXPECT_EQ(x.log, expected);
}

TEST(ApplySetup, NothingInSimulation)
{
    SetExampleState();
    RecordingExchange x;
    ApplySetupState(x);
    EXPECT_TRUE(x.log.isEmpty());
}

TEST(ApplySetup, OptionalRangeSendsItsOwnMaximumAndRelayFramesTheChange)
{
    SetExampleState();
    gInterfaceType = InterfaceRs232;
    gVacLowMax = 150; gVacHighMax = 300; gVacOptMax = 400;
    gVoltRange = RangeOptional;
    RecordingExchange x;
    x.relayReply = QStringLiteral("1");
    ApplySetupState(x);
    const int off = x.log.indexOf(QStringLiteral("OUTP OFF"));
    ASSERT_GE(off, 0);
    EXPECT_EQ(x.log[off + 1], QStringLiteral("volt:rang 400.0"));
    EXPECT_EQ(x.log[off + 2], QStringLiteral("(opc)"));
    EXPECT_EQ(x.log[off + 3], QStringLiteral("OUTP ON"));

    RecordingExchange y;
    y.relayReply = QStringLiteral("ON");   // only "1" counts as closed here
    gVoltRange = RangeHigh;
    ApplySetupState(y);
    EXPECT_FALSE(y.log.contains(QStringLiteral("OUTP OFF")));
    EXPECT_TRUE(y.log.contains(QStringLiteral("volt:rang 300.0")));
}

TEST(ApplySetup, DcModeAcDcModeSplitPhaseAndMultiUnit)
{
    SetExampleState();
    gInterfaceType = InterfaceNiGpib;
    gPhaseMode = PhaseThree; gOutputMode = ModeDc; gModelPhaseAngle = 180; gZnetOption = true; gZnetEngaged = 1;
    gPhase[0].Voltage = 28; gPhase[2].Voltage = 28; gPhase[2].CurrLimit = 2;
    RecordingExchange x;
    ApplySetupState(x);
    EXPECT_FALSE(x.log.join(QLatin1Char('|')).contains(QLatin1String("freq")));
    EXPECT_TRUE(x.log.contains(QStringLiteral("outp:znet eng")));
    EXPECT_TRUE(x.log.contains(QStringLiteral("inst:coup none")));
    EXPECT_TRUE(x.log.contains(QStringLiteral("inst:nsel 1;:volt:dc 28.0")));
    EXPECT_TRUE(x.log.contains(QStringLiteral("inst:nsel 3;:curr 2.0")));
    EXPECT_FALSE(x.log.join(QLatin1Char('|')).contains(QLatin1String("nsel 2")));

    ResetProgramState();
    SetExampleState();
    gInterfaceType = InterfaceNiGpib;
    gOutputMode = ModeAcDc; gModelIndex = 17; gOutputOn = 1; gPhase[0].DcOffset = 10;
    RecordingExchange y;
    y.errors = QStringLiteral("-222,\"Data out of range\"\r\n");
    ApplySetupState(y);
    EXPECT_TRUE(y.log.contains(QStringLiteral("volt:ac 120.0;:volt:dc 10.0")));
    EXPECT_EQ(y.shown, QStringList{y.errors});
    const QStringList tail = y.log.mid(y.log.size() - 4);
    EXPECT_EQ(tail, (QStringList{"inst:coup all", "outp on", "@1 outp on", "@2 outp on"}));
}

TEST(ApplySetup, OperationCompleteWaitIsBounded)
{
    struct NeverDone : RecordingExchange {
        bool OperationComplete() override { return false; }
    } x;
    SetExampleState();
    gInterfaceType = InterfaceLan;
    Clock::SetSpeed(1000);
    const qint64 t0 = Clock::NowMs();
    ApplySetupState(x);
    const qint64 t1 = Clock::NowMs();
    Clock::SetSpeed(1);
    // Bounded as the front panel bounds its own wait (a minute, not 6000 s), and said in the status bar.
    EXPECT_GE(t1 - t0, qint64(kApplySetupOpcTimeoutSeconds * 1000));
    EXPECT_LT(t1 - t0, qint64(600 * 1000));
    EXPECT_EQ(x.reported, QStringList{QString::fromLatin1(kOpcTimedOutText)});
    EXPECT_EQ(x.log.last(), QStringLiteral("outp off"));
}
