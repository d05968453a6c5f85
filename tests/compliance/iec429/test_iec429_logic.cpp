// The DC dips test's plain functions: each row's list, the waits and durations, the EUT range and 2 %
// checks, the source programming, and the ".429" file.
#include "common/testutil.h"
#include "compliance/iec429/iec429_logic.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

QStringList Row(std::initializer_list<const char*> cells)
{
    QStringList r;
    for (const char* c : cells) r << QLatin1String(c);
    return r;
}

TEST(Iec429Lists, DipRows)
{
    const RowList a = DipRowList(24, DipStepOf(Row({"0", "0.010", "1", "10"})));
    EXPECT_EQ(a.commands, (QStringList{"list:volt 24.0,0.0,24.0", "list:volt:slew max", "list:dwell 0.001,0.010,10.000",
                                       "list:count 1"}));
    EXPECT_EQ(a.waitSeconds, 10);
    // A time of 0 becomes 0.001; a repeat of 0 counts once.
    const RowList b = DipRowList(24, DipStepOf(Row({"70", "0", "0", "5"})));
    EXPECT_EQ(b.commands[0], QStringLiteral("list:volt 24.0,16.8,24.0"));
    EXPECT_EQ(b.commands[2], QStringLiteral("list:dwell 0.001,0.001,5.000"));
    EXPECT_EQ(b.commands[3], QStringLiteral("list:count 1"));
    // Counts beyond 16 bits: 999 s, 60 s, repeat 100.
    EXPECT_EQ(DipRowList(24, DipStepOf(Row({"0", "999", "100", "60"}))).waitSeconds, 105900);
    // Cells with a comma read as with a point.
    EXPECT_EQ(DipRowList(24, DipStepOf(Row({"0", "0,010", "1", "10"}))).commands[2],
              QStringLiteral("list:dwell 0.001,0.010,10.000"));
}

// The rows a sequence runs hold numbers (a point or a comma) or nothing; any other text is named.
TEST(Iec429Lists, ACellThatIsNoNumberIsNamed)
{
    StepTable t{};
    t[0] = QStringList{"40", "0.01", "1", "10"};
    t[1] = QStringList{"50", "0,5", "", "2"};
    const QStringList titles{"% Unom", "Time", "Repeat", "Delay"};
    EXPECT_EQ(StepTableProblem(t, QStringLiteral("Dips"), titles), QString());
    for (const char* bad : {"2;*RST", "abc", "1e", "--5", "1 2"}) {
        t[1][2] = QString::fromLatin1(bad);
        EXPECT_EQ(StepTableProblem(t, QStringLiteral("Dips"), titles),
                  QStringLiteral("Dips sequence, step 2, column \"Repeat\" holds \"%1\", which is not a number.\r\n"
                                 "Test sequence aborted.").arg(QLatin1String(bad)));
    }
    // A number beyond what a run holds (read as 0, or cut to 32 bits) is named too.
    for (const char* big : {"1e35", "-3000000000", "1000000001"}) {
        t[1][2] = QString::fromLatin1(big);
        EXPECT_EQ(StepTableProblem(t, QStringLiteral("Dips"), titles),
                  QStringLiteral("Dips sequence, step 2, column \"Repeat\" holds \"%1\", which is out of range.\r\n"
                                 "Test sequence aborted.").arg(QLatin1String(big)));
    }
    t[1][2] = QStringLiteral("1000000000");
    EXPECT_EQ(StepTableProblem(t, QStringLiteral("Dips"), titles), QString());
    // Rows after the first empty level are not run.
    t[1][0].clear();
    EXPECT_EQ(StepTableProblem(t, QStringLiteral("Dips"), titles), QString());
}

