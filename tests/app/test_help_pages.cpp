// Every window the program registers, opened as the program opens it (in simulation): its Help (the menu
// item or the button) opens a page of its own in the help window, never the index that stands for a topic
// without a page. The test lists each window with the page its Help opened.
#include "app/windowsweep.h"
#include "core/globals.h"
#include "shell/help.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QWidget>
#include <functional>
#include <iostream>

namespace {

class HelpPages : public RegisteredWindowSweep {
protected:
    // The control that opens the window's help: a menu item or button captioned "Help" (or named so), not
    // a menu of its own (the main window's Help menu holds the contents and the index).
    static std::function<void()> HelpOf(QWidget* window)
    {
        const auto isHelp = [](const QString& name, QString text) {
            text.remove(QLatin1Char('&'));
            return name == QLatin1String("mnuHelp") || name.startsWith(QLatin1String("cmdHelp")) || name.endsWith(QLatin1String("Help"))
                   || text == QLatin1String("Help");
        };
        for (QAction* a : window->findChildren<QAction*>())
            if (!a->menu() && a->isEnabled() && isHelp(a->objectName(), a->text())) return [a] { a->trigger(); };
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (b->isEnabled() && isHelp(b->objectName(), b->text())) return [b] { b->click(); };
        return {};
    }
};

TEST_F(HelpPages, EveryWindowsHelpOpensAPageOfItsOwn)
{
    gManufacturer = QStringLiteral("Korvanth");
    const QString index = HelpPageFor(0);
    QStringList report, failures;
    failures << OpenEach([&](const QString& name, QWidget* window) {
        if (window == HelpWindow()) return;
        const std::function<void()> help = HelpOf(window);
        if (!help) {
            report << name + QStringLiteral(": no Help");
            return;
        }
        HelpWindow()->hide();
        help();
        const QString page = HelpWindow()->isHidden() ? QString() : HelpWindowPage();
        HelpWindow()->hide();
        report << name + QStringLiteral(": ") + (page.isEmpty() ? QStringLiteral("<nothing opened>") : page);
        if (page.isEmpty() || page == index)
            failures << name + QStringLiteral(": Help opens ") + (page.isEmpty() ? QStringLiteral("nothing") : QStringLiteral("the index"));
    });
    std::cout << "Help pages of the registered windows:\n" << report.join(QLatin1Char('\n')).toStdString() << std::endl;
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    HelpWindow()->close();
}

} // namespace
