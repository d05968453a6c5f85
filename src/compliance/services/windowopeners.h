#pragma once
// Openers the test-window folders register in the window registry (shell/forms.h).
#include "shell/forms.h"
#include "platform/events/windowlifetime.h"

#include <QPointer>

// A modeless window kept while it is open: shown (or brought forward) by every request, hidden by Hide
// (a window that is not open stays so); closing it deletes it, so the next opening starts afresh. A
// request's caption becomes the window's until it closes.
template <typename W> Forms::Opener ModelessOpener()
{
    return [](const Forms::Request& r) {
        static QPointer<W> window;
        if (r.action == Forms::Action::Hide) {
            if (window) window->hide();
            return;
        }
        if (!window || WindowGoing(window)) {
            window = new W(r.owner);
            window->setAttribute(Qt::WA_DeleteOnClose);
        }
        if (!r.caption.isEmpty()) window->setWindowTitle(r.caption);
        if (window->isMinimized()) window->showNormal();
        else window->show();
        window->raise();
        window->activateWindow();
    };
}

// A modal window: every Show request runs one afresh; Hide does nothing.
template <typename W> Forms::Opener ModalOpener()
{
    return [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        W w(r.owner);
        w.exec();
    };
}
