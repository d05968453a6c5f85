#include "fakesource/fakegpib.h"

#include "fakesource/fakesource.h"
#include "platform/events/clock.h"

#include <QThread>

namespace {
FakeGpibCall MakeCall(const QString& name, int board, int address = -1, int value = 0)
{
    FakeGpibCall c;
    c.name = name;
    c.board = board;
    c.address = address;
    c.value = value;
    return c;
}

// Where the message at the front of `reply` ends (one past its last byte), -1 while it is not whole. A
// definite-length block ("#<n><count><data>") ends after its data and the line feed that follows it,
// whatever bytes its data holds; any other message at its first line feed.
qsizetype MessageEnd(const QByteArray& reply)
{
    if (reply.size() >= 2 && reply[0] == '#' && reply[1] >= '1' && reply[1] <= '9') {
        const int digits = reply[1] - '0';
        if (reply.size() < 2 + digits) return -1;
        bool ok = false;
        const qsizetype length = reply.mid(2, digits).toLongLong(&ok);
        if (ok && length >= 0) {
            const qsizetype end = 2 + digits + length;
            if (reply.size() <= end) return -1;
            return reply[end] == '\n' ? end + 1 : end;
        }
    }
    const qsizetype lf = reply.indexOf('\n');
    return lf < 0 ? -1 : lf + 1;
}
} // namespace

FakeGpibBackend::FakeGpibBackend() = default;
FakeGpibBackend::~FakeGpibBackend() = default;

void FakeGpibBackend::Attach(int address, FakeSource* source)
{
    std::lock_guard lock(mMutex);
    mSources.insert(address, source);
}

QList<FakeGpibCall> FakeGpibBackend::Calls() const
{
    std::lock_guard lock(mMutex);
    return mCalls;
}

QStringList FakeGpibBackend::CallNames() const
{
    QStringList names;
    for (const auto& c : Calls()) names << c.name;
    return names;
}

void FakeGpibBackend::ClearCalls()
{
    std::lock_guard lock(mMutex);
    mCalls.clear();
}

int FakeGpibBackend::TimeoutCode(int board) const
{
    std::lock_guard lock(mMutex);
    return mTimeoutCodes.value(board, Gpib::T10s);
}

bool FakeGpibBackend::Remote() const
{
    std::lock_guard lock(mMutex);
    return mRemote;
}

FakeSource* FakeGpibBackend::SourceAt(int address) const
{
    std::lock_guard lock(mMutex);
    return mSources.value(address, nullptr);
}

void FakeGpibBackend::FailNext(const QString& call, int times)
{
    std::lock_guard lock(mMutex);
    mFailures.insert(call, times);
}

bool FakeGpibBackend::TakeFailure(const QString& call)
{
    std::lock_guard lock(mMutex);
    int& left = mFailures[call];
    if (left <= 0) return false;
    --left;
    return true;
}

void FakeGpibBackend::Record(const FakeGpibCall& call)
{
    std::lock_guard lock(mMutex);
    mCalls << call;
}

GpibStatus FakeGpibBackend::SendIFC(int board)
{
    Record(MakeCall(QStringLiteral("SendIFC"), board));
    return {Gpib::CMPL | Gpib::CIC, 0, 0};
}

GpibStatus FakeGpibBackend::EnableRemote(int board, const QList<int>& addresses)
{
    FakeGpibCall c = MakeCall(QStringLiteral("EnableRemote"), board);
    c.addresses = addresses;
    Record(c);
    std::lock_guard lock(mMutex);
    mRemote = true;
    return {Gpib::CMPL | Gpib::CIC, 0, 0};
}

GpibStatus FakeGpibBackend::EnableLocal(int board, const QList<int>& addresses)
{
    FakeGpibCall c = MakeCall(QStringLiteral("EnableLocal"), board);
    c.addresses = addresses;
    Record(c);
    std::lock_guard lock(mMutex);
    mRemote = false;
    return {Gpib::CMPL | Gpib::CIC, 0, 0};
}

GpibStatus FakeGpibBackend::SetTimeout(int board, int timeoutCode)
{
    FakeGpibCall c = MakeCall(QStringLiteral("ibtmo"), board);
    c.value = timeoutCode;
    Record(c);
    std::lock_guard lock(mMutex);
    if (timeoutCode < 0 || timeoutCode > 17) return {Gpib::ERR | Gpib::CMPL, Gpib::EARG, 0};
    mTimeoutCodes.insert(board, timeoutCode);
    return {Gpib::CMPL | Gpib::CIC, 0, 0};
}

