#pragma once
// Keys pressed on an open drop-down list. A platform that gives pop-ups no keyboard grab delivers a key to
// the window the list belongs to, which offers it to the open list first (KeyRoute::Window); a test that
// sends it to the list box itself meets the window's handling alone (KeyRoute::ListBox).
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWindow>

enum class KeyRoute { Window, ListBox };
inline const KeyRoute kKeyRoutes[] = {KeyRoute::Window, KeyRoute::ListBox};

// Opens `list`'s drop-down and presses `key` by `route`. True when the drop-down was open.
inline bool PressOnOpenList(QComboBox* list, Qt::Key key, KeyRoute route = KeyRoute::Window)
{
    list->setFocus();
    list->showPopup();
    QApplication::processEvents();
    if (!QApplication::activePopupWidget() || !list->view()->isVisible()) return false;
    QWindow* window = list->window()->windowHandle();
    if (!window) return false;
    if (route == KeyRoute::Window) QTest::keyClick(window, key);
    else QTest::keyClick(list, key);
    QApplication::processEvents();
    return true;
}
