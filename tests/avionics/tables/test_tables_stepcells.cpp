// The step cells a run reads: a number cell that holds no number (or "MAX" where a slew takes it) refuses
// the run before anything is sent, named by its row and column, on every standard's window; empty cells
// read as the run has always read them; a number is read as typed in either locale; every shipped step
// file passes.
#include "avionics/tables/steptiming.h"
#include "common/localesweep.h"
#include "io/programreset.h"
#include "avionics/tables/tables_run.h"
#include "shell/programfiles.h"
#include "tablesrig.h"
#include "tableswindow.h"

#include <QDir>
#include <QRadioButton>

namespace {

const QStringList kCellTitles{"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B", "Volt_C",
                              "VSlew_C", "Wave_C", "Dwell", "Loop", "Link", "PhsB", "PhsC", "Trig", "Description"};
// A sound step row of kCellTitles.
const QStringList kSoundRow{"400", "MAX", "115", "MAX", "", "115", "MAX", "", "115", "MAX", "", "0.01", "1", "", "240", "120", "0", "d"};

// Two sound rows with `text` in row `row` under `title`.
GridTable TwoRows(const QString& title, const QString& text, int row = 1)
{
    GridTable t;
    t.titles = QStringList{QString()} + kCellTitles;
    t.widths = QList<double>(t.titles.size(), 5.0);
    t.rows = {kSoundRow, kSoundRow};
    t.SetCell(row, int(kCellTitles.indexOf(title)) + 1, text);
    return t;
}

class StepCellReading : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gOutputMode = ModeAc;
        gPhaseMode = PhaseThree;
        gSeries = QStringLiteral("KQ");
    }
};

// The grid's cells of every shipped step file of a revision folder, read as the profile's window reads them.
QList<std::pair<QString, GridTable>> ShippedStepFiles(const TableProfile& p, const QString& folder)
{
    QList<std::pair<QString, GridTable>> out;
    for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.ini")}, QDir::Files)) {
        GridTable t;
        if (!ReadGridFile(f.filePath(), GridFileKind::StepFile, p.stepFileMaxCols, t, nullptr, p.stepFileFormat,
                          p.stepCellFromFile))
            continue;
        if (FindColumn(t, QStringLiteral("Dwell")) > 0) out << std::pair(f.fileName(), t);
    }
    return out;
}

} // namespace

