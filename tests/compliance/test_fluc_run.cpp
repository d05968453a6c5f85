// The fluctuation and frequency-variation runs: the order on the wire, the worked examples in a locale
// with a decimal comma, the regulation check, refused rows and lists, Stop, closing during a run, and
// the reports after a run.
#include "common/privatefolders.h"
#include "common/timescale.h"
#include "common/qtprinters.h"
#include "common/testutil.h"
#include "compliance/flucrig.h"
#include "compliance/services/testwindow.h"
#include "fakesource/fakesource.h"
#include "core/globals.h"
#include "platform/events/clock.h"
#include "platform/documents/printer.h"
#include "io/waits.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

class FlucRun : public FlucRig {
protected:
    // Unit 0's lines without the error-queue reads and the completion polls.
    QStringList Wire()
    {
        QStringList out;
        for (const QString& l : Lines(0))
            if (l.compare(QLatin1String("*opc?"), Qt::CaseInsensitive) != 0) out << l;
        return out;
    }
    qint64 TimeOf(const QString& line)
    {
        for (const FakeLogEntry& e : Unit(0).Log())
            if (e.text().trimmed() == line) return e.timeMs;
        return -1;
    }
    static QStringList ListMode(int mode)
    {
        const ListModeCommands c = BuildListModeCommands(mode, false);
        return {c.voltage, c.frequency};
    }
    static QStringList Nominal(const char* volts, const char* hertz)
    {
        return {"SOURCE:MODE AC", QStringLiteral("INST:COUP ALL;:VOLT:AC ") + QLatin1String(volts),
                QStringLiteral("FREQ ") + QLatin1String(hertz), "INST:NSEL 1;:MEAS:VOLT:AC?", "INST:NSEL 2;:MEAS:VOLT:AC?",
                "INST:NSEL 3;:MEAS:VOLT:AC?"};
    }
    // Readings written without a decimal point: the replies a decimal-comma locale reads as sent.
    void WholeVoltReadings()
    {
        Unit(0).Register(QStringLiteral("MEASure:VOLTage:AC?"), [](FakeSource& src, const ScpiCommand&) {
            src.Reply(QString::number(qRound(src.PhaseValue(QStringLiteral("volt")).toDouble())));
        });
    }
    static inline const QString kNoSequence = QStringLiteral(
        "No test sequence defined. Enter test parameters \r\nor load parameters from file using File Open menu.");
};

TEST_F(FlucRun, VoltageFluctuationRunInOrderWithADecimalComma)
{
    UseDecimalComma();
    UseGpib(1);
    WholeVoltReadings();
    Unit(0).SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    frmFlucTest w(FlucVoltage);
    EXPECT_EQ(w.txtParm[0]->text(), QStringLiteral("230,0"));
    EXPECT_EQ(w.txtParm[1]->text(), QStringLiteral("50,0"));
    Row(w, 1, {"100", "10", "1", "1", "1"});
    Unit(0).ClearLog();
    w.cmdStart->click();

    const QString dwell10 = QStringLiteral("0.020,0.020,0.020,0.020,2.040,0.020,0.020,0.020,0.020,2.760");
    QStringList expected = {"trace:del:all", "outp 1"};
    expected << Nominal("230.0", "50.0") << ListMode(0)
             << QStringList{"volt:ac 230.0", "SENS:SWE:TINT?", "trig:sync:phase 270.0;:trig:sync:sour phas", "list:coun 1",
                            ":list:volt 234.6,239.2,243.8,248.4,253.0,248.4,243.8,239.2,234.6,230.0,"
                            "225.4,220.8,216.2,211.6,207.0,211.6,216.2,220.8,225.4,230.0",
                            ":list:volt:slew 3680.0;:list:ttlt 1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0;:list:rep 0",
                            ":list:dwell " + dwell10 + "," + dwell10, "init:cont 0;:init:acq", ":init;*opc 1", "abort",
                            "volt:ac 230.0", "list:coun 1", "list:ttlt 0"}
             << ListMode(ListModeFixed) << "volt 230.0" << ListMode(ListModeFixed) << "volt 230.0";
    EXPECT_EQ(Wire(), expected);
    EXPECT_TRUE(Unit(0).ErrorQueue().isEmpty()) << Unit(0).ErrorQueue().join(QLatin1Char('|')).toStdString();
    // The completion poll lasted until the source had run its list.
    const qint64 run = Unit(0).Value(QStringLiteral("listRunMs")).toLongLong();
    EXPECT_EQ(run, 9920);
    EXPECT_GE(TimeOf(QStringLiteral("abort")) - TimeOf(QStringLiteral(":init;*opc 1")), run);
    EXPECT_TRUE(Lines(0).contains(QStringLiteral("*opc?")));
    EXPECT_TRUE(gTransientStarted);

    EXPECT_EQ(Prompts(), QStringList{kVerdictQuestion});
    EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("PASS"));
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("PASS"));
    EXPECT_EQ(w.ReportRecord.RegulationCheck, QStringLiteral("Source voltage regulation check SKIPPED"));
    EXPECT_EQ(w.ReportRecord.Title, QStringLiteral(" EN/IEC 61000-4-14 Test Report"));
    EXPECT_EQ(w.ReportRecord.TestType, QStringLiteral("Voltage Fluctuations test"));
    EXPECT_EQ(w.ReportRecord.TestFile, QStringLiteral(" "));
    EXPECT_EQ(w.ReportRecord.StandardEdition, QStringLiteral(" "));
    EXPECT_EQ(w.ReportRecord.NominalVoltage, QStringLiteral("230,0"));
    EXPECT_FALSE(w.ReportRecord.EndTime.isEmpty());
    EXPECT_EQ(w.StatusText(), QStringLiteral("Test completed"));
    EXPECT_TRUE(w.cmdStart->isEnabled());
    EXPECT_TRUE(w.cmdPrint->isEnabled());
    EXPECT_FALSE(w.cmdAbort->isEnabled());
    EXPECT_TRUE(w.grdSequence->isEnabled());
}

