#include "fakesource/fakesource.h"

#include "fakesource/handlers.h"
#include "platform/events/clock.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QThread>

#include <limits>

namespace {
constexpr int kErrorQueueSize = 30;
// The code of an entry without a number (PushUnnumberedError): its text is the whole reply.
constexpr int kUnnumberedEntry = std::numeric_limits<int>::min();
}

FakeSource::FakeSource(const FakeProfile& profile) : mProfile(profile)
{
    RegisterAllHandlers(*this);
    for (auto it = mProfile.limits.cbegin(); it != mProfile.limits.cend(); ++it) {
        const QString reply = it.value();
        Register(it.key(), [reply](FakeSource& s, const ScpiCommand&) { s.Reply(reply); });
    }
}

FakeSource::~FakeSource() = default;

namespace {
// Stored values are found by name without regard to case ("volt" and "VOLT" are one value), so every
// topic's handlers and the tests share one state.
QString KeyOf(const QString& key) { return key.toUpper(); }
} // namespace

void FakeSource::Register(const QString& pattern, Handler handler)
{
    std::lock_guard lock(mMutex);
    mHandlers.append({ScpiPattern(pattern), std::move(handler)});
}

void FakeSource::RegisterSetting(const QString& pattern, const QString& key, const QString& initial, bool perPhase)
{
    std::lock_guard lock(mMutex);
    if (perPhase) {
        for (auto& values : mPhaseValues) values.insert(KeyOf(key), initial);
    } else {
        mValues.insert(KeyOf(key), initial);
    }
    Register(pattern, [key, perPhase](FakeSource& s, const ScpiCommand& c) {
        if (perPhase) s.SetPhaseValue(key, c.argText);
        else s.SetValue(key, c.argText);
    });
    QString query = pattern;
    Register(query + QLatin1Char('?'), [key, perPhase](FakeSource& s, const ScpiCommand&) {
        s.Reply(perPhase ? s.PhaseValue(key) : s.Value(key));
    });
}

void FakeSource::Reply(const QString& text)
{
    std::lock_guard lock(mMutex);
    mReplyParts << text;
}

void FakeSource::Reply(const QByteArray& bytes)
{
    std::lock_guard lock(mMutex);
    mRawReplies << bytes;
}

void FakeSource::PushError(int code, const QString& text)
{
    std::lock_guard lock(mMutex);
    if (code == 0) return;
    if (mErrors.size() >= kErrorQueueSize) mErrors.last() = {-350, QStringLiteral("Queue overflow")};
    else mErrors.append({code, text});
    if (code <= -100 && code > -200) mEsr |= 32;        // command error
    else if (code <= -200 && code > -300) mEsr |= 16;   // execution error
    else if (code <= -400 && code > -500) mEsr |= 4;    // query error
    else mEsr |= 8;                                     // device-dependent error
}

void FakeSource::PushUnnumberedError(const QString& reply)
{
    std::lock_guard lock(mMutex);
    if (mErrors.size() >= kErrorQueueSize) mErrors.last() = {-350, QStringLiteral("Queue overflow")};
    else mErrors.append({kUnnumberedEntry, reply});
    mEsr |= 16;
}

QString FakeSource::PopError()
{
    std::lock_guard lock(mMutex);
    if (mErrors.isEmpty()) return QStringLiteral("0,\"No error\"");
    const auto e = mErrors.takeFirst();
    if (e.first == kUnnumberedEntry) return e.second;
    return QStringLiteral("%1,\"%2\"").arg(e.first).arg(e.second);
}

int FakeSource::TakeEventStatus()
{
    std::lock_guard lock(mMutex);
    const int v = mEsr;
    mEsr = 0;
    return v;
}

void FakeSource::ClearStatus()
{
    std::lock_guard lock(mMutex);
    mErrors.clear();
    mEsr = 0;
}

QString FakeSource::PhaseValue(const QString& key, int phase) const
{
    PassLogBarrier();
    std::lock_guard lock(mMutex);
    if (phase < 1 || phase > 3) phase = mSelectedPhase;
    return mPhaseValues[phase - 1].value(KeyOf(key));
}

