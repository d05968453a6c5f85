#pragma once
// Every window the program registers, opened as the program opens it (in simulation, with the message
// boxes answered No or OK and the file dialogs cancelled), one after the other.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

class QWidget;

class RegisteredWindowSweep : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens each registered window (but the splash and the help pages) and calls `visit` with the name it
    // is registered by and each window the opening showed (a modal one from inside its own loop), then
    // closes it. Returns a line for each name that opened no window.
    static QStringList OpenEach(const std::function<void(const QString& name, QWidget* window)>& visit);
    // Opens window `name` as the program opens it and calls `visit` with each window the opening showed (a
    // modal one from inside its own loop); returns whether one did. A window `visit` left open is closed,
    // unless `awaitClose`: it is then given a while to close by itself (a close asked for during a reading
    // of the source comes once the reading has returned, which is after `visit` has), and closed
    // afterwards only when it has not. The windows closed are deleted before it returns.
    static bool OpenOne(const QString& name, const std::function<void(QWidget* window)>& visit, bool awaitClose = false);
    // Calls `look` with `window` as it opened (an empty state), then once more for each of the window's
    // states that change what it shows: each interface type of the interface set-up ("interface type 2").
    static void EachState(QWidget* window, const std::function<void(const QString& state)>& look);
    // The problems `check` finds in `window` as it shows, then on each page of each of its visible tab
    // strips (a strip of its own switches what its window shows), each once; the pages shown come back.
    static QStringList OnEveryTabPage(QWidget* window, const std::function<std::vector<QString>(QWidget*)>& check);
};
