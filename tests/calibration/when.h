#pragma once
// Runs an operator's action in the middle of a window's wait: as soon as `ready()` holds, from the
// event loop that the wait keeps turning.
#include <QObject>
#include <QTimer>

template <typename Ready, typename Action> void When(QObject* context, Ready ready, Action action)
{
    auto* timer = new QTimer(context);
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, context, [timer, ready, action] {
        if (!ready()) return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}
