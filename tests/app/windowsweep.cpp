#include "app/windowsweep.h"
#include "io/programreset.h"

#include "app/folders.h"
#include "common/tabpages.h"
#include "common/timescale.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "setup/setupforms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QRadioButton>
#include <QSet>
#include <QTabBar>
#include <QTest>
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

QStringList RegisteredWindowSweep::OnEveryTabPage(QWidget* window, const std::function<std::vector<QString>(QWidget*)>& check)
{
    QStringList out;
    ::OnEveryTabPage(window, [&] {
        for (const QString& p : check(window))
            if (!out.contains(p)) out << p;
    });
    return out;
}

bool RegisteredWindowSweep::OpenOne(const QString& name, const std::function<void(QWidget* window)>& visit, bool awaitClose)
{
    QSet<QWidget*> before;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible()) before.insert(t);
    QSet<QWidget*> visited;
    QList<QPointer<QWidget>> awaited;
    QElapsedTimer since;
    const auto closeAwaited = [&] {
        for (const QPointer<QWidget>& t : std::as_const(awaited)) {
            if (t && t->isVisible()) t->close();
            if (t && t->isVisible()) t->hide();
        }
    };
    const auto awaitedOpen = [&] {
        for (const QPointer<QWidget>& t : std::as_const(awaited))
            if (t && t->isVisible()) return true;
        return false;
    };
    auto visitNew = [&] {
        // Closing one window may delete others: each is held by a guarded pointer.
        QList<QPointer<QWidget>> shown;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && !before.contains(t) && !visited.contains(t) && !t->inherits("QMenu")) shown << t;
        for (const QPointer<QWidget>& t : shown) {
            if (!t || !t->isVisible()) continue;
            visited.insert(t);
            visit(t);
            if (!awaitClose) {
                if (t) t->close();
                if (t && t->isVisible()) t->hide();
            } else if (t && t->isVisible()) {
                // One that has closed by itself is left as it is.
                awaited << t;
                since.start();
            }
        }
    };
    // A modal window is visited and closed from inside its own loop; one awaited that does not close by
    // itself in time is closed, so that its loop ends.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget()) visitNew();
        if (awaitedOpen() && since.elapsed() > ScaledMs(5000)) closeAwaited();
    });
    poll.start();
    Forms::Run(name, Forms::Action::ShowModal);
    // The poll goes on only while a window is given its while to close.
    if (!awaitClose) poll.stop();
    visitNew();
    (void)QTest::qWaitFor([&] { return !awaitedOpen(); }, ScaledMs(5000));
    poll.stop();
    closeAwaited();
    for (int i = 0; i < 10; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    return !visited.isEmpty();
}

QStringList RegisteredWindowSweep::OpenEach(const std::function<void(const QString& name, QWidget* window)>& visit)
{
    const QStringList skipped{QStringLiteral("frmSplash"), QStringLiteral("HelpContents"), QStringLiteral("HelpIndex")};
    QStringList failures;
    for (const QString& name : Forms::Names()) {
        if (skipped.contains(name)) continue;
        SCOPED_TRACE(name.toStdString());
        if (!OpenOne(name, [&](QWidget* window) { visit(name, window); }))
            failures << name + QStringLiteral(": no window opened");
    }
    return failures;
}
