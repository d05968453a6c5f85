// What the operator's keyboard does in a grid: every cell that takes a number refuses what is none (a
// number, integer and spin cell, and a text cell of a number column) with the reason, keeping the cell, in
// either locale; Tab and Shift+Tab leave the grid at its last and first cells, Ctrl+Tab from any cell, also
// from an open editor. The keys come through the window system, as the operator's do.
#include "platform/widgets/entrynumber.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "common/gridkeys.h"
#include "common/testutil.h"
#include "common/windowcheck.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

const QString kGridKeysLead = QStringLiteral("User data entry out of range or invalid.\r\nNo change in settings made.\r\n");

// A grid of every kind of cell that takes a number, and a text column: row 1 holds a value in each.
void BuildNumberGrid(Grid& g, QChar mark)
{
    g.setMaxCols(6);
    g.setMaxRows(3);
    const QStringList heads{"Level", "Count", "Repeat", "Freq", "FSlew", "Note"};
    for (int c = 1; c <= 6; ++c) g.setText(0, c, heads[c - 1]);
    g.setDecimalChar(mark);
    g.setNumberCell(Grid::All, 1, 0, 1000, 2);
    g.setIntegerCell(Grid::All, 2, 0, 1000, false);
    g.setIntegerCell(Grid::All, 3, 0, 1000, true);
    g.setNumberColumn(4, true);
    g.setNumberColumn(5, true, {QStringLiteral("MAX")});
    g.setText(1, 1, QStringLiteral("5.5"));
    g.setText(1, 2, QStringLiteral("7"));
    g.setText(1, 3, QStringLiteral("8"));
    g.setText(1, 4, mark == u',' ? QStringLiteral("393,00") : QStringLiteral("393.00"));
    g.setText(1, 5, QStringLiteral("MAX"));
    g.setText(1, 6, QStringLiteral("n"));
}

// A window of a box, a grid and a button, shown and active.
struct GridKeysWindow {
    GridKeysWindow()
    {
        auto* lay = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        before->setAccessibleName(QStringLiteral("Before"));
        grid = new Grid(&window);
        grid->setAccessibleName(QStringLiteral("Steps"));
        grid->setMaxCols(2);
        grid->setMaxRows(3);
        grid->setNumberCell(Grid::All, 1, 0, 100, 1);
        after = new QPushButton(QStringLiteral("After"), &window);
        lay->addWidget(before);
        lay->addWidget(grid);
        lay->addWidget(after);
        window.show();
        QApplication::setActiveWindow(&window);
        ok = QTest::qWaitForWindowActive(&window, 5000);
    }
    // A key as the window system delivers it to the window (Shift+Tab comes as Backtab with Shift).
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window.windowHandle(), key, modifiers);
        ReleaseModifiersOnWindow(&window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // a closed editor goes
    }
    // The grid focused on a cell.
    void FocusCell(int row, int col)
    {
        grid->setFocus(Qt::OtherFocusReason);
        grid->setActiveCell(row, col);
        QCoreApplication::processEvents();
    }
    QWidget window;
    QLineEdit* before = nullptr;
    Grid* grid = nullptr;
    QPushButton* after = nullptr;
    bool ok = false;
};

} // namespace

