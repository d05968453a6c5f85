#include "link/identify.h"

#include "link/globals.h"
#include "link/host.h"
#include "link/idn.h"
#include "link/lantransport.h"
#include "link/serialtransport.h"
#include "link/transports.h"
#include "platform/clock.h"
#include "platform/gpib/gpib.h"
#include "platform/msgbox.h"
#include "platform/programerror.h"


namespace {


// The hourglass pointer while a GPIB read blocks.
class HostBusyPointer {
public:
    HostBusyPointer() { host().SetBusyPointer(true); }
    ~HostBusyPointer() { host().SetBusyPointer(false); }
};

// The text before the first line feed of a reply buffer, or empty when it holds none.
QString LineOfBuffer(const QByteArray& buffer)
{
    const int lf = buffer.indexOf('\n');
    return lf < 0 ? QString() : QString::fromLatin1(buffer.left(lf));
}

QString IdentifySerial(int port, int baudIndex)
{
    SerialTransport& comm = Comm1();
    if (comm.IsOpen()) comm.Close();
    comm.SetPortNumber(port);
    comm.SetSettings(SerialSettingsForBaudIndex(baudIndex));
    comm.SetHandshake(gCommHandshake == 1 ? 2 : 0);
    if (!comm.IsOpen()) comm.Open();
    QString reply;
    for (int pass = 0; pass < 2; ++pass) {
        reply.clear();
        comm.DiscardInput();
        comm.Send(QByteArrayLiteral("*IDN?\n"));
        if (!comm.WaitForInput(kSerialFirstCharMs)) break; // silent: no 2nd pass
        // The rest of the line, bounded: a source that never sends a line feed cannot keep us reading.
        bool complete = false;
        reply = QString::fromLatin1(comm.ReceiveLine(kSerialLineMs, &complete));
        if (!complete) reply.clear(); // a line that never ended is no reply
    }
    comm.Close();
    return reply;
}

QString IdentifyNiGpib(int board, int address)
{
    ibtmo(board, Gpib::T300ms);
    EnableRemote(board, {Gpib::NOADDR});
    SendIFC(board);
    QString reply;
    for (int pass = 0; pass < 2; ++pass) {
        Send(board, address, "*CLS ", Gpib::NLend);
        Send(board, address, "*IDN? ", Gpib::NLend);
        QByteArray buffer(255, ' ');
        {
            HostBusyPointer busy;
            Receive(board, address, buffer, Gpib::STOPend);
        }
        reply = LineOfBuffer(buffer);
        Send(board, address, "*CLS ", Gpib::NLend);
    }
    ibtmo(board, Gpib::T1s);
    return reply;
}

QString IdentifySiclGpib(int address)
{
    gSiclInterfaceCopy = gSiclInterface;
    gSiclAddress = gSiclInterfaceCopy + QLatin1Char(',') + QString::number(address);
    gSiclSession = iopen(gSiclAddress);
    // The identification reads get a time-out of their own rather than whatever the library defaults to.
    itimeout(gSiclSession, kSiclIdentifyTimeoutMs);
    QString reply;
    for (int pass = 0; pass < 2; ++pass) {
        iwrite(gSiclSession, QByteArrayLiteral("*IDN?\n"), 6, 1);
        QByteArray buffer(80, ' ');
        {
            HostBusyPointer busy;
            int reason = 0;
            qsizetype count = 0;
            iread(gSiclSession, buffer, 80, &reason, &count);
        }
        reply = LineOfBuffer(buffer);
        iwrite(gSiclSession, QByteArrayLiteral("*CLS\n"), 5, 1);
    }
    itimeout(gSiclSession, 1000);
    return reply;
}

// Connects the socket to host:port (again when it is connected elsewhere). Returns false, with the
// message set, when the socket ends in its error state.
bool ConnectLan(LanTransport& socket, const QString& hostAddress, int port, QString& message)
{
    // Each connect request is bounded, and a failed one leaves the socket in its error state, so this
    // ends after two passes; the pass limit only guards against a socket that reports neither.
    for (int pass = 0; pass < 3; ++pass) {
        DoEvents();
        if (socket.State() == LanError) break;
        const bool sameRemote = socket.RemoteHost() == hostAddress && socket.RemotePort() == port;
        if (socket.State() != LanConnected || !sameRemote) {
            socket.SetRemote(hostAddress, port);
            socket.Connect(kLanConnectTimeoutMs);
        }
        if (socket.State() == LanConnected) return true;
    }
    message = QStringLiteral("TCP Port is in Error State. Can't connect. retrying..");
    socket.Close();
    return false;
}

QString IdentifyLan(int port, QString& message, bool& failed)
{
    LanTransport& socket = Winsock1();
    const QString hostAddress = message;
    if (!ConnectLan(socket, hostAddress, port, message)) {
        failed = true;
        return {};
    }
    gLanConnected = true;
    LanSend(socket, QStringLiteral("*cls"));
    LanSend(socket, QStringLiteral("*idn?"));
    LanReceive(socket); // the first answer is dropped
    LanSend(socket, QStringLiteral("*idn?"));
    return LanReceive(socket);
}

QString SerialFailureText(const ProgramError& e)
{
    if (e.Number() == ErrDeviceUnavailable)
        return QStringLiteral("RS232 Port") + QStringLiteral(" unavailable error. COM port in use") + kCrLf +
               QStringLiteral("by other Program or not available on this PC!") + kCrLf +
               QStringLiteral("Interface will be set to No Connection.");
    return QStringLiteral("RS232 Port") + QStringLiteral(" error or not ready.") + kCrLf +
           QStringLiteral("Interface will be set to No Connection.");
}

QString DescriptionOf(const std::exception& e)
{
    if (const auto* pe = dynamic_cast<const ProgramError*>(&e)) return pe->Description();
    return QString::fromUtf8(e.what());
}

} // namespace