TEST(StepCellNumbers, OneNumberReadAsTyped)
{
    const struct {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"115", 115.0f}, {" 115.5 ", 115.5f}, {"-5", -5.0f}, {"+5", 5.0f}, {".5", 0.5f}, {"5.", 5.0f},
        {"1e2", 100.0f}, {"2.5E-1", 0.25f}, {"", std::nullopt}, {"  ", std::nullopt}, {"MAX", std::nullopt},
        {"1e", std::nullopt}, {"abc", std::nullopt}, {"--5", std::nullopt}, {"1 2", std::nullopt},
        {"1,5", 1.5f}, {"1,000", std::nullopt}, {"1,000.5", std::nullopt}, {"1.2.3", std::nullopt}, {"115;:VOLT:AC 300", std::nullopt},
        {"2;*RST", std::nullopt}, {"0x10", std::nullopt}, {"1e39", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt}, {"5V", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(StepCellNumber(QLatin1String(c.text)), c.value) << c.text;
    // The grid of a comma locale shows "2,5"; a point (a data sheet's notation) reads the same; both in
    // one text, a grouping point, or the point of "1.000" (one, or a thousand?) are no number.
    GermanLocale german;
    EXPECT_EQ(StepCellNumber(QStringLiteral("2,5")), 2.5f);
    EXPECT_EQ(StepCellNumber(QStringLiteral("2.5")), 2.5f);
    EXPECT_EQ(StepCellNumber(QStringLiteral("1,000")), 1.0f);
    EXPECT_EQ(StepCellNumber(QStringLiteral("1.000")), std::nullopt);
    EXPECT_EQ(StepCellNumber(QStringLiteral("1.000,5")), std::nullopt);
    EXPECT_EQ(StepCellNumber(QStringLiteral("1.000.000")), std::nullopt);
    EXPECT_EQ(StepCellNumber(QStringLiteral("5,0.5")), std::nullopt);
    EXPECT_EQ(StepCellNumber(QStringLiteral("1,2,3")), std::nullopt);
}

// The entry table over a step cell: a number typed in either notation goes into the lists with a point;
// a text with a grouping mark or the ambiguous "1.000" refuses the run, naming the cell.
TEST_F(StepCellReading, ACellIsReadAsTyped)
{
    const EntryCase voltage{
        "step table, Volt_A",
        [](const QString& typed) {
            RunTimeline timeline;
            bool phaseColumns = false;
            std::optional<StepCellProblem> problem;
            const std::vector<ListPoint> points =
                ReadListPoints(TwoRows(QStringLiteral("Volt_A"), typed), 1, 2, 3, 0, timeline, phaseColumns, &problem);
            if (problem) return QStringList{QStringLiteral("row %1, %2").arg(problem->row).arg(problem->column)};
            return QStringList{points.at(0).volt[0]};
        },
        [](double v) { return QStringList{FormatNumber(v, QStringLiteral("##0.0"))}; },
        [] { return QStringList{QStringLiteral("row 1, Volt_A")}; },
    };
    ExpectEntriesReadAsTyped({voltage}, [this] { SetUp(); });
}

TEST_F(StepCellReading, EachCellTheListsCarryIsANumberOrMaxOrItsRowAndColumnAreNamed)
{
    const struct {
        const char* title;
        const char* text;
        StepCellTakes takes;
    } refused[] = {
        {"Volt_A", "115;:VOLT:AC 300", StepCellTakes::Number}, {"VSlew_A", "MAX;*RST", StepCellTakes::NumberOrMax},
        {"FSlew", "MAX;OUTP OFF", StepCellTakes::NumberOrMax},  {"Loop", "2;*RST", StepCellTakes::Number},
        {"Volt_B", "1e", StepCellTakes::Number},                {"Volt_C", "abc", StepCellTakes::Number},
        {"VSlew_C", "--5", StepCellTakes::NumberOrMax},         {"Dwell", "0.5s", StepCellTakes::Number},
        {"Freq", "400;*RST", StepCellTakes::Number},            {"Link", "1;*RST", StepCellTakes::Number},
        {"PhsB", "abc", StepCellTakes::Number},                 {"PhsC", "1,2,3", StepCellTakes::Number},
        {"Volt_A", "1,000", StepCellTakes::Number},             {"VSlew_B", "MAXIMUM", StepCellTakes::NumberOrMax},
        {"Wave_A", "SIN;:VOLT:AC 300", StepCellTakes::WaveformName},
    };
    for (const auto& c : refused) {
        const std::optional<StepCellProblem> problem = FindStepCellProblem(TwoRows(QLatin1String(c.title), QLatin1String(c.text)), 1, 2, 3);
        ASSERT_TRUE(problem.has_value()) << c.title << " " << c.text;
        EXPECT_EQ(problem->row, 1) << c.title;
        EXPECT_EQ(problem->column, QLatin1String(c.title));
        EXPECT_EQ(problem->text, QLatin1String(c.text));
        EXPECT_EQ(problem->takes, c.takes) << c.title;
        EXPECT_TRUE(StepCellProblemMessage(*problem).startsWith(QStringLiteral("WARNING: Row 1, cell %1 holds \"%2\",\r\n")
                                                                     .arg(QLatin1String(c.title), QLatin1String(c.text))))
            << qPrintable(StepCellProblemMessage(*problem));
    }
    EXPECT_EQ(StepCellProblemMessage(*FindStepCellProblem(TwoRows("Volt_A", "abc"), 1, 2, 3)),
              QStringLiteral("WARNING: Row 1, cell Volt_A holds \"abc\",\r\nwhich is not a number. Correct the step table\r\n"
                             "first. Execution process will be aborted."));
    EXPECT_TRUE(StepCellProblemMessage(*FindStepCellProblem(TwoRows("FSlew", "abc"), 1, 2, 3))
                    .contains(QLatin1String("which is neither a number nor MAX.")));

    // Sound texts, empty cells, and every text of the trigger column.
    const struct {
        const char* title;
        const char* text;
    } sound[] = {
        {"FSlew", "max"}, {"VSlew_A", "Max"}, {"VSlew_B", " MAX "}, {"Volt_A", " 115 "}, {"Volt_B", "1e2"},
        {"Volt_C", "-5"}, {"Dwell", ""},      {"Loop", ""},         {"Link", ""},        {"Freq", ""},
        {"PhsB", ""},     {"Volt_A", ""},     {"VSlew_C", ""},      {"Trig", "abc"},     {"Trig", "1;*RST"},
        {"Wave_B", "sine"}, {"Volt_A", "1,5"},
    };
    for (const auto& c : sound)
        EXPECT_FALSE(FindStepCellProblem(TwoRows(QLatin1String(c.title), QLatin1String(c.text)), 1, 2, 3).has_value())
            << c.title << " " << c.text;

    // Cells the lists do not carry are not read: phases B and C in single phase, the frequency slew, the
    // waveforms and phase angles in DC, the Loop and Link of a row inside a linked group, rows outside
    // the range.
    EXPECT_FALSE(FindStepCellProblem(TwoRows("Volt_B", "abc"), 1, 2, 1).has_value());
    GridTable linked = TwoRows("Loop", "2;*RST", 2);
    linked.SetCell(1, 14, QStringLiteral("1"));
    linked.SetCell(2, 14, QStringLiteral("x"));
    EXPECT_FALSE(FindStepCellProblem(linked, 1, 2, 3).has_value());
    EXPECT_TRUE(FindStepCellProblem(linked, 2, 2, 3).has_value());
    EXPECT_FALSE(FindStepCellProblem(TwoRows("Volt_A", "abc", 2), 1, 1, 3).has_value());
    gOutputMode = ModeDc;
    for (const char* title : {"FSlew", "Wave_A", "PhsB"})
        EXPECT_FALSE(FindStepCellProblem(TwoRows(QLatin1String(title), QStringLiteral("abc")), 1, 2, 3).has_value()) << title;
    // The frequency's correction factor applies to DC voltages too.
    EXPECT_TRUE(FindStepCellProblem(TwoRows("Freq", "abc"), 1, 2, 3).has_value());
    EXPECT_TRUE(FindStepCellProblem(TwoRows("VSlew_A", "abc"), 1, 2, 3).has_value());
}

TEST_F(StepCellReading, TheFirstBadCellByRowThenColumnIsNamed)
{
    GridTable t = TwoRows("Dwell", "x", 2);
    t.SetCell(2, 3, QStringLiteral("y"));
    t.SetCell(2, 14, QStringLiteral("z"));   // the Link of row 2, read before its cells
    const std::optional<StepCellProblem> problem = FindStepCellProblem(t, 1, 2, 3);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->row, 2);
    EXPECT_EQ(problem->column, QStringLiteral("Volt_A"));
    // A column without a title is named by its number.
    t.titles[3].clear();
    EXPECT_EQ(FindStepCellProblem(t, 1, 2, 3)->column, QStringLiteral("column 3"));
}