GpibStatus FakeGpibBackend::Send(int board, int address, const QByteArray& data, int endMode)
{
    FakeGpibCall c = MakeCall(QStringLiteral("Send"), board, address, endMode);
    c.data = data;
    Record(c);
    FakeSource* source = SourceAt(address);
    if (!source || TakeFailure(QStringLiteral("Send"))) return {Gpib::ERR | Gpib::CMPL | Gpib::CIC, Gpib::ENOL, 0};
    DropUnreadReply(address, source);
    source->FeedFromBus(endMode == Gpib::NLend ? data + '\n' : data);
    return {Gpib::CMPL | Gpib::CIC | Gpib::TACS, 0, long(data.size() + (endMode == Gpib::NLend ? 1 : 0))};
}

void FakeGpibBackend::DropUnreadReply(int address, FakeSource* source)
{
    bool unread = false;
    {
        std::lock_guard lock(mMutex);
        unread = mPending.contains(address);
    }
    if (source->InterruptsUnreadReply(unread)) {
        std::lock_guard lock(mMutex);
        mPending.remove(address);
    }
}

QByteArray FakeGpibBackend::CollectReply(FakeSource* source, int timeoutMs, bool* complete)
{
    const qint64 deadline = Clock::NowMs() + timeoutMs;
    QByteArray reply;
    for (;;) {
        reply += source->TakeOutput(Clock::NowMs());
        if (MessageEnd(reply) >= 0) {
            *complete = true;
            return reply;
        }
        if (Clock::NowMs() >= deadline) break;
        QThread::msleep(1);
    }
    *complete = false;
    return reply;
}

GpibStatus FakeGpibBackend::Receive(int board, int address, QByteArray& buffer, int termination)
{
    FakeGpibCall c = MakeCall(QStringLiteral("Receive"), board, address, termination);
    FakeSource* source = SourceAt(address);
    if (!source) {
        Record(c);
        return {Gpib::ERR | Gpib::CMPL | Gpib::CIC, Gpib::ENOL, 0};
    }
    if (TakeFailure(QStringLiteral("Receive"))) {
        Record(c);
        return {Gpib::ERR | Gpib::CMPL | Gpib::CIC, Gpib::EABO, 0};
    }
    bool complete = false;
    QByteArray reply;
    {
        std::unique_lock lock(mMutex);
        reply = mPending.take(address);
    }
    if (reply.isEmpty() && !source->AddressedToTalk()) {
        // Nothing to say: the read times out.
        const int ms = Gpib::TimeoutMs(TimeoutCode(board));
        QThread::msleep(ulong(Clock::ToRealMs(qMin(ms > 0 ? ms : 30000, 5000))));
        Record(c);
        return {Gpib::ERR | Gpib::TIMO | Gpib::CMPL | Gpib::CIC, Gpib::EABO, 0};
    }
    if (MessageEnd(reply) < 0) {
        const int ms = Gpib::TimeoutMs(TimeoutCode(board));
        reply += CollectReply(source, ms > 0 ? ms : 30000, &complete);   // TNONE: bounded all the same
    } else {
        complete = true;
    }
    // The message ends at its line feed, or after a block (the source asserts END with its last byte);
    // what follows waits.
    const qsizetype end = MessageEnd(reply);
    QByteArray message = end >= 0 ? reply.left(end) : reply;
    QByteArray rest = end >= 0 ? reply.mid(end) : QByteArray();
    // A read that fills the buffer before the message's end stops there, without END: the rest waits for the
    // next read.
    bool cut = false;
    if (message.size() > buffer.size()) {
        rest.prepend(message.mid(buffer.size()));
        message.truncate(buffer.size());
        cut = true;
    }
    {
        std::lock_guard lock(mMutex);
        if (!rest.isEmpty()) mPending.insert(address, rest);
    }
    buffer.replace(0, message.size(), message);
    c.data = message;
    Record(c);
    if (!complete && !cut) return {Gpib::ERR | Gpib::TIMO | Gpib::CMPL | Gpib::CIC, Gpib::EABO, long(message.size())};
    if (cut) return {Gpib::CMPL | Gpib::CIC | Gpib::LACS, 0, long(message.size())};
    return {Gpib::CMPL | Gpib::END | Gpib::CIC | Gpib::LACS, 0, long(message.size())};
}

void FakeGpibBackend::ClearDevice(int address)
{
    {
        std::lock_guard lock(mMutex);
        mPending.remove(address);
    }
    if (FakeSource* source = SourceAt(address)) source->DeviceClear();
}

GpibStatus FakeGpibBackend::DeviceClear(int board, int address)
{
    Record(MakeCall(QStringLiteral("DevClear"), board, address));
    if (!SourceAt(address)) return {Gpib::ERR | Gpib::CMPL | Gpib::CIC, Gpib::ENOL, 0};
    ClearDevice(address);
    return {Gpib::CMPL | Gpib::CIC, 0, 0};
}

int FakeGpibBackend::SessionAddress(int session) const
{
    std::lock_guard lock(mMutex);
    return mSessions.value(session, -1);
}

