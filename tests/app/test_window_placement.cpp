// Every window the program registers opens where its design places it (centred on the screen, centred on
// its owner, docked at the screen's edge, or where the window system puts a dialog) and whole on the
// available area of a 1280 x 1024 screen. The tests' own offscreen screen is smaller than the screens
// the windows must fit, so the test runs itself again on a screen of that size.
#include "app/frmMain.h"
#include "app/windowsweep.h"
#include "shell/forms.h"
#include "shell/help.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "common/windowcheck.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace {

const QSize kPlacementScreen(1280, 1024);

bool OnThePlacementScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->availableGeometry().size() == kPlacementScreen;
}

class WindowPlacement : public RegisteredWindowSweep {
protected:
    // Whether the test runs on a screen of the size the windows must fit; if not, it has run itself again
    // in a process of its own on an offscreen screen of that size, and reported what that run found.
    static bool OnTheLargerScreen()
    {
        if (OnThePlacementScreen()) return true;
        TempDir dir;
        const QString config = dir.file(QStringLiteral("screen.json"));
        EXPECT_TRUE(WriteText(config, QStringLiteral(R"({"screens": [{"name": "placement", "x": 0, "y": 0,
            "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                                          .arg(kPlacementScreen.width()).arg(kPlacementScreen.height())));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        RunThisTestAgain(env, QStringLiteral("on the larger screen"), 90000);
        return false;
    }
};

TEST_F(WindowPlacement, EveryRegisteredWindowOpensWholeOnA1280By1024Screen)
{
    if (!OnTheLargerScreen()) return;
    QStringList failures;
    failures << OpenEach([&](const QString& name, QWidget* window) {
        // The interface set-up changes its height with the interface type, and is centred again.
        EachState(window, [&](const QString& state) {
            for (const QString& p : CheckWindowPlacement(window))
                failures << name + (state.isEmpty() ? QString() : QStringLiteral(" (") + state + u')') + QStringLiteral(": ") + p;
        });
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// The windows that open centred on their owner, opened from the main window's menus (which open them
// without owning them): centred on the main window, not on the screen; so are the dialogs that open
// centred on their owner, asked for by the main window.
TEST_F(WindowPlacement, WindowsCentredOnTheirOwnerOpenOverTheMainWindow)
{
    if (!OnTheLargerScreen()) return;
    frmMain main;
    main.EndProgramOnClose = false;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    main.show();
    main.move(area.topLeft());
    QCoreApplication::processEvents();
    auto asked = [&main](const char* name) {
        return [&main, name] { Forms::Run(QLatin1String(name), Forms::Action::ShowModal, nullptr, {}, &main); };
    };
    const struct {
        const char* window;
        std::function<void()> open;
    } cases[] = {
        {"frmHarmgen", [&main] { main.mnuWHarm_Click(); }},
        {"frmWaveLibrary", [&main] { main.mnuWLibrary_Click(); }},
        {"frmHMeas", [&main] { main.mnuMAnal_Click(); }},
        {"frmIEC_Report_setup", [&main] { main.mnuOReports_Click(); }},
        {"frmDSOmdl", asked("frmDSOmdl")},
        {"frmDCRipple", asked("frmDCRipple")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        QRect at;
        QPointer<QWidget> opened;
        auto look = [&] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible() && t->inherits(c.window) && !opened) {
                    opened = t;
                    at = t->frameGeometry();
                }
        };
        // A modal window is looked at and closed from inside its own loop.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!QApplication::activeModalWidget()) return;
            look();
            if (opened) opened->close();
        });
        poll.start();
        c.open();
        poll.stop();
        look();
        ASSERT_FALSE(at.isNull()) << "the window did not open";
        const QPoint centred = CentredWithin(main.frameGeometry(), at.size(), area);
        const QPoint onScreen = CentredWithin(area, at.size(), area);
        ASSERT_NE(centred, onScreen) << "the main window stands where centring on it is centring on the screen";
        EXPECT_LE((at.topLeft() - centred).manhattanLength(), 2)
            << at.x() << "," << at.y() << " where " << centred.x() << "," << centred.y() << " centres it on the main window";
        if (opened) opened->close();
    }
}

} // namespace
