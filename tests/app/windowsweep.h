#pragma once
// Every window the program registers, opened as the program opens it (in simulation, with the message
// boxes answered No or OK and the file dialogs cancelled), one after the other.
#include <QString>
#include <QStringList>
#include <functional>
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
    // Calls `look` with `window` as it opened (an empty state), then once more for each of the window's
    // states that change what it shows: each interface type of the interface set-up ("interface type 2").
    static void EachState(QWidget* window, const std::function<void(const QString& state)>& look);
};
