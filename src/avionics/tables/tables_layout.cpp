#include "avionics/tables/tables_layout.h"

#include <cstdlib>

std::optional<TablesLayout> ResizeTablesLayout(const TablesLayout& present, int width, int height, bool minimized,
                                               int userDataOffset)
{
    if (minimized || width <= 1000 || height <= present.grdTestNumbers.top) return std::nullopt;
    TablesLayout l = present;
    l.fraUserData.top = height - userDataOffset;
    LayoutRect& tab = l.tabSections;
    tab.width = std::abs(width - tab.left - 120);
    tab.height = std::abs(height - tab.top - l.statusBarHeight - l.fraUserData.height - 60);
    for (LayoutRect& page : l.pages) {
        page.width = std::abs(tab.width - 240);
        page.height = std::abs(tab.height - page.top);
    }
    auto fillPage = [](LayoutRect& grid, const LayoutRect& page) {
        grid.width = std::abs(page.width - 240);
        grid.height = std::abs(page.height - grid.top - 120);
    };
    fillPage(l.grdTestNumbers, l.pages[0]);
    fillPage(l.grdSettings, l.pages[1]);
    for (LayoutRect* r : {&l.txtTestFileHeader, &l.fraDescription, &l.fraTestStatus})
        r->width = std::abs(l.pages[1].width - r->left - 120);
    l.txtDescription.width = std::abs(l.fraDescription.width - 240);
    l.pgbProgressTest.width = std::abs(l.fraTestStatus.width - 360);
    l.pgbProgressStep.width = std::abs(l.fraTestStatus.width - 360);
    const LayoutRect& page2 = l.pages[2];
    l.txtObservations.width = std::abs(page2.width - 480);
    l.txtObservations.height = std::abs(page2.height - l.txtObservations.top - 240);
    l.tabLoadMeas = {120, 240, std::abs(page2.width - 240), std::abs(page2.height - 360)};
    l.measContent.clear();
    for (LayoutRect& frame : l.measFrames) {
        frame = {120, 600, std::abs(page2.width - 360), std::abs(page2.height - 840)};
        l.measContent.append({1080, 240, std::abs(frame.width - 1200), std::abs(frame.height - 360)});
    }
    return l;
}
