#include "fuzzsupport.h"

#include "platform/events/msgbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace fuzz {

QString WriteInputFile(const QByteArray& bytes, const QString& suffix)
{
    static QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("input") + suffix);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
    return path;
}

void EnsureApplication()
{
    // The boxes the last input opened are not kept: a log that grew with every input would leave each one
    // with allocations that outlive it, which libFuzzer answers with a run again and a leak check.
    ClearMsgBoxLog();
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: an application destroyed among the exit handlers leaves Qt's font
    // data of the main thread unreachable (a leak report that is not the input's).
    static QApplication* const app = new QApplication(argc, argv);
    Q_UNUSED(app);
    SetMsgBoxResponder([](const MsgBoxRequest&) { return MsgBoxAnswer{}; });
}

} // namespace fuzz
