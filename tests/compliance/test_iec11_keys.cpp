// The 4-11 Test Levels grid at the keyboard, with keys through the window system: a level or a duration
// typed as no number is refused with the reason in either locale (the spin cell of the level included) and
// the cell keeps its value; Tab and Shift+Tab leave the grid for the controls beside it.
#include "common/gridkeys.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "compliance/iec11rig.h"
#include "platform/widgets/entrynumber.h"

#include <QTabWidget>

namespace {

class Iec11Keys : public Iec11Rig {
protected:
    // Types `text` into the active cell key by key and enters it, through the window.
    static void TypeAndEnter(QWidget* window, const QString& text)
    {
        for (const QChar c : text) QTest::keyClick(window->windowHandle(), c.toLatin1());
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(Iec11Keys, TypedLevelsThatAreNoNumbersAreRefusedWithTheReason)
{
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "de_DE" : "C");
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        gDecimalChar = german ? 44 : 46;
        frmIEC11 w;
        w.TabStrip1->setCurrentIndex(1);
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 5000));
        Grid& g = *w.grdSequence;
        Row(w, 1, {"40", "10"});
        const QString kept[] = {g.text(1, 1), g.text(1, 2)};
        const QString ambiguous = german ? QStringLiteral("1.000") : QStringLiteral("1,000");
        for (const int col : {1, 2}) {
            for (const QString& typed : {QStringLiteral("abc"), QStringLiteral("3,9,3"), ambiguous}) {
                SCOPED_TRACE(QStringLiteral("column %1: %2").arg(col).arg(typed).toStdString());
                g.setFocus(Qt::OtherFocusReason);
                g.setActiveCell(1, col);
                ClearMsgBoxLog();
                TypeAndEnter(&w, typed);
                ASSERT_EQ(MsgBoxLog().size(), 1);
                EXPECT_EQ(MsgBoxLog()[0].prompt,
                          QStringLiteral("User data entry out of range or invalid.\r\nNo change in settings made.\r\n"
                                         "Row 1, column \"%1\": ").arg(g.text(0, col))
                              + EntryNumberRefusal(typed, german ? u',' : u'.'));
                EXPECT_EQ(g.text(1, col), kept[col - 1]);
            }
        }
        // A number typed is taken.
        g.setFocus(Qt::OtherFocusReason);
        g.setActiveCell(1, 1);
        ClearMsgBoxLog();
        TypeAndEnter(&w, QStringLiteral("70"));
        EXPECT_TRUE(MsgBoxLog().isEmpty());
        EXPECT_EQ(g.text(1, 1), QStringLiteral("70"));
        gDecimalChar = 46;
    }
}

TEST_F(Iec11Keys, TabLeavesTheTestLevelsGrid)
{
    frmIEC11 w;
    w.TabStrip1->setCurrentIndex(1);
    EXPECT_WINDOW_OK(&w);
    EXPECT_TRUE(TabLeavesGridToItsNeighbours(&w, w.grdSequence));
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
}
