// The plain functions of the IEC 61000-4-27 window: run parameters, the application commands of the three
// rotations, capture names, synthesis and time labels, capture files and the ".427" setup file.
#include "common/replyof.h"
#include "compliance/iec427/iec427_logic.h"
#include "common/testutil.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace {

Iec427RunInput Input()
{
    Iec427RunInput in;
    in.unom = QStringLiteral("230");
    in.sequences = QStringLiteral("1");
    in.seqDelay = QStringLiteral("1");
    in.preTest = QStringLiteral("0");
    in.vacHighMax = 300;
    in.freqMin = 45;
    in.freqMax = 55;
    return in;
}

TEST(Iec427Logic, RunParameterMessagesInOrder)
{
    struct Case {
        void (*change)(Iec427RunInput&);
        const char* message;
    };
    const Case cases[] = {
        {[](Iec427RunInput& in) { in.unom = QStringLiteral("300.1"); }, "Selected nominal voltage exceeds available high voltage range."},
        {[](Iec427RunInput& in) { in.fifty = false; }, "Selected frequency is out of range."},
        {[](Iec427RunInput& in) { in.sequences = QStringLiteral("0.5"); }, "Must set at least one test sequence per test number."},
        {[](Iec427RunInput& in) { in.seqDelay = QStringLiteral("0"); }, "Delay between sequences must be at least 1 mins."},
        {[](Iec427RunInput& in) { in.preTest = QStringLiteral("-1"); }, "Pre test delay cannot be a negative number."},
    };
    for (const Case& c : cases) {
        Iec427RunInput in = Input();
        c.change(in);
        Iec427RunParameters p;
        const Iec427ParameterCheck r = CheckRunParameters(in, p);
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.message, QLatin1String(c.message));
    }
    Iec427RunParameters p;
    EXPECT_TRUE(CheckRunParameters(Input(), p).ok);
    EXPECT_EQ(p.unom, 230.0f);
    EXPECT_EQ(p.fnom, 50.0f);
    // A nominal voltage of 0 passes; 2.5 rounds to 2 (halves to even).
    Iec427RunInput in = Input();
    in.unom = QStringLiteral("0");
    in.sequences = QStringLiteral("2.5");
    EXPECT_TRUE(CheckRunParameters(in, p).ok);
    EXPECT_EQ(p.sequences, 2);
    // A number too large for a whole-number box is an error, without a message of the check's own.
    in.preTest = QStringLiteral("40000");
    const Iec427ParameterCheck big = CheckRunParameters(in, p);
    EXPECT_FALSE(big.ok);
    EXPECT_TRUE(big.message.isEmpty());
    EXPECT_EQ(big.error, QStringLiteral("Overflow"));
}

TEST(Iec427Logic, SequenceBoxRule)
{
    EXPECT_EQ(SequenceBoxCorrection(QStringLiteral("0")), QStringLiteral("1"));
    EXPECT_EQ(SequenceBoxCorrection(QStringLiteral("-2")), QStringLiteral("1"));
    EXPECT_EQ(SequenceBoxCorrection(QString()), QStringLiteral("1"));
    EXPECT_EQ(SequenceBoxCorrection(QStringLiteral("abc")), QStringLiteral("1"));
    EXPECT_EQ(SequenceBoxCorrection(QStringLiteral("4")), QStringLiteral("3"));
    EXPECT_EQ(SequenceBoxCorrection(QStringLiteral("2.5")), std::nullopt);
    EXPECT_EQ(SequenceBoxCorrection(QStringLiteral("3")), std::nullopt);
}

