#pragma once
// An entry box of a shown window that holds the focus with a text typed into it, as the operator leaves
// it, and what the box emits while something else happens (the window's destruction).
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>

// Shows `window`, makes it active, gives `box` the focus and replaces its text by `typed`, key by key.
// False when the box did not get the focus.
inline bool TypeIntoFocusedBox(QWidget* window, QLineEdit* box, const QString& typed)
{
    window->show();
    QApplication::setActiveWindow(window);
    box->setFocus();
    QCoreApplication::processEvents();
    if (QApplication::focusWidget() != box) return false;
    box->selectAll();
    QTest::keyClicks(box, typed);
    return true;
}

// How many times `box` emits editingFinished while `action` runs (the box may be gone after it).
inline int EditingFinishedDuring(QLineEdit* box, const std::function<void()>& action)
{
    int finished = 0;
    QObject probe;
    QObject::connect(box, &QLineEdit::editingFinished, &probe, [&finished] { ++finished; });
    action();
    return finished;
}
