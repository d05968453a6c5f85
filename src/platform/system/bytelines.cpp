#include "platform/system/bytelines.h"

bool ByteLines::Next(QByteArray& line)
{
    const qsizetype size = mBytes.size();
    if (mAt >= size) return false;
    const qsizetype eol = mBytes.indexOf('\n', mAt);
    const qsizetype end = eol < 0 ? size : eol;
    line = QByteArray::fromRawData(mBytes.constData() + mAt, end - mAt);
    mAt = eol < 0 ? size : eol + 1;
    ++mTaken;
    return true;
}

qsizetype ByteLines::Ahead(qsizetype atMost) const
{
    const qsizetype size = mBytes.size();
    qsizetype count = 0;
    for (qsizetype at = mAt; at < size && count < atMost; ++count) {
        const qsizetype eol = mBytes.indexOf('\n', at);
        at = eol < 0 ? size : eol + 1;
    }
    return count;
}

QByteArray ByteLines::WithoutCr(const QByteArray& line)
{
    return line.endsWith('\r') ? QByteArray::fromRawData(line.constData(), line.size() - 1) : line;
}
