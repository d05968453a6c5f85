#include "platform/events/teardownguard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <typeinfo>

namespace {

// Blocks the signals of every object below `parent`. A child being deleted stands as an empty entry
// in its parent's list while it goes.
void BlockSignalsBelow(const QObject* parent)
{
    for (QObject* child : parent->children()) {
        if (!child) continue;
        child->blockSignals(true);
        BlockSignalsBelow(child);
    }
}

class WindowTeardownGuard : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool seen = type == QEvent::Show || type == QEvent::FocusIn || type == QEvent::WindowActivate;
        const bool leaving = type == QEvent::Hide || type == QEvent::FocusOut;
        if ((!seen && !leaving) || !receiver->isWidgetType()) return false;
        QWidget* window = static_cast<QWidget*>(receiver)->window();
        if (seen) {
            Remember(window);
            return false;
        }
        if (!BeingDestroyed(window)) return false;
        Silence(window);
        // The control's own focus-out code stays undone: it would run into the window's handlers.
        return type == QEvent::FocusOut;
    }

private:
    void Remember(QWidget* window)
    {
        if (mSilenced.contains(window)) return;
        const auto it = mTypes.find(window);
        if (it != mTypes.end()) {
            *it = &typeid(*window);
            return;
        }
        mTypes.insert(window, &typeid(*window));
        // Emitted by ~QWidget, after the window's last hide and focus change.
        connect(window, &QObject::destroyed, this, [this, window] {
            mTypes.remove(window);
            mSilenced.remove(window);
        });
    }

    // During ~QDialog or ~QWidget the window's type is that base's, no longer the one it was seen with.
    bool BeingDestroyed(QWidget* window) const
    {
        if (mSilenced.contains(window)) return true;
        const auto it = mTypes.constFind(window);
        return it != mTypes.cend() && typeid(*window) != **it;
    }

    void Silence(QWidget* window)
    {
        if (mSilenced.contains(window)) return;
        mSilenced.insert(window);
        BlockSignalsBelow(window);
    }

    QHash<const QWidget*, const std::type_info*> mTypes;   // the complete type each window was seen with
    QSet<const QWidget*> mSilenced;                        // windows whose destruction has begun
};

QPointer<WindowTeardownGuard> gTeardownGuard;

} // namespace

void InstallWindowTeardownGuard()
{
    if (gTeardownGuard || !QCoreApplication::instance()) return;
    gTeardownGuard = new WindowTeardownGuard(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gTeardownGuard);
}