TEST(Iec427Logic, RotationsGiveEachPhaseItsRowsLevel)
{
    Iec427TestLevels t;
    t.levels = {100, 95, 90};
    t.angles = {0, 120, 240};
    const QStringList l1 = ApplicationListCommands(t, 230, 1);
    EXPECT_EQ(l1, (QStringList{"inst:coup none", "inst:nsel 1;:volt:mode list;:volt:slew:mode list", "list:volt 218.5,230.0",
                               "inst:nsel 2;:volt:mode list;:volt:slew:mode list", "list:volt 207.0,230.0",
                               "inst:nsel 3;:volt:mode list;:volt:slew:mode list", "list:volt 230.0,230.0"}));
    EXPECT_EQ(ApplicationListCommands(t, 230, 2)[2], QStringLiteral("list:volt 207.0,230.0"));
    EXPECT_EQ(RotationName(0), QStringLiteral("L1 L2 L3"));
    EXPECT_EQ(RotationName(1), QStringLiteral("L2 L3 L1"));
    EXPECT_EQ(RotationName(2), QStringLiteral("L3 L1 L2"));
    EXPECT_EQ(DwellCommand(1), QStringLiteral("list:dwell 1.000,0.001"));
    EXPECT_EQ(DwellCommand(0.5f), QStringLiteral("list:dwell 0.500,0.001"));
    t.angles = {0, 124, 236};
    EXPECT_EQ(TestAnglesCommand(t), QStringLiteral("inst:nsel 2;:phase 124.0;:inst:nsel 3;:phase 236.0"));
    EXPECT_EQ(CaptureFileName(1, 1, 2), QStringLiteral("W427_112.wfd"));
    EXPECT_EQ(CaptureListItem(1, 1, 0), QStringLiteral("Test 1, Seq. 1, Phs A -  W427_110.wfd"));
    EXPECT_EQ(CaptureFileOfItem(CaptureListItem(3, 2, 1)), QStringLiteral("W427_321.wfd"));
    EXPECT_EQ(ApplicationStatus(1, 1, 2, 1, 2.5f),
              QStringLiteral("Test # 1, Sequence run 1 out of 2, Phase rotation = L2 L3 L1, Time = 2.5 secs..."));
    EXPECT_EQ(TestProgressMaximum(1, 2.4f, 1), 187);
}

TEST(Iec427Logic, TestLevelsNeedOneDwellAndNumbers)
{
    using Rows = std::array<std::array<QString, 3>, 3>;
    const std::optional<Iec427TestLevels> ok = ReadTestLevels(Rows{{{"100.0", "0", "2"}, {"95,5", "119.6", "2"}, {"90", "240", "2.0"}}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->levels[1], 95.5f);
    EXPECT_EQ(ok->angles[1], 120);
    EXPECT_EQ(ok->dwell, 2.0f);
    EXPECT_FALSE(ReadTestLevels(Rows{{{"100", "0", "1"}, {"95", "120", "2"}, {"90", "240", "1"}}}));
    EXPECT_FALSE(ReadTestLevels(Rows{{{"100", "0", "1"}, {"", "120", "1"}, {"90", "240", "1"}}}));
}

// What a report says of a capture measured in part, and of a regulation reading without a number.
TEST(Iec427Logic, ReadingsNotTakenAreNamed)
{
    EXPECT_EQ(UncapturedPhasesText({true, true, true}), QString());
    EXPECT_EQ(UncapturedPhasesText({true, false, true}), QStringLiteral("Not measured: phase B"));
    EXPECT_EQ(UncapturedPhasesText({false, true, false}), QStringLiteral("Not measured: phases A, C"));
    EXPECT_EQ(RegulationUnreadText(ReplyOf(" x\n").Reading()),
              QStringLiteral("The output voltage could not be measured: the source gave no reading (it replied \"x\")."));
}

TEST(Iec427Logic, SynthesisAndTimeLabels)
{
    Iec427Synthesis in;
    in.unom = 230;
    in.fnom = 50;
    in.interval = 31.2f;
    in.offsetMs = -8;
    in.levels = {100, 50, 100};
    in.angles = {0, 120, 240};
    const std::vector<float> b50 = SimulatePhaseWaveform(in, 0, 1);
    ASSERT_EQ(b50.size(), 2048u);
    // 256 pre-trigger samples of the nominal sine at B's angle, then half the level.
    const double peak = std::sqrt(2.0) * 230;
    EXPECT_NEAR(b50[0], peak * std::sin(120.0 * M_PI / 180.0), 0.01);
    double maxAfter = 0;
    for (size_t k = 300; k < b50.size(); ++k) maxAfter = std::max(maxAfter, std::abs(double(b50[k])));
    EXPECT_NEAR(maxAfter, peak / 2, 1.0);
    // 60 Hz shifts every angle by -60 degrees.
    in.fnom = 60;
    EXPECT_NEAR(SimulatePhaseWaveform(in, 0, 1)[0], peak * std::sin(60.0 * M_PI / 180.0), 0.01);
    // Old syntax: 1024 samples; an interval of 0 takes the fallback.
    in.lastIndex = 1023;
    in.interval = 0;
    EXPECT_EQ(SimulatePhaseWaveform(in, -1, 0).size(), 1024u);

    const std::vector<Iec427AxisLabel> labels = ScopeTimeLabels(2047, 31.2f, -8, 31.2f);
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0].point, 0);
    EXPECT_EQ(labels[0].text, QStringLiteral("-8.0"));
    EXPECT_EQ(labels[1].point, 256);
    EXPECT_EQ(labels[2].point, 512);
    EXPECT_EQ(labels[2].text, QStringLiteral("8.0"));
    EXPECT_EQ(ScopeTimeLabels(2047, 76.8f, -8, 31.2f)[1].point, 104);
    EXPECT_EQ(ScopeTimeLabels(2047, 0, -8, 31.2f)[1].point, 256);
    // Shown to the operator: the locale's decimal symbol, as the graph's own numbers.
    GermanLocale german;
    EXPECT_EQ(ScopeTimeLabels(2047, 31.2f, -8, 31.2f)[0].text, QStringLiteral("-8,0"));
    EXPECT_EQ(ScopeTimeLabels(2047, 31.2f, -8, 31.2f)[2].text, QStringLiteral("8,0"));
}

