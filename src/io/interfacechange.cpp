// What the program above the I/O folder asks of the interface (transports.h): its traits, and the
// connection's changes, each a step of the exchange.
#include "io/transports.h"

#include "core/globals.h"
#include "io/exchange.h"
#include "io/gpibtransport.h"
#include "io/identifywire.h"
#include "io/interfaceobjects.h"
#include "io/lantransport.h"
#include "io/serialtransport.h"
#include "io/transport.h"
#include "io/transportsteps.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"

#include <QTcpSocket>

namespace {
// The SICL session the terminal's last exchange opened (0: none).
int sTerminalSession = 0;
} // namespace

InterfaceTraits SourceInterface(int offset)
{
    InterfaceTraits traits;
    Transport* const t = SourceTransport(offset);
    if (!t) return traits;
    static_cast<TransportTraits&>(traits) = t->Traits();
    traits.present = true;
    traits.open = t->IsOpen();
    return traits;
}

QList<int> PollSourceLineEvents()
{
    // A serial port's driver counts them; another interface's errors arrive with the failing operation.
    auto* const port = dynamic_cast<SerialTransport*>(SourceTransport());
    return port ? port->PollLineEvents() : QList<int>{};
}

bool ConnectionChangeFree() { return !ExchangeInUse(); }

int SourceSocketState() { return Winsock1().State(); }

bool SourceSocketConnected() { return Winsock1().State() == LanConnected; }

bool SourceSocketInError() { return Winsock1().State() == LanError; }

int SerialPortNumber() { return Comm1().PortNumber(); }

void CloseSerialPort()
{
    if (Comm1().IsOpen()) Comm1().Close();
}

void CloseSocket(int drainMs)
{
    Winsock1().WaitOutputDrained(drainMs);
    Winsock1().Close();
}

bool OpenSerialPort(int port, const QString& settings, int handshake)
{
    if (!ConnectionChangeFree()) return false;
    const ExchangeHold step(AdmitToWire(WirePurpose::LinkUpkeep));
    if (!step.Held()) return false;
    SerialTransport& comm = Comm1();
    if (comm.IsOpen()) comm.Close();
    comm.SetPortNumber(port);
    comm.SetSettings(settings);
    comm.SetHandshake(handshake);
    comm.Open();
    return true;
}

bool OpenSourceInterface()
{
    if (!ConnectionChangeFree()) return false;
    const ExchangeHold step(AdmitToWire(WirePurpose::LinkUpkeep));
    if (!step.Held()) return false;
    if (Transport* t = SourceTransport(); t && !t->IsOpen()) t->Open();
    return true;
}

SocketConnect ConnectSocketInPasses(const QString& host, int port, const std::function<void(const QString&)>& status)
{
    if (!ConnectionChangeFree()) return SocketConnect::Refused;
    const ExchangeHold step(AdmitToWire(WirePurpose::LinkUpkeep));
    if (!step.Held()) return SocketConnect::Refused;
    LanTransport& socket = Winsock1();
    if (socket.State() == LanClosed || socket.State() == LanError) {
        socket.SetRemote(host, port);
        socket.Socket().connectToHost(host, quint16(port));
    }
    DoEvents();
    for (int pass = 1; pass <= 100; ++pass) {
        Delay(100);
        if (pass % 10 == 0 && status) status(QStringLiteral("%1 sec - %2").arg(pass / 10).arg(LanStateText(socket)));
        if (socket.State() == LanConnected) {
            gLanConnected = true;
            return SocketConnect::Connected;
        }
        DoEvents();
    }
    socket.Close();
    gLanConnected = false;
    return SocketConnect::NotConnected;
}

bool ClearGpibInterface(int board)
{
    if (!ConnectionChangeFree()) return false;
    const ExchangeHold step(AdmitToWire(WirePurpose::LinkUpkeep));
    if (!step.Held()) return false;
    SendIFC(board);
    return true;
}

