#include "io/serialtransport.h"

#include "platform/system/programerror.h"

#include <QCoreApplication>
#include <QHash>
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

SerialTransport::SerialTransport() : StreamTransport(kSerialTraits), mPort(std::make_unique<QSerialPort>())
{
    SetLineBaud(mPort->baudRate());
}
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
    SetLineBaud(mPort->baudRate());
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