TEST(Iec427Logic, CaptureFileRoundTripAndLongFiles)
{
    std::vector<float> scope(3 * kTracePoints);
    for (size_t i = 0; i < scope.size(); ++i) scope[i] = float(i) / 4;
    const QByteArray text = WriteCaptureFile(QStringLiteral("10:11:12, 2026 Dec 13"), -8, 31.2f, scope);
    // The trigger offset is a number (the measurement window writes its box's text in quotes).
    EXPECT_TRUE(text.startsWith("\"10:11:12, 2026 Dec 13\"\r\n\"Three phase Voltage\"\r\n2047\r\n-8\r\n31.2\r\n"));
    QString error;
    const std::optional<Iec427Capture> c = ReadCaptureFile(text, &error);
    ASSERT_TRUE(c) << error.toStdString();
    EXPECT_EQ(c->count, 2047);
    EXPECT_EQ(c->offsetMs, -8);
    EXPECT_FLOAT_EQ(c->interval, 31.2f);
    // Triple i: phase A, B, C of sample i.
    EXPECT_EQ(c->triples[3], scope[1]);
    EXPECT_EQ(c->triples[4], scope[kTracePoints + 1]);
    EXPECT_EQ(c->triples[5], scope[2 * kTracePoints + 1]);

    auto file = [](int n) {
        QByteArray t = "\"t\"\r\n\"Three phase Voltage\"\r\n" + QByteArray::number(n) + "\r\n-8\r\n31.2\r\n";
        for (int i = 0; i < 3 * n; ++i) t += QByteArray::number(i) + "\r\n";
        return t;
    };
    EXPECT_EQ(ReadCaptureFile(file(4096), nullptr)->count, 2047);
    QByteArray quoted = file(3);
    quoted.replace("\r\n-8\r\n", "\r\n\"-12\"\r\n");
    EXPECT_EQ(ReadCaptureFile(quoted, nullptr)->offsetMs, -12);
    EXPECT_EQ(ReadCaptureFile(file(1000), nullptr)->count, 1000);
    EXPECT_FALSE(ReadCaptureFile("\"t\"\r\n\"Three phase Voltage\"\r\n5\r\n-8\r\n31.2\r\n1\r\n", &error));
}