int FakeGpibBackend::SiclOpen(const QString& address)
{
    // "<interface>,<address>"
    bool ok = false;
    const int addr = address.section(QLatin1Char(','), 1, 1).trimmed().toInt(&ok);
    FakeGpibCall c = MakeCall(QStringLiteral("iopen"), 0, ok ? addr : -1);
    c.data = address.toLatin1();
    Record(c);
    if (!ok) throw SiclError(I_ERR_BADADDR, QStringLiteral("Bad address"), QStringLiteral("SICL"));
    std::lock_guard lock(mMutex);
    const int session = mNextSession++;
    mSessions.insert(session, addr);
    mSessionTimeouts.insert(session, 10000);
    return session;
}

void FakeGpibBackend::SiclTimeout(int session, int milliseconds)
{
    FakeGpibCall c = MakeCall(QStringLiteral("itimeout"), session, SessionAddress(session), milliseconds);
    Record(c);
    if (c.address < 0) throw SiclError(I_ERR_BADID, QStringLiteral("Invalid session"), QStringLiteral("SICL"));
    if (TakeFailure(QStringLiteral("itimeout"))) throw SiclError(I_ERR_IO, QStringLiteral("I/O error: bad setting"), QStringLiteral("SICL"));
    std::lock_guard lock(mMutex);
    mSessionTimeouts.insert(session, milliseconds);
}

qsizetype FakeGpibBackend::SiclWrite(int session, const QByteArray& data, bool end)
{
    FakeGpibCall c = MakeCall(QStringLiteral("iwrite"), session, SessionAddress(session), end ? 1 : 0);
    c.data = data;
    Record(c);
    FakeSource* source = c.address >= 0 ? SourceAt(c.address) : nullptr;
    if (!source || TakeFailure(QStringLiteral("iwrite")))
        throw SiclError(I_ERR_IO, QStringLiteral("I/O error: no listener"), QStringLiteral("SICL"));
    DropUnreadReply(c.address, source);
    source->FeedFromBus(data);
    return data.size();
}

qsizetype FakeGpibBackend::SiclRead(int session, QByteArray& buffer, qsizetype size, int* reason)
{
    FakeGpibCall c = MakeCall(QStringLiteral("iread"), session, SessionAddress(session), int(size));
    FakeSource* source = c.address >= 0 ? SourceAt(c.address) : nullptr;
    if (!source || TakeFailure(QStringLiteral("iread"))) {
        Record(c);
        throw SiclError(I_ERR_IO, QStringLiteral("I/O error: no talker"), QStringLiteral("SICL"));
    }
    int ms = 0;
    QByteArray reply;
    {
        std::lock_guard lock(mMutex);
        ms = mSessionTimeouts.value(session, 10000);
        reply = mPending.take(c.address);
    }
    bool complete = MessageEnd(reply) >= 0;
    if (reply.isEmpty() && !source->AddressedToTalk()) {
        // Nothing to say: the read times out.
        QThread::msleep(ulong(Clock::ToRealMs(qMin(ms, 5000))));
        Record(c);
        throw SiclError(I_ERR_TIMEOUT, QStringLiteral("Timeout occurred"), QStringLiteral("SICL"));
    }
    if (!complete) reply += CollectReply(source, ms, &complete);
    if (!complete) {
        Record(c);
        std::lock_guard lock(mMutex);
        if (!reply.isEmpty()) mPending.insert(c.address, reply);
        throw SiclError(I_ERR_TIMEOUT, QStringLiteral("Timeout occurred"), QStringLiteral("SICL"));
    }
    const qsizetype end = MessageEnd(reply);
    qsizetype n = qMin(end, size);
    QByteArray message = reply.left(n);
    {
        std::lock_guard lock(mMutex);
        if (reply.size() > n) mPending.insert(c.address, reply.mid(n));
    }
    if (buffer.size() < n) buffer.resize(n);
    buffer.replace(0, n, message);
    if (reason) *reason = (n == end) ? (I_TERM_CHR | I_TERM_END) : I_TERM_MAXCNT;
    c.data = message;
    Record(c);
    return n;
}

void FakeGpibBackend::SiclLocal(int session)
{
    Record(MakeCall(QStringLiteral("ilocal"), session, SessionAddress(session)));
    std::lock_guard lock(mMutex);
    mRemote = false;
}

void FakeGpibBackend::SiclClose(int session)
{
    Record(MakeCall(QStringLiteral("iclose"), session, SessionAddress(session)));
    std::lock_guard lock(mMutex);
    mSessions.remove(session);
}

void FakeGpibBackend::SiclRemote(int session)
{
    Record(MakeCall(QStringLiteral("iremote"), session, SessionAddress(session)));
    std::lock_guard lock(mMutex);
    mRemote = true;
}

void FakeGpibBackend::SiclClear(int session)
{
    const int address = SessionAddress(session);
    Record(MakeCall(QStringLiteral("iclear"), session, address));
    if (address < 0) throw SiclError(I_ERR_BADID, QStringLiteral("Invalid session"), QStringLiteral("SICL"));
    ClearDevice(address);
}
