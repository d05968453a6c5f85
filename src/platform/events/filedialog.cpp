#include "platform/events/filedialog.h"
#include "platform/events/modalguard.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>

namespace {
FileDialogResponder gResponder;

// Converts a "Text (*.x)|*.x|..." filter into Qt's ";;" form; a Qt-style filter passes unchanged.
QString QtFilter(const QString& filter)
{
    if (!filter.contains(QLatin1Char('|'))) return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        const QString pattern = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        if (!label.contains(QLatin1Char('('))) label += QStringLiteral(" (") + pattern + QLatin1Char(')');
        out << label;
    }
    return out.join(QStringLiteral(";;"));
}
} // namespace

void SetFileDialogResponder(FileDialogResponder responder) { gResponder = std::move(responder); }

QString FileDialogStartPath(const FileDialogRequest& r)
{
    if (r.defaultName.isEmpty()) return r.initialDir;
    const QString path = r.initialDir.isEmpty() ? r.defaultName : QDir(r.initialDir).filePath(r.defaultName);
    const QFileInfo info(path);
    if (info.fileName().contains(QLatin1Char('*')) || info.fileName().contains(QLatin1Char('?'))) return info.path();
    return path;
}

std::optional<QString> ShowFileDialog(const FileDialogRequest& r)
{
    // Held off while a run waits (platform/events/modalguard.h): as a Cancel.
    if (ModalLoopHeldOff(ModalLoop::Dialog)) return std::nullopt;
    if (gResponder) return gResponder(r);
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || (offscreen && !ModalLoopsRunOffscreen()))
        return std::nullopt;
    const QString start = FileDialogStartPath(r);
    // Without a visible screen the dialog is the toolkit's own (there is no system dialog to show).
    const QFileDialog::Options own = offscreen ? QFileDialog::DontUseNativeDialog : QFileDialog::Options();
    QString path;
    switch (r.kind) {
    case FileDialogKind::Open:
        path = QFileDialog::getOpenFileName(nullptr, r.title, start, QtFilter(r.filter), nullptr, own);
        break;
    case FileDialogKind::Save:
        path = QFileDialog::getSaveFileName(nullptr, r.title, start, QtFilter(r.filter), nullptr,
                                            own | (r.overwritePrompt ? QFileDialog::Options()
                                                                     : QFileDialog::DontConfirmOverwrite));
        break;
    case FileDialogKind::PrintSetup: {
        QPrinter printer;
        QPrintDialog dlg(&printer);
        if (dlg.exec() != QDialog::Accepted) return std::nullopt;
        return printer.printerName();
    }
    }
    if (path.isEmpty()) return std::nullopt;
    return path;
}