// A phase a capture did not give: its column holds 0 (never another phase's samples), the line after the
// samples names it, and the file reads back with it not captured. The mark is read as the writer writes
// it: another text beginning "Not measured" is refused naming its line; any other line there is none of
// ours and stays unread, as before.
TEST(Iec427Logic, CaptureFileKeepsThePhasesNotCaptured)
{
    std::vector<float> scope(3 * kTracePoints, 5.0f);
    for (const std::array<bool, 3> captured : {std::array<bool, 3>{true, false, true}, std::array<bool, 3>{false, true, false},
                                               std::array<bool, 3>{false, false, false}, std::array<bool, 3>{true, true, true}}) {
        const QByteArray text = WriteCaptureFile(QStringLiteral("t"), -8, 31.2f, scope, captured);
        const QString mark = UncapturedPhasesText(captured);
        EXPECT_EQ(text.count("\r\n"), 5 + 3 * kTracePoints + (mark.isEmpty() ? 0 : 1));
        if (!mark.isEmpty()) {
            EXPECT_TRUE(text.endsWith("\"" + mark.toLatin1() + "\"\r\n")) << qPrintable(mark);
        }
        QString error;
        const std::optional<Iec427Capture> c = ReadCaptureFile(text, &error);
        ASSERT_TRUE(c) << qPrintable(error);
        EXPECT_EQ(c->captured, captured) << qPrintable(mark);
        for (int p = 0; p < 3; ++p)
            for (int i : {0, kTracePoints - 1})
                EXPECT_EQ(c->triples[size_t(3 * i + p)], captured[size_t(p)] ? 5.0f : 0.0f) << qPrintable(mark) << " " << p;
    }
    const QByteArray head = "\"t\"\r\n\"Three phase Voltage\"\r\n1\r\n-8\r\n31.2\r\n1\r\n2\r\n3\r\n";
    const struct {
        const char* after;
        bool read;
        std::array<bool, 3> captured;
    } cases[] = {
        {"\"Not measured: phases A, C\"", true, {false, true, false}},
        {"Not measured: phase C", true, {true, true, false}},            // quotes are optional, as for every text
        {"\"not measured: phase B\"", true, {true, false, true}},       // letter case aside
        {"\"NOT MEASURED: PHASES a, b\"", true, {false, false, true}},
        {"\"Samples follow\"", true, {true, true, true}},               // none of ours: unread
        {"4", true, {true, true, true}},
        {"\"Not measured: phase D\"", false, {}},
        {"\"Not measured: phases C, A\"", false, {}},
        {"\"Not measured: phase A, C\"", false, {}},
        {"\"Not measured: phases A, B, C, A\"", false, {}},
        {"\"Not measured\"", false, {}},
        {"\"not measured: phase E\"", false, {}},
    };
    for (const auto& c : cases) {
        QString error;
        const std::optional<Iec427Capture> read = ReadCaptureFile(head + c.after + "\r\n", &error);
        ASSERT_EQ(read.has_value(), c.read) << c.after;
        if (read) {
            EXPECT_EQ(read->captured, c.captured) << c.after;
        } else {
            EXPECT_EQ(error, QStringLiteral("Line 9: \"%1\" names no phase not captured.").arg(QString::fromLatin1(c.after).remove(u'"')))
                << c.after;
        }
    }
}

Iec427Setup Sample()
{
    Iec427Setup s;
    const char* rows[9][6] = {
        {"1", "Ua", "100.0", "0", "2", "1"},   {"1", "Ub", "95.0", "120", "2", "1"},  {"1", "Uc", "90.0", "240", "2", "1"},
        {"2", "Ua", "100.0", "0", "2", "60"},  {"2", "Ub", "100.0", "124", "2", "60"}, {"2", "Uc", "100.0", "240", "2", "60"},
        {"3", "Ua", "100.0", "0", "2", "0.5"}, {"3", "Ub", "97.0", "121", "2", "0.5"}, {"3", "Uc", "97.0", "239", "2", "0.5"},
    };
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 6; ++c) s.cells[size_t(r)][size_t(c)] = QLatin1String(rows[r][c]);
    s.unom = QStringLiteral("115.5");
    s.frequency = 1;
    s.eutClass = 2;
    s.tests = {1, 0, 2};
    s.criterion = 3;
    s.sequences = QStringLiteral("2");
    s.seqDelay = QStringLiteral("5");
    s.preTest = QStringLiteral("0");
    s.testedBy = QStringLiteral("Lab 4");
    s.site.clear();
    s.eut = QStringLiteral("Drive");
    s.comment.clear();
    return s;
}

