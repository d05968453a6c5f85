// Every window that closes itself from one of its handlers, opened as the program opens it with a source
// connected, and closed by each of its close paths (its Close, Cancel, OK and Exit controls) as the
// operator takes them: a click on the button, the entry chosen from its menu. The window is hidden when
// the handler has returned and, where closing deletes it, gone once events are processed; under the
// sanitizers nothing touches it after it has gone.
#include "app/windowsweep.h"
#include "fakesource/fakelink.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/events/windowlifetime.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A close path: a button or a menu entry of the window, by the text it shows (without its "&").
struct ClosePathControl {
    QPointer<QObject> control;
    QString text;
};

QString ClosePathText(QString text)
{
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

bool IsClosePathText(const QString& text)
{
    static const QStringList words{QStringLiteral("Close"), QStringLiteral("Cancel"), QStringLiteral("OK"),
                                   QStringLiteral("Ok"),    QStringLiteral("Exit"),   QStringLiteral("Done")};
    return words.contains(text);
}

// The window's close controls, in the order of its object tree: enabled buttons that show and menu
// entries of its own menus.
QList<ClosePathControl> ClosePathControls(QWidget* window)
{
    QList<ClosePathControl> out;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (qobject_cast<QPushButton*>(b) && IsClosePathText(ClosePathText(b->text())) && b->isVisibleTo(window) && b->isEnabled())
            out.push_back({b, QStringLiteral("button ") + ClosePathText(b->text())});
    for (QAction* a : window->findChildren<QAction*>()) {
        if (a->menu() || !a->isEnabled() || !IsClosePathText(ClosePathText(a->text()))) continue;
        for (QObject* o : a->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(o); menu && HandlerWindowOf(menu) == window) {
                out.push_back({a, QStringLiteral("menu ") + ClosePathText(a->text())});
                break;
            }
    }
    return out;
}

// Takes the close path as the operator does: a click on the button; the entry chosen with the mouse from
// its menu, popped up.
void TakeClosePath(QWidget* window, const ClosePathControl& path)
{
    if (auto* button = qobject_cast<QAbstractButton*>(path.control.data())) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    auto* action = qobject_cast<QAction*>(path.control.data());
    if (!action) return;
    for (QObject* o : action->associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(o);
        if (!menu || HandlerWindowOf(menu) != window) continue;
        menu->popup(window->mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return;
    }
}

class ClosePaths : public RegisteredWindowSweep {
protected:
    void SetUp() override
    {
        RegisteredWindowSweep::SetUp();
        gAppTitle = QStringLiteral("KQ GUI");
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        ASSERT_TRUE(link.UseLan());
        gOption[OptAdv] = 1;   // a close that reads the waveform catalogue reads it
    }
    void TearDown() override
    {
        ResetInterfaceObjects();
        RegisteredWindowSweep::TearDown();
    }

    FakeLink link;
};


// Every window that closes itself from a handler, by the name it is registered by, and its close paths
// as it opens with a source connected (a control disabled then is no path then). A path marked "!" is
// refused as the window opens (the logger's Close without a log file named: a box says so).
struct ClosePathRow {
    const char* window;
    std::vector<const char*> paths;
};
const ClosePathRow kClosePathRows[] = {
    {"frmABD010018Tables", {"menu Exit"}},
    {"frmABD0100Dips", {"menu Exit"}},
    {"frmABD_A350Tables", {"menu Exit"}},
    {"frmACRegControl", {"button Close"}},
    {"frmAMD24_Tables", {"menu Exit"}},
    {"frmAbout", {"button OK"}},
    {"frmArb", {"button Close", "button Cancel"}},
    {"frmB787_Tables", {"menu Exit"}},
    {"frmCalCheck", {"button Close", "button Cancel"}},
    {"frmConfig", {"button Close", "button Cancel"}},
    {"frmDCRegControl", {"button Close"}},
    {"frmDO160Tables", {"menu Exit"}},
    {"frmDSOmdl", {"button Close", "button Cancel"}},
    {"frmDisplayLCD", {"menu Exit"}},
    {"frmEdit", {"button Close", "button Cancel"}},
    {"frmHMeas", {"button Close"}},
    {"frmHarmComp", {"menu Exit"}},
    {"frmHarmgen", {"button Close", "button Cancel"}},
    {"frmIEC11", {"menu Exit"}},
    {"frmIEC_Report_setup", {"button Close", "button Cancel"}},
    {"frmInit", {"button Close", "button Cancel"}},
    {"frmInter", {"button Cancel"}},
    {"frmInterHarmonics", {"button Close"}},
    {"frmKQ15Init", {"button Close", "button Cancel"}},
    {"frmLibrary", {"button Close", "button Cancel"}},
    {"frmLimitEdit", {"menu Exit"}},
    {"frmLogger", {"!button Close", "button Cancel"}},
    {"frmMS704_Tables", {"menu Exit"}},
    {"frmMacro", {"menu Exit"}},
    {"frmMcuqs", {"button Close"}},
    {"frmMeas", {"button Close", "button Cancel"}},
    {"frmMil704", {"menu Exit"}},
    {"frmModels", {"button Close", "button Cancel"}},
    {"frmModulation", {"menu Exit"}},
    {"frmNewIEC413", {"menu Exit"}},
    {"frmNewIEC414", {"menu Exit"}},
    {"frmNewIEC417", {"menu Exit"}},
    {"frmNewIEC427", {"menu Exit"}},
    {"frmNewIEC428", {"menu Exit"}},
    {"frmNewIEC429", {"menu Exit"}},
    {"frmOcis", {"button Close"}},
    {"frmRNewuQ", {"menu Exit"}},
    {"frmRTCA", {"menu Exit"}},
    {"frmRegControl", {"button Close"}},
    {"frmRuqs", {"button Close"}},
    {"frmSequencer", {"menu Exit"}},
    {"frmSetup", {"button Close", "button Cancel"}},
    {"frmTMeas", {"menu Exit"}},
    {"frmTrans", {"button Cancel", "button Close"}},
    {"frmTrnstList", {"menu Exit"}},
    {"frmViewer", {"button Close", "menu Close"}},
    {"frmWaveLibrary", {"button Close", "button Cancel"}},
    {"frmWaveStp", {"button Close", "button Cancel"}},
};

// The windows that read the source as they open and close only once that reading has returned.
const QStringList kClosesAfterItsReading{QStringLiteral("frmRuqs"), QStringLiteral("frmRNewuQ")};

} // namespace

TEST_F(ClosePaths, EveryWindowThatClosesItselfGoesByEachOfItsPathsAfterItsHandler)
{
    int paths = 0;
    for (const ClosePathRow& row : kClosePathRows) {
        const QString name = QLatin1String(row.window);
        SCOPED_TRACE(row.window);
        // The window's close paths as it opens.
        QStringList found;
        OpenOne(name, [&](QWidget* w) {
            if (!found.isEmpty()) return;
            for (const ClosePathControl& c : ClosePathControls(w)) found << c.text;
        });
        QStringList expected;
        QList<bool> refused;
        for (const char* p : row.paths) {
            refused << (p[0] == '!');
            expected << QLatin1String(p[0] == '!' ? p + 1 : p);
        }
        EXPECT_EQ(found, expected);
        for (int i = 0; i < found.size() && i < expected.size(); ++i) {
            SCOPED_TRACE(found[i].toStdString());
            QPointer<QWidget> closed;
            bool deletes = false;
            bool taken = false;
            bool hiddenAtOnce = false;
            OpenOne(name, [&](QWidget* w) {
                if (taken) return;
                const QList<ClosePathControl> controls = ClosePathControls(w);
                if (i >= controls.size() || controls[i].text != found[i]) return;
                taken = true;
                closed = w;
                deletes = w->testAttribute(Qt::WA_DeleteOnClose);
                TakeClosePath(w, controls[i]);
                if (refused[i]) {
                    QApplication::processEvents();
                    EXPECT_TRUE(closed && !closed->isHidden()) << "a refused close closed the window";
                    return;
                }
                // Its handler has returned: the window is hidden, or, when the close came during a reading
                // of the source, closes once the reading has returned.
                hiddenAtOnce = closed.isNull() || closed->isHidden();
            }, true);
            EXPECT_TRUE(taken);
            ++paths;
            if (!refused[i]) {
                if (!hiddenAtOnce && kClosesAfterItsReading.contains(name)) {
                    EXPECT_TRUE(closed.isNull() || closed->isHidden()) << "the window did not close after its reading";
                } else {
                    EXPECT_TRUE(hiddenAtOnce) << "the path left the window open";
                }
            }
            if (deletes && !refused[i]) {
                EXPECT_TRUE(closed.isNull()) << "the window stayed after its handler returned";
            }
        }
    }
    // Each path of the table was taken.
    int listed = 0;
    for (const ClosePathRow& row : kClosePathRows) listed += int(row.paths.size());
    EXPECT_EQ(paths, listed);
}