TEST_F(FlucRun, HvtSeriesSendsNoTtlListsAndNoTraceDelete)
{
    UseGpib(1);
    gSeries = QStringLiteral("HVT");
    gFreq = 60;
    frmFlucTest w(FlucVoltage);
    Row(w, 1, {"100", "10", "1", "1", "1"});
    Unit(0).ClearLog();
    w.cmdStart_Click();
    const QStringList wire = Wire();
    EXPECT_FALSE(wire.contains(QStringLiteral("trace:del:all")));
    EXPECT_TRUE(wire.contains(QStringLiteral(":list:volt:slew 4416.0;:list:rep 0")));
    EXPECT_TRUE(wire.filter(QStringLiteral("list:ttlt")).isEmpty());
    EXPECT_TRUE(wire.filter(QStringLiteral(":list:dwell 0.017,0.017,0.017,0.017,2.040,0.017,0.017,0.017,0.017,2.793,"))
                    .size() == 1);
}

TEST_F(FlucRun, FrequencyVariationWorkedExampleInOrder)
{
    UseDecimalComma();
    UseGpib(1);
    WholeVoltReadings();
    Unit(0).SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    frmFlucTest w(FlucFrequency);
    Watch(w);
    Row(w, 1, {"10", "2", "10", "1", "1", "1"});
    Unit(0).ClearLog();
    w.cmdStart->click();
    QStringList expected = {"trace:del:all"};
    expected << Nominal("230.0", "50.0") << "outp 1" << Nominal("230.0", "50.0") << ListMode(1)
             << QStringList{"SENS:SWE:TINT?", "trig:sync:phase 0.0;:trig:sync:sour phas", "list:coun 1",
                            ":list:freq 55.0,55.0,50.0;:list:freq:slew 2.500,MAX,2.500;:list:dwell 2.000,10.000,2.000"
                            ";:list:ttlt 1,0,0;:list:rep 0,0,0",
                            "abort", "init:cont 0;:init:acq", ":init;*opc 1", "list:coun 1", "freq 50.00"}
             << ListMode(ListModeFixed) << "freq 50.00";
    EXPECT_EQ(Wire(), expected);
    EXPECT_TRUE(Unit(0).ErrorQueue().isEmpty());
    EXPECT_EQ(Unit(0).Value(QStringLiteral("listRunMs")).toLongLong(), 14000);
    // Two seconds of transition, ten of hold, two back.
    EXPECT_EQ(statuses.filter(QStringLiteral(" second frequency transition period.")).size(), 4);
    EXPECT_EQ(statuses.filter(QStringLiteral(" second hold.")).size(), 10);
    EXPECT_TRUE(statuses.contains(QStringLiteral("Executing 10 of 10 second hold.")));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Executing 1 of 1 second gap delay for step 1")));
    EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("PASS"));
    EXPECT_EQ(w.ReportRecord.Title, QStringLiteral(" EN/IEC 61000-4-28 Test Report"));
    EXPECT_EQ(w.ReportRecord.TestType, QStringLiteral("Frequency Variations test"));
    EXPECT_EQ(w.ReportRecord.StandardEdition, QString());
    EXPECT_EQ(Prompts(), QStringList{kVerdictQuestion});
}

