// The run's plain parts: step rows read into list points, cut into chunks, each chunk's commands; the
// checks before a run and the commands around it.
#include "avionics/tables/steptiming.h"
#include "io/programreset.h"
#include "avionics/tables/tables_run.h"
#include "common/testutil.h"
#include "core/globals.h"

#include <gtest/gtest.h>

namespace {

// Checks the command text of a table run by calling its functions directly, with no window opened
// and no source connected. Most of the list tests build step rows, turn them into a grid with
// Table, and pass it to Chunks, which reads, plans, cuts and formats it in the order the functions
// need. The expected strings therefore pin number formats and command order as well as values. The
// remaining tests call the range checks, the commands around a run and the end texts on their own.
// Much of the input is held in global settings, which the fixture resets before each of its tests.
const QStringList kTablesRunTitles{"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                          "Volt_C", "VSlew_C", "Wave_C", "Dwell", "Loop", "Link", "Trig", "Description"};

// A step row: frequency, voltage (all phases), dwell, loop, link, and any further cells by title.
struct Row {
    // The defaults make a plain step of 400 Hz and 115 V that lasts 1 s, runs once and links to
    // nothing, so a test sets only the cells it is about.
    QString freq = QStringLiteral("400");
    QString volt = QStringLiteral("115");
    QString dwell = QStringLiteral("1");
    QString loop = QStringLiteral("1");
    QString link;
    // One text serves the FSlew column and all three VSlew columns, so a test cannot give
    // frequency and voltage different slews through a Row.
    QString slew = QStringLiteral("MAX");
    QString trig;
};

GridTable Table(const QList<Row>& rows, QStringList titles = kTablesRunTitles)
{
    GridTable t;
    // The grid's titles carry an extra empty one in front, while the row cells built below do not.
    // The cell at index c of a row therefore belongs to the title at index c + 1.
    t.titles = QStringList{QString()} + titles;
    t.widths = QList<double>(t.titles.size(), 8.0);
    t.rows.clear();
    for (const Row& r : rows) {
        QStringList cells(titles.size());
        auto set = [&](const char* title, const QString& v) {
            // A title missing from the list gives -1 and its value is dropped, so the same Row
            // works with a shorter set of columns.
            const int c = int(titles.indexOf(QLatin1String(title)));
            if (c >= 0) cells[c] = v;
        };
        set("Freq", r.freq);
        set("FSlew", r.slew);
        // All three phases get the same voltage, so one table serves both single-phase and
        // three-phase chunks. The Wave cells stay empty, and the tests expect "sin" for them.
        for (const char* v : {"Volt_A", "Volt_B", "Volt_C"}) set(v, r.volt);
        for (const char* v : {"VSlew_A", "VSlew_B", "VSlew_C"}) set(v, r.slew);
        set("Dwell", r.dwell);
        set("Loop", r.loop);
        set("Link", r.link);
        set("Trig", r.trig);
        t.rows << cells;
    }
    return t;
}

// Every chunk's commands of a whole table, in run order.
QList<QStringList> Chunks(const GridTable& table, int phases = 1, bool trigBot = true)
{
    RunTimeline t;
    bool phaseColumns = false;
    // Rows count from 1 here. The timeline and phaseColumns are handed in to be filled, so this
    // call has to come before the planning and cutting below.
    const auto points = ReadListPoints(table, 1, table.Rows(), phases, FindColumn(table, QStringLiteral("Trig")), t, phaseColumns);
    // Index of the last point, counted from 0. A table without points gives -1, and the loop below
    // then makes no chunk.
    const int32_t last = int32_t(points.size()) - 1;
    PlanTimeline(t, last);
    QList<QStringList> out;
    for (int32_t s = 0; s <= last;) {
        bool alone = false;
        // The end is inclusive, which is why the next chunk starts at e + 1. The loop finishes
        // only because each end lies at or after its start.
        const int32_t e = ChunkEnd(t, s, last, alone);
        out << ChunkCommands(points, t, s, e, alone, {phases, phaseColumns, trigBot});
        s = e + 1;
    }
    return out;
}

QList<Row> Plain(int n)
{
    return QList<Row>(n, Row{});
}

class TablesRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests change globals and mostly leave them changed. Resetting first, then setting AC
        // and single phase, keeps one test's settings out of the next.
        ResetProgramState();
        gOutputMode = ModeAc;
        gPhaseMode = PhaseSingle;
        gSeries = QStringLiteral("KQ");
        gOption[OptAdv] = 1;
    }
};

} // namespace

