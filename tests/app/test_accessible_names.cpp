// Every window the program registers announces each of its controls by what it shows: a caption, the
// text of the control's label (with the column heading or its place where several controls share one
// label), a frame title or a tab; opened as the program opens it (in simulation), on every tab page.
#include "app/windowsweep.h"
#include "common/windowcheck.h"

#include <QTabBar>
#include <QWidget>

namespace {

class AccessibleNames : public RegisteredWindowSweep {
protected:
    // The name problems of a window on each page of each of its tab strips, once each.
    static QStringList NameProblems(QWidget* window)
    {
        QStringList out;
        auto collect = [&] {
            for (const QString& p : CheckAccessibleNames(window))
                if (!out.contains(p)) out << p;
        };
        collect();
        // Every page of every tab strip (a strip of its own switches what its window shows).
        for (QTabBar* tabs : window->findChildren<QTabBar*>()) {
            if (!tabs->isVisible()) continue;
            const int was = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabEnabled(i)) continue;
                tabs->setCurrentIndex(i);
                collect();
            }
            tabs->setCurrentIndex(was);
        }
        return out;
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

} // namespace
