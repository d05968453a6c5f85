// Every window that closes itself from one of its handlers, opened as the program opens it with a source
// connected, and closed by each of its close paths (its Close, Cancel, OK and Exit controls) as the
// operator takes them: a click on the button, the entry chosen from its menu. The window is hidden when
// the handler has returned and, where closing deletes it, gone once events are processed; under the
// sanitizers nothing touches it after it has gone.
#include "app/folders.h"
#include "common/timescale.h"
#include "fakesource/fakelink.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/clock.h"
#include "platform/filedialog.h"
#include "platform/msgbox.h"
#include "platform/windowlifetime.h"
#include "setup/setupforms.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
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

class ClosePaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gAppTitle = QStringLiteral("KQ GUI");
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        Clock::SetSpeed(50);
        Forms::Clear();
        Forms::ResetSetupForms();
        SetMsgBoxResponder([](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            a.button = (r.style & 7) == vbYesNo || (r.style & 7) == vbYesNoCancel ? vbNo : vbOK;
            return a;
        });
        SetFileDialogResponder([](const FileDialogRequest&) -> std::optional<QString> { return std::nullopt; });
        RegisterFolderWindows();
        ASSERT_TRUE(link.UseLan());
        gOption[OptAdv] = 1;   // a close that reads the waveform catalogue reads it
    }
    void TearDown() override
    {
        SetFileDialogResponder(nullptr);
        SetMsgBoxResponder({});
        Forms::Clear();
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }

    // Opens window `name` and calls `act` with each window the opening showed (a modal one from inside
    // its own loop). A window `act` left open is closed, unless `awaitClose`: it is then given a while to
    // close by itself (a close asked for during a reading of the source comes once the reading has
    // returned, which is after `act` has), and closed afterwards only when it has not.
    static void OpenAndAct(const QString& name, const std::function<void(QWidget*)>& act, bool awaitClose = false)
    {
        QSet<QWidget*> before;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible()) before.insert(t);
        QSet<QWidget*> visited;
        QList<QPointer<QWidget>> awaited;
        QElapsedTimer since;
        const auto closeNow = [](const QPointer<QWidget>& t) {
            if (t && t->isVisible()) t->close();
            if (t && t->isVisible()) t->hide();
        };
        auto visitNew = [&] {
            QList<QPointer<QWidget>> shown;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible() && !before.contains(t) && !visited.contains(t) && !t->inherits("QMenu")) shown << t;
            for (const QPointer<QWidget>& t : shown) {
                if (!t || !t->isVisible()) continue;
                visited.insert(t);
                act(t);
                if (awaitClose && t && t->isVisible()) {
                    awaited << t;
                    since.start();
                } else {
                    closeNow(t);
                }
            }
        };
        const auto awaitedOpen = [&] {
            for (const QPointer<QWidget>& t : std::as_const(awaited))
                if (t && t->isVisible()) return true;
            return false;
        };
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget()) visitNew();
            // A modal window that does not close by itself in time is closed, so that its loop ends.
            if (awaitedOpen() && since.elapsed() > ScaledMs(5000))
                for (const QPointer<QWidget>& t : std::as_const(awaited)) closeNow(t);
        });
        poll.start();
        Forms::Run(name, Forms::Action::ShowModal);
        visitNew();
        (void)QTest::qWaitFor([&] { return !awaitedOpen(); }, ScaledMs(5000));
        poll.stop();
        for (const QPointer<QWidget>& t : std::as_const(awaited)) closeNow(t);
        for (int i = 0; i < 10; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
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
        OpenAndAct(name, [&](QWidget* w) {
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
            OpenAndAct(name, [&](QWidget* w) {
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
