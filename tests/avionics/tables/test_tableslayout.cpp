// The test-table window's layout after a resize.
#include "avionics/tables/tables_layout.h"

#include <gtest/gtest.h>

namespace {

// A designed layout (twips) with two measurement frames.
TablesLayout Designed()
{
    // Positions and sizes are chosen so that left, top, width and height differ enough to show
    // which designed value a rule used. The page top of 400, for instance, reappears as 7320 - 400
    // = 6920.
    TablesLayout l;
    l.fraUserData = {120, 7000, 9000, 1200};
    l.tabSections = {120, 120, 9000, 6500};
    l.statusBarHeight = 300;
    l.pages = {LayoutRect{120, 400, 8700, 6000}, LayoutRect{120, 400, 8700, 6000}, LayoutRect{120, 400, 8700, 6000}};
    l.grdTestNumbers = {120, 1500, 8400, 4000};
    l.grdSettings = {120, 600, 8400, 3000};
    l.txtTestFileHeader = {240, 120, 6000, 300};
    l.fraDescription = {240, 3700, 6000, 800};
    l.fraTestStatus = {240, 4600, 6000, 1200};
    l.txtDescription = {120, 240, 5700, 400};
    l.pgbProgressTest = {180, 300, 5600, 200};
    l.pgbProgressStep = {180, 700, 5600, 200};
    l.txtObservations = {240, 4000, 8000, 1500};
    l.tabLoadMeas = {120, 240, 8400, 5600};
    // Both frames get odd and differing rectangles on purpose, so the common rectangle expected
    // after the resize cannot come from the design.
    l.measFrames = {LayoutRect{1, 2, 3, 4}, LayoutRect{5, 6, 7, 8}};
    return l;
}

} // namespace

TEST(TablesLayout, EveryRuleOfTheResize)
{
    const std::optional<TablesLayout> got = ResizeTablesLayout(Designed(), 12000, 9000, false);
    ASSERT_TRUE(got);
    const TablesLayout& l = *got;
    EXPECT_EQ(l.fraUserData, (LayoutRect{120, 9000 - 1425, 9000, 1200}));
    // 12000 - 120 - 120; 9000 - 120 - 300 - 1200 - 60.
    EXPECT_EQ(l.tabSections, (LayoutRect{120, 120, 11760, 7320}));
    // A page is derived from the new section tab: 11760 less 120 on both sides is 11520, and 7320
    // less the page's top of 400 is 6920.
    for (const LayoutRect& page : l.pages) EXPECT_EQ(page, (LayoutRect{120, 400, 11520, 6920}));
    // Both grids fill their page down to a margin of 120: 6920 - 1500 - 120 = 5300 here, 6920 -
    // 600 - 120 = 6200 for the settings.
    EXPECT_EQ(l.grdTestNumbers, (LayoutRect{120, 1500, 11280, 5300}));
    EXPECT_EQ(l.grdSettings, (LayoutRect{120, 600, 11280, 6200}));
    EXPECT_EQ(l.txtTestFileHeader, (LayoutRect{240, 120, 11160, 300}));
    EXPECT_EQ(l.fraDescription, (LayoutRect{240, 3700, 11160, 800}));
    EXPECT_EQ(l.fraTestStatus, (LayoutRect{240, 4600, 11160, 1200}));
    // Controls inside a frame follow the frame's new width, not the page's: 11160 - 2 * 120 =
    // 10920, and 11160 - 2 * 180 = 10800 for the bars.
    EXPECT_EQ(l.txtDescription, (LayoutRect{120, 240, 10920, 400}));
    EXPECT_EQ(l.pgbProgressTest, (LayoutRect{180, 300, 10800, 200}));
    EXPECT_EQ(l.pgbProgressStep, (LayoutRect{180, 700, 10800, 200}));
    EXPECT_EQ(l.txtObservations, (LayoutRect{240, 4000, 11040, 2680}));
    EXPECT_EQ(l.tabLoadMeas, (LayoutRect{120, 240, 11280, 6560}));
    ASSERT_EQ(l.measFrames.size(), 2);
    // The designed layout leaves the content rectangles empty, so the resize has to create one per
    // frame; the loop below would otherwise index past the end.
    ASSERT_EQ(l.measContent.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(l.measFrames[i], (LayoutRect{120, 600, 11160, 6080}));
        EXPECT_EQ(l.measContent[i], (LayoutRect{1080, 240, 9960, 5720}));
    }
}

TEST(TablesLayout, NothingWhenMinimizedNarrowOrLowAndNoNegativeSizes)
{
    const TablesLayout d = Designed();
    EXPECT_FALSE(ResizeTablesLayout(d, 12000, 9000, true));
    EXPECT_FALSE(ResizeTablesLayout(d, 1000, 9000, false));
    EXPECT_FALSE(ResizeTablesLayout(d, 0, 9000, false));
    EXPECT_FALSE(ResizeTablesLayout(d, 12000, 1500, false));   // not above the test table's top
    // Both limits are exclusive: 1000 wide or 1500 high yields nothing, one twip more yields a
    // layout.
    ASSERT_TRUE(ResizeTablesLayout(d, 1001, 1501, false));

    // A small window: sizes are the absolute values of the rules.
    const TablesLayout l = *ResizeTablesLayout(d, 1001, 1501, false);
    EXPECT_EQ(l.tabSections.width, 761);
    EXPECT_EQ(l.tabSections.height, 179);   // |1501 - 120 - 300 - 1200 - 60|
    EXPECT_EQ(l.pages[0].height, 221);      // |179 - 400|
    // Only sizes are made absolute; the top is the plain difference 1501 - 1425.
    EXPECT_EQ(l.fraUserData.top, 76);
}