TEST_F(StepCellReading, TheTimesAndTheRunReadTheSameNumbers)
{
    // "2.5" and "2,5" under German; a cell that is no number counts as an empty one in the times (the run
    // refuses it).
    GridTable t = TwoRows("Dwell", "2.5");
    t.SetCell(1, 13, QStringLiteral("2"));
    {
        GermanLocale german;
        t.SetCell(2, 12, QStringLiteral("1,5"));
        EXPECT_NEAR(TotalTestTime(t, 1, 2), 2.5 * 2 + 1.5, 1e-6);
        RunTimeline timeline;
        bool phases = false;
        const std::vector<ListPoint> points = ReadListPoints(t, 1, 2, 3, 0, timeline, phases);
        EXPECT_EQ(timeline.pointDwell[0], 2.5f);
        EXPECT_EQ(timeline.pointDwell[1], 1.5f);
        EXPECT_EQ(timeline.pointLoop[0], 2);
        EXPECT_FALSE(FindStepCellProblem(t, 1, 2, 3).has_value());
        // The voltage check reads "299.5" as the run sends it, not as 2995.
        t.SetCell(1, 3, QStringLiteral("299.5"));
        gVacLowMax = gVacHighMax = 300;
        int32_t row = -1;
        EXPECT_FALSE(CheckStepVoltages(t, row));
    }
    t.SetCell(1, 14, QStringLiteral("1;*RST"));
    EXPECT_EQ(LinkedRangeEnd(t, 1), 1);
    EXPECT_EQ(FindStepCellProblem(t, 1, 2, 3)->column, QStringLiteral("Link"));
}

