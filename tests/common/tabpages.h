#pragma once
// A window looked at on every page of each of its tab strips (a strip of its own switches what it shows).
#include <QTabBar>
#include <QWidget>
#include <functional>

// Calls `look` as `window` shows now, then once on each enabled page of each of its shown tab strips; each strip
// is put back on the page it was on.
inline void OnEveryTabPage(QWidget* window, const std::function<void()>& look)
{
    look();
    for (QTabBar* tabs : window->findChildren<QTabBar*>()) {
        if (!tabs->isVisible()) continue;
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabEnabled(i)) continue;
            tabs->setCurrentIndex(i);
            look();
        }
        tabs->setCurrentIndex(was);
    }
}
