// Shared main of every test executable: a QApplication on the offscreen platform, then the tests.
#include "platform/widgets/entrykeys.h"

#include <gtest/gtest.h>

#include "common/fontsets.h"
#include "common/privatefolders.h"
#include "common/timescale.h"
#include "io/wirestep.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/events/clock.h"
#include "platform/widgets/listkeys.h"
#include "platform/widgets/plaintextlabels.h"
#include "platform/events/teardownguard.h"
#include "platform/events/windowlifetime.h"

#include <QApplication>
#include <QLocale>
#include <cstdio>

namespace {
// Fails the test that wrote to the source outside the exchange's one step: the transports refuse such a write
// (nothing goes out) and tell the watch, which this listener sets for each test.
class WriteOutsideTheStep : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        SetWireWatch([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
    }
    void OnTestEnd(const ::testing::TestInfo&) override { SetWireWatch({}); }
};
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The fonts the suite names, not the machine's (before the toolkit asks the font matcher).
    if (const QString missing = UseTestFontSet(); !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }
    ProgramApplication app(argc, argv);   // as the program does
    QCoreApplication::setOrganizationName(QStringLiteral("KQZTGui-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("KQZTGui-tests"));
    UsePrivateTestFolders();   // the build's program folder stays as the build left it
    InstallEntryKeyGuard();   // as the program does
    InstallAccessibleCaptions();   // as the program does at start-up
    InstallPlainTextLabels();   // as the program does at start-up
    InstallListKeyWatch();   // as the program does at start-up
    InstallWindowTeardownGuard();   // as the program does at start-up
    Clock::SetSlowdown(TestTimeScale());   // a slower build (the sanitizers) stretches every wait on the clock
    // Said once as the program starts its tests (not when it only lists them).
    if (!QCoreApplication::arguments().contains(QStringLiteral("--gtest_list_tests")))
        std::fprintf(stderr, "%s\n", qPrintable(TestTimeScaleText()));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new WriteOutsideTheStep);
    return RUN_ALL_TESTS();
}
