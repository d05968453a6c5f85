// List transient files (".trl"). A refused file leaves the table cleared. A file that is read goes on as the
// window takes it: shown in the window's grid, read back from the grid at the run's start, and checked as
// the run checks it (the points, then the download); what passes downloads only numbers a source takes
// (at most kGridNumberMax in magnitude), "max" and waveform names.
#include "fuzzsupport.h"
#include "platform/widgets/grid.h"
#include "platform/system/leadingnumber.h"
#include "transients/rawlist_logic.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    RawListSettings settings;
    static ListData lists;
    ClearListData(lists);
    QString error;
    if (!ParseTrlFile(fuzz::Bytes(data, size), settings, lists, &error)) {
        // A refused file leaves nothing of it in the table: every cell the 0 of a cleared table.
        for (int list = 1; list <= kRawLists; ++list)
            for (int row = 0; row <= kRawListPoints; ++row)
                if (!(lists.at(list, row) == ListCell::FromInteger(0))) std::abort();
        return 0;
    }
    TrlFileData(settings, lists);
    static const QRegularExpression value(
        QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]+(\\.[0-9]+)?|max|[A-Za-z0-9_]{1,12}")));
    RawListContext ctx;
    ctx.advanced = true;
    ctx.threePhase = true;
    settings.select = {true, true, true, true};
    settings.trigAssigned = true;
    // The window's grid: the lists as it shows them, and as a run reads them back.
    static Grid* grid = [] {
        auto* g = new Grid;
        g->setMaxCols(kRawLists);
        g->setMaxRows(kRawListPoints);
        return g;
    }();
    grid->clearAllTexts();
    FillGridFromLists(*grid, lists);
    static ListData shown;
    ClearListData(shown);
    ReadGridToLists(*grid, shown, ctx);
    if (!CheckListPoints(shown, settings, ctx).isEmpty() || !CheckDownload(shown, settings, ctx).isEmpty()) return 0;
    for (int list = 1; list <= kRawLists; ++list) {
        const QString command = BuildListCommand(shown, list, ctx);
        const QString head = ListCommandText(list, ctx) + QLatin1Char(' ');
        if (!command.startsWith(head)) std::abort();
        const QString points = command.mid(head.size());
        if (points.isEmpty()) continue;
        // A function point read from the file as a number goes as the number it is (no separator in it).
        for (const QString& v : points.split(QLatin1Char(','))) {
            if (!value.match(v).hasMatch() && !(IsFunctionList(list) && IsPointNumber(v))) std::abort();
            if (!IsFunctionList(list) && v != QLatin1String("max") && !(std::fabs(LeadingNumber(v)) <= kGridNumberMax))
                std::abort();
        }
    }
    return 0;
}