// Every step file shipped with every revision of every standard passes, in AC and DC, under both locales.
TEST(StepCellsShipped, EveryShippedStepFilePasses)
{
    for (const bool german : {false, true}) {
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        for (const TableProfile* p : AllTableProfiles()) {
            qsizetype shipped = 0;
            for (const QString& revision : FixedRevisionItems(*p)) {
                const QString folder = QDir(ProgramFolder()).filePath(revision);
                if (!QFileInfo(folder).isDir()) continue;   // a revision listed as not available
                const QList<std::pair<QString, GridTable>> files = ShippedStepFiles(*p, folder);
                EXPECT_FALSE(files.isEmpty()) << qPrintable(revision);
                shipped += files.size();
                for (const auto& [name, table] : files) {
                    for (const int mode : {int(ModeAc), int(ModeDc)}) {
                        ResetProgramState();
                        gOutputMode = mode;
                        const std::optional<StepCellProblem> problem = FindStepCellProblem(table, 1, table.Rows(), 3);
                        EXPECT_FALSE(problem.has_value())
                            << qPrintable(revision) << "/" << qPrintable(name) << (german ? " German" : "") << ": "
                            << qPrintable(problem ? StepCellProblemMessage(*problem) : QString());
                    }
                }
            }
            EXPECT_GT(shipped, 0) << p->key;
        }
    }
}

namespace {

class StepCellRuns : public TablesWindowRig, public ::testing::WithParamInterface<const TableProfile*> {
protected:
    void SetUp() override
    {
        TablesWindowRig::SetUp();
        profile = GetParam();
        gPhaseMode = PhaseThree;
        gOutputOn = 1;
    }
    // A step file of kCellTitles (no description column), loaded into the window.
    void LoadFile(frmTestTables& w, const QList<QStringList>& rows)
    {
        const QString path = program.file(QStringLiteral("cells.ini"));
        QStringList titles = kCellTitles;
        titles.removeLast();
        QList<QStringList> cells;
        for (QStringList r : rows) {
            r.removeLast();
            cells << r;
        }
        WriteLines(path, TableFileLines(titles, cells, false, QStringLiteral("Steps")));
        ASSERT_TRUE(w.Engine().LoadTestSequenceFile(path));
    }
};

} // namespace