// `abc`, `3,9,3` and the locale's ambiguous `1.000` / `1,000` are refused in every cell that takes a number,
// each with the reason, the cell kept and no cellEdited; the locale's own number and a column's word are
// taken, a text column takes anything.
TEST(GridKeys, EveryNumberCellRefusesWhatIsNoNumberInEitherLocale)
{
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "de_DE" : "C");
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        const QChar mark = german ? QChar(u',') : QChar(u'.');
        Grid g;
        BuildNumberGrid(g, mark);
        QSignalSpy edited(&g, &Grid::cellEdited);
        const QString ambiguous = german ? QStringLiteral("1.000") : QStringLiteral("1,000");
        const QString kept[] = {g.text(1, 1), g.text(1, 2), g.text(1, 3), g.text(1, 4), g.text(1, 5)};
        for (int col = 1; col <= 5; ++col) {
            for (const QString& typed : {QStringLiteral("abc"), QStringLiteral("3,9,3"), ambiguous}) {
                SCOPED_TRACE(QStringLiteral("column %1: %2").arg(col).arg(typed).toStdString());
                ClearMsgBoxLog();
                g.commitEdit(1, col, typed);
                ASSERT_EQ(MsgBoxLog().size(), 1);
                const QString also = col == 5 ? QStringLiteral(" It takes a number or \"MAX\".") : QString();
                EXPECT_EQ(MsgBoxLog()[0].prompt, kGridKeysLead + QStringLiteral("Row 1, column \"%1\": ").arg(g.text(0, col))
                                                     + EntryNumberRefusal(typed, mark) + also);
                EXPECT_TRUE(MsgBoxLog()[0].noWait);
                EXPECT_EQ(g.text(1, col), kept[col - 1]);
            }
        }
        EXPECT_EQ(edited.count(), 0);
        // What each column takes.
        ClearMsgBoxLog();
        const QString half = german ? QStringLiteral("2,5") : QStringLiteral("2.5");
        g.commitEdit(1, 4, half);
        g.commitEdit(1, 5, QStringLiteral("max"));
        g.commitEdit(2, 5, QStringLiteral("12"));
        g.commitEdit(1, 6, QStringLiteral("abc"));
        g.commitEdit(1, 2, QStringLiteral("40"));
        g.commitEdit(1, 4, QString());
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << LoggedPrompts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(g.text(1, 5), QStringLiteral("max"));
        EXPECT_EQ(g.text(2, 5), QStringLiteral("12"));
        EXPECT_EQ(g.text(1, 6), QStringLiteral("abc"));
        EXPECT_EQ(g.text(1, 2), QStringLiteral("40"));
        EXPECT_EQ(g.text(1, 4), QString());
        EXPECT_EQ(edited.count(), 6);
        // The column back to text takes anything.
        g.setNumberColumn(4, false);
        g.commitEdit(1, 4, QStringLiteral("abc"));
        EXPECT_EQ(g.text(1, 4), QStringLiteral("abc"));
    }
}

// The spin cell's own editor: what the operator types reaches the grid's rule (the box used to drop "abc"
// without a word and read "3,9,3" as 39); a spin of its buttons is taken.
TEST(GridKeys, TheSpinEditorPassesWhatWasTypedToTheRule)
{
    GridKeysWindow rig;
    ASSERT_TRUE(rig.ok);
    Grid& g = *rig.grid;
    g.setIntegerCell(Grid::All, 2, 0, 100, true);
    g.setText(1, 2, QStringLiteral("8"));
    // The cell's editor opened, its text replaced by `typed` key by key.
    const auto type = [&](const QString& typed) -> QSpinBox* {
        ClearMsgBoxLog();
        rig.FocusCell(1, 2);
        g.editItem(g.item(0, 1));
        auto* spin = g.viewport()->findChild<QSpinBox*>();
        if (!spin) return nullptr;
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        return spin;
    };
    for (const char* typed : {"abc", "3,9,3", "1,000"}) {
        SCOPED_TRACE(typed);
        ASSERT_NE(type(QLatin1String(typed)), nullptr);
        rig.Key(Qt::Key_Return);
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog()[0].prompt.toStdString(),
                  (kGridKeysLead + QStringLiteral("Row 1, column \"2\": ") + EntryNumberRefusal(QLatin1String(typed), u'.')).toStdString());
        EXPECT_EQ(g.text(1, 2), QStringLiteral("8"));
    }
    QSpinBox* spin = type(QStringLiteral("12"));
    ASSERT_NE(spin, nullptr);
    QTest::keyClick(spin, Qt::Key_Up);
    rig.Key(Qt::Key_Return);
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_EQ(g.text(1, 2), QStringLiteral("13"));
}

// Tab goes through the cells and, on the last one, on to the next control; Shift+Tab from the first cell to
// the previous one; Ctrl+Tab and Ctrl+Shift+Tab leave from any cell; a hidden last column does not hold the
// keyboard; Tab out of an editor on the last cell commits the entry and leaves.
TEST(GridKeys, TabLeavesTheGridAtItsEdges)
{
    GridKeysWindow rig;
    ASSERT_TRUE(rig.ok);
    Grid& g = *rig.grid;
    rig.FocusCell(2, 1);
    rig.Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &g);
    EXPECT_EQ(g.activeRow(), 2);
    EXPECT_EQ(g.activeCol(), 2);
    rig.FocusCell(3, 2);
    rig.Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rig.after);
    rig.Key(Qt::Key_Backtab, Qt::ShiftModifier);   // back into the grid, where it was
    EXPECT_EQ(QApplication::focusWidget(), &g);
    rig.FocusCell(1, 1);
    rig.Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), rig.before);

    rig.FocusCell(2, 1);
    rig.Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), rig.after);
    rig.FocusCell(2, 1);
    rig.Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), rig.before);

    g.setColHidden(2, true);
    rig.FocusCell(3, 1);
    rig.Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rig.after);
    g.setColHidden(2, false);

    // An editor opened by typing on the last cell: Tab commits what was typed and leaves.
    rig.FocusCell(3, 2);
    rig.Key(Qt::Key_7);
    ASSERT_NE(g.viewport()->findChild<QLineEdit*>(), nullptr);
    ASSERT_TRUE(g.viewport()->isAncestorOf(QApplication::focusWidget()));
    rig.Key(Qt::Key_Tab);
    EXPECT_EQ(g.text(3, 2), QStringLiteral("7"));
    EXPECT_EQ(QApplication::focusWidget(), rig.after);
    // The same backwards from the first cell; a refused entry keeps the cell and the keyboard still leaves.
    ClearMsgBoxLog();
    g.setText(1, 1, QStringLiteral("4"));
    rig.FocusCell(1, 1);
    rig.Key(Qt::Key_A);
    rig.Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(g.text(1, 1), QStringLiteral("4.0"));
    EXPECT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), rig.before) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);   // nothing held into the next test
}

