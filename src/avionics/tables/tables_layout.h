#pragma once
// The test-table window's layout after a resize, as a function of the window's inner size and the
// controls' present places. All lengths are twips; every computed width and height is taken as its
// absolute value, so a very small window never gives a control a negative size. The window converts
// from and to its pixels and applies the result (then makes the harmonic tables' columns equal).
#include <QList>
#include <array>
#include <optional>

struct LayoutRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const LayoutRect&) const = default;
};

struct TablesLayout {
    LayoutRect fraUserData;                  // the "User Data:" frame
    LayoutRect tabSections;                  // the main tabs
    int statusBarHeight = 0;                 // StatusBar1 (read only)
    std::array<LayoutRect, 3> pages;         // fraTestMode 0..2, the pages of the main tabs
    LayoutRect grdTestNumbers;               // page 0
    LayoutRect grdSettings;                  // page 1
    LayoutRect txtTestFileHeader, fraDescription, fraTestStatus;   // page 1
    LayoutRect txtDescription;               // in fraDescription
    LayoutRect pgbProgressTest, pgbProgressStep;                   // in fraTestStatus
    LayoutRect txtObservations, tabLoadMeas; // page 2
    QList<LayoutRect> measFrames;            // fraMeas items 2 to the last, on page 2
    // Out only: the place of each phase's graph or harmonic table in measFrames[i] (the current graphs
    // in item 2, the spectrum graphs in item 3, the harmonic tables in item 4).
    QList<LayoutRect> measContent;
    bool operator==(const TablesLayout&) const = default;
};

// The layout for an inner size of `width` x `height` twips, from the present one. Nothing (no value)
// while the window is minimized, when the width is 1000 or less, or when the height is not above the
// top of the test table.
// `userDataOffset`: the "User Data:" frame's top below the inner height (the profile's userDataFrameOffset).
std::optional<TablesLayout> ResizeTablesLayout(const TablesLayout& present, int width, int height, bool minimized,
                                               int userDataOffset = 1425);
