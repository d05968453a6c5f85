#pragma once
// A window looked at on every page of each of its tab strips (a strip of its own switches what it shows).
#include <QPointer>
#include <QTabBar>
#include <QWidget>
#include <functional>

// Calls `look` as `window` shows now, then once on each enabled page of each of its shown tab strips; each strip
// is put back on the page it was on (a strip that a page's look closes is passed over).
inline void OnEveryTabPage(QWidget* window, const std::function<void()>& look)
{
    look();
    for (const QPointer<QTabBar>& tabs : window->findChildren<QTabBar*>()) {
        if (!tabs || !tabs->isVisible()) continue;
        const int was = tabs->currentIndex();
        for (int i = 0; tabs && i < tabs->count(); ++i) {
            if (!tabs->isTabEnabled(i)) continue;
            tabs->setCurrentIndex(i);
            look();
        }
        if (tabs) tabs->setCurrentIndex(was);
    }
}
