#include "platform/widgets/listkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace {

struct OfferedKey {
    int key = 0;
    quint64 timestamp = 0;
};
// The key press last offered to an open pop-up; forgotten at the next turn of the event loop, so that it
// stands only for the delivery of that one key press.
std::optional<OfferedKey> sOffered;

class ListKeyWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* object, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && object->isWidgetType()) {
            QWidget* popup = QApplication::activePopupWidget();
            auto* widget = static_cast<QWidget*>(object);
            if (popup && (widget == popup || popup->isAncestorOf(widget))) {
                const auto* key = static_cast<const QKeyEvent*>(event);
                if (!sOffered) QTimer::singleShot(0, this, [] { sOffered.reset(); });
                sOffered = OfferedKey{key->key(), key->timestamp()};
            }
        }
        return false;
    }
};

} // namespace

void InstallListKeyWatch()
{
    static bool installed = false;
    if (installed) return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(new ListKeyWatch(app));
        installed = true;
    }
}

bool KeyTakenByList(const QKeyEvent* event)
{
    return event && sOffered && sOffered->key == event->key() && sOffered->timestamp == event->timestamp();
}

bool IsWindowEscape(const QKeyEvent* event)
{
    if (!event || event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) return false;
    if (KeyTakenByList(event)) return false;
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return false;
    }
    return true;
}
