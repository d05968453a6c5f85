#include "io/serialtransport.h"

#include "core/globals.h"
#include "io/retry.h"
#include "core/scopedflag.h"
#include "io/interfaceobjects.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/system/programerror.h"

#include <QCoreApplication>
#include <QHash>
#include <algorithm>
#include <QSerialPort>
#include <QSettings>
#include <QStringList>

QString SerialDevicePathKey(int port) { return QStringLiteral("Interface/PortPath%1").arg(port); }

QString SerialDevicePath(int port)
{
    const QString app = QCoreApplication::applicationName();
    const QSettings store(QSettings::IniFormat, QSettings::UserScope, app, app);
    const QString path = store.value(SerialDevicePathKey(port)).toString().trimmed();
    if (!path.isEmpty()) return path;
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

namespace {
QHash<QString, qint64>& HandedOnByDevice()
{
    static QHash<QString, qint64> handed;
    return handed;
}
} // namespace

qint64 SerialBytesHandedOnTo(const QString& devicePath) { return HandedOnByDevice().value(devicePath); }

void SerialTransport::CountHandedOn(qint64 bytes)
{
    StreamTransport::CountHandedOn(bytes);
    HandedOnByDevice()[mDevicePath] += bytes;
}

SerialTransport::SerialTransport() : StreamTransport(kSerialTraits), mPort(std::make_unique<QSerialPort>()) {}
SerialTransport::~SerialTransport() = default;

void SerialTransport::SetSettings(const QString& settings) { mSettings = settings; }

void SerialTransport::Open()
{
    if (mPort->isOpen()) return;
    mDevicePath = SerialDevicePath(mPortNumber);
    mPort->setPortName(mDevicePath);
    const QStringList parts = mSettings.split(QLatin1Char(','));
    bool ok = false;
    const int baud = parts.value(0).trimmed().toInt(&ok);
    mPort->setBaudRate(ok && baud > 0 ? baud : 9600);
    const QString parity = parts.value(1).trimmed().toLower();
    mPort->setParity(parity == QLatin1String("e")   ? QSerialPort::EvenParity
                     : parity == QLatin1String("o") ? QSerialPort::OddParity
                                                    : QSerialPort::NoParity);
    mPort->setDataBits(parts.value(2).trimmed() == QLatin1String("7") ? QSerialPort::Data7 : QSerialPort::Data8);
    mPort->setStopBits(parts.value(3).trimmed() == QLatin1String("2") ? QSerialPort::TwoStop : QSerialPort::OneStop);
    mPort->setFlowControl(mHandshake == 2 ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
    // Whatever the source sends, no more than this waits in memory unread.
    mPort->setReadBufferSize(kReadBufferBytes);
    if (!mPort->open(QIODevice::ReadWrite))
        throw ProgramError(ErrDeviceUnavailable, QStringLiteral("Device unavailable"), QStringLiteral("Comm1"));
    mLastCounters.reset();
}

bool SerialTransport::IsOpen() const { return mPort->isOpen(); }
void SerialTransport::Close()
{
    // The source on the line keeps what it still owes: the port opened again reads it (another device owes
    // nothing of this one's, LinkName).
    if (!mPort->isOpen()) return;
    CountQueuedAsDropped();
    mPort->close();
}

QString SerialTransport::LinkName() const
{
    return QStringLiteral("serial ") + (mPort->isOpen() ? mDevicePath : SerialDevicePath(mPortNumber));
}

QIODevice* SerialTransport::Device() const { return mPort.get(); }
qintptr SerialTransport::Descriptor() const { return mPort->isOpen() ? qintptr(mPort->handle()) : -1; }
QString SerialTransport::LastErrorText() const { return mPort->errorString(); }

QList<int> SerialTransport::PollLineEvents()
{
    if (!mPort->isOpen()) return {};
    const auto now = ReadSerialLineCounters(int(mPort->handle()));
    QList<int> events;
    if (now && mLastCounters) events = SerialLineEvents(*mLastCounters, *now);
    mLastCounters = now;
    return events;
}

// ---- The exchange's steps ------------------------------------------------------------------------------

namespace {
// One write: open the port when needed, wait (bounded) for earlier output to leave, queue the bytes and
// wait (bounded) for them to leave. Returns false on a write time-out before the write.
bool SerialWriteOnce(SerialTransport& port, const QByteArray& bytes, int timeoutMs, int drainMs)
{
    if (!port.IsOpen()) port.Open();
    if (!port.WaitOutputDrained(timeoutMs)) return false;
    port.Send(bytes);
    port.WaitOutputDrained(drainMs);
    return true;
}
} // namespace

int16_t SerialTransport::WriteLine(const QString& command)
{
    gRetryOnce = true;
    mWriteFailure.reset();
    mLastWriteFailed = true;
    // Another write is still in progress: refuse, and leave its flag to it.
    if (writeBusy) {
        Delay(float(gCmdDelay));
        return -1;
    }
    {
        ScopedFlag busy(writeBusy);
        const QByteArray bytes = command.toLatin1() + '\n';
        const int timeout = SerialWriteTimeoutMs(command.size());
        try {
            if (!RunWithRetry([&] { return SerialWriteOnce(*this, bytes, timeout, timeout); })) return -1;
        } catch (const ProgramError& e) {
            // The caller shows it (RS232Write, the exchange): the port does not.
            mWriteFailure = e;
            return -1;
        }
    }
    mLastWriteFailed = false;
    Delay(float(gCmdDelay));
    return 0;
}

std::optional<ProgramError> SerialTransport::TakeWriteFailure() { return std::exchange(mWriteFailure, std::nullopt); }

QString SerialTransport::WriteChecked(const QString& command)
{
    // WriteLine waits gCmdDelay itself.
    return WriteLine(command) != 0 ? QString::fromLatin1(kRs232SendFailure) : QString();
}

void SerialTransport::WritePlain(const QString& command) { WriteLine(command); }

bool SerialTransport::WriteQuery(const QString& query)
{
    // Input nobody read belongs to an earlier exchange.
    DiscardInput();
    return WriteLine(query) == 0;
}

ReplyWait SerialTransport::AwaitReply(const QString&, int timeoutSeconds)
{
    // Time-out before the first character, then a fresh time-out from it up to the line feed.
    ReplyWait wait;
    wait.waitMs = qMax(1, timeoutSeconds) * 1000;
    wait.firstByteMs = wait.waitMs;
    return wait;
}

ReadPiece SerialTransport::ReadReply(const ReplyWait& wait, qsizetype room, bool first)
{
    return ReadLinePiece(first ? wait.firstByteMs : 0, wait.waitMs, room);
}

bool SerialTransport::WriteLineKeepingInput(const QByteArray& bytes) { return WriteLine(QString::fromLatin1(bytes)) == 0; }

void SerialTransport::WriteMeasurement(const QString& command) { WriteLine(command); }

void SerialTransport::WriteTransfer(const QString& command)
{
    if (WriteLine(command) != 0) throw ProgramError(0, QString::fromLatin1(kRs232SendFailure));
}

void SerialTransport::WriteTransferPiece(const QString& piece)
{
    if (RS232WriteRaw(piece) != 0) throw ProgramError(0, QString::fromLatin1(kRs232SendFailure));
}

QStringList SerialTransport::LockFrontPanel(bool, bool* stop)
{
    *stop = false;
    WriteLine(QStringLiteral("syst:rem"));
    return {};
}

QStringList SerialTransport::UnlockFrontPanel(bool* stop)
{
    *stop = false;
    WriteLine(QStringLiteral("syst:loc"));
    return {};
}

void SerialTransport::ReturnToLocal() { WriteLine(QStringLiteral("SYST:LOC")); }

BlockAnswer SerialTransport::ReadBlock(const BlockRead& read)
{
    BlockAnswer answer;
    if (read.showAbort) read.showAbort(true);
    // The reply may take twice the time its bytes need on the line, plus the idle time: a source that
    // trickles bytes on cannot hold the read longer.
    const qsizetype maxBytes = read.maxBytes > 0 ? read.maxBytes : kMaxRawReply;
    const qint64 lineMs = qint64(maxBytes) * 10 * 1000 / std::max<qint32>(mPort->baudRate(), 300);
    const int maxMs = int(std::min<qint64>(2 * lineMs + read.idleMs + 1000, 3600 * 1000));
    answer.waitMs = read.idleMs;
    answer.maxWaitMs = maxMs;
    const ReadPiece piece = ReceiveWhileArriving(read.idleMs, maxMs, maxBytes, read.aborted, &answer.tooLong);
    answer.data = piece.data;
    answer.end = piece.end;
    if (read.showAbort) read.showAbort(false);
    // What is left of a whole reply (its line feed) goes; a reply cut short is owed, and the exchange reads
    // its rest.
    if (piece.end == ReadEnd::End || piece.end == ReadEnd::LineFeed) DiscardInput();
    DoEvents();
    Delay(20);
    return answer;
}
