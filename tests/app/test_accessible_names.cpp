// Every window the program registers announces each of its controls by what it shows: a caption, the
// text of the control's label (with the column heading or its place where several controls share one
// label), a frame title or a tab; opened as the program opens it (in simulation), on every tab page.
#include "app/folders.h"
#include "common/windowcheck.h"
#include "link/forms.h"
#include "link/globals.h"
#include "platform/filedialog.h"
#include "platform/msgbox.h"
#include "setup/setupforms.h"

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class AccessibleNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        Forms::Clear();
        Forms::ResetSetupForms();
        SetMsgBoxResponder([](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            a.button = (r.style & 7) == vbYesNo || (r.style & 7) == vbYesNoCancel ? vbNo : vbOK;
            return a;
        });
        SetFileDialogResponder([](const FileDialogRequest&) -> std::optional<QString> { return std::nullopt; });
        RegisterFolderWindows();
    }
    void TearDown() override
    {
        SetFileDialogResponder(nullptr);
        SetMsgBoxResponder({});
        Forms::Clear();
    }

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
    const QStringList skipped{QStringLiteral("frmSplash"), QStringLiteral("HelpContents"), QStringLiteral("HelpIndex")};
    QStringList failures;
    for (const QString& name : Forms::Names()) {
        if (skipped.contains(name)) continue;
        SCOPED_TRACE(name.toStdString());
        QSet<QWidget*> before;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible()) before.insert(t);
        QSet<QWidget*> checked;
        auto checkNew = [&] {
            // Closing one window may delete others: each is held by a guarded pointer.
            QList<QPointer<QWidget>> shown;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible() && !before.contains(t) && !checked.contains(t) && !t->inherits("QMenu")) shown << t;
            for (const QPointer<QWidget>& t : shown) {
                if (!t || !t->isVisible()) continue;
                checked.insert(t);
                for (const QString& p : NameProblems(t)) failures << name + QStringLiteral(": ") + p;
                // The interface set-up: each interface type shows its own settings.
                for (int type = 1; t && type <= 4; ++type)
                    if (auto* option = t->findChild<QRadioButton*>(QStringLiteral("optType_%1").arg(type))) {
                        option->click();
                        for (const QString& p : NameProblems(t))
                            if (!failures.contains(name + QStringLiteral(": ") + p)) failures << name + QStringLiteral(": ") + p;
                    }
                if (t) t->close();
                if (t && t->isVisible()) t->hide();
            }
        };
        // A modal window is checked and closed from inside its own loop.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget()) checkNew();
        });
        poll.start();
        Forms::Run(name, Forms::Action::ShowModal);
        poll.stop();
        checkNew();
        if (checked.isEmpty()) failures << name + QStringLiteral(": no window opened");
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

} // namespace
