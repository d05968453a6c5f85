#include "platform/system/safefile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// Why writing into a file failed: the file's own error, else the writer's.
QString WriteFailure(const QFileDevice& file)
{
    return file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("the data could not be written");
}

// The data into a new temporary beside `path`, then renamed over `path`: the rename replaces the name
// itself, whatever it was (a link included), and never writes through it.
bool WriteReplacingName(const QString& path, const std::function<bool(QIODevice&)>& write, QString* error)
{
    const QFileInfo info(path);
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open() || !write(temp) || !temp.flush()) {
        if (error) *error = WriteFailure(temp);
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
    return WriteFileAtomically(path, [&data](QIODevice& out) { return out.write(data) == data.size(); }, error, replaceLink);
}

bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write, QString* error, bool replaceLink)
{
    if (replaceLink) return WriteReplacingName(path, write, error);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    if (!write(file)) {
        if (error) *error = WriteFailure(file);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}
