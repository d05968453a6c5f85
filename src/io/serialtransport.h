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
// Texts longer than this get the long write time-out.
inline constexpr int kSerialLongText = 100;
// The write time-out: 1000 ms, 2000 ms for texts over kSerialLongText characters.
inline int SerialWriteTimeoutMs(qsizetype length) { return length > kSerialLongText ? 2000 : 1000; }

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

    // Writes the command and a line feed, then waits gCmdDelay: RS232Write's work on this port (see
    // interfaceobjects.h). Returns 0, or -1 on failure; an error it gave up on after its retry is kept for
    // the caller to show (TakeWriteFailure).
    int16_t WriteLine(const QString& command);
    std::optional<ProgramError> TakeWriteFailure() override;
    bool LastWriteFailed() const override { return mLastWriteFailed; }
    QString LinkName() const override;

    QString WriteChecked(const QString& command) override;
    void WritePlain(const QString& command) override;
    // Drops stale input and writes; the reply is waited for its first character within the time-out (at
    // least 1 s) and afresh from it up to the line feed; it ends at a carriage return.
    bool WriteQuery(const QString& query) override;
    ReplyWait AwaitReply(const QString& query, int timeoutSeconds) override;
    ReadPiece ReadReply(const ReplyWait& wait, qsizetype room, bool first) override;
    bool WriteLineKeepingInput(const QByteArray& bytes) override;
    void WriteMeasurement(const QString& command) override;
    void WriteTransfer(const QString& command) override;
    BlockAnswer ReadBlock(const BlockRead& read) override;
    void WriteTransferPiece(const QString& piece) override;
    QStringList LockFrontPanel(bool furtherUnits, bool* stop) override;
    QStringList UnlockFrontPanel(bool* stop) override;
    void ReturnToLocal() override;

    // The underlying port, for its signals (communication events).
    QSerialPort& Port() { return *mPort; }

    // The line-error events (break, framing, parity, overrun) since the last call, from the driver's
    // counters; none on the first call after opening and none for a port without counters.
    QList<int> PollLineEvents() override;

protected:
    QIODevice* Device() const override;
    qintptr Descriptor() const override;
    QString LastErrorText() const override;
    QString SourceName() const override { return QStringLiteral("Comm1"); }
    void CountHandedOn(qint64 bytes) override;

private:
    std::unique_ptr<QSerialPort> mPort;
    int mPortNumber = 1;
    QString mSettings = QStringLiteral("9600,n,8,1");
    int mHandshake = 0;
    std::optional<SerialLineCounters> mLastCounters;
    std::optional<ProgramError> mWriteFailure;
    QString mDevicePath;   // the device the port was opened on
    bool mLastWriteFailed = false;

public:
    // A write (WriteLine) or a raw write (RS232WriteRaw) is in progress: a second one is refused and
    // leaves the flag to the first.
    bool writeBusy = false;
    bool rawWriteBusy = false;
};
