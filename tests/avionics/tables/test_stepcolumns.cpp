// The step grid: a table shown in a grid and read back, its look, and the column operations.
#include "avionics/tables/stepcolumns.h"
#include "platform/widgets/grid.h"
#include "tablesrig.h"

namespace {

GridTable FourteenColumns()
{
    GridTable t;
    t.Resize(2, 14);
    const QStringList titles{"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "PhsB", "Wave_B",
                             "Volt_C", "Trigger", "Trig", "Dwell", "Notes", "Description"};
    for (int c = 1; c <= 14; ++c) {
        t.titles[c] = titles[c - 1];
        t.widths[c] = 5 + c;
        t.SetCell(1, c, QStringLiteral("r1c%1").arg(c));
    }
    return t;
}

} // namespace

TEST(StepColumns, TableShownInAGridReadsBack)
{
    Grid grid;
    grid.resize(900, 300);
    grid.show();
    const GridTable t = FourteenColumns();
    ShowTableInGrid(grid, t);
    EXPECT_FALSE(grid.isHidden());
    const GridTable back = TableFromGrid(grid);
    EXPECT_EQ(back.titles, t.titles);
    EXPECT_EQ(back.rows, t.rows);
    for (int c = 1; c <= 14; ++c) EXPECT_NEAR(back.widths[c], t.widths[c], 0.6) << c;

    EXPECT_EQ(FindColumn(grid, QStringLiteral("trig")), 10);
    EXPECT_EQ(FindColumn(grid, QStringLiteral("Link")), 0);
    ShowPhaseBCColumns(grid, false);
    for (int c = 1; c <= 14; ++c) EXPECT_EQ(grid.isColHidden(c), c >= 6 && c <= 11) << c;
    ShowPhaseBCColumns(grid, true);
    ShowFrequencyColumns(grid, false);
    HideLastColumn(grid);
    for (int c = 1; c <= 14; ++c) EXPECT_EQ(grid.isColHidden(c), c <= 2 || c == 14) << c;

    ClearGrid(grid);
    EXPECT_EQ(grid.maxRows(), 2);
    EXPECT_EQ(grid.text(0, 3), QStringLiteral("Volt_A"));
    EXPECT_EQ(grid.text(1, 3), QString());

    EqualColumnWidths(grid);
    EXPECT_NEAR(grid.colWidth(1), grid.colWidth(14), 1.0);

    ShowTestTableInGrid(grid, t);
    EXPECT_EQ(grid.format(1, 2).align, Qt::AlignCenter);
    EXPECT_EQ(grid.format(1, 3).align & Qt::AlignHCenter, 0);
    EXPECT_EQ(grid.activeRow(), 1);
}

TEST(StepColumns, LookOfAStepTable)
{
    const GridTable t = FourteenColumns();
    const StepGridLook list = StepGridPresentation(t, false, false);
    EXPECT_EQ(list.back[1], kLightCyan);
    EXPECT_EQ(list.back[6], kLightYellow);
    EXPECT_EQ(list.back[7], kLightYellow);   // PhsB
    EXPECT_EQ(list.back[12], kLightCyan);
    EXPECT_EQ(list.back[13], kLightCyan);
    EXPECT_EQ(list.back[10], kLightYellow);  // the first title beginning with "Trig"
    EXPECT_FALSE(list.back[3].isValid());
    EXPECT_EQ(list.align[12], Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(list.align[13], Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_FALSE(list.hidden[1]);
    EXPECT_FALSE(list.hidden[13]);
    EXPECT_TRUE(list.hidden[14]);

    const StepGridLook bot = StepGridPresentation(t, true, true);
    EXPECT_TRUE(bot.hidden[1]);
    EXPECT_TRUE(bot.hidden[2]);
    EXPECT_TRUE(bot.hidden[10]);
    EXPECT_EQ(bot.back[10], QColor(Qt::white));
}