// The cells that once went out as 0 (or 1, or a default angle) refuse the run: one message naming row 1
// and the column, nothing of the run on the wire (the relay question would send "outp 1"). A clean file
// then runs: "MAX" as "max", an empty Dwell as 0, an empty Loop as 1, the trigger on only for 1.
TEST_P(StepCellRuns, ACellThatIsNoNumberRefusesTheRunBeforeAnythingIsSent)
{
    Connect();
    auto w = Open();
    const struct {
        const char* title;
        const char* text;
    } cases[] = {
        {"Volt_A", "115;:VOLT:AC 300"}, {"VSlew_A", "MAX;*RST"}, {"FSlew", "MAX;OUTP OFF"}, {"Loop", "2;*RST"},
        {"Volt_B", "1e"},               {"VSlew_C", "abc"},      {"Link", "--5"},           {"PhsC", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QStringList row = kSoundRow;
        row[kCellTitles.indexOf(QLatin1String(c.title))] = QLatin1String(c.text);
        LoadFile(*w, {row, kSoundRow});
        gOutputOn = 0;
        link.Source().ClearLog();
        ClearMsgBoxLog();
        w->cmdStart->click();
        EXPECT_TRUE(link.Source().Lines().isEmpty()) << qPrintable(link.Source().Lines().join(QLatin1Char('|')));
        ASSERT_EQ(Prompts().size(), 1) << qPrintable(Prompts().join(QLatin1Char('|')));
        EXPECT_TRUE(Prompts()[0].startsWith(QStringLiteral("WARNING: Row 1, cell %1 holds \"%2\"").arg(QLatin1String(c.title), QLatin1String(c.text))))
            << qPrintable(Prompts()[0]);
        EXPECT_EQ(w->Run().LastEnd(), TableRun::RunEnd::Refused);
        EXPECT_TRUE(w->cmdStart->isEnabled());
    }
    // The operator's grid: a dwell and a frequency typed with text after the number.
    for (const char* title : {"Dwell", "Freq"}) {
        QStringList row = kSoundRow;
        row[kCellTitles.indexOf(QLatin1String(title))] = QStringLiteral("0.5;*RST");
        LoadSteps(*w, kCellTitles, {row, kSoundRow});
        link.Source().ClearLog();
        ClearMsgBoxLog();
        w->cmdStart->click();
        EXPECT_TRUE(link.Source().Lines().isEmpty()) << title;
        EXPECT_TRUE(Prompts().value(0).startsWith(QStringLiteral("WARNING: Row 1, cell %1 holds").arg(QLatin1String(title))))
            << qPrintable(Prompts().value(0));
    }

    // A clean file under "Trig List": slews "MAX" and "max", row 1 with empty Dwell and Loop (a chunk of its
    // own), the trigger cells "1", "abc" and "2".
    w->optFuncStrobe->setChecked(true);
    QList<QStringList> rows{kSoundRow, kSoundRow, kSoundRow};
    rows[0][11] = rows[0][12] = QString();
    rows[1][1] = QStringLiteral("max");
    rows[0][16] = QStringLiteral("1");
    rows[1][16] = QStringLiteral("abc");
    rows[2][16] = QStringLiteral("2");
    LoadFile(*w, rows);
    gOutputOn = 1;
    link.Source().ClearLog();
    ClearMsgBoxLog();
    w->cmdStart->click();
    const QStringList lines = Lines(0);
    EXPECT_EQ(w->Run().LastEnd(), TableRun::RunEnd::Completed) << qPrintable(Prompts().join(QLatin1Char('|')));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:count 1;:list:repeat 0"))) << qPrintable(lines.join(QLatin1Char('|')));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:freq 400.0;:list:freq:slew max")));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:freq 400.0,400.0;:list:freq:slew max,max")));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:volt 115.0000;:list:volt:slew max")));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:dwell 0.0000")));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:dwell 0.0100,0.0100")));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:ttlt 1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:ttlt 0,0")));
}

INSTANTIATE_TEST_SUITE_P(Profiles, StepCellRuns, ::testing::ValuesIn(AllTableProfiles().begin(), AllTableProfiles().end()),
                         ProfileName);