// The status of a run that ran to its end names the phases its captures did not give, once, and in how
// many of them.
TEST(Iec427Logic, ACompletedRunNamesThePhasesNotCaptured)
{
    const QString done = QStringLiteral("Test completed");
    Iec427CaptureTally tally;
    tally.Take({true, true, true}, QStringLiteral("W427_110.wfd"));
    EXPECT_EQ(RunCompletedStatus(done, tally), done);
    tally.Take({true, false, true}, QStringLiteral("W427_111.wfd"));
    EXPECT_EQ(RunCompletedStatus(done, tally), QStringLiteral("Test completed. Not measured: phase B in 1 of 2 captures (W427_111.wfd)."));
    tally.Take({false, true, true}, QStringLiteral("W427_112.wfd"));
    tally.Take({true, true, true}, QStringLiteral("W427_120.wfd"));
    EXPECT_EQ(RunCompletedStatus(done, tally),
              QStringLiteral("Test completed. Not measured: phases A, B in 2 of 4 captures (the first W427_111.wfd)."));
}

TEST(Iec427Logic, SetupFileRoundTripsInItsLineOrder)
{
    const QByteArray text = WriteSetupFile(Sample());
    const QList<QByteArray> lines = text.split('\n');
    EXPECT_EQ(lines[0], "Step\tTest no.\tPhase\t% Unom\tAngle\tKu2\tTime\r");
    EXPECT_EQ(lines[2], "2\t1\tUb\t95.0\t120\t2\t1\r");
    EXPECT_EQ(lines[10], " \r");
    EXPECT_EQ(lines[12], "115.5\r");
    EXPECT_EQ(lines[17], "Test 1 : 1\r");
    EXPECT_EQ(lines[19], "Test 3 : 2\r");
    EXPECT_EQ(lines[lines.size() - 2], " \r");   // an empty comment is one blank
    QString error;
    const std::optional<Iec427Setup> back = ReadSetupFile(text, &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->cells, Sample().cells);
    EXPECT_EQ(back->unom, QStringLiteral("115.5"));
    EXPECT_EQ(back->frequency, 1);
    EXPECT_EQ(back->eutClass, 2);
    EXPECT_EQ(back->tests, (std::array<int, 3>{1, 0, 2}));
    EXPECT_EQ(back->criterion, 3);
    EXPECT_EQ(back->sequences, QStringLiteral("2"));
    EXPECT_EQ(back->seqDelay, QStringLiteral("5"));
    EXPECT_EQ(back->testedBy, QStringLiteral("Lab 4"));
    EXPECT_EQ(back->site, QStringLiteral(" "));
    EXPECT_EQ(back->eut, QStringLiteral("Drive"));
}

TEST(Iec427Logic, SetupFileReaderEdges)
{
    QString text = QString::fromLatin1(WriteSetupFile(Sample()));
    // A comma in a number (a file written under a comma locale) keeps its fraction.
    QString comma = text;
    comma.replace(QStringLiteral("\r\n115.5\r\n"), QStringLiteral("\r\n115,5\r\n"));
    EXPECT_EQ(ReadSetupFile(comma.toLatin1(), nullptr)->unom, QStringLiteral("115.5"));
    // A box's text of three decimals, written under one locale, reads back under the other.
    for (const char* written : {"115.500", "115,500"}) {
        QString threeDecimals = text;
        threeDecimals.replace(QStringLiteral("\r\n115.5\r\n"), QStringLiteral("\r\n%1\r\n").arg(QLatin1String(written)));
        for (const bool german : {false, true}) {
            std::optional<GermanLocale> locale;
            if (german) locale.emplace();
            const std::optional<Iec427Setup> read = ReadSetupFile(threeDecimals.toLatin1(), nullptr);
            ASSERT_TRUE(read) << written << (german ? " German" : " C");
            EXPECT_EQ(read->unom, QStringLiteral("115.5")) << written;
        }
    }
    // Row lines place themselves; a row number out of 1..9 ends the rows and is consumed.
    QString reordered = text;
    reordered.replace(QStringLiteral("9\t3\tUc\t97.0"), QStringLiteral("1\t1\tUa\t97.0"));
    reordered.replace(QStringLiteral("1\t1\tUa\t100.0"), QStringLiteral("9\t3\tUc\t100.0"));
    const std::optional<Iec427Setup> swapped = ReadSetupFile(reordered.toLatin1(), nullptr);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->cells[0][2], QStringLiteral("97.0"));
    EXPECT_EQ(swapped->cells[8][2], QStringLiteral("100.0"));
    QString tenth = text;
    tenth.replace(QStringLiteral(" \r\nNominal"), QStringLiteral("10\tx\r\nNominal"));
    EXPECT_TRUE(ReadSetupFile(tenth.toLatin1(), nullptr));
    QString error;
    // Failures say why and give nothing.
    QString shortRow = text;
    shortRow.replace(QStringLiteral("2\t1\tUb\t95.0\t120\t2\t1"), QStringLiteral("2\t1\tUb\t95.0"));
    EXPECT_FALSE(ReadSetupFile(shortRow.toLatin1(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("seven fields")));
    QString badClass = text;
    badClass.replace(QStringLiteral("EUT EMC Class:\r\n2"), QStringLiteral("EUT EMC Class:\r\n7"));
    EXPECT_FALSE(ReadSetupFile(badClass.toLatin1(), &error));
    EXPECT_FALSE(ReadSetupFile(text.left(text.size() - 10).toLatin1(), &error));
    EXPECT_EQ(error, QStringLiteral("Input past end of file"));
    EXPECT_FALSE(ReadSetupFile(QByteArray(), &error));
}

