// Step and test times, and durations as the progress display shows them.
#include "avionics/tables/steptiming.h"
#include "tablesrig.h"

namespace {

// A step table of Dwell, Loop and Link columns (and a text column), one row per entry.
GridTable Steps(const QList<QStringList>& rows, const QStringList& titles = {"Volt_A", "Dwell", "Loop", "Link"})
{
    GridTable t;
    t.Resize(int(rows.size()), int(titles.size()));
    for (int c = 1; c <= t.Cols(); ++c) t.titles[c] = titles[c - 1];
    for (int r = 1; r <= t.Rows(); ++r)
        for (int c = 1; c <= t.Cols() && c <= rows[r - 1].size(); ++c) t.SetCell(r, c, rows[r - 1][c - 1]);
    return t;
}

} // namespace

TEST(StepTiming, FormatDuration)
{
    const std::pair<int32_t, const char*> cases[] = {
        {0, "000:00:00:00"},     {59, "000:00:00:59"},    {3723, "000:01:02:03"},
        {86399, "000:23:59:59"}, {86400, "001:00:00:00"}, {90061, "001:01:01:01"},
        {129600, "001:12:00:00"}, {-61, "-000:00:01:01"},
    };
    for (const auto& [s, text] : cases) EXPECT_EQ(FormatDuration(s), QLatin1String(text)) << s;
    EXPECT_EQ(ProgressText(QStringLiteral("Complete test: "), 0, 100),
              QStringLiteral("Complete test: 000:00:00:00 / 000:00:01:40"));
    EXPECT_EQ(ProgressText(QStringLiteral("Active step: "), 2.5, 3), QStringLiteral("Active step: 000:00:00:02 / 000:00:00:03"));
}

TEST(StepTiming, TotalsAndStepTimesOfRows)
{
    struct Case {
        const char* what;
        QList<QStringList> rows;
        int first, last;
        double total;
    };
    const Case cases[] = {
        {"dwell x loop", {{"", "2.5", "4", ""}}, 1, 1, 10},
        {"link group", {{"", "1", "3", "2"}, {"", "2", "9", ""}, {"", "4", "9", ""}, {"", "1", "1", ""}}, 1, 4, 22},
        {"empty dwell", {{"", "", "", ""}}, 1, 1, 0.001},
        {"loop 0", {{"", "5", "0", ""}, {"", "1", "", ""}}, 1, 2, 1},
        {"negative link", {{"", "2", "1", "-3"}, {"", "1", "1", ""}}, 1, 2, 3},
        {"link past the end", {{"", "1", "1", ""}, {"", "1", "2", "5"}, {"", "3", "1", ""}}, 1, 3, 9},
        {"texts that are no number", {{"", "2", "x", "y"}, {"", "1", "", ""}}, 1, 2, 3},
        {"last beyond the table", {{"", "1", "1", ""}}, 1, 50, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TotalTestTime(Steps(c.rows), c.first, c.last), c.total, 1e-6) << c.what;

    const GridTable t = Steps({{"", "2.5", "4", ""}, {"", "1", "0", "2"}, {"", "2", "", ""}, {"", "", "", "-1"}});
    EXPECT_EQ(StepTimeText(t, 1), QStringLiteral("Selected step: 000:00:00:00 / 000:00:00:10"));
    EXPECT_EQ(StepTimeText(t, 2), QStringLiteral("Selected step: 000:00:00:00 / 000:00:00:03"));
    EXPECT_EQ(StepTimeText(t, 4), QStringLiteral("Selected step: 000:00:00:00 / 000:00:00:00"));
    EXPECT_EQ(LinkedRangeEnd(t, 2), 4);
    EXPECT_EQ(LinkedRangeEnd(t, 4), 4);
    EXPECT_EQ(LinkedRangeEnd(Steps({{"", "1", "1", "7"}, {"", "1", "1", ""}}), 1), 2);
    EXPECT_EQ(StepTimeText(Steps({{"1"}}, {"Volt_A"}), 1), QStringLiteral("Selected step: 00:00:00 / 00:00:00"));
}

TEST(StepTiming, MissingColumnsReadAsEmptyCells)
{
    EXPECT_NEAR(TotalTestTime(Steps({{"1", "2"}, {"1", "3"}}, {"Volt_A", "Dwell"}), 1, 2), 5, 1e-6);
    EXPECT_NEAR(TotalTestTime(Steps({{"1"}, {"1"}}, {"Volt_A"}), 1, 2), 0.002, 1e-9);
    EXPECT_EQ(LinkedRangeEnd(Steps({{"1"}}, {"Volt_A"}), 1), 1);
}

TEST(StepTiming, CommaLocaleReadsTheGridsNumbers)
{
    GermanLocale german;
    EXPECT_NEAR(TotalTestTime(Steps({{"", "2,5", "4", ""}}), 1, 1), 10, 1e-6);
    EXPECT_EQ(FindColumn(Steps({{""}}, {"Trigger", "Trig"}), QStringLiteral("trig")), 1);
}
