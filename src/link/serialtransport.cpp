/*
 * Drives a serial port configured from a comma-separated settings string and a port number, whose
 * device path the user's INI settings can override. Both are applied only when Open finds the port
 * closed, so a change needs Close and Open to take effect. PollLineEvents reports what changed in
 * the line counters between two successive calls.
 */
#include "link/serialtransport.h"

#include "platform/programerror.h"

#include <QCoreApplication>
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
    // Ports count from 1 and devices from 0: port 1 becomes /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

SerialTransport::SerialTransport() : mPort(std::make_unique<QSerialPort>()) {}
SerialTransport::~SerialTransport() = default;

void SerialTransport::SetSettings(const QString& settings) { mSettings = settings; }

void SerialTransport::Open()
{
    if (mPort->isOpen()) return;
    mPort->setPortName(SerialDevicePath(mPortNumber));
    // value() yields an empty text for a missing field, so each falls to its default: "19200,E,7"
    // gives even parity, 7 data bits and one stop bit.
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
    if (!mPort->open(QIODevice::ReadWrite))
        throw ProgramError(ErrDeviceUnavailable, QStringLiteral("Device unavailable"), QStringLiteral("Comm1"));
    // Counts from an earlier opening must not be compared with this one's: the first poll only
    // sets the baseline.
    mLastCounters.reset();
}

bool SerialTransport::IsOpen() const { return mPort->isOpen(); }
void SerialTransport::Close()
{
    if (mPort->isOpen()) mPort->close();
}

QIODevice* SerialTransport::Device() const { return mPort.get(); }
QString SerialTransport::LastErrorText() const { return mPort->errorString(); }

QList<int> SerialTransport::PollLineEvents()
{
    if (!mPort->isOpen()) return {};
    const auto now = ReadSerialLineCounters(int(mPort->handle()));
    QList<int> events;
    if (now && mLastCounters) events = SerialLineEvents(*mLastCounters, *now);
    // Stored even when the read failed; the next successful poll then reports nothing and sets a
    // new baseline.
    mLastCounters = now;
    return events;
}
