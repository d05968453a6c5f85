#include "platform/events/atonce.h"

#include "platform/events/inputhold.h"

#include <QHash>
#include <QMetaObject>
#include <QWidget>

#include <functional>
#include <utility>

namespace inputkeep {
namespace {
struct AtOnce {
    std::function<bool()> when;
    std::function<void()> action;
};

QHash<const QWidget*, AtOnce>& AtOnceControls()
{
    static QHash<const QWidget*, AtOnce> controls;
    return controls;
}
} // namespace

QWidget* TakenAtOnce(QWidget* w)
{
    const auto& controls = AtOnceControls();
    if (controls.isEmpty()) return nullptr;
    for (QWidget* x = w; x; x = x->isWindow() ? nullptr : x->parentWidget()) {
        const auto it = controls.constFind(x);
        if (it != controls.cend()) return (!it->when || it->when()) ? x : nullptr;
    }
    return nullptr;
}

void HandAtOnce(QWidget* control)
{
    const auto it = AtOnceControls().constFind(control);
    if (it == AtOnceControls().cend() || !it->action) return;
    QMetaObject::invokeMethod(control, it->action, Qt::QueuedConnection);
}

} // namespace inputkeep

void TakeClickAtOnce(QWidget* control, std::function<void()> action)
{
    TakeClickAtOnceWhen(control, {}, std::move(action));
}

void TakeClickAtOnceWhen(QWidget* control, std::function<bool()> when, std::function<void()> action)
{
    using inputkeep::AtOnceControls;
    if (!control) return;
    const bool known = AtOnceControls().contains(control);
    AtOnceControls().insert(control, inputkeep::AtOnce{std::move(when), std::move(action)});
    if (!known)
        QObject::connect(control, &QObject::destroyed, [control] { AtOnceControls().remove(control); });
}
