#include "app/windowsweep.h"
#include "io/programreset.h"

#include "app/folders.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "platform/clock.h"
#include "platform/filedialog.h"
#include "platform/msgbox.h"
#include "setup/setupforms.h"

#include <QApplication>
#include <QPointer>
#include <QRadioButton>
#include <QSet>
#include <QTimer>
#include <QWidget>

void RegisteredWindowSweep::SetUp()
{
    ResetProgramState();
    // The waits of a window's opening (the ripple windows' set-up of the simulated source) run fast.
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
}

void RegisteredWindowSweep::TearDown()
{
    SetFileDialogResponder(nullptr);
    SetMsgBoxResponder({});
    Forms::Clear();
    Clock::SetSpeed(1);
}

void RegisteredWindowSweep::EachState(QWidget* window, const std::function<void(const QString& state)>& look)
{
    const QPointer<QWidget> w(window);
    look(QString());
    for (int type = 1; w && type <= 4; ++type)
        if (auto* option = w->findChild<QRadioButton*>(QStringLiteral("optType_%1").arg(type))) {
            option->click();
            if (w) look(QStringLiteral("interface type %1").arg(type));
        }
}

QStringList RegisteredWindowSweep::OpenEach(const std::function<void(const QString& name, QWidget* window)>& visit)
{
    const QStringList skipped{QStringLiteral("frmSplash"), QStringLiteral("HelpContents"), QStringLiteral("HelpIndex")};
    QStringList failures;
    for (const QString& name : Forms::Names()) {
        if (skipped.contains(name)) continue;
        SCOPED_TRACE(name.toStdString());
        QSet<QWidget*> before;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible()) before.insert(t);
        QSet<QWidget*> visited;
        auto visitNew = [&] {
            // Closing one window may delete others: each is held by a guarded pointer.
            QList<QPointer<QWidget>> shown;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible() && !before.contains(t) && !visited.contains(t) && !t->inherits("QMenu")) shown << t;
            for (const QPointer<QWidget>& t : shown) {
                if (!t || !t->isVisible()) continue;
                visited.insert(t);
                visit(name, t);
                if (t) t->close();
                if (t && t->isVisible()) t->hide();
            }
        };
        // A modal window is visited and closed from inside its own loop.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget()) visitNew();
        });
        poll.start();
        Forms::Run(name, Forms::Action::ShowModal);
        poll.stop();
        visitNew();
        if (visited.isEmpty()) failures << name + QStringLiteral(": no window opened");
    }
    return failures;
}