QString SerialSettingsForBaudIndex(int baudIndex)
{
    const qint64 base = baudIndex <= 2 ? 9600 : 7200;
    const qint64 rate = base << std::max(baudIndex, 0);
    return QString::number(rate) + QStringLiteral(",n,8,1");
}

int16_t OpenAndIdentify(int interfaceType, int addressOrPort, int boardOrBaudIndex, QString& message)
{
    QString reply;
    try {
        switch (interfaceType) {
        case InterfaceRs232:
            reply = IdentifySerial(addressOrPort, boardOrBaudIndex);
            break;
        case InterfaceNiGpib:
            reply = IdentifyNiGpib(boardOrBaudIndex, addressOrPort);
            break;
        case InterfaceSiclGpib:
            reply = IdentifySiclGpib(addressOrPort);
            break;
        case InterfaceLan: {
            bool failed = false;
            reply = IdentifyLan(addressOrPort, message, failed);
            if (failed) return ModelUnknown;
            break;
        }
        default:
            return ModelUnknown;
        }
    } catch (const std::exception& e) {
        host().SetBusyPointer(false);
        if (interfaceType == InterfaceRs232) {
            if (Comm1().IsOpen()) Comm1().Close();
            const auto* pe = dynamic_cast<const ProgramError*>(&e);
            message = SerialFailureText(pe ? *pe : ProgramError(0, DescriptionOf(e)));
        } else {
            MsgBox(QStringLiteral("Trapped error ") + DescriptionOf(e) + kCrLf +
                       QStringLiteral("Interface will be set to No Connection."),
                   vbInformation, gAppTitle);
        }
        return ModelUnknown;
    }

    QString modelField;
    const int16_t code = InterpretIdnReply(reply, modelField);
    if (code == 12) host().SetReGenMenuItems(gFirmwareBuild, true);
    if (code == ModelUnknown) {
        message = (modelField.isEmpty() ? QStringLiteral("No response to *IDN? query on the selected port.")
                                        : modelField + QStringLiteral(" is not a supported AC Source.")) +
                  kCrLf + kCrLf + QStringLiteral("Program will default to simulation mode !");
        return ModelUnknown;
    }
    if (!reply.isEmpty()) {
        if (reply.at(0) == QChar(0)) reply.remove(0, 1);
        message = QStringLiteral("Found:") + kCrLf + reply + kCrLf + QStringLiteral("on selected port.");
    }
    return code;
}