TEST(Iec429Lists, VariationRows)
{
    const RowList a = VarRowList(24, VarStepOf(Row({"80", "0.7", "2", "0.3", "1", "10"})));
    EXPECT_EQ(a.commands, (QStringList{"list:volt 24.0,19.2,19.2,24.0,24.0", "list:volt:slew max,6.858,max,16.000,max",
                                       "list:dwell 0.001,0.700,2.000,0.300,10.000", "list:count 1"}));
    EXPECT_EQ(a.waitSeconds, 13);
    // 100 %: no change of voltage, a fall slew of 0.0005 shown as 0.001 and "min" for the rise.
    const RowList b = VarRowList(24, VarStepOf(Row({"100", "1", "1", "1", "1", "1"})));
    EXPECT_EQ(b.commands[1], QStringLiteral("list:volt:slew max,0.001,max,min,max"));
    // Times of 0 become 0.001 before the slews.
    const RowList c = VarRowList(24, VarStepOf(Row({"50", "0", "0", "0", "2", "3"})));
    EXPECT_EQ(c.commands[2], QStringLiteral("list:dwell 0.001,0.001,0.001,0.001,3.000"));
    EXPECT_EQ(c.commands[3], QStringLiteral("list:count 2"));
}

TEST(Iec429Lists, DurationsStopAtTheFirstEmptyLevel)
{
    StepTable dips;
    dips[0] = Row({"0", "0.010", "1", "10"});
    dips[1] = Row({"70", "0.5", "0", "2"});   // repeat 0 counts once
    dips[3] = Row({"40", "100", "1", "10"});  // after the gap: not run
    EXPECT_EQ(StepRowCount(dips), 2);
    EXPECT_EQ(SequenceDuration(dips, false), 14);   // 10.01 + 2.5 = 12.51 -> 13, + 1
    StepTable vars;
    vars[0] = Row({"80", "0.7", "2", "0.3", "1", "10"});
    EXPECT_EQ(SequenceDuration(vars, true), 14);
    EXPECT_EQ(SequenceDuration(StepTable{}, true), 1);
    // A row the run's check passes whose seconds pass what the count holds: the sum and its one more stay
    // at the cap (0.5 rounds to even before the one more is added).
    StepTable large;
    large[0] = Row({"0", "1000000000", "3", "10"});
    EXPECT_EQ(SequenceDuration(large, false), 2147483647);
    large[0] = Row({"0", "2147483646.4", "1", "0"});
    EXPECT_EQ(SequenceDuration(large, false), 2147483647);
    large[0] = Row({"0", "0.5", "1", "0"});
    EXPECT_EQ(SequenceDuration(large, false), 1);
}

TEST(Iec429Checks, EutRangeAndTwoPercent)
{
    EXPECT_FALSE(CheckEutRange(true, false, 28, 20));
    EXPECT_TRUE(CheckEutRange(true, false, 24, 20));   // exactly 0.2
    EXPECT_TRUE(CheckEutRange(true, true, 28, 20));
    EXPECT_FALSE(CheckEutRange(false, false, 5, 0));   // a minimum of 0 lies outside the band
    EXPECT_TRUE(NominalWithin2Percent(24, 24.4f));
    EXPECT_FALSE(NominalWithin2Percent(24, 24.48f));   // exactly 2 % above
    EXPECT_FALSE(NominalWithin2Percent(24, 23.52f));   // exactly 2 % below
    EXPECT_TRUE(NominalWithin2Percent(-24, 24));
    EXPECT_FALSE(NominalWithin2Percent(0, 0));
    EXPECT_EQ(NominalMismatchMessage(24, 20),
              QStringLiteral("The test cannot continue as the set voltage 24.00V and measured output voltage 20.00V are "
                             "more then 2% different Please check calibration\r\n Do you want to continue this test "
                             "without 2% regulation specificaion check? "));
}

