/*
 * Gives Qt's accessibility layer its own interface for plain group boxes nested in another group
 * box; Factory decides per object and returns null for the rest, which leaves them to Qt's other
 * factories.
 */
#include "platform/accessiblenames.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGroupBox>

namespace {
QString WithoutAccessKeys(QString text)
{
    // A doubled ampersand means a literal one, so it is parked as a control character while the
    // single access-key marks go: "R&&D &Mode" becomes "R&D Mode".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// A group box inside another one: named by its own title, unless the program named it.
class NestedGroupBox : public QAccessibleWidget {
public:
    explicit NestedGroupBox(QGroupBox* box) : QAccessibleWidget(box, QAccessible::Grouping) {}
    QString text(QAccessible::Text t) const override
    {
        auto* box = static_cast<QGroupBox*>(widget());
        if (t == QAccessible::Name && box->accessibleName().isEmpty()) return WithoutAccessKeys(box->title());
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QGroupBox")) return nullptr;
    auto* box = qobject_cast<QGroupBox*>(object);
    if (!box || box->isCheckable()) return nullptr;   // a checkable box keeps Qt's own (its check state)
    // The climb ends at the window, so a group box outside the box's own window does not count.
    for (QWidget* p = box->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<QGroupBox*>(p)) return new NestedGroupBox(box);
    return nullptr;
}
} // namespace

void InstallAccessibleCaptions()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(Factory);
}