TEST_F(TablesRun, WorkedExampleOfOneChunk)
{
    QList<Row> rows = Plain(2);
    rows[0].dwell = QStringLiteral("0.5");
    rows[1].loop = QStringLiteral("3");
    const auto chunks = Chunks(Table(rows));
    ASSERT_EQ(chunks.size(), 1);
    // The repeat value is the loop less one: loops 1 and 3 give "0,2" under a count of 1. The
    // chunk thus lasts 0.5 + 3 x 1 = 3.5 s.
    EXPECT_EQ(chunks[0], (QStringList{"list:count 1;:list:repeat 0,2", "list:freq 400.0,400.0;:list:freq:slew max,max",
                                      "inst:coup none;:inst:nsel 1",
                                      "list:volt 115.0000,115.0000;:list:volt:slew max,max", "list:func sin,sin",
                                      "list:dwell 0.5000,1.0000", "list:ttlt 0"}));
}

TEST_F(TablesRun, ChunkingCases)
{
    // The first command of a chunk holds its count and repeats, so comparing only these shows
    // where the table was cut and how the loops were sent.
    auto firstCommands = [](const QList<QStringList>& chunks) {
        QStringList out;
        for (const QStringList& c : chunks) out << c.first();
        return out;
    };
    auto dwells = [](const QList<QStringList>& chunks) {
        QStringList out;
        for (const QStringList& c : chunks)
            for (const QString& line : c)
                if (line.startsWith(QLatin1String("list:dwell"))) out << line;
        return out;
    };
    {   // one row with loop 5
        QList<Row> rows = Plain(1);
        rows[0].loop = QStringLiteral("5");
        // A chunk of a single row carries its loop in the count: loop 5 gives count 5 with repeat
        // 0, not count 1 with repeat 4.
        EXPECT_EQ(firstCommands(Chunks(Table(rows))), QStringList{"list:count 5;:list:repeat 0"});
    }
    {   // loop 100 alone; loop 99 stays with repeat 98
        QList<Row> rows = Plain(3);
        rows[1].loop = QStringLiteral("100");
        EXPECT_EQ(firstCommands(Chunks(Table(rows))),
                  (QStringList{"list:count 1;:list:repeat 0", "list:count 100;:list:repeat 0", "list:count 1;:list:repeat 0"}));
        rows[1].loop = QStringLiteral("99");
        EXPECT_EQ(firstCommands(Chunks(Table(rows))), QStringList{"list:count 1;:list:repeat 0,98,0"});
    }
    {   // Link 2 with loop 4: one chunk of three points, whatever the linked rows' loops; the row above ends its chunk
        // The linking row's loop becomes the count of the whole group, here 4, and each of its
        // three points has repeat 0. The 7 on a linked row shows up nowhere.
        QList<Row> rows = Plain(4);
        rows[1].link = QStringLiteral("2");
        rows[1].loop = QStringLiteral("4");
        rows[2].loop = QStringLiteral("7");
        EXPECT_EQ(firstCommands(Chunks(Table(rows))), (QStringList{"list:count 1;:list:repeat 0", "list:count 4;:list:repeat 0,0,0"}));
    }
    {   // a linked group of 25 points is one chunk
        QList<Row> rows = Plain(25);
        rows[0].link = QStringLiteral("24");
        const auto chunks = Chunks(Table(rows));
        ASSERT_EQ(chunks.size(), 1);
        // Commas stand only between the repeat values, so 24 commas mean 25 points. A linked group
        // may therefore exceed the 20 points at which plain rows are cut.
        EXPECT_EQ(chunks[0].first().count(QLatin1Char(',')), 24);
    }
    {   // 45 plain rows: 20, 20 and 5
        const auto chunks = Chunks(Table(Plain(45)));
        ASSERT_EQ(chunks.size(), 3);
        EXPECT_EQ(chunks[0].first().count(QLatin1Char(',')), 19);
        EXPECT_EQ(chunks[1].first().count(QLatin1Char(',')), 19);
        EXPECT_EQ(chunks[2].first().count(QLatin1Char(',')), 4);
    }
    {   // a zero and an empty dwell inside the table: each runs alone, and the run moves on
        QList<Row> rows = Plain(5);
        rows[2].dwell = QStringLiteral("0");
        rows[3].dwell.clear();
        // Rows 1 and 2 share a chunk, then rows 3, 4 and 5 each get their own. The empty dwell is
        // sent as 0.0000, just like the written zero.
        EXPECT_EQ(dwells(Chunks(Table(rows))), (QStringList{"list:dwell 1.0000,1.0000", "list:dwell 0.0000",
                                                             "list:dwell 0.0000", "list:dwell 1.0000"}));
    }
}