TEST_F(FlucRun, MultiUnitSystemsGetTheirShareOfTheCommands)
{
    UseGpib(3);
    {
        // Voltage lists, their start and their reset go to every unit.
        frmFlucTest w(FlucVoltage);
        Row(w, 1, {"90", "5", "1", "1", "1"});
        w.cmdStart_Click();
        for (int u = 0; u < 3; ++u) {
            const QStringList l = Lines(u);
            for (const char* c : {"trig:sync:phase 270.0;:trig:sync:sour phas", "list:coun 1", ":init;*opc 1", "abort",
                                  "list:ttlt 0"})
                EXPECT_TRUE(l.contains(QLatin1String(c))) << u << " " << c;
            EXPECT_EQ(l.filter(QStringLiteral(":list:volt ")).size(), 1) << u;
        }
        EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("PASS"));
    }
    for (int u = 0; u < 3; ++u) Unit(u).ClearLog();
    // The frequency list and its start go to the first unit, the count to every unit.
    frmFlucTest w(FlucFrequency);
    Row(w, 1, {"5", "1", "1", "1", "1", "1"});
    w.cmdStart_Click();
    EXPECT_EQ(Lines(0).filter(QStringLiteral(":list:freq ")).size(), 1);
    EXPECT_TRUE(Lines(0).contains(QStringLiteral(":init;*opc 1")));
    for (int u = 1; u < 3; ++u) {
        EXPECT_TRUE(Lines(u).filter(QStringLiteral(":list:freq ")).isEmpty()) << u;
        EXPECT_FALSE(Lines(u).contains(QStringLiteral(":init;*opc 1"))) << u;
        EXPECT_EQ(Lines(u).filter(QStringLiteral("list:coun 1")).size(), 2) << u;
    }
}

TEST_F(FlucRun, TransitionsCountWholeSecondsHalvesToEven)
{
    const struct { const char* transition; int counted; } cases[] = {{"1,5", 2}, {"2,5", 2}, {"0,5", 0}, {"1", 0}};
    UseDecimalComma();
    for (const auto& c : cases) {
        statuses.clear();
        frmFlucTest w(FlucFrequency);
        Watch(w);
        Row(w, 1, {"5", c.transition, "1", "1", "1", "1"});
        w.cmdStart_Click();
        const QStringList t = statuses.filter(QStringLiteral(" second frequency transition period."));
        EXPECT_EQ(t.size(), 2 * c.counted) << c.transition;
        if (c.counted) {
            EXPECT_EQ(t.first(), QStringLiteral("Executing 1 of 2 second frequency transition period."));
        }
        EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("PASS"));
    }
}

TEST_F(FlucRun, RegulationCheckPassesAndFails)
{
    UseGpib(1);
    {
        frmFlucTest w(FlucVoltage);
        w.chkSourceQualification->setChecked(true);
        Row(w, 1, {"90", "5", "1", "1", "1"});
        Unit(0).ClearLog();
        w.cmdStart_Click();
        const QStringList wire = Wire();
        const qsizetype at = wire.indexOf(QStringLiteral("inst:nsel 1"));
        ASSERT_GE(at, 0);
        EXPECT_EQ(wire.mid(at, 10), (QStringList{"inst:nsel 1", "volt:ac 230.0", "meas:volt:ac?", "volt:ac 253.0",
                                                 "meas:volt:ac?", "volt:ac 207.0", "meas:volt:ac?", "SOURCE:MODE AC",
                                                 "INST:COUP ALL;:VOLT:AC 230.0", "FREQ 50.0"}));
        EXPECT_EQ(w.lblRegulationResult->text(), QStringLiteral("PASS"));
        EXPECT_EQ(w.ReportRecord.RegulationCheck, QStringLiteral("Source voltage regulation check PASS"));
    }
    // A source that does not follow the level: reported, and the run goes on to the verdict.
    Unit(0).Register(QStringLiteral("MEASure:VOLTage:AC?"),
                     [](FakeSource& src, const ScpiCommand&) { src.Reply(QStringLiteral("230.00")); });
    ClearMsgBoxLog();
    frmFlucTest w(FlucVoltage);
    w.chkSourceQualification->setChecked(true);
    Row(w, 1, {"90", "5", "1", "1", "1"});
    w.cmdStart_Click();
    EXPECT_EQ(w.lblRegulationResult->text(), QStringLiteral("FAIL"));
    EXPECT_EQ(w.ReportRecord.RegulationCheck, QStringLiteral("Source voltage regulation check FAIL: 230.0 V at 253.0 V set is beyond 2 %; "
                                                             "230.0 V at 207.0 V set is beyond 2 %"));
    EXPECT_EQ(Prompts(), QStringList{kVerdictQuestion});
    EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("PASS"));
}