InstrumentAnswer AskBusInstrument(int board, int address, const QByteArray& query, bool clearFirst, int bufferSize, bool block)
{
    InstrumentAnswer out;
    WireAdmission admission = AdmitToWire(WirePurpose::WindowCode);
    if (admission.Released()) {
        out.refusal = QStringLiteral("the source has been returned to local control");
        return out;
    }
    if (!admission.Refusal().isEmpty()) {
        out.refusal = admission.Refusal();
        return out;
    }
    if (!ConnectionChangeFree()) {
        out.refusal = QString::fromLatin1(kConnectionBusyReason);
        return out;
    }
    const ExchangeHold step(std::move(admission));
    NiGpibTransport instrument(board, address, bufferSize, Gpib::STOPend);
    if (clearFirst) SendIFC(board);
    if (!instrument.Send(query)) {
        out.sendFailed = true;
        return out;
    }
    out.reply = block ? TransportSteps(instrument).ReceiveRaw(0, &out.whole) : TransportSteps(instrument).ReceiveLine(0, &out.whole);
    out.readFailed = (ibsta & Gpib::ERR) != 0;
    return out;
}

bool OpenTerminalSession(const QString& address)
{
    if (!ConnectionChangeFree()) return false;
    const ExchangeHold step(AdmitToWire(WirePurpose::LinkUpkeep));
    if (!step.Held()) return false;
    if (sTerminalSession != 0) {
        iclose(sTerminalSession);
        sTerminalSession = 0;
    }
    gSiclSession = iopen(address);
    sTerminalSession = gSiclSession;
    return true;
}

bool ReturnSiclSessionToLocal()
{
    if (!gSiclOpen) return true;
    if (!ConnectionChangeFree()) return false;
    const ExchangeHold step(AdmitToWire(WirePurpose::LinkUpkeep));
    if (!step.Held()) return false;
    ilocal(gSiclSession);
    gSiclOpen = false;
    return true;
}

void SetSiclSessionTimeout(int ms) { itimeout(gSiclSession, ms); }

InterfaceObjectsState SaveInterfaceObjects()
{
    InterfaceObjectsState s;
    LanTransport& lan = Winsock1();
    s.lanHost = lan.RemoteHost();
    s.lanPort = lan.RemotePort();
    s.lanConnected = lan.IsOpen();
    SerialTransport& com = Comm1();
    s.serialPort = com.PortNumber();
    s.serialSettings = com.Settings();
    s.serialHandshake = com.Handshake();
    s.serialOpen = com.IsOpen();
    return s;
}

bool RestoreInterfaceObjects(const InterfaceObjectsState& s)
{
    LanTransport& lan = Winsock1();
    SerialTransport& com = Comm1();
    const bool lanOtherwise =
        lan.RemoteHost() != s.lanHost || lan.RemotePort() != s.lanPort || lan.IsOpen() != s.lanConnected;
    const bool serialOtherwise = com.PortNumber() != s.serialPort || com.Settings() != s.serialSettings ||
                                 com.Handshake() != s.serialHandshake || com.IsOpen() != s.serialOpen;
    if (!lanOtherwise && !serialOtherwise) return true;
    if (!ConnectionChangeFree()) return false;
    const ExchangeHold step(AdmitToWire(WirePurpose::LinkUpkeep));
    if (!step.Held()) return false;
    if (lanOtherwise) {
        lan.Close();
        lan.SetRemote(s.lanHost, s.lanPort);
        if (s.lanConnected) lan.Connect(kLanConnectTimeoutMs);
    }
    if (serialOtherwise) {
        com.Close();
        com.SetPortNumber(s.serialPort);
        com.SetSettings(s.serialSettings);
        com.SetHandshake(s.serialHandshake);
        if (s.serialOpen) {
            try {
                com.Open();
            } catch (const std::exception&) {
                // the next write reports a port that cannot be opened
            }
        }
    }
    return true;
}
