#include "platform/system/texteditor.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {
// The "Exec" line of the [Desktop Entry] group of a .desktop file.
QString DesktopExec(const QString& desktopFile)
{
    QFile f(desktopFile);
    if (desktopFile.isEmpty() || !f.open(QIODevice::ReadOnly)) return {};
    bool inEntry = false;
    for (const QByteArray& raw : f.read(256 * 1024).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec="))) return line.mid(5);
    }
    return {};
}

// The desktop entry the desktop associates with plain text, asked of xdg-mime (bounded).
QString PlainTextDesktopEntry()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty()) return {};
    QProcess p;
    p.start(tool, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    const QString name = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    return name.isEmpty() ? QString() : QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name);
}
} // namespace

QStringList EditorCommandLine(const QString& exec, const QString& path)
{
    QStringList args = QProcess::splitCommand(exec);
    if (args.isEmpty()) return {};
    QStringList out;
    bool placed = false;
    for (const QString& a : args) {
        if (a == QLatin1String("%f") || a == QLatin1String("%F") || a == QLatin1String("%u") || a == QLatin1String("%U")) {
            if (!placed) out << path;
            placed = true;
        } else if (a.size() == 2 && a[0] == QLatin1Char('%')) {
            continue;   // %i, %c, %k and the deprecated codes
        } else {
            out << a;
        }
    }
    if (!placed) out << path;
    return out;
}

bool OpenInTextEditor(const QString& path, QString* error)
{
    QStringList command = EditorCommandLine(DesktopExec(PlainTextDesktopEntry()), path);
    if (command.isEmpty()) {
        static const char* const editors[] = {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad",
                                              "xed", "pluma", "featherpad", "leafpad"};
        for (const char* editor : editors)
            if (!QStandardPaths::findExecutable(QString::fromLatin1(editor)).isEmpty()) {
                command = QStringList{QString::fromLatin1(editor), path};
                break;
            }
    }
    if (command.isEmpty()) {
        if (error) *error = QStringLiteral("No text editor found");
        return false;
    }
    const QString program = command.takeFirst();
    if (!QProcess::startDetached(program, command)) {
        if (error) *error = QStringLiteral("The text editor could not be started");
        return false;
    }
    return true;
}