TEST_F(FlucRun, FrequencyRegulationMeasuresAtThreeFrequencies)
{
    UseGpib(1);
    frmFlucTest w(FlucFrequency);
    w.chkSourceQualification->setChecked(true);
    Row(w, 1, {"5", "1", "1", "1", "1", "1"});
    Unit(0).ClearLog();
    w.cmdStart_Click();
    const QStringList wire = Wire();
    const qsizetype at = wire.indexOf(QStringLiteral("inst:nsel 1"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(wire.mid(at, 8), (QStringList{"inst:nsel 1", "freq 50.00", "volt:ac 230.0", "meas:volt:ac?", "freq 55.00",
                                            "meas:volt:ac?", "freq 45.00", "meas:volt:ac?"}));
    EXPECT_EQ(w.lblRegulationResult->text(), QStringLiteral("PASS"));
}

// A list or a start the source refused ends the run at that row: the status, one box and the report's
// result name the source's text (the window's own row check keeps its "IEC test parameter error"), no
// verdict is asked, and the end step returns the source to fixed mode. The errors are read from every unit
// the list or its start went to.
TEST_F(FlucRun, AListOrStartTheSourceRefusesEndsTheRunNamingItsText)
{
    struct Case {
        const char* name;
        FlucTest test;
        int units;
        int refusing;         // the unit that refuses
        const char* line;     // the line it refuses
        bool started;         // the start went out (and the list is stopped again)
    };
    const Case cases[] = {
        {"fluctuation list", FlucVoltage, 1, 0, ":list:volt ", false},
        {"fluctuation start", FlucVoltage, 1, 0, ":init;*opc 1", true},
        {"fluctuation start on the third unit of three", FlucVoltage, 3, 2, ":init;*opc 1", true},
        {"fluctuation count on the second unit of three", FlucVoltage, 3, 1, "list:coun ", false},
        {"variation list", FlucFrequency, 1, 0, ":list:freq ", false},
        {"variation start", FlucFrequency, 1, 0, ":init;*opc 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseGpib(c.units);
        ClearMsgBoxLog();
        frmFlucTest w(c.test);
        if (c.test == FlucVoltage) {
            Row(w, 1, {"90", "5", "1", "1", "2"});
            Row(w, 2, {"80", "5", "1", "1", "1"});
        } else {
            Row(w, 1, {"5", "1", "1", "1", "1", "2"});
            Row(w, 2, {"4", "1", "1", "1", "1", "1"});
        }
        FakeFaults f;
        f.refuseAt = QLatin1String(c.line);
        f.errorCode = -221;
        f.errorText = QStringLiteral("Settings conflict");
        Unit(c.refusing).SetFaults(f);
        for (int u = 0; u < c.units; ++u) Unit(u).ClearLog();
        w.cmdStart_Click();
        const QStringList wire = Wire();
        const QString list = c.test == FlucVoltage ? QStringLiteral(":list:volt ") : QStringLiteral(":list:freq ");
        EXPECT_EQ(wire.filter(list).size(), 1);   // no second repeat, no second row
        EXPECT_EQ(wire.count(QStringLiteral(":init;*opc 1")), c.started ? 1 : 0);
        // A further unit's entries are named by its phase.
        const QString named = QStringLiteral("Test aborted: the source reported ")
                              + (c.refusing > 0 ? QStringLiteral("Phase %1: ").arg(QLatin1Char(char('A' + c.refusing))) : QString())
                              + QStringLiteral("-221,\"Settings conflict\".");
        EXPECT_EQ(w.StatusText(), QStringLiteral("Error programming transient system. ") + named);
        EXPECT_EQ(w.ReportRecord.TestResult, named);
        EXPECT_FALSE(w.ReportRecord.EndTime.isEmpty());
        ASSERT_EQ(Prompts().size(), 1) << Prompts().join(u'|').toStdString();
        EXPECT_TRUE(Prompts()[0].contains(QStringLiteral("row 1")) && Prompts()[0].contains(QStringLiteral("-221,\"Settings conflict\"")))
            << Prompts()[0].toStdString();
        EXPECT_EQ(w.lblResult->text(), QString());
        EXPECT_TRUE(w.cmdStart->isEnabled());
        // The end step, and for a started fluctuation list its stop first; no completion is awaited.
        const QStringList fixed = ListMode(ListModeFixed);
        const QString nominal = c.test == FlucVoltage ? QStringLiteral("volt 230.0") : QStringLiteral("freq 50.00");
        if (c.test == FlucVoltage) {
            const QStringList end = QStringList(c.started ? QStringList{"abort"} : QStringList{}) << fixed << nominal;
            EXPECT_EQ(wire.mid(wire.size() - end.size()), end);
        } else {
            EXPECT_EQ(wire.last(), nominal);
        }
        EXPECT_FALSE(Lines(0).contains(QStringLiteral("*opc?"), Qt::CaseInsensitive));
        // Every unit that took the refused kind of line had its errors read after it.
        for (int u = 0; u < c.units; ++u) {
            const QStringList all = Unit(u).Lines();
            const qsizetype at = all.indexOf(QRegularExpression(QLatin1String("^") + QRegularExpression::escape(QString::fromLatin1(c.line).trimmed())));
            if (at >= 0) {
                EXPECT_TRUE(all.mid(at).contains(QStringLiteral("*esr?"), Qt::CaseInsensitive)) << u;
            }
        }
        Unit(c.refusing).SetFaults({});
    }
}

// A return to the nominal level the source refused after the last row (the run's own command, before its
// verdict): one box and the report's result name the source's text, no verdict is asked and the run is not
// called completed.
TEST_F(FlucRun, ARefusedReturnToTheNominalLevelEndsTheRunBeforeItsVerdict)
{
    struct Case {
        const char* name;
        FlucTest test;
        const char* line;   // the run's return to the nominal level
    };
    const Case cases[] = {{"fluctuation", FlucVoltage, "volt 230.0"}, {"variation", FlucFrequency, "freq 50.00"}};
    const QString named = QStringLiteral("Test aborted: the source reported -221,\"Settings conflict\".");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseGpib(1);
        ClearMsgBoxLog();
        statuses.clear();
        frmFlucTest w(c.test);
        Watch(w);
        if (c.test == FlucVoltage) Row(w, 1, {"90", "5", "1", "1", "1"});
        else Row(w, 1, {"5", "1", "1", "1", "1", "1"});
        FakeFaults f;
        f.refuseAt = QLatin1String(c.line);
        f.refuseWholeLine = true;
        f.refuseRepeat = 1;
        f.errorCode = -221;
        f.errorText = QStringLiteral("Settings conflict");
        Unit(0).SetFaults(f);
        Unit(0).ClearLog();
        w.cmdStart_Click();
        EXPECT_EQ(Prompts(), QStringList{QStringLiteral("The source reported an error returning to fixed mode:\r\n"
                                                        "-221,\"Settings conflict\"\r\nTest sequence aborted.")});
        EXPECT_EQ(w.ReportRecord.TestResult, named);
        EXPECT_FALSE(w.ReportRecord.EndTime.isEmpty());
        EXPECT_EQ(w.lblResult->text(), QString());
        EXPECT_FALSE(statuses.contains(QStringLiteral("Test completed")));
        // The row ran; the refused line is the run's first return, the end step's restore follows it.
        const QStringList wire = Wire();
        EXPECT_EQ(wire.count(QStringLiteral(":init;*opc 1")), 1);
        EXPECT_EQ(wire.mid(wire.indexOf(QLatin1String(c.line)) + 1), ListMode(ListModeFixed) << QLatin1String(c.line));
        Unit(0).SetFaults({});
    }
}

// A source that never reports its list complete ends the row at the wait's bound: the status and the
// report's result name the time-out, not the row's parameters; no verdict.
TEST_F(FlucRun, ACompletionThatNeverComesEndsTheRunNamingTheTimeOut)
{
    UseGpib(1);
    Clock::SetSpeed(200);
    Unit(0).SetValue(QStringLiteral("opcBusy"), QStringLiteral("1000000"));
    frmFlucTest w(FlucFrequency);
    Row(w, 1, {"5", "1", "1", "1", "1", "1"});
    w.cmdStart_Click();
    const QString timeOut = QStringLiteral("Time-out waiting for Source complete status");
    EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("NONE, ") + timeOut);
    EXPECT_EQ(w.StatusText(), timeOut);
    EXPECT_FALSE(Prompts().contains(kVerdictQuestion));
    EXPECT_EQ(w.lblResult->text(), QString());
}

// The acquisition's wait takes the source's sampling interval: an empty reply is 0 and the row runs; a reply
// that holds no number ends the row naming it, before its list is programmed, in both tests.
TEST_F(FlucRun, ASamplingIntervalThatIsNoNumberEndsTheRowNamingIt)
{
    const QString named = QStringLiteral("Test aborted at row 1: the reply \"x\" to \"SENS:SWE:TINT?\", which is not a number.");
    for (FlucTest test : {FlucVoltage, FlucFrequency}) {
        for (const char* reply : {"", "x"}) {
            SCOPED_TRACE(std::string(test == FlucVoltage ? "fluctuation, " : "variation, ") + (*reply ? reply : "empty"));
            UseGpib(1);
            ClearMsgBoxLog();
            Unit(0).Register(QStringLiteral("SENSe:SWEep:TINTerval?"),
                             [reply](FakeSource& src, const ScpiCommand&) { src.Reply(QLatin1String(reply)); });
            frmFlucTest w(test);
            if (test == FlucVoltage) Row(w, 1, {"90", "5", "1", "1", "1"});
            else Row(w, 1, {"5", "1", "1", "1", "1", "1"});
            Unit(0).ClearLog();
            w.cmdStart_Click();
            const QStringList wire = Wire();
            EXPECT_TRUE(wire.contains(QStringLiteral("SENS:SWE:TINT?")));
            const QString list = test == FlucVoltage ? QStringLiteral(":list:volt ") : QStringLiteral(":list:freq ");
            if (*reply) {
                EXPECT_TRUE(wire.filter(list).isEmpty());
                EXPECT_EQ(Prompts(), QStringList{named});
                EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("NONE, ") + named);   // no verdict, and why
                EXPECT_EQ(w.StatusText(), named);
                EXPECT_EQ(w.lblResult->text(), QString());
                if (test == FlucVoltage) {
                    w.show();
                    w.grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmFlucTest-interval-no-number.png")));
                }
            } else {
                EXPECT_EQ(wire.filter(list).size(), 1);
                EXPECT_EQ(Prompts(), QStringList{kVerdictQuestion});
                EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("PASS"));
            }
            EXPECT_TRUE(w.cmdStart->isEnabled());
        }
    }
}