TEST_F(TablesRun, SlewsPhasesModesAndTriggers)
{
    {   // "Max", "MAX" and "max" all go as "max"; a number with four decimals
        QList<Row> rows = Plain(4);
        rows[0].slew = QStringLiteral("Max");
        rows[1].slew = QStringLiteral("max");
        rows[3].slew = QStringLiteral("2.5");
        // Index 1 is the frequency command, right after the count. The third row keeps the default
        // "MAX", so all three spellings are covered.
        EXPECT_EQ(Chunks(Table(rows))[0][1], QStringLiteral("list:freq 400.0,400.0,400.0,400.0;:list:freq:slew max,max,max,2.5000"));
    }
    {   // three-phase with "PhsB" and no "PhsC": phase A "0.0", B from its cell, C "120.0"
        gPhaseMode = PhaseThree;
        GridTable t = Table(Plain(2), kTablesRunTitles + QStringList{"PhsB"});
        // SetCell counts columns with the empty first title included, so Cols() is the last one,
        // the added "PhsB". Only row 1 gets a value; row 2 stays empty and falls back to 240.0.
        t.SetCell(1, t.Cols(), QStringLiteral("235.5"));
        const QStringList c = Chunks(t, 3)[0];
        EXPECT_TRUE(c.contains(QStringLiteral("list:phase 0.0,0.0")));
        EXPECT_TRUE(c.contains(QStringLiteral("list:phase 235.5,240.0")));
        EXPECT_TRUE(c.contains(QStringLiteral("list:phase 120.0,120.0")));
        EXPECT_TRUE(c.contains(QStringLiteral("inst:nsel 3")));
        // neither column: no list:phase
        const QStringList plain = Chunks(Table(Plain(2)), 3)[0];
        EXPECT_TRUE(plain.filter(QStringLiteral("list:phase")).isEmpty());
    }
    {   // DC output: no freq, func or phase lists, one volt list per phase
        gOutputMode = ModeDc;
        gPhaseMode = PhaseThree;
        const QStringList c = Chunks(Table(Plain(1)), 3)[0];
        // The filter matches part of a string. The space after "volt" ties the match to the
        // voltage values, and as the slews travel in the same string, each phase counts once.
        EXPECT_EQ(c.filter(QStringLiteral("list:volt ")).size(), 3);
        EXPECT_TRUE(c.filter(QStringLiteral("list:freq")).isEmpty());
        EXPECT_TRUE(c.filter(QStringLiteral("list:func")).isEmpty());
        gOutputMode = ModeAc;
    }
    {   // "Trig List": 1 only for a cell of exactly 1
        QList<Row> rows = Plain(4);
        rows[0].trig = QStringLiteral("1");
        rows[1].trig = QStringLiteral("0");
        rows[3].trig = QStringLiteral("2");
        // The cells are 1, 0, empty and 2, which give 1,0,0,0. With trigBot true, as in the next
        // check, the cells are ignored and a single 0 is sent.
        EXPECT_EQ(Chunks(Table(rows), 1, false)[0].last(), QStringLiteral("list:ttlt 1,0,0,0"));
        EXPECT_EQ(Chunks(Table(rows), 1, true)[0].last(), QStringLiteral("list:ttlt 0"));
    }
}

TEST_F(TablesRun, HighFrequencyCorrection)
{
    // Four factors for the first phase, all different, so each expected voltage shows which was
    // used. The 1.5 appears in no expected value: at 500.0 Hz the 100 V must go out uncorrected,
    // not as 150.
    gHFVoltCorr = {{{1.5f, 1, 1}, {1.1f, 1, 1}, {1.2f, 1, 1}, {1.3f, 1, 1}}};
    const struct {
        const char* freq;
        // The 700.04 case still takes the factor 1.2, while 700.1 already takes 1.3, so the step
        // between them falls above 700.04 Hz.
        const char* volt;
    } cases[] = {{"500.0", "100.0000"}, {"550", "110.0000"}, {"700.0", "120.0000"}, {"700.04", "120.0000"}, {"700.1", "130.0000"}};
    for (const auto& c : cases) {
        QList<Row> rows = Plain(1);
        rows[0].freq = QLatin1String(c.freq);
        rows[0].volt = QStringLiteral("100");
        rows[0].slew = QStringLiteral("10");
        // The slew is scaled by the same factor as the voltage, so the ramp takes equally long. At
        // 550 Hz, 100 V becomes 110 V and a slew of 10 becomes 11.0000.
        const QString expected = QStringLiteral("list:volt %1;:list:volt:slew %2")
                                     .arg(QLatin1String(c.volt), QString::number(10 * QString(c.volt).toDouble() / 100, 'f', 4));
        // Index 3 is the voltage command of a single-phase AC chunk, after the count, frequency
        // and phase selection commands.
        EXPECT_EQ(Chunks(Table(rows))[0][3], expected) << c.freq;
    }
}