// The window check's Tab rule: a table that goes round its cells keeps the keyboard and fails; a grid passes,
// and the check leaves its active cell and the window's focus as they were.
TEST(GridKeys, TheWindowCheckFindsATableThatKeepsTheKeyboard)
{
    {
        QWidget w;
        auto* lay = new QVBoxLayout(&w);
        auto* table = new QTableWidget(3, 2, &w);
        table->setObjectName(QStringLiteral("tblRound"));
        table->setAccessibleName(QStringLiteral("Round"));
        table->setHorizontalHeaderLabels({QStringLiteral("A1"), QStringLiteral("B1")});
        lay->addWidget(table);
        lay->addWidget(new QPushButton(QStringLiteral("Next"), &w));
        const std::vector<QString> problems = CheckWindow(&w);
        bool forward = false, back = false;
        for (const QString& p : problems) {
            forward = forward || (p.contains(QLatin1String("tblRound")) && p.contains(QLatin1String("Tab on its last cell")));
            back = back || (p.contains(QLatin1String("tblRound")) && p.contains(QLatin1String("Shift+Tab on its first cell")));
        }
        EXPECT_TRUE(forward && back) << (problems.empty() ? std::string("no problem") : problems.front().toStdString());
    }
    GridKeysWindow rig;
    ASSERT_TRUE(rig.ok);
    rig.FocusCell(2, 1);
    rig.before->setFocus(Qt::OtherFocusReason);
    QSignalSpy moved(rig.grid, &Grid::leaveCell);
    for (const QString& p : CheckWindow(&rig.window)) EXPECT_FALSE(p.contains(QLatin1String("Tab"))) << p.toStdString();
    EXPECT_EQ(rig.grid->activeRow(), 2);
    EXPECT_EQ(rig.grid->activeCol(), 1);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(QApplication::focusWidget(), rig.before);
}

// A grid file is not written with a cell that takes a number holding none (as a file read in may leave a
// cell): the error names the cell and no file is left; a locked cell (a result reading "n/a") is no entry
// and is written as it stands.
TEST(GridKeys, AGridFileIsNotWrittenWithANonNumberInANumberCell)
{
    TempDir dir;
    Grid g;
    BuildNumberGrid(g, u'.');
    const QString path = dir.file(QStringLiteral("steps.grd"));
    const struct {
        int col;
        const char* text;
    } cases[] = {{1, "abc"}, {2, "x7"}, {4, "3,9,3"}, {5, "fast"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        g.clearAllTexts();
        BuildNumberGrid(g, u'.');
        g.setText(2, c.col, QLatin1String(c.text));
        QString error;
        EXPECT_FALSE(g.saveFile(path, false, &error));
        EXPECT_EQ(error, QStringLiteral("Row 2, column \"%1\" holds \"%2\", which is not a number. The file was not saved: "
                                        "correct the cell first.").arg(g.text(0, c.col), QLatin1String(c.text)));
        EXPECT_FALSE(QFile::exists(path));
    }
    g.clearAllTexts();
    BuildNumberGrid(g, u'.');
    g.setText(2, 6, QStringLiteral("any note"));
    g.setText(3, 1, QStringLiteral("n/a"));
    g.setLocked(3, 1, true);
    QString error;
    EXPECT_TRUE(g.saveFile(path, false, &error)) << error.toStdString();
    Grid back;
    ASSERT_TRUE(back.loadFile(path));
    EXPECT_EQ(back.text(3, 1), QStringLiteral("n/a"));
}
