#pragma once
// Runs a test's step from inside the program's loops: once, as soon as a condition holds.
#include <QObject>
#include <QTimer>
#include <functional>

// Runs `step` once, from whatever loop of the program runs then (a wait of a handler included), as soon as
// `when()` holds (looked at every few milliseconds); nothing runs once `context` has gone.
inline void RunOnceWhen(QObject* context, std::function<bool()> when, std::function<void()> step)
{
    auto* t = new QTimer(context);
    t->setInterval(2);
    QObject::connect(t, &QTimer::timeout, context, [t, when = std::move(when), step = std::move(step)] {
        if (!when()) return;
        t->stop();
        t->deleteLater();
        step();
    });
    t->start();
}