void FakeSource::SetPhaseValue(const QString& key, const QString& value)
{
    std::lock_guard lock(mMutex);
    if (mCoupled) {
        for (auto& values : mPhaseValues) values.insert(KeyOf(key), value);
    } else {
        mPhaseValues[mSelectedPhase - 1].insert(KeyOf(key), value);
    }
}

QString FakeSource::Value(const QString& key, const QString& fallback) const
{
    PassLogBarrier();
    std::lock_guard lock(mMutex);
    return mValues.value(KeyOf(key), fallback);
}

void FakeSource::SetValue(const QString& key, const QString& value)
{
    std::lock_guard lock(mMutex);
    mValues.insert(KeyOf(key), value);
}

int FakeSource::SelectedPhase() const
{
    PassLogBarrier();
    std::lock_guard lock(mMutex);
    return mSelectedPhase;
}

bool FakeSource::Coupled() const
{
    PassLogBarrier();
    std::lock_guard lock(mMutex);
    return mCoupled;
}

void FakeSource::SelectPhase(int phase)
{
    std::lock_guard lock(mMutex);
    if (phase >= 1 && phase <= 3) mSelectedPhase = phase;
}

void FakeSource::SetCoupled(bool all)
{
    std::lock_guard lock(mMutex);
    mCoupled = all;
}

void FakeSource::SetLenient(bool lenient)
{
    std::lock_guard lock(mMutex);
    mLenient = lenient;
}

FakeProfile FakeSource::Profile() const
{
    std::lock_guard lock(mMutex);
    return mProfile;
}

void FakeSource::SetProfile(const FakeProfile& profile)
{
    std::lock_guard lock(mMutex);
    mProfile = profile;
    for (auto it = mProfile.limits.cbegin(); it != mProfile.limits.cend(); ++it) {
        const QString reply = it.value();
        Register(it.key(), [reply](FakeSource& s, const ScpiCommand&) { s.Reply(reply); });
    }
}

FakeFaults FakeSource::Faults() const
{
    std::lock_guard lock(mMutex);
    return mFaults;
}

void FakeSource::SetFaults(const FakeFaults& faults)
{
    std::lock_guard lock(mMutex);
    mFaults = faults;
    mSilentMatches = mCloseMatches = 0;
    mFaultFired = false;
}

void FakeSource::SetCloseNotifier(std::function<void()> close)
{
    std::lock_guard lock(mMutex);
    mClose = std::move(close);
}

bool FakeSource::FaultFired() const
{
    std::lock_guard lock(mMutex);
    return mFaultFired;
}

// Where the line feed that ends the line starting at mInput[from..] is, skipping over definite-length
// blocks ("#<n><length><data>") in argument position; -1 when the line is not complete yet.
int FakeSource::BlockEnd(int from) const
{
    int i = from;
    while (i < mInput.size()) {
        const char c = mInput[i];
        if (c == '\n') return i;
        if (c == '#' && i > from && (mInput[i - 1] == ' ' || mInput[i - 1] == ',') && i + 1 < mInput.size() &&
            mInput[i + 1] >= '1' && mInput[i + 1] <= '9') {
            const int digits = mInput[i + 1] - '0';
            if (i + 2 + digits > mInput.size()) return -1;
            bool ok = false;
            const int length = mInput.mid(i + 2, digits).toInt(&ok);
            if (ok) {
                i += 2 + digits + length;
                if (i > mInput.size()) return -1;
                continue;
            }
        }
        ++i;
    }
    return -1;
}

void FakeSource::Feed(const QByteArray& bytes) { FeedFrom(bytes, false); }

void FakeSource::FeedFromBus(const QByteArray& bytes) { FeedFrom(bytes, true); }

bool FakeSource::BusTalks() const
{
    std::lock_guard lock(mMutex);
    return mBusTalks;
}

