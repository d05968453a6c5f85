#include "platform/events/modalwindow.h"

#include "platform/events/modalguard.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

bool ShowWindowModally(QWidget* window)
{
    if (!window || ModalLoopHeldOff(ModalLoop::Window)) return false;
    const QPointer<QWidget> alive(window);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (auto* dialog = qobject_cast<QDialog*>(window)) QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (alive) alive->setWindowModality(Qt::NonModal);
    return true;
}
