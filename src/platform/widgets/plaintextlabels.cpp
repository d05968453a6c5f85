#include "platform/widgets/plaintextlabels.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QString>

namespace {

class PlainTextLabels : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto* label = qobject_cast<QLabel*>(object); label && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
        }
        return false;
    }
};

} // namespace

void InstallPlainTextLabels()
{
    static bool installed = false;
    if (installed) return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(new PlainTextLabels(app));
        installed = true;
    }
}

QString ShownAsWritten(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}