// A number line that holds something else would have read as 0 (a nominal voltage of 0 V goes out): the
// file is refused naming the line; an empty line still reads 0.
TEST(Iec427Logic, SetupFileNumberLinesThatAreNoNumberAreRefused)
{
    const QString text = QString::fromLatin1(WriteSetupFile(Sample()));
    const struct {
        const char* from;
        const char* to;
        const char* error;
    } cases[] = {
        {"\r\n115.5\r\n", "\r\n115;:VOLT:AC 300\r\n", "\"115;:VOLT:AC 300\" is not a number"},
        {"EUT EMC Class:\r\n2", "EUT EMC Class:\r\nabc", "\"abc\" is not a number"},
        {"Test 1 : 1", "Test 1 : x", "\" x\" is not a number"},
        {"Execution parameters:\r\n2", "Execution parameters:\r\n1e", "\"1e\" is not a number"},
    };
    for (const auto& c : cases) {
        QString damaged = text;
        ASSERT_TRUE(damaged.contains(QLatin1String(c.from))) << c.from;
        damaged.replace(QLatin1String(c.from), QLatin1String(c.to));
        QString error;
        EXPECT_FALSE(ReadSetupFile(damaged.toLatin1(), &error)) << c.to;
        EXPECT_TRUE(error.startsWith(QLatin1String("Line ")) && error.endsWith(QLatin1String(c.error))) << error.toStdString();
    }
    QString empty = text;
    empty.replace(QStringLiteral("\r\n115.5\r\n"), QStringLiteral("\r\n\r\n"));
    const std::optional<Iec427Setup> read = ReadSetupFile(empty.toLatin1(), nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->unom, QStringLiteral("0.0"));
}

// The levels a run reads are numbers before it sends anything; the step and column are named. Tests that do
// not run are not read.
TEST(Iec427Logic, LevelCellsThatAreNoNumberAreNamed)
{
    Iec427LevelCells cells = Sample().cells;
    EXPECT_EQ(LevelCellProblem(cells, {true, true, true}), QString());
    cells[4][2] = QStringLiteral("95;:VOLT:AC 300");
    EXPECT_EQ(LevelCellProblem(cells, {true, true, true}),
              QStringLiteral("Step 5, column \"% of Unom\" holds \"95;:VOLT:AC 300\", which is not a number.\r\n"
                             "Test execution will be aborted."));
    EXPECT_EQ(LevelCellProblem(cells, {true, false, true}), QString());
    cells[0][5].clear();
    EXPECT_TRUE(LevelCellProblem(cells, {true, false, false}).startsWith(QString::fromUtf8("Step 1, column \"Time (s)\" is empty.")));
    cells[0][5] = QStringLiteral("1");
    cells[1][3] = QStringLiteral("--5");
    EXPECT_TRUE(LevelCellProblem(cells, {true, false, false}).startsWith(QString::fromUtf8("Step 2, column \"Angle °\" holds \"--5\"")));
}

} // namespace
