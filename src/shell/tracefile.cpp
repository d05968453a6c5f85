#include "shell/tracefile.h"

#include "io/busmonitor.h"
#include "core/globals.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "platform/system/safefile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace {
constexpr int kPrintZone = 14;
}

QString PadToPrintZone(const QString& text)
{
    const qsizetype next = (text.size() / kPrintZone + 1) * kPrintZone;
    return text.leftJustified(next, QLatin1Char(' '));
}

QString TraceFileText(const QStringList& lines, int mode, const QDateTime& now)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString title = mode == TraceResponses  ? QStringLiteral("Command Trace - response data only")
                          : mode == TraceCommands ? QStringLiteral("Command Trace - command output only")
                                                  : QStringLiteral("Command Trace");
    QString text = PadToPrintZone(gAppTitle) + gAppVersion + kCrLf;
    text += QStringLiteral("Model = ") + gModelName + QStringLiteral(", S/N = ") + gSerialNumber +
            QStringLiteral(", FW = ") + locale.toString(double(float(gFirmwareRevNum)), 'g', 7) + kCrLf;
    text += PadToPrintZone(now.toString(QStringLiteral("MM-dd-yyyy"))) +
            PadToPrintZone(now.toString(QStringLiteral("HH:mm:ss"))) + title + kCrLf;
    for (const QString& line : lines) {
        const bool reply = line.contains(QLatin1Char('<'));
        if (mode == TraceAll || (mode == TraceResponses && reply) || (mode == TraceCommands && !reply))
            text += line + kCrLf;
    }
    return text;
}

bool SaveTraceDialog(QString& name)
{
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.title = QStringLiteral("Save Command Trace As ...");
    request.filter = QStringLiteral("ZQgui32 Command Trace (*.txt)|*.TXT|All Files (*.*)|*.*");
    request.defaultName = name.isEmpty() ? QStringLiteral("*.txt") : name;
    request.overwritePrompt = false;   // asked below, with No as the default
    const std::optional<QString> chosen = ShowFileDialog(request);
    if (!chosen || chosen->isEmpty()) return false;
    name = *chosen;
    if (!QFileInfo(name).fileName().contains(QLatin1Char('.'))) name += QStringLiteral(".txt");
    if (QFileInfo::exists(name)) {
        const int answer = MsgBox(name + QStringLiteral(" already exists.") + kCrLf +
                                      QStringLiteral("Do you want to overwrite this file?"),
                                  vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle);
        return answer == vbYes;
    }
    return true;
}

bool WriteTraceFile(const QString& name, int mode)
{
    const QString text = TraceFileText(BusMonitor::Instance().Lines(), mode, QDateTime::currentDateTime());
    QString error;
    if (WriteFileAtomically(name, text.toLocal8Bit(), &error)) return true;
    MsgBox(QStringLiteral("Error 75: ") + (error.isEmpty() ? QStringLiteral("Path/File access error") : error),
           vbInformation, gAppTitle);
    return false;
}