TEST(Iec429Source, NominalAndResetCommands)
{
    auto texts = [](const QList<UnitCommand>& cs) {
        QStringList out;
        for (const UnitCommand& c : cs) out << QString::number(c.offset) + u' ' + c.command;
        return out;
    };
    EXPECT_EQ(texts(NominalModeCommands(false, 24, 1, false)),
              (QStringList{"0 source:mode dc", "0 :inst:coup none;:inst:nsel 2", "0 ABORT;:TRIG:TRAN:SOURCE IMM;:LIST:STEP AUTO",
                           "0 :volt:dc 24.0", "0 :volt:mode list;:volt:slew:mode list", "0 list:count 1", "0 list:ttlt 0",
                           "0 list:rep 0"}));
    EXPECT_EQ(texts(NominalModeCommands(false, 24, 3, true))[1], QStringLiteral("0 :inst:coup all"));
    EXPECT_FALSE(texts(NominalModeCommands(false, 24, 3, true)).contains(QStringLiteral("0 list:ttlt 0")));
    const QStringList multi = texts(NominalModeCommands(true, 48, 0, false));
    EXPECT_EQ(multi.mid(0, 6), (QStringList{"0 source:mode dc", "1 source:mode dc", "2 source:mode dc", "0 volt:dc 48.0",
                                            "1 volt:dc 48.0", "2 volt:dc 48.0"}));
    EXPECT_EQ(multi[6], QStringLiteral("0 ABORT;:TRIG:TRAN:SOURCE BUS;:LIST:STEP AUTO;:VOLT:MODE LIST;:VOLT:SLEW:MODE LIST"));
    EXPECT_EQ(multi.size(), 6 + 3 * 4);
    EXPECT_EQ(texts(NominalOutputCommands(true)), (QStringList{"0 inst:coup all", "0 outp on", "1 outp on", "2 outp on"}));
    EXPECT_EQ(ResetSourceListsCommands(1, false, true),
              (QStringList{"inst:coup all", "list:dwell 1", "list:freq 50", "list:freq:slew max", "list:volt 0",
                           "list:volt:slew max", "list:func sine", "list:rep 0", "list:ttlt 0"}));
    EXPECT_EQ(ResetSourceListsCommands(0, true, true),
              (QStringList{"list:dwell 1", "list:freq 50", "list:freq:slew max", "list:volt 0", "list:volt:slew max",
                           "list:rep 0"}));
}

Iec429Settings Example()
{
    Iec429Settings s;
    s.dips[0] = Row({"0", "0.010", "1", "10"});
    s.dips[1] = Row({"70", "0.100", "3", "10"});
    s.vars[0] = Row({"80", "1.000", "2.000", "1.000", "1", "10"});
    s.eutVdc = {24, 20};
    s.preTest = QStringLiteral("10");
    s.testSelect = {true, true};
    s.dcVolt = {true, false};
    s.testedBy = QStringLiteral("Test department");
    s.eut = QStringLiteral("Model 12");
    return s;
}

const QByteArray kExample = "Step\t% Unom\tTime\tRepeat\tDelay\r\n"
                            "1\t0\t0.010\t1\t10\r\n"
                            "2\t70\t0.100\t3\t10\r\n"
                            "Step\t% Unom\tRise\tDwell\tFall\tRepeat\tDelay\r\n"
                            "1\t80\t1.000\t2.000\t1.000\t1\t10\r\n"
                            "Nominal Settings\r\n24.0\r\n20.0\r\n10\r\nTest Selections\r\n"
                            "DC Voltage Dips and Short Interruptions : 1\r\nDC Voltage Variations : 1\r\n"
                            "Max. EUT Vdc = : 1\r\nMin. EUT Vdc = : 0\r\nUser Provided Information\r\n"
                            "Test department\r\n \r\nModel 12\r\n \r\n";

