#include "io/gpibtransport.h"

#include "core/globals.h"
#include "io/wirestep.h"
#include "platform/gpib/gpib.h"

namespace {

bool GpibFailed() { return (ibsta & Gpib::ERR) != 0; }

// The NI-488.2 time-out code of the class of `ms`.
int NiTimeoutCode(int ms)
{
    if (ms <= 1000) return Gpib::T1s;
    if (ms <= 3000) return Gpib::T3s;
    if (ms <= 10000) return Gpib::T10s;
    return Gpib::T30s;
}

// How an NI-488.2 read of `room` bytes ended, from the status the call left: the time-out or another failure
// (ERR), the device's END, a full buffer, or the library's end-of-string character (a read that stopped
// short of its room without END or an error).
ReadEnd NiReadEnd(qsizetype count, qsizetype room)
{
    if (GpibFailed()) return (ibsta & Gpib::TIMO) ? ReadEnd::TimedOut : ReadEnd::Failed;
    if (ibsta & Gpib::END) return ReadEnd::End;
    if (count >= room) return ReadEnd::Full;
    return ReadEnd::End;
}

// How an `iread` ended, from its reason.
ReadEnd SiclReadEnd(int reason)
{
    if (reason & (I_TERM_END)) return ReadEnd::End;
    if (reason & I_TERM_CHR) return ReadEnd::LineFeed;
    if (reason & I_TERM_MAXCNT) return ReadEnd::Full;
    return ReadEnd::End;
}

} // namespace

// ---- NI-488.2 -------------------------------------------------------------------------------------------

QString NiGpibTransport::LinkName() const { return QStringLiteral("gpib %1,%2").arg(mBoard).arg(mAddress); }

bool NiGpibTransport::Write(const QByteArray& bytes, bool end)
{
    RequireWireStep(LinkName());
    ::Send(mBoard, mAddress, bytes, end ? Gpib::NLend : Gpib::NULLend);
    return !GpibFailed();
}

ReadPiece NiGpibTransport::Read(const ReadRequest& request)
{
    ReadPiece piece;
    QByteArray buffer(request.room, ' ');
    ::Receive(mBoard, mAddress, buffer, request.stop == ReadStop::LineFeed ? mTermination : Gpib::STOPend);
    const qsizetype count = qsizetype(qBound<long>(0L, ibcnt, long(buffer.size())));
    piece.data = buffer.left(count);
    piece.end = NiReadEnd(count, request.room);
    return piece;
}

bool NiGpibTransport::ClearDevice()
{
    RequireWireStep(LinkName());
    DevClear(mBoard, mAddress);
    return true;
}

bool NiGpibTransport::SetRemoteState(bool remote)
{
    RequireWireStep(LinkName());
    if (remote) EnableRemote(mBoard, {mAddress, Gpib::NOADDR});
    else EnableLocal(mBoard, {mAddress, Gpib::NOADDR});
    return !GpibFailed();
}

void NiGpibTransport::SetBusTimeout(int ms) { ibtmo(mBoard, NiTimeoutCode(ms)); }

// ---- SICL -----------------------------------------------------------------------------------------------

QString SiclTransport::LinkName() const
{
    return mAddress.isEmpty() ? QStringLiteral("sicl session %1").arg(mSession) : QStringLiteral("sicl ") + mAddress;
}

bool SiclTransport::Write(const QByteArray& bytes, bool end)
{
    RequireWireStep(LinkName());
    gWriteCount = int16_t(qMin<qsizetype>(bytes.size(), 32767));
    iwrite(mSession, bytes, bytes.size(), end ? 1 : 0);
    return true;
}

ReadPiece SiclTransport::Read(const ReadRequest& request)
{
    ReadPiece piece;
    QByteArray buffer(request.room, ' ');
    qsizetype count = 0;
    int reason = 0;
    try {
        iread(mSession, buffer, request.room, &reason, &count);
    } catch (const ProgramError& e) {
        piece.end = e.Number() == I_ERR_TIMEOUT ? ReadEnd::TimedOut : ReadEnd::Failed;
        piece.failure = e.Description();
        piece.failureNumber = e.Number();
        piece.raised = e;
        return piece;
    }
    piece.data = buffer.left(qBound<qsizetype>(0, count, buffer.size()));
    piece.end = SiclReadEnd(reason);
    return piece;
}

bool SiclTransport::ClearDevice()
{
    RequireWireStep(LinkName());
    try {
        iclear(mSession);
        return true;
    } catch (const ProgramError&) {
        // A library without the device clear: what is left of the reply stays where it is.
        return false;
    }
}

bool SiclTransport::SetRemoteState(bool remote)
{
    RequireWireStep(LinkName());
    if (remote) iremote(mSession);
    else ilocal(mSession);
    return true;
}

void SiclTransport::SetBusTimeout(int ms) { itimeout(mSession, ms); }
