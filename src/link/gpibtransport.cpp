#include "link/gpibtransport.h"

#include "platform/gpib/gpib.h"

bool NiGpibTransport::Send(const QByteArray& bytes)
{
    ::Send(mBoard, mAddress, bytes, Gpib::NLend);
    return !(ibsta & Gpib::ERR);
}

QByteArray NiGpibTransport::ReceiveRaw(int, bool* complete)
{
    QByteArray buffer(mBufferSize, ' ');
    ::Receive(mBoard, mAddress, buffer, mTermination);
    const bool ok = !(ibsta & Gpib::ERR);
    if (complete) *complete = ok;
    if (!ok) return {};
    return buffer.left(qsizetype(qBound<long>(0L, ibcnt, long(buffer.size()))));
}

QByteArray NiGpibTransport::ReceiveLine(int timeoutMs, bool* complete)
{
    QByteArray data = ReceiveRaw(timeoutMs, complete);
    const qsizetype lf = data.indexOf('\n');
    if (lf >= 0) data.truncate(lf);
    return data;
}

bool SiclTransport::Send(const QByteArray& bytes)
{
    iwrite(mSession, bytes, bytes.size(), 1);
    return true;
}

QByteArray SiclTransport::ReceiveRaw(int, bool* complete)
{
    QByteArray buffer(mBufferSize, ' ');
    qsizetype count = 0;
    int reason = 0;
    iread(mSession, buffer, mBufferSize, &reason, &count);
    if (complete) *complete = true;
    return buffer.left(qBound<qsizetype>(0, count, buffer.size()));
}

QByteArray SiclTransport::ReceiveLine(int timeoutMs, bool* complete)
{
    QByteArray data = ReceiveRaw(timeoutMs, complete);
    const qsizetype lf = data.indexOf('\n');
    // Without a line feed the reply is not whole: nothing usable came.
    if (lf < 0) {
        if (complete) *complete = false;
        return {};
    }
    return data.left(lf);
}