TEST_F(FlucRun, MalformedListIsRefusedByTheSource)
{
    FakeSource s;
    s.Feed(":list:volt 230.0,,240.0\n:list:dwell 1.0,2.0\n:list:freq:slew 2.5,MAX,2.5\n");
    EXPECT_EQ(s.ErrorQueue().size(), 1);
    EXPECT_EQ(s.PopError(), QStringLiteral("-104,\"Data type error\""));
    EXPECT_TRUE(s.PhaseValue(QStringLiteral("LIST:VOLT")).isEmpty());
    EXPECT_EQ(s.Value(QStringLiteral("LIST:DWEL")), QStringLiteral("1.0,2.0"));
}

TEST_F(FlucRun, RowFailingItsCheckStopsTheRunWithTheBox)
{
    UseGpib(1);
    frmFlucTest w(FlucFrequency);
    Row(w, 1, {"5", "1", "1", "1", "1", "1"});
    Row(w, 2, {"0", "1", "1", "1", "1", "1"});   // a change of 0 %
    Unit(0).ClearLog();
    w.cmdStart_Click();
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Test aborted. Data entry error detected in\r\n"
                                                    "sequence parameters at row number 2\r\n"
                                                    "Check your parameters for proper values.")});
    const QStringList wire = Wire();
    EXPECT_EQ(wire.filter(QStringLiteral(":init;*opc 1")).size(), 1);   // row 1 ran
    const qsizetype back = wire.lastIndexOf(QStringLiteral("list:coun 1"));
    ASSERT_GE(back, 0);
    EXPECT_EQ(wire.mid(back + 1), QStringList{"freq 50.00"} << ListMode(ListModeFixed) << "freq 50.00");
    EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("NONE, IEC test parameter error."));
}