TEST_F(TablesRun, StepChecksAgainstTheRange)
{
    gVoltRange = 1;
    gVacHighMax = 300;
    gFreqMin = 45;
    gFreqMax = 500;
    QList<Row> rows = Plain(3);
    rows[1].volt = QStringLiteral("300");
    // Starting from -1 shows that a passing check writes 0 itself. A failing one writes the row
    // number, counted from 1.
    int32_t row = -1;
    EXPECT_FALSE(CheckStepVoltages(Table(rows), row));
    EXPECT_EQ(row, 0);
    // Exactly 300 V on row 2 passed above, so the limit itself is allowed; 300.1 V on row 3 is the
    // first value over it.
    rows[2].volt = QStringLiteral("300.1");
    EXPECT_TRUE(CheckStepVoltages(Table(rows), row));
    EXPECT_EQ(row, 3);
    EXPECT_TRUE(VoltageCheckMessage(3).startsWith(QLatin1String("WARNING: One or more test voltages specified on row 3\r\n")));
    // an empty Freq cell is 0 Hz, out of range; DC skips the frequency check
    rows[1].freq.clear();
    EXPECT_TRUE(CheckStepFrequencies(Table(rows), row));
    EXPECT_EQ(row, 2);
    gOutputMode = ModeDc;
    EXPECT_FALSE(CheckStepFrequencies(Table(rows), row));
    gVdcHighMax = 400;
    EXPECT_FLOAT_EQ(RangeMaxVoltage(), 400);
    // The output is still DC from the step above, so only the range changes here, and the limit
    // moves from the high DC maximum of 400 to the low one of 200.
    gVoltRange = 0;
    gVdcLowMax = 200;
    EXPECT_FLOAT_EQ(RangeMaxVoltage(), 200);
}

TEST_F(TablesRun, CommandsAroundARun)
{
    gFirmwareRevNum = 4.4f;
    EXPECT_EQ(SetListModesCommands(1), (QStringList{"freq:mode list;:freq:slew:mode list;:phase:mode list", "inst:coup all",
                                                    "volt:mode list;:volt:slew:mode list", "func:mode list"}));
    EXPECT_EQ(ArmListTriggerCommands(0, true),
              (QStringList{"trig:tran:source imm;:list:step auto", "trig:coun all", "outp:ttlt:mode trig;:outp:ttlt 1",
                           "outp:ttlt:sour bot", ":init:cont 0;:trig:sync:phas 0.0;:trig:sync:sour phas"}));
    gFreq = 400;
    EXPECT_EQ(ResetListMemoryCommands(), (QStringList{"inst:coup all", "list:volt 0;:list:volt:slew max",
                                                      "list:freq 400.00;:list:freq:slew max", "list:func sin",
                                                      "list:ttlt 0;:list:rep 0"}));
    gPhaseMode = PhaseThree;
    // Each phase's steady voltage comes from its own gPhase entry and is sent after that phase is
    // selected. Frequency is common to all and follows once, at the end.
    for (auto& p : gPhase) p.Voltage = 115;
    EXPECT_EQ(SteadyStateCommands(), (QStringList{"inst:coup none;:inst:nsel 1;:volt:mode fix;:volt:ac 115.0;:func sin",
                                                  "inst:nsel 2;:volt:mode fix;:volt:ac 115.0;:func sin",
                                                  "inst:nsel 3;:volt:mode fix;:volt:ac 115.0;:func sin",
                                                  "freq:mode fix;:freq 400.00"}));
    gOutputMode = ModeDc;
    gSeries = QStringLiteral("HVT");
    EXPECT_EQ(RestoreFixedModesCommands(), (QStringList{"inst:coup all", "volt:mode fix;:volt:slew:mode fix"}));
    // Only the first two commands are compared. With DC output the frequency and phase modes are
    // fixed rather than set to list.
    EXPECT_EQ(SetListModesCommands(0).mid(0, 2),
              (QStringList{"freq:mode fix;:freq:slew:mode fix;:phase:mode fix", "inst:coup none;:inst:nsel 1"}));
}

