#include "compliance/services/gridcaption.h"

#include "platform/widgets/grid.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>

double CaptionWidth(const Grid& grid, int col)
{
    if (col < 1 || col > grid.maxCols()) return 0;
    const QHeaderView* header = grid.horizontalHeader();
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.text = grid.text(0, col);
    opt.section = col - 1;
    opt.orientation = Qt::Horizontal;
    opt.fontMetrics = header->fontMetrics();
    const int px = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), header).width();
    // Grid::setColWidth gives a column its characters' pixels and 6 more.
    const int charWidth = std::max(1, grid.fontMetrics().averageCharWidth());
    return double(std::max(0, px - 6)) / charWidth;
}
