#include "platform/system/inputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> ReadInputFile(const QString& path, qint64 maxBytes, InputFileFault* fault, QString* why)
{
    auto fail = [&](InputFileFault f, const QString& text) -> std::optional<QByteArray> {
        if (fault) *fault = f;
        if (why) *why = text;
        return std::nullopt;
    };
    if (fault) *fault = InputFileFault::None;
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return fail(InputFileFault::Missing, QString::fromLocal8Bit(std::strerror(ENOENT)));
    // Non-blocking, so that opening a FIFO returns at once; the type is checked on what was opened.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(InputFileFault::Unreadable, QString::fromLocal8Bit(strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(InputFileFault::NotRegular, QStringLiteral("Not a regular file"));
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return fail(InputFileFault::TooLarge, QStringLiteral("File too large"));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(InputFileFault::Unreadable, file.errorString());
    }
    // A buffer of the size the file has (not of the bound: that would cost the bound on every read), then
    // whatever it has grown by since, never more than the bound.
    QByteArray data = file.read(qint64(st.st_size) + 1);
    if (data.size() > st.st_size && file.error() == QFileDevice::NoError)
        data += file.read(maxBytes + 1 - data.size());
    if (file.error() != QFileDevice::NoError) return fail(InputFileFault::Unreadable, file.errorString());
    if (data.size() > maxBytes) return fail(InputFileFault::TooLarge, QStringLiteral("File too large"));
    return data;
}

bool IsReadableInputFile(const QString& path, qint64 maxBytes)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() <= maxBytes;
}

QString WithFileName(const QString& why, const QString& path)
{
    return why + QStringLiteral("\r\nFile: ") + QDir::toNativeSeparators(path);
}