TEST_F(TablesRun, EndTextsOfARunTheSourceRefused)
{
    struct Case {
        std::vector<int> rows;
        const char* text;
    };
    // Row numbers arrive in the order of the refusals. They are sorted, repeats dropped and
    // neighbours joined, so 21, 22, 1, 2, 3, 7, 1, 2, 3 reads as 1 to 3, 7 and 21 to 22.
    const Case cases[] = {
        {{3}, "Test incomplete: step 3 was aborted by the source."},
        {{1, 2}, "Test incomplete: steps 1 to 2 were aborted by the source."},
        // a chunk refused in each pass of "Loop on Step" counts once; rows named in order
        {{21, 22, 1, 2, 3, 7, 1, 2, 3}, "Test incomplete: steps 1 to 3, 7 and 21 to 22 were aborted by the source."},
        {{}, "Test incomplete: steps were aborted by the source."},
    };
    for (const Case& c : cases) EXPECT_EQ(StepsAbortedBySourceText(c.rows), QLatin1String(c.text));
    // Each line of the error text becomes one item, joined by "; ". The closing line break must
    // not add an empty item at the end.
    EXPECT_EQ(SourceErrorEndText(QStringLiteral("-221,\"Settings conflict\"\r\n-113,\"Undefined header\"\r\n")),
              QStringLiteral("Test aborted: the source reported -221,\"Settings conflict\"; -113,\"Undefined header\"."));
}

// A run's end for LastEnd, its status and its record's result. A run stopped or lost before it went out
// (at its checks) has no result of its own; the operator's Abort leaves both to its handler.
TEST(TablesRunEnd, TheEndStatusAndResultOfEachEnd)
{
    using End = TableRun::RunEnd;
    const QString lost = QStringLiteral("Test aborted: no reply from the source to \"trig:stat?\".");
    // A lost source's status names the way back to it, its result the loss alone.
    const LinkLoss loss = LinkLoss::Silent(QStringLiteral("trig:stat?"));
    const QString lostStatus = LostLinkStatus(loss), lostResult = LostLinkResult(loss);
    const QString timedOut = QStringLiteral("Test aborted: Time-out waiting for the trigger state IDLE.");
    const QString refused = QStringLiteral("Test aborted: the source reported -221,\"Settings conflict\".");
    const QString steps = QStringLiteral("Test incomplete: step 3 was aborted by the source.");
    // The ran flag matters as much as the kind: a completed end that never ran counts as refused
    // and has no texts. An operator's stop outranks step 3 having been aborted by the source.
    const struct {
        RunEnd::Kind kind;
        bool ran;
        std::vector<int> abortedRows;
        End end;
        QString status, result;
    } cases[] = {
        {RunEnd::Kind::Completed, true, {}, End::Completed, QStringLiteral("Test Completed."), {}},
        {RunEnd::Kind::Completed, true, {3}, End::StepsAborted, steps, steps},
        {RunEnd::Kind::Completed, false, {}, End::Refused, {}, {}},
        {RunEnd::Kind::Stopped, true, {3}, End::UserAbort, {}, {}},
        {RunEnd::Kind::Stopped, false, {}, End::Refused, {}, {}},
        {RunEnd::Kind::Refused, true, {}, End::SourceError, refused, refused},
        {RunEnd::Kind::LinkLost, true, {}, End::SourceLost, lostStatus, lostResult},
        {RunEnd::Kind::LinkLost, false, {}, End::SourceLost, lostStatus, {}},
        {RunEnd::Kind::Failed, true, {}, End::SourceLost, timedOut, timedOut},
    };
    for (const auto& c : cases) {
        RunEnd end;
        end.kind = c.kind;
        // Every case carries this refused error read, not just the Refused kind. The other kinds
        // must therefore pick their end and texts without being swayed by it.
        end.read.state = RunErrors::State::Refused;
        end.read.text = QStringLiteral("-221,\"Settings conflict\"\r\n");
        if (c.kind == RunEnd::Kind::LinkLost) end.failure = lost;
        if (c.kind == RunEnd::Kind::Failed) end.failure = timedOut;
        const TablesRunEndTexts texts = TablesRunEndTextsFor(end, c.ran, c.abortedRows);
        // The printed number is the failing case's index in the array. The subtraction works only
        // because c is a reference into cases, not a copy.
        EXPECT_EQ(texts.end, c.end) << int(&c - cases);
        EXPECT_EQ(texts.status, c.status) << int(&c - cases);
        EXPECT_EQ(texts.result, c.result) << int(&c - cases);
    }
}
