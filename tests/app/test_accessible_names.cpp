// Every window the program registers announces each of its controls by what it shows: a caption, the
// text of the control's label (with the column heading or its place where several controls share one
// label), a frame title or a tab; opened as the program opens it (in simulation), on every tab page.
#include "app/frmMain.h"
#include "io/programreset.h"
#include "app/windowsweep.h"
#include "core/globals.h"
#include "common/windowcheck.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QWidget>

namespace {

class AccessibleNames : public RegisteredWindowSweep {
protected:
    // The name problems of a window on each page of each of its tab strips, once each.
    static QStringList NameProblems(QWidget* window)
    {
        return OnEveryTabPage(window, [](QWidget* w) { return CheckAccessibleNames(w); });
    }
};

TEST_F(AccessibleNames, EveryRegisteredWindowNamesEveryControl)
{
    QStringList failures;
    failures << OpenEach([&](const QString& name, QWidget* window) {
        EachState(window, [&](const QString&) {
            for (const QString& p : NameProblems(window))
                if (!failures.contains(name + QStringLiteral(": ") + p)) failures << name + QStringLiteral(": ") + p;
        });
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// The main window's status panels as start-up builds them: the relay panel, empty until the relay is set,
// is announced by what it shows ("Output relay status"), not by the date in the panel beside it, and by
// its text once it shows one.
TEST(MainWindowNames, AnEmptyStatusPanelIsAnnouncedByWhatItShows)
{
    ResetProgramState();
    frmMain w;
    w.EndProgramOnClose = false;
    w.BuildStatusBar();
    w.show();
    QCoreApplication::processEvents();
    auto* date = w.findChild<QLabel*>(QStringLiteral("StatusBar1_Panel3"));
    auto* relay = w.findChild<QLabel*>(QStringLiteral("StatusBar1_Panel4"));
    ASSERT_TRUE(date && relay);
    ASSERT_FALSE(date->text().isEmpty());
    ASSERT_TRUE(relay->text().isEmpty());
    auto announced = [](QWidget* x) { return QAccessible::queryAccessibleInterface(x)->text(QAccessible::Name); };
    EXPECT_EQ(announced(relay), QStringLiteral("Output relay status"));
    const std::vector<QString> problems = CheckAccessibleNames(&w);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? std::string() : problems.front().toStdString());
    w.SetStatusText(4, QStringLiteral("Output On"));
    for (int i = 0; i < 10 && announced(relay) != QStringLiteral("Output On"); ++i) QTest::qWait(20);
    EXPECT_EQ(announced(relay), QStringLiteral("Output On"));
}

} // namespace
