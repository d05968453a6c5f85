#pragma once
// The keyboard leaving a grid of a shown window, as the operator's keys come: through the window system.
#include "platform/widgets/entrynumber.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

// The modifier keys released as the window system says it: a key click with a modifier leaves the program
// believing it held (QGuiApplication::keyboardModifiers), which a later selection would take as Shift-extend.
inline void ReleaseModifiersOnWindow(QWidget* window)
{
    QTest::keyRelease(window->windowHandle(), Qt::Key_Shift, Qt::NoModifier);
    QCoreApplication::processEvents();
}

// Tab (`next`) or Shift+Tab, delivered to the window as the window system delivers the key (Shift+Tab as
// Backtab with Shift).
inline void PressTabOnWindow(QWidget* window, bool next)
{
    QTest::keyClick(window->windowHandle(), next ? Qt::Key_Tab : Qt::Key_Backtab, next ? Qt::NoModifier : Qt::ShiftModifier);
    ReleaseModifiersOnWindow(window);
}

// Whether Tab on the grid's last shown cell takes the focus to a control of the window outside the grid from
// which Shift+Tab comes back into it (the next control), and Shift+Tab on its first shown cell to one from
// which Tab comes back (the previous control). Shows and activates the window.
inline ::testing::AssertionResult TabLeavesGridToItsNeighbours(QWidget* window, Grid* grid)
{
    window->show();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window, 5000)) return ::testing::AssertionFailure() << "the window is not active";
    const auto inside = [grid](QWidget* w) { return w && (w == grid || grid->isAncestorOf(w)); };
    const auto name = [](QWidget* w) { return w ? (w->objectName().isEmpty() ? std::string(w->metaObject()->className())
                                                                                : w->objectName().toStdString())
                                                : std::string("nothing"); };
    int lastRow = grid->maxRows(), lastCol = grid->maxCols(), firstRow = 1, firstCol = 1;
    while (lastRow > 1 && grid->isRowHidden(lastRow)) --lastRow;
    while (lastCol > 1 && grid->isColHidden(lastCol)) --lastCol;
    while (firstRow < lastRow && grid->isRowHidden(firstRow)) ++firstRow;
    while (firstCol < lastCol && grid->isColHidden(firstCol)) ++firstCol;
    for (const bool next : {true, false}) {
        const char* key = next ? "Tab on the last cell" : "Shift+Tab on the first cell";
        grid->setFocus(Qt::OtherFocusReason);
        grid->setActiveCell(next ? lastRow : firstRow, next ? lastCol : firstCol);
        QCoreApplication::processEvents();
        if (QApplication::focusWidget() != grid) return ::testing::AssertionFailure() << "the grid takes no focus";
        PressTabOnWindow(window, next);
        QWidget* const neighbour = QApplication::focusWidget();
        if (inside(neighbour) || !neighbour || neighbour->window() != window)
            return ::testing::AssertionFailure() << key << " left the focus on " << name(neighbour);
        PressTabOnWindow(window, !next);
        if (!inside(QApplication::focusWidget()))
            return ::testing::AssertionFailure() << key << " went to " << name(neighbour) << ", which is not the grid's neighbour: "
                                                 << (next ? "Shift+Tab" : "Tab") << " from it goes to " << name(QApplication::focusWidget());
    }
    return ::testing::AssertionSuccess();
}

// `abc`, `3,9,3` and the locale's ambiguous `1.000` (under a comma) or `1,000` (under a point), committed into a
// cell as its editor commits them: each refused with one box giving the reason read with the locale's mark,
// the cell keeping its text.
inline ::testing::AssertionResult GridCellRefusesNonNumbers(Grid& grid, int row, int col)
{
    const QChar mark = LocaleDecimalMark();
    const QString kept = grid.text(row, col);
    const QString ambiguous = mark == u',' ? QStringLiteral("1.000") : QStringLiteral("1,000");
    for (const QString& typed : {QStringLiteral("abc"), QStringLiteral("3,9,3"), ambiguous}) {
        ClearMsgBoxLog();
        grid.commitEdit(row, col, typed);
        if (MsgBoxLog().size() != 1)
            return ::testing::AssertionFailure() << typed.toStdString() << ": " << MsgBoxLog().size() << " boxes";
        if (!MsgBoxLog()[0].prompt.contains(EntryNumberRefusal(typed, mark)))
            return ::testing::AssertionFailure() << typed.toStdString() << ": the box says " << MsgBoxLog()[0].prompt.toStdString();
        if (grid.text(row, col) != kept)
            return ::testing::AssertionFailure() << typed.toStdString() << ": the cell became " << grid.text(row, col).toStdString();
    }
    ClearMsgBoxLog();
    return ::testing::AssertionSuccess();
}

// Writes the grid file of `grid` as an outside program or an older version may have written it: as it stands,
// also with a cell that takes a number holding none (which Grid::saveFile refuses to write).
inline bool WriteOutsideGridFile(const Grid& grid, const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(grid.toFileData()) >= 0;
}