// A row cell of a setup file that the grid would not read as it shows it (a text that is no number, read as
// 0; a number beyond what a run holds; a drop-down cell the file made of it) refuses the run before anything
// is sent, naming the step and column, in both tests; a comma decimal is shown and programmed as the number
// it is.
TEST_F(FlucRun, ARowCellOfASetupFileIsRefusedNamingItOrProgrammedAsShown)
{
    UseGpib(1);
    TempDir dir;
    for (FlucTest test : {FlucFrequency, FlucVoltage}) {
        const FlucProfile& profile = FlucProfileFor(test);
        QList<CellCase> cases(std::begin(kRefusedCells), std::end(kRefusedCells));
        // The frequency variation's column 2 goes into the list as it stands.
        if (test == FlucFrequency) cases << CellCase{"0,5", false, ":list:dwell 0.500,1.000,0.500;"};
        for (const CellCase& c : cases) {
            SCOPED_TRACE(c.text);
            Grid source;
            SetupFlucGrid(source, profile, QLatin1Char('.'));
            const QString path = dir.file(QStringLiteral("case") + profile.extension);
            SaveCellCase(source, test == FlucFrequency ? QStringList{"5", "1", "1", "1", "1", "1"} : QStringList{"100", "1", "1", "1", "1"},
                         c, path);
            ClearMsgBoxLog();
            frmFlucTest w(test);
            chosen = {path};
            w.mnuFOpen_Click();
            ASSERT_TRUE(Prompts().isEmpty()) << Prompts().join(" | ").toStdString();
            Unit(0).ClearLog();
            w.cmdStart_Click();
            if (Refused(c)) {
                ExpectCellRefused(*w.grdSequence, c);
            } else {
                EXPECT_EQ(w.grdSequence->text(2, 2), QStringLiteral("0.5"));
                EXPECT_EQ(Lines(0).filter(QLatin1String(c.outcome)).size(), 1) << Lines(0).join(QStringLiteral(" | ")).toStdString();
            }
        }
    }
}

// A sequence with no row applied nothing: the box says so, the source is set up and returned to fixed mode
// and nominal as for any run, and the run ends with no verdict ("NONE, No test sequence defined.", on screen
// and in the report) and without the operator's question.
TEST_F(FlucRun, EmptyGridEndsWithoutAVerdictOrTheQuestion)
{
    UseGpib(1);
    for (FlucTest test : {FlucVoltage, FlucFrequency}) {
        SCOPED_TRACE(int(test));
        ClearMsgBoxLog();
        TempDir reports;
        frmFlucTest w(test);
        w.ReportRecord.TestResult = QStringLiteral("PASS");
        Unit(0).ClearLog();
        w.cmdStart_Click();
        EXPECT_EQ(Prompts(), QStringList{kNoSequence});
        const QString none = QStringLiteral("NONE, No test sequence defined.");
        EXPECT_EQ(w.ReportRecord.TestResult, none);
        EXPECT_FALSE(w.ReportRecord.EndTime.isEmpty());
        EXPECT_TRUE(w.lblResult->text().isEmpty());
        EXPECT_EQ(w.StatusText(), none);
        const QStringList wire = Wire();
        const QString restore = test == FlucVoltage ? QStringLiteral("volt 230.0") : QStringLiteral("freq 50.00");
        EXPECT_TRUE(wire.mid(0, 1) == QStringList{"trace:del:all"}) << wire.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(wire.contains(ListMode(test == FlucVoltage ? 0 : 1).value(test == FlucVoltage ? 0 : 1)))
            << wire.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(wire.filter(QStringLiteral(":list:")).isEmpty());
        EXPECT_EQ(wire.mid(wire.size() - 3), QStringList(ListMode(ListModeFixed) << restore));
        const QString report = DocumentReportTexts(w, reports.path());
        EXPECT_TRUE(report.contains(none)) << report.toStdString();
        for (const char* verdict : {"PASS", "FAIL"}) EXPECT_FALSE(report.contains(QLatin1String(verdict))) << report.toStdString();
    }
    // Rows after the first empty first cell do not run.
    ClearMsgBoxLog();
    frmFlucTest w(FlucVoltage);
    Row(w, 2, {"90", "5", "1", "1", "1"});
    w.cmdStart_Click();
    EXPECT_EQ(Prompts(), QStringList{kNoSequence});
}

