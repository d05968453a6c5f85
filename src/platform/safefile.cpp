#include "platform/safefile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// The data into a new temporary beside `path`, then renamed over `path`: the rename replaces the name
// itself, whatever it was (a link included), and never writes through it.
bool WriteReplacingName(const QString& path, const QByteArray& data, QString* error)
{
    const QFileInfo info(path);
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open() || temp.write(data) != data.size() || !temp.flush()) {
        if (error) *error = temp.errorString();
        return false;
    }
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    const QByteArray from = QFile::encodeName(temp.fileName()), to = QFile::encodeName(info.absoluteFilePath());
    temp.close();
    if (std::rename(from.constData(), to.constData()) != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;   // the temporary goes with `temp`
    }
    temp.setAutoRemove(false);
    return true;
}
} // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error, bool replaceLink)
{
    if (replaceLink) return WriteReplacingName(path, data, error);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}
