// Every window the program registers opens where its design places it (centred on the screen, centred on
// its owner, docked at the screen's edge, or where the window system puts a dialog) and whole on the
// available area of a 1280 x 1024 screen. The tests' own offscreen screen is smaller than the screens
// the windows must fit, so the test runs itself again on a screen of that size.
#include "app/windowsweep.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "common/windowcheck.h"

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QWidget>

namespace {

const QSize kPlacementScreen(1280, 1024);

bool OnThePlacementScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->availableGeometry().size() == kPlacementScreen;
}

class WindowPlacement : public RegisteredWindowSweep {};

TEST_F(WindowPlacement, EveryRegisteredWindowOpensWholeOnA1280By1024Screen)
{
    if (!OnThePlacementScreen()) {
        // The same test in a process of its own on an offscreen screen of the size the windows must fit.
        TempDir dir;
        const QString config = dir.file(QStringLiteral("screen.json"));
        ASSERT_TRUE(WriteText(config, QStringLiteral(R"({"screens": [{"name": "placement", "x": 0, "y": 0,
            "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                                          .arg(kPlacementScreen.width()).arg(kPlacementScreen.height())));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        QProcess self;
        self.setProcessEnvironment(env);
        self.setProcessChannelMode(QProcess::MergedChannels);
        const QString test = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name())
                           + u'.' + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        self.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
        ASSERT_TRUE(self.waitForStarted(ScaledMs(10000))) << "the test did not start on the larger screen";
        const bool finished = self.waitForFinished(ScaledMs(90000));
        const QString output = QString::fromLocal8Bit(self.readAll());
        if (!finished) {
            self.kill();
            self.waitForFinished(5000);
        }
        ASSERT_TRUE(finished) << "the test on the larger screen did not end in time:\n" << output.toStdString();
        EXPECT_EQ(self.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(self.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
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

} // namespace