TEST_F(FlucRun, StopInAGapEndsWithinASecond)
{
    UseGpib(1);
    frmFlucTest w(FlucVoltage);
    Watch(w);
    Row(w, 1, {"90", "5", "1", "5", "1"});
    qint64 stoppedAt = -1;
    bool startDuringRun = true;
    onStatus = [&](const QString& t) {
        if (stoppedAt < 0 && t == QLatin1String("Executing 2 of 5 second gap delay for step 1")) {
            w.cmdAbort->click();
            stoppedAt = Clock::NowMs();
            startDuringRun = w.cmdStart->isEnabled() || w.mnuRAll->isEnabled() || w.cmdPrint->isEnabled();
        }
    };
    Unit(0).ClearLog();
    w.cmdStart_Click();
    ASSERT_GE(stoppedAt, 0);
    EXPECT_FALSE(startDuringRun);
    const ListModeCommands fixed = BuildListModeCommands(ListModeFixed, false);
    qint64 endStep = -1;
    for (const FakeLogEntry& e : Unit(0).Log())
        if (e.timeMs >= stoppedAt && e.text().trimmed() == fixed.voltage) endStep = e.timeMs;
    ASSERT_GE(endStep, 0);
    EXPECT_LE(endStep - stoppedAt, ScaledMs(1000));
    EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("NONE, User abort"));
    EXPECT_EQ(w.lblResult->text(), QString());
    EXPECT_EQ(w.StatusText(), QStringLiteral("Test sequence aborted by user at step 1"));
    EXPECT_TRUE(Prompts().isEmpty());
    EXPECT_TRUE(w.cmdStart->isEnabled());
    EXPECT_FALSE(w.cmdAbort->isEnabled());
}

TEST_F(FlucRun, StopDuringAFrequencyHoldSkipsTheRestOfTheVariation)
{
    UseGpib(1);
    frmFlucTest w(FlucFrequency);
    Watch(w);
    Row(w, 1, {"5", "2", "20", "3", "1", "1"});
    onStatus = [&](const QString& t) {
        if (t == QLatin1String("Executing 3 of 20 second hold.")) w.mnuRAbort->trigger();
    };
    w.cmdStart_Click();
    EXPECT_TRUE(statuses.contains(QStringLiteral("Test sequence aborted by user.")));
    EXPECT_FALSE(statuses.contains(QStringLiteral("Executing 4 of 20 second hold.")));
    EXPECT_EQ(statuses.filter(QStringLiteral(" second frequency transition period.")).size(), 2);
    EXPECT_EQ(w.StatusText(), QStringLiteral("Test sequence aborted by user at step 1"));
    EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("NONE, User abort"));
    // The count stays for the end step to stop the list.
    const QStringList wire = Wire();
    EXPECT_LT(wire.lastIndexOf(QStringLiteral("list:coun 1")), wire.indexOf(QStringLiteral(":init;*opc 1")));
}

