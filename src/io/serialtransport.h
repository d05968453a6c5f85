#pragma once
// The serial-port object `Comm1`: a QSerialPort behind a port number. Port n is the device named by
// the settings-store key "Interface/PortPath<n>" when it is set, else /dev/ttyS<n-1>.
#include "io/streamtransport.h"
#include "platform/system/serialcounters.h"

#include <QList>
#include <optional>

#include <QString>
#include <cstdint>
#include <memory>

class QSerialPort;

// The device path of serial port number `port` (see above).
QString SerialDevicePath(int port);
// The settings-store key that overrides the device path of port number `port`.
QString SerialDevicePathKey(int port);

// The bytes the program's serial ports have handed on (StreamTransport::BytesHandedOn) to the device at
// `devicePath` since the program started, whichever port object wrote them.
qint64 SerialBytesHandedOnTo(const QString& devicePath);

class SerialTransport final : public StreamTransport {
public:
    SerialTransport();
    ~SerialTransport() override;

    // The port the next Open() opens. What a link owes belongs to the device (LinkName): another port is
    // another link, and the same device closed and opened again is the same link.
    void SetPortNumber(int port) { mPortNumber = port; }
    int PortNumber() const { return mPortNumber; }
    // "baud,parity,databits,stopbits", for example "9600,n,8,1".
    void SetSettings(const QString& settings);
    QString Settings() const { return mSettings; }
    // 0 none, 2 hardware (RTS/CTS).
    void SetHandshake(int handshake) { mHandshake = handshake; }
    int Handshake() const { return mHandshake; }

    // Opens the port; raises error 68 (device unavailable) when it is in use or absent.
    void Open() override;
    bool IsOpen() const override;
    void Close() override;

    QString LinkName() const override;

    // The underlying port, for its signals (communication events).
    QSerialPort& Port() { return *mPort; }

    // The line-error events (break, framing, parity, overrun) since the last call, from the driver's
    // counters; none on the first call after opening and none for a port without counters.
    QList<int> PollLineEvents();

protected:
    QIODevice* Device() const override;
    qintptr Descriptor() const override;
    QString LastErrorText() const override;
    void CountHandedOn(qint64 bytes) override;

private:
    std::unique_ptr<QSerialPort> mPort;
    int mPortNumber = 1;
    QString mSettings = QStringLiteral("9600,n,8,1");
    int mHandshake = 0;
    std::optional<SerialLineCounters> mLastCounters;
    QString mDevicePath;   // the device the port was opened on
};
