#include "platform/widgets/entrykeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

bool IsEntryBox(const QWidget* w)
{
    if (!w) return false;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
    const auto* combo = qobject_cast<const QComboBox*>(w);
    return combo && combo->isEditable();
}

bool IsQtStandardDialog(const QWidget* w)
{
    for (const char* name : {"QFileDialog", "QInputDialog", "QMessageBox", "QColorDialog", "QFontDialog",
                             "QAbstractPrintDialog", "QPageSetupDialog", "QProgressDialog", "QWizard"})
        if (w->inherits(name)) return true;
    return false;
}

class EntryKeyGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!IsEntryEnterForDialog(receiver, event)) return false;
        event->accept();   // handled: the key goes no further up
        return true;
    }
};

QPointer<EntryKeyGuard> gGuard;

} // namespace

bool IsEntryEnterForDialog(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // The key reaches the dialog itself only after the focused box has passed it on.
    auto* dialog = qobject_cast<QDialog*>(receiver);
    if (!dialog || IsQtStandardDialog(dialog)) return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != dialog) focus = dialog->focusWidget();
    // A spin box or editable list holds the focus itself or through its line edit.
    for (QWidget* w = focus; w && w != dialog; w = w->parentWidget())
        if (IsEntryBox(w)) return true;
    return false;
}

void InstallEntryKeyGuard()
{
    if (gGuard || !qApp) return;
    gGuard = new EntryKeyGuard(qApp);
    qApp->installEventFilter(gGuard);
}
