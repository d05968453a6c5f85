#include "setup/display_logic.h"

#include "core/conversions.h"
#include "platform/system/inputfile.h"
#include "platform/system/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

QString QuoteScpiString(const QString& text) { return DoubleQuotedText(text); }

QString UnquoteScpiString(const QString& reply)
{
    if (reply.size() < 2 || !reply.startsWith(QLatin1Char('"')) || !reply.endsWith(QLatin1Char('"'))) return reply;
    QString inner = reply.mid(1, reply.size() - 2);
    inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return inner;
}

QString PadDisplayLine(const QString& line)
{
    return line.left(kDisplayLineLength).leftJustified(kDisplayLineLength, QLatin1Char(' '));
}

QString DisplayLineCommand(int row, const QString& line)
{
    return QStringLiteral("disp:text:loc %1,1;:disp:text ").arg(row) + QuoteScpiString(PadDisplayLine(line));
}

QString DisplayLocateCommand(int row) { return QStringLiteral("disp:text:loc %1,1").arg(row); }

std::optional<QString> DisplayLineFromReply(const QString& reply)
{
    if (reply.isEmpty()) return std::nullopt;
    return UnquoteScpiString(reply).left(kDisplayLineLength);
}

QString DisplayStateCommand(int index) { return QStringLiteral("disp:wind:stat %1").arg(index == 0 ? 0 : 1); }

int DisplayStateFromReply(const StateReply& reply) { return reply.Contains(QStringLiteral("0")) ? 0 : 1; }

QString DisplayModeCommand(int index)
{
    switch (index) {
    case 1: return QStringLiteral("disp:mode text");
    case 2: return QStringLiteral("disp:mode meas");
    default: return QStringLiteral("disp:mode normal");
    }
}

int DisplayModeFromReply(const StateReply& reply)
{
    if (reply.Contains(QStringLiteral("TEXT"), Qt::CaseInsensitive)) return 1;
    if (reply.Contains(QStringLiteral("MEAS"), Qt::CaseInsensitive)) return 2;
    return 0;
}

QString WithTextExtension(const QString& path)
{
    if (path.isEmpty() || QFileInfo(path).fileName().contains(QLatin1Char('.'))) return path;
    return path + QStringLiteral(".txt");
}

bool ReadDisplayFile(const QString& path, DisplayText& boxes, QString* error)
{
    const auto file = ReadInputFile(path, kSmallTextFileMax, nullptr, error);
    if (!file) return false;
    QByteArray bytes = *file;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);   // a file written in a legacy code page
    DisplayText read = boxes;
    int taken = 0;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.isEmpty()) continue;
        if (taken == kDisplayLines) break;
        read[size_t(taken++)] = line.left(kDisplayLineLength);
    }
    boxes = read;
    return true;
}

QByteArray DisplayFileBytes(const DisplayText& boxes)
{
    QByteArray out;
    for (const QString& line : boxes)
        if (!line.isEmpty()) out += line.toUtf8() + "\r\n";
    return out;
}

bool WriteDisplayFile(const QString& path, const DisplayText& boxes, QString* error)
{
    return WriteFileAtomically(path, DisplayFileBytes(boxes), error);
}