TEST(Iec429File, ExampleByteForByteInBothLocales)
{
    for (bool german : {false, true}) {
        SCOPED_TRACE(german ? "German" : "C");
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        Iec429Settings s = Example();
        if (german) s.dips[0][1] = QStringLiteral("0,010");   // as a comma grid shows it
        EXPECT_EQ(Iec429FileBytes(s), kExample);
        Iec429Settings back;
        ASSERT_TRUE(ParseIec429File(kExample, back));
        EXPECT_EQ(back.dips[1], Row({"70", "0.100", "3", "10"}));
        EXPECT_EQ(back.vars[0], Row({"80", "1.000", "2.000", "1.000", "1", "10"}));
        EXPECT_FLOAT_EQ(back.eutVdc[1], 20);
        EXPECT_EQ(back.dcVolt, (std::array<bool, 2>{true, false}));
        EXPECT_EQ(back.site, QStringLiteral(" "));
        EXPECT_EQ(back.eut, QStringLiteral("Model 12"));
    }
}

TEST(Iec429File, GapsEmptyTablesAndCommas)
{
    Iec429Settings s;
    s.dips[0] = Row({"0", "0.010", "1", "10"});
    s.dips[4] = Row({"40", "0.5", "1", "2"});
    s.dips[2] = Row({"", "7", "7", "7"});   // no level: not a step, not written
    const QByteArray bytes = Iec429FileBytes(s);
    EXPECT_TRUE(bytes.startsWith("Step\t% Unom\tTime\tRepeat\tDelay\r\n1\t0\t0.010\t1\t10\r\n5\t40\t0.5\t1\t2\r\nStep\t"));
    Iec429Settings back;
    back.dips[9] = Row({"1", "1", "1", "1"});
    ASSERT_TRUE(ParseIec429File(bytes, back));
    EXPECT_EQ(back.dips[4], Row({"40", "0.5", "1", "2"}));
    EXPECT_TRUE(back.dips[2].isEmpty());
    EXPECT_TRUE(back.dips[9].isEmpty());
    EXPECT_EQ(StepRowCount(back.vars), 0);
    // An empty dips table: the two headers follow each other.
    EXPECT_TRUE(Iec429FileBytes(Iec429Settings{}).startsWith("Step\t% Unom\tTime\tRepeat\tDelay\r\nStep\t% Unom\tRise"));
    // A file written with commas reads as with points.
    QByteArray comma = kExample;
    comma.replace("2\t70\t0.100", "2\t70\t0,100").replace("\r\n24.0\r\n", "\r\n24,5\r\n");
    ASSERT_TRUE(ParseIec429File(comma, back));
    EXPECT_EQ(back.dips[1][1], QStringLiteral("0.100"));
    EXPECT_FLOAT_EQ(back.eutVdc[0], 24.5f);
}

TEST(Iec429File, FileCutShortChangesNothing)
{
    Iec429Settings s = Example();
    QString error;
    for (const char* cut : {"Nominal Settings", "Test Selections", "User Provided Information", "Model 12"}) {
        SCOPED_TRACE(cut);
        const QByteArray part = kExample.left(kExample.indexOf(cut));
        EXPECT_FALSE(ParseIec429File(part, s, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(s.dips[1], Example().dips[1]);
        EXPECT_FLOAT_EQ(s.eutVdc[0], 24);
        EXPECT_EQ(s.testedBy, QStringLiteral("Test department"));
    }
    TempDir dir;
    EXPECT_FALSE(ReadIec429File(dir.file(QStringLiteral("none.429")), s, &error));
    ASSERT_TRUE(WriteIec429File(dir.file(QStringLiteral("a.429")), Example()));
    EXPECT_EQ(ReadBytes(dir.file(QStringLiteral("a.429"))), kExample);
    EXPECT_FALSE(WriteIec429File(dir.file(QStringLiteral("no/a.429")), Example()));
}

TEST(Iec429File, Names)
{
    EXPECT_EQ(CompleteIec429Name(QStringLiteral("/t/setup")), QStringLiteral("/t/setup.429"));
    EXPECT_EQ(CompleteIec429Name(QStringLiteral("/t/setup.txt")), QStringLiteral("/t/setup.txt"));
    EXPECT_TRUE(HasIec429Extension(QStringLiteral("/t/S.429")));
    EXPECT_FALSE(HasIec429Extension(QStringLiteral("/t/setup.txt")));
}

} // namespace