namespace {
// How deeply the calling thread is inside Feed: a handler that reads the source's state or log (on the
// application's thread for a bus write) passes no barrier, which would wait inside the write.
thread_local int tFeeding = 0;
struct FeedingScope {
    FeedingScope() { ++tFeeding; }
    ~FeedingScope() { --tFeeding; }
};
} // namespace

void FakeSource::FeedFrom(const QByteArray& bytes, bool bus)
{
    const FeedingScope feeding;
    // The notifier is called with the source locked, so it cannot run after it has been replaced.
    std::lock_guard lock(mMutex);
    mBusTalks = bus;
    mReceived += bytes;
    mInput += bytes;
    const qsizetype before = mOutput.size();
    for (;;) {
        const int lf = BlockEnd(0);
        if (lf < 0) break;
        const QByteArray line = mInput.left(lf);
        mInput.remove(0, lf + 1);
        mBytesHandled += lf + 1;
        HandleLine(line);
    }
    if (mOutput.size() != before && mNotify) mNotify();
    // A test waiting on the log has no event of its own thread to wake it.
    WakeWaits();
}

void FakeSource::HandleLine(const QByteArray& raw)
{
    mLog.append({Clock::NowMs(), raw, mBytesHandled});
    ++mLinesHandled;
    if (mFaults.silentFromLine > 0 && mLinesHandled >= mFaults.silentFromLine) mFaults.silent = true;
    const QString seen = QString::fromLatin1(raw);
    if (!mFaults.silentAt.isEmpty() && seen.contains(mFaults.silentAt, Qt::CaseInsensitive) &&
        ++mSilentMatches == mFaults.silentAtCount) {
        mFaults.silent = true;
        mFaultFired = true;
    }
    if (!mFaults.closeAt.isEmpty() && seen.contains(mFaults.closeAt, Qt::CaseInsensitive) &&
        ++mCloseMatches == mFaults.closeAtCount) {
        mFaults.silent = true;
        mFaultFired = true;
        if (mClose) mClose();
    }
    mReplyParts.clear();
    mRawReplies.clear();
    // A new message while a reply is unread: under the IEEE 488.2 rules the reply is dropped.
    if (mFaults.ieee4882 && !mOutput.isEmpty()) {
        mOutput.clear();
        mLastDueMs = 0;
        PushError(-410, QStringLiteral("Query INTERRUPTED"));
    }
    mLineDelayMs = mFaults.replyDelayMs;
    bool lateLine = false;
    if (!mFaults.lateAt.isEmpty() && mFaults.lateRepeat != 0 && seen.contains(mFaults.lateAt, Qt::CaseInsensitive)) {
        if (mFaults.lateRepeat > 0) --mFaults.lateRepeat;
        mLineDelayMs = mFaults.lateAtMs;
        lateLine = true;
    }
    if (!mFaults.trickleAt.isEmpty() && !mFaults.silent && seen.contains(mFaults.trickleAt, Qt::CaseInsensitive)) {
        mFaults.silent = true;
        mFaultFired = true;
        const qint64 now = Clock::NowMs();
        for (int i = 1; i <= mFaults.trickleBytes; ++i) mOutput.append({QByteArrayLiteral("7"), now + qint64(i) * mFaults.trickleMs});
    }
    const bool refused = mFaults.refuseWholeLine ? seen.trimmed().compare(mFaults.refuseAt, Qt::CaseInsensitive) == 0
                                                 : seen.contains(mFaults.refuseAt, Qt::CaseInsensitive);
    if (!mFaults.refuseAt.isEmpty() && mFaults.refuseRepeat != 0 && refused) {
        if (mFaults.refuseRepeat > 0) --mFaults.refuseRepeat;
        PushFaultError();
        return;
    }
    QByteArray body = raw;
    if (body.endsWith('\r')) body.chop(1);
    // Latin-1 keeps every byte, so a binary block reaches its handler intact (argText.toLatin1()).
    const QString text = QString::fromLatin1(body);
    // After a query whose response is indefinite ("*IDN?"), IEEE 488.2 answers no further query of the message.
    bool indefinite = false;
    for (const ScpiUnit& unit : SplitProgramMessage(text)) {
        const qsizetype parts = mReplyParts.size(), raws = mRawReplies.size();
        if (!Dispatch(unit.resolved) && !Dispatch(unit.plain) && !(mLenient && !unit.plain.query))
            PushError(-113, QStringLiteral("Undefined header"));
        if (mFaults.ieee4882 && indefinite && unit.plain.query) {
            mReplyParts.resize(parts);
            mRawReplies.resize(raws);
            PushError(-440, QStringLiteral("Query UNTERMINATED after indefinite response"));
        }
        if (unit.plain.query && unit.plain.header.compare(QLatin1String("*IDN"), Qt::CaseInsensitive) == 0) indefinite = true;
    }
    if (!mFaults.errorAfter.isEmpty() && mFaults.errorRepeat != 0 &&
        text.contains(mFaults.errorAfter, Qt::CaseInsensitive)) {
        if (mFaults.errorAfterSkip > 0) {
            --mFaults.errorAfterSkip;
        } else {
            PushFaultError();
            if (mFaults.errorRepeat > 0) --mFaults.errorRepeat;
        }
    }
    const auto unanswered = [&] {
        for (const QString& text : mFaults.unansweredAt.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            if (seen.contains(text, Qt::CaseInsensitive)) return true;
        return false;
    };
    if (mFaults.unansweredRepeat != 0 && unanswered()) {
        if (mFaults.unansweredRepeat > 0) --mFaults.unansweredRepeat;
        mReplyParts.clear();
        mRawReplies.clear();
    }
    if (lateLine && !mFaults.lateReplyText.isEmpty() && (!mReplyParts.isEmpty() || !mRawReplies.isEmpty())) {
        mReplyParts = QStringList{mFaults.lateReplyText};
        mRawReplies.clear();
    }
    mCrOnlyLine = false;
    if (!mFaults.crOnlyAt.isEmpty() && mFaults.crOnlyRepeat != 0 && seen.contains(mFaults.crOnlyAt, Qt::CaseInsensitive) &&
        !mReplyParts.isEmpty()) {
        if (mFaults.crOnlyRepeat > 0) --mFaults.crOnlyRepeat;
        mCrOnlyLine = true;
    }
    mCutLine = false;
    if (!mFaults.cutAt.isEmpty() && mFaults.cutRepeat != 0 && seen.contains(mFaults.cutAt, Qt::CaseInsensitive) &&
        !mReplyParts.isEmpty()) {
        if (mFaults.cutRepeat > 0) --mFaults.cutRepeat;
        mCutLine = true;
    }
    if (mFaults.linePerQuery) {
        for (const QString& part : std::as_const(mReplyParts)) QueueReply(part.toLatin1());
    } else if (!mReplyParts.isEmpty()) {
        QueueReply(mReplyParts.join(QLatin1Char(';')).toLatin1());
        if (!mFaults.floodAt.isEmpty() && mFaults.floodRepeat != 0 && seen.contains(mFaults.floodAt, Qt::CaseInsensitive) &&
            !mFaults.silent) {
            if (mFaults.floodRepeat > 0) --mFaults.floodRepeat;
            const QByteArray line = mOutput.last().bytes;
            QRandomGenerator gaps(mFaults.floodSeed);
            const bool drawn = mFaults.floodGapMaxMs > mFaults.floodGapMs;
            for (int i = 1; i < mFaults.floodLines; ++i) {
                mLastDueMs += drawn ? int(gaps.bounded(mFaults.floodGapMs, mFaults.floodGapMaxMs + 1)) : mFaults.floodGapMs;
                mOutput.append({line, mLastDueMs});
            }
        }
    }
    for (const QByteArray& r : mRawReplies) {
        const qint64 now = Clock::NowMs();
        mLastDueMs = qMax(mLastDueMs, now + mLineDelayMs);
        if (!mFaults.silent) mOutput.append({r, mLastDueMs});
    }
}

void FakeSource::PushFaultError()
{
    if (mFaults.errorReply.isEmpty()) PushError(mFaults.errorCode, mFaults.errorText);
    else PushUnnumberedError(mFaults.errorReply);
}

bool FakeSource::Dispatch(const ScpiCommand& cmd)
{
    for (qsizetype i = mHandlers.size() - 1; i >= 0; --i) {
        if (mHandlers[i].pattern.Matches(cmd)) {
            const Handler h = mHandlers[i].handler;   // a handler may register others
            h(*this, cmd);
            return true;
        }
    }
    return false;
}

void FakeSource::QueueReply(QByteArray reply)
{
    if (mFaults.silent) return;
    if (mFaults.leadingNul) reply.prepend('\0');
    if (mCutLine) reply.truncate(qMax(0, mFaults.cutKeeps));
    else reply += mCrOnlyLine ? QByteArray("\r") : mFaults.crlf ? QByteArray("\r\n") : QByteArray("\n");
    const qint64 now = Clock::NowMs();
    mLastDueMs = qMax(mLastDueMs, now + mLineDelayMs);
    if (mFaults.splitReply && reply.size() > 1) {
        const qsizetype half = reply.size() / 2;
        mOutput.append({reply.left(half), mLastDueMs});
        mLastDueMs += mFaults.splitGapMs;
        mOutput.append({reply.mid(half), mLastDueMs});
    } else {
        mOutput.append({reply, mLastDueMs});
    }
}

void FakeSource::DeviceClear()
{
    std::lock_guard lock(mMutex);
    mBytesHandled += mInput.size();   // received all the same
    mInput.clear();
    mOutput.clear();
    // The replies after it are no longer held behind those dropped.
    mLastDueMs = 0;
}

QByteArray FakeSource::TakeOutput(qint64 nowMs, qint64* nextDueMs)
{
    std::lock_guard lock(mMutex);
    QByteArray out;
    while (!mOutput.isEmpty() && mOutput.first().dueMs <= nowMs) out += mOutput.takeFirst().bytes;
    if (nextDueMs) *nextDueMs = mOutput.isEmpty() ? -1 : mOutput.first().dueMs;
    return out;
}

bool FakeSource::HoldsReplies() const
{
    std::lock_guard lock(mMutex);
    return !mOutput.isEmpty();
}

bool FakeSource::AddressedToTalk()
{
    std::lock_guard lock(mMutex);
    if (!mFaults.ieee4882 || mFaults.silent || !mOutput.isEmpty()) return true;
    PushError(-420, QStringLiteral("Query UNTERMINATED"));
    return false;
}

bool FakeSource::InterruptsUnreadReply(bool unread)
{
    std::lock_guard lock(mMutex);
    if (!unread || !mFaults.ieee4882) return false;
    PushError(-410, QStringLiteral("Query INTERRUPTED"));
    return true;
}

bool FakeSource::OwesOutput(qint64 nowMs) const
{
    std::lock_guard lock(mMutex);
    return !mBusTalks && !mOutput.isEmpty() && mOutput.first().dueMs <= nowMs;
}

void FakeSource::Emit(const QByteArray& bytes)
{
    std::lock_guard lock(mMutex);
    mOutput.append({bytes, Clock::NowMs()});
    if (mNotify) mNotify();
}

void FakeSource::SetOutputNotifier(std::function<void()> notify)
{
    std::lock_guard lock(mMutex);
    mNotify = std::move(notify);
}

void FakeSource::SetLogBarrier(std::function<void()> barrier) { mLogBarrier = std::move(barrier); }

void FakeSource::PassLogBarrier() const
{
    if (!mLogBarrier || mInBarrier || tFeeding > 0) return;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    mInBarrier = true;
    mLogBarrier();
    mInBarrier = false;
}

QList<FakeLogEntry> FakeSource::LogAsItStands() const
{
    std::lock_guard lock(mMutex);
    return mLog;
}

QList<FakeLogEntry> FakeSource::Log() const
{
    PassLogBarrier();
    return LogAsItStands();
}

QStringList FakeSource::Lines() const
{
    PassLogBarrier();
    std::lock_guard lock(mMutex);
    QStringList lines;
    for (const auto& e : mLog) lines << e.text();
    return lines;
}

QStringList FakeSource::LinesAfter(qint64 mark) const
{
    PassLogBarrier();
    std::lock_guard lock(mMutex);
    QStringList lines;
    for (const auto& e : mLog)
        if (e.endByte > mark) lines << e.text();
    return lines;
}

QByteArray FakeSource::ReceivedBytes() const
{
    PassLogBarrier();
    std::lock_guard lock(mMutex);
    return mReceived;
}

qint64 FakeSource::BytesReceived() const
{
    std::lock_guard lock(mMutex);
    return mBytesHandled + mInput.size();
}

void FakeSource::ClearLog()
{
    PassLogBarrier();   // a line still on its way belongs to what is cleared, not to what comes next
    std::lock_guard lock(mMutex);
    mLog.clear();
    mReceived.clear();
}

bool FakeSource::WaitForLines(int count, int timeoutMs) const
{
    return WaitUntil([&] { return LogAsItStands().size() >= count; }, double(timeoutMs) * Clock::Speed());
}

bool FakeSource::WaitForLastLine(const QString& line, int timeoutMs) const
{
    return WaitForLastLines(QStringList{line}, timeoutMs);
}

bool FakeSource::WaitForLastLines(const QStringList& lines, int timeoutMs) const
{
    return WaitUntil(
        [&] {
            QStringList logged;
            for (const FakeLogEntry& e : LogAsItStands()) logged << e.text();
            if (logged.size() < lines.size()) return false;
            const qsizetype from = logged.size() - lines.size();
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (logged[from + i].trimmed() != lines[i].trimmed()) return false;
            return true;
        },
        double(timeoutMs) * Clock::Speed());
}

bool FakeSource::WaitForLine(const QString& text, int count, int timeoutMs) const
{
    return WaitUntil(
        [&] {
            int seen = 0;
            for (const FakeLogEntry& e : LogAsItStands()) seen += e.text().contains(text, Qt::CaseInsensitive) ? 1 : 0;
            return seen >= count;
        },
        double(timeoutMs) * Clock::Speed());
}

QStringList FakeSource::ErrorQueue() const
{
    PassLogBarrier();
    std::lock_guard lock(mMutex);
    QStringList list;
    for (const auto& e : mErrors) list << (e.first == kUnnumberedEntry ? e.second : QStringLiteral("%1,\"%2\"").arg(e.first).arg(e.second));
    return list;
}

int FakeSource::EventStatus() const
{
    PassLogBarrier();
    std::lock_guard lock(mMutex);
    return mEsr;
}

bool IsErrorQueueRead(const QString& line)
{
    const QString u = line.trimmed().toUpper();
    return u == QLatin1String("*ESR?") || u.startsWith(QLatin1String("SYST:ERR"));
}

namespace {
const QRegularExpression& MarkerPattern()
{
    static const QRegularExpression marker(
        QStringLiteral("^\\*ESE\\?;\\*ESE (\\d+);\\*ESE\\?;\\*ESE (\\d+);\\*ESE\\?;\\*ESE (\\d+);\\*ESE\\?$"));
    return marker;
}
} // namespace

bool IsLinkMarker(const QString& line)
{
    static const QRegularExpression setBack(QStringLiteral("^\\*ESE \\d+$"));
    const QString trimmed = line.trimmed();
    return MarkerPattern().match(trimmed).hasMatch() || setBack.match(trimmed).hasMatch();
}

QByteArray MarkerAnswerFor(const QString& line, int enable)
{
    const QRegularExpressionMatch m = MarkerPattern().match(line.trimmed());
    if (!m.hasMatch()) return {};
    return QByteArray::number(enable) + ';' + m.captured(1).toLatin1() + ';' + m.captured(2).toLatin1() + ';' +
           m.captured(3).toLatin1();
}

QStringList WithoutErrorQueueReads(const QStringList& lines, bool trim)
{
    QStringList out;
    for (const QString& l : lines)
        if (!IsErrorQueueRead(l) && !IsLinkMarker(l)) out << (trim ? l.trimmed() : l);
    return out;
}