TEST_F(FlucRun, FailedProgrammingEndsWithItsOwnResult)
{
    UseGpib(1);
    frmFlucTest w(FlucVoltage);
    Row(w, 1, {"90", "5", "1", "1", "1"});
    w.cmdStart_Click();
    ASSERT_EQ(w.ReportRecord.TestResult, QStringLiteral("PASS"));
    const QString firstEnd = w.ReportRecord.EndTime;

    // The output cannot reach the nominal voltage.
    ClearMsgBoxLog();
    Unit(0).SetValue(QStringLiteral("measOffset"), QStringLiteral("10"));
    Clock::SetSpeed(1);
    Delay(1100);   // a later end time
    Clock::SetSpeed(20);
    w.cmdStart_Click();
    EXPECT_EQ(Prompts(), QStringList{QLatin1String(kNominalOutsideRange)});
    EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("NONE, Output RMS voltage is outside expected range. Could be caused by "
                                                        "overload condition or current limit set too low for unit under test. "
                                                        "Check settings and retry."));
    EXPECT_EQ(w.StatusText(), QStringLiteral("Source Programming error."));
    EXPECT_NE(w.ReportRecord.EndTime, firstEnd);
    EXPECT_TRUE(w.cmdPrint->isEnabled());

    // The list mode cannot be set: the status and the report's result name what the source said.
    Unit(0).SetValue(QStringLiteral("measOffset"), QStringLiteral("0"));
    FakeFaults f;
    f.errorAfter = QStringLiteral("VOLT:SLEW:MODE LIST");
    Unit(0).SetFaults(f);
    ClearMsgBoxLog();
    w.cmdStart_Click();
    EXPECT_TRUE(Prompts().isEmpty());
    EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("Test aborted: the source reported -222,\"Data out of range\"."));
    EXPECT_EQ(w.StatusText(),
              QStringLiteral("Test aborted. Failed to initialize source output: the source reported -222,\"Data out of range\"."));
}

TEST_F(FlucRun, NominalValuesOutsideTheModelAreReplaced)
{
    gPhase[0].Voltage = 120;
    frmFlucTest w(FlucVoltage);
    w.txtParm[0]->setText(QStringLiteral("400"));
    w.txtParm[1]->setText(QStringLiteral("900"));
    gFreq = 60;
    w.cmdStart_Click();
    EXPECT_EQ(w.txtParm[0]->text(), QStringLiteral("120"));
    EXPECT_EQ(w.txtParm[1]->text(), QStringLiteral("60"));
    // Inside the range: the nominal frequency becomes the programmed one.
    w.txtParm[1]->setText(QStringLiteral("50"));
    w.cmdStart_Click();
    EXPECT_FLOAT_EQ(gFreq, 50);
    // A nominal voltage below 1 V: refused before anything is sent.
    ClearMsgBoxLog();
    w.txtParm[0]->setText(QStringLiteral("0.5"));
    w.cmdStart_Click();
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Test aborted. Data entry error detected in\r\nnominal voltage. Value too low.")});
    EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("NONE, IEC test parameter error."));
}

TEST_F(FlucRun, ClosingDuringARunStopsItThenCloses)
{
    UseGpib(1);
    auto* w = new frmFlucTest(FlucVoltage);
    w->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<frmFlucTest> guard(w);
    w->show();
    Watch(*w);
    Row(*w, 1, {"90", "5", "1", "3", "1"});
    onStatus = [&](const QString& t) {
        if (t.startsWith(QLatin1String("Holding voltage at 90 % of Unom. Counting 2 of 3"))) guard->close();
    };
    Unit(0).ClearLog();
    w->cmdStart_Click();
    DoEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // The end step ran, and the unsaved rows were offered for saving once.
    const QStringList wire = Wire();
    EXPECT_EQ(wire.mid(wire.size() - 3), QStringList(ListMode(ListModeFixed)) << "volt 230.0");
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("You made changes to the test parameters.\r\nWould you like to save these changes?")});
}

TEST_F(FlucRun, EveryReportFormatAfterARun)
{
    TempDir dir;
    frmFlucTest w(FlucVoltage);
    Row(w, 1, {"90", "5", "1", "1", "1"});
    w.txtEUT->setText(QStringLiteral("Drive 7"));
    w.cmdStart_Click();
    w.txtObservation->setPlainText(QStringLiteral("Observations: none"));

    gReportFormat = ReportText;
    chosen.push_back(dir.file(QStringLiteral("report")));
    w.cmdPrint->click();
    const QString text = ReadText(dir.file(QStringLiteral("report.txt")));
    EXPECT_TRUE(text.contains(QStringLiteral("Repeat"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Level Repeats")));
    EXPECT_TRUE(text.contains(QStringLiteral("Drive 7")));
    EXPECT_EQ(w.ReportRecord.CommentsHeader, QStringLiteral("Observations: none"));
    // The status bar names the file written.
    EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ") + QDir::toNativeSeparators(dir.file(QStringLiteral("report.txt"))));
    // A cancelled dialog.
    w.cmdPrint->click();
    EXPECT_EQ(w.StatusText(), QStringLiteral("Print request failed..."));
    EXPECT_TRUE(w.cmdPrint->isEnabled());

    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(dir.path());
    w.mnuFPrint->trigger();
    const QStringList printed = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    EXPECT_EQ(printed.size(), 1);

    gReportFormat = ReportWord;
    gReportFolder = dir.file(QStringLiteral("docs"));
    QDir().mkpath(gReportFolder);
    gFileNamePrompt = NameAutomatic;
    w.cmdPrint->click();
    EXPECT_TRUE(QFileInfo::exists(QDir(gReportFolder).filePath(QStringLiteral("IEC414-000000.docx"))))
        << Prompts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ")
                                  + QDir::toNativeSeparators(QDir(gReportFolder).filePath(QStringLiteral("IEC414-000000.docx"))));
}

} // namespace
