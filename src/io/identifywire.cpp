#include "io/identifywire.h"

#include "io/busmonitor.h"
#include "io/busypointer.h"
#include "io/exchange.h"
#include "io/gpibtransport.h"
#include "core/globals.h"
#include "core/host.h"
#include "io/lantransport.h"
#include "io/owedreply.h"
#include "io/serialtransport.h"
#include "io/interfaceobjects.h"
#include "io/waits.h"
#include "io/transportsteps.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"
#include "platform/system/programerror.h"

namespace {

// The text before the first line feed of a reply buffer, or empty when it holds none.
QString LineOfBuffer(const QByteArray& buffer)
{
    const qsizetype lf = buffer.indexOf('\n');
    return lf < 0 ? QString() : QString::fromLatin1(buffer.left(lf));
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

// One identification try on the open serial port: empty when nothing came within 1 s.
QString SerialIdentifyTry(SerialTransport& port, const bool& abort, bool& silent)
{
    silent = false;
    port.Send(QByteArrayLiteral("*cls\n"));
    Delay(100);
    port.Send(QByteArrayLiteral("*cls\n"));
    Delay(100);
    LogDroppedInput(port.DiscardInput());
    port.Send(QByteArrayLiteral("*idn?\n"));
    const bool came = port.WaitForInput(1000, &abort);
    if (abort) return {};
    if (!came) {
        silent = true;
        return {};
    }
    // The rest of the reply: at most 1 s after its first byte.
    return QString::fromLatin1(TransportSteps(port).ReceiveLine(1000));
}

// Notes the identification's `count` "*IDN?" that got no whole line as owed by `link` (each waited for
// `waitMs`); `partial` is what came of them.
void NoteUnansweredIdentification(Transport& link, int count, int waitMs, const QByteArray& partial)
{
    for (int i = 0; i < count; ++i) {
        OwedReply owed;
        owed.query = QStringLiteral("*IDN?");
        owed.waitMs = waitMs;
        if (i == count - 1) owed.received = partial;
        NoteOwedReply(link, owed);
    }
}


// Starts the line afresh for the identification, draining it once: what waits on `link` and what keeps coming
// is read until nothing has come for kIdentifyQuietMs (or the owed replies' time-out), and let go as it is
// read (nothing of it is kept, however much comes): only a line that comes after the identification's query
// is its answer. The drain goes on while a flood comes, however long a busy machine takes to read it
// (kIdentifyFloodBytesPerSecond), up to kIdentifyDrainBytes; a line that only trickles is given up after
// kIdentifyDrainMs. Each wait yields to the event loop. The bus monitor shows late replies against their
// queries and the rest as one line (its first bytes and its size). What the link owed is forgotten. False when
// the line never went quiet (a source that sends without end).
bool DrainLineAfresh(StreamTransport& link)
{
    bool quiet = true;
    StartLinkAfresh(link, LineDrain{kIdentifyQuietMs, kIdentifyDrainMs, kIdentifyDrainBytes, kIdentifyFloodBytesPerSecond},
                    &quiet);
    return quiet;
}

// The identification and the scans are steps of the exchange, admitted as the link's upkeep: asked inside
// another step's wait (a window opened from a handler run there), once the source was released or under
// another window's run they write nothing, and say why.
WireAdmission AdmitIdentification()
{
    if (!ConnectionChangeFree()) throw ProgramError(0, QString::fromLatin1(kConnectionBusyReason));
    WireAdmission admitted = AdmitToWire(WirePurpose::LinkUpkeep);
    if (admitted.Released()) throw ProgramError(0, QStringLiteral("the source has been returned to local control"));
    if (!admitted.Refusal().isEmpty()) throw ProgramError(0, admitted.Refusal());
    return admitted;
}

// The step opened from the admission; the source released since, nothing is written.
void RequireHeld(const ExchangeHold& step)
{
    if (!step.Held()) throw ProgramError(0, QStringLiteral("the source has been returned to local control"));
}

} // namespace

QString SerialSettingsForBaudIndex(int baudIndex)
{
    const qint64 base = baudIndex <= 2 ? 9600 : 7200;
    const qint64 rate = base << std::max(baudIndex, 0);
    return QString::number(rate) + QStringLiteral(",n,8,1");
}

QString IdentifyOverSerial(int port, int baudIndex, int handshake)
{
    WireAdmission admitted = AdmitIdentification();
    SerialTransport& comm = Comm1();
    // The port closed and opened again first: a device that went away and came back at the same path is the
    // one talked to.
    if (comm.IsOpen()) comm.Close();
    comm.SetPortNumber(port);
    comm.SetSettings(SerialSettingsForBaudIndex(baudIndex));
    comm.SetHandshake(handshake);
    comm.Open();
    // What the line still owes is no identification: it is dropped and forgotten, in one drain of the line. A
    // source that never stops sending cannot be told its identity's line from the rest: nothing is asked.
    const bool quiet = DrainLineAfresh(comm);
    const ExchangeHold step(std::move(admitted));
    RequireHeld(step);
    if (!quiet) {
        comm.Close();
        return {};
    }
    QString reply;
    // The "*IDN?" written whose line did not come whole, and what came of the last one.
    int unanswered = 0;
    QByteArray partial;
    for (int pass = 0; pass < 2; ++pass) {
        reply.clear();
        partial.clear();
        LogDroppedInput(comm.DiscardInput());
        comm.Send(QByteArrayLiteral("*IDN?\n"));
        if (!comm.WaitForInput(kSerialFirstCharMs)) { // silent: no 2nd pass
            ++unanswered;
            break;
        }
        // The rest of the line, bounded: a source that never sends a line feed cannot keep us reading.
        bool complete = false;
        reply = QString::fromLatin1(TransportSteps(comm).ReceiveLine(kSerialLineMs, &complete));
        if (!complete) { // a line that never ended is no reply
            ++unanswered;
            partial = reply.toLatin1();
            reply.clear();
        }
    }
    // A reply that comes later is owed, not the answer of the next query on this line.
    NoteUnansweredIdentification(comm, unanswered, kSerialFirstCharMs + kSerialLineMs, partial);
    comm.Close();
    return reply;
}

QString IdentifyOverNiGpib(int board, int address)
{
    WireAdmission admitted = AdmitIdentification();
    // What the device still owes is cleared and forgotten: the identification starts the link afresh.
    NiGpibTransport device(board, address);
    StartLinkAfresh(device);
    const ExchangeHold step(std::move(admitted));
    RequireHeld(step);
    ibtmo(board, Gpib::T300ms);
    EnableRemote(board, {Gpib::NOADDR});
    // The interface clear ends what any device on the bus still had to say.
    SendIFC(board);
    QString reply;
    for (int pass = 0; pass < 2; ++pass) {
        Send(board, address, "*CLS ", Gpib::NLend);
        Send(board, address, "*IDN? ", Gpib::NLend);
        QByteArray buffer(255, ' ');
        {
            const BusyPointerScope busy;
            Receive(board, address, buffer, Gpib::STOPend);
        }
        reply = LineOfBuffer(buffer);
        Send(board, address, "*CLS ", Gpib::NLend);
    }
    NoteQueueCleared(device);
    ibtmo(board, Gpib::T1s);
    return reply;
}

QString IdentifyOverSicl(int address)
{
    WireAdmission admitted = AdmitIdentification();
    gSiclInterfaceCopy = gSiclInterface;
    gSiclAddress = gSiclInterfaceCopy + QLatin1Char(',') + QString::number(address);
    gSiclSession = iopen(gSiclAddress);
    // What the device still owes on any session to it is cleared and forgotten.
    SiclTransport device(gSiclSession, gSiclAddress);
    StartLinkAfresh(device);
    const ExchangeHold step(std::move(admitted));
    RequireHeld(step);
    // The identification reads get a time-out of their own rather than whatever the library defaults to.
    itimeout(gSiclSession, kSiclIdentifyTimeoutMs);
    QString reply;
    for (int pass = 0; pass < 2; ++pass) {
        iwrite(gSiclSession, QByteArrayLiteral("*IDN?\n"), 6, 1);
        QByteArray buffer(80, ' ');
        {
            const BusyPointerScope busy;
            int reason = 0;
            qsizetype count = 0;
            iread(gSiclSession, buffer, 80, &reason, &count);
        }
        reply = LineOfBuffer(buffer);
        iwrite(gSiclSession, QByteArrayLiteral("*CLS\n"), 5, 1);
    }
    NoteQueueCleared(device);
    itimeout(gSiclSession, 1000);
    return reply;
}

QString IdentifyOverLan(const QString& hostAddress, int port, QString& message, bool& failed)
{
    WireAdmission admitted = AdmitIdentification();
    LanTransport& socket = Winsock1();
    if (!ConnectLan(socket, hostAddress, port, message)) {
        failed = true;
        return {};
    }
    gLanConnected = true;
    // A connection kept from before may owe replies: what waits of them is dropped and they are forgotten, in
    // one drain of the line.
    const bool quiet = DrainLineAfresh(socket);
    const ExchangeHold step(std::move(admitted));
    RequireHeld(step);
    if (!quiet) return {};
    LanSend(socket, QStringLiteral("*cls"));
    NoteQueueCleared(socket);
    LanSend(socket, QStringLiteral("*idn?"));
    bool answered = false;
    const QString first = LanReceive(socket, &answered); // the first answer is dropped
    int unanswered = 0;
    QByteArray partial;
    if (!answered) {
        ++unanswered;
        partial += first.toLatin1();
    }
    LanSend(socket, QStringLiteral("*idn?"));
    const QString reply = LanReceive(socket, &answered);
    if (!answered) {
        ++unanswered;
        partial += reply.toLatin1();
    }
    // A connection that closed owes nothing; on one kept, a reply that comes later is owed.
    if (socket.IsOpen()) NoteUnansweredIdentification(socket, unanswered, gLanTimeout, partial);
    return answered ? reply : QString();
}

int ScanSerialPortsForSource(int baudIndex, int handshake, int lastPort, const bool& abort,
                             const std::function<void(int)>& progress, const std::function<bool(const QString&)>& identified)
{
    WireAdmission admitted = AdmitIdentification();
    const ExchangeHold step(std::move(admitted));
    RequireHeld(step);
    SerialTransport& port = Comm1();
    port.SetSettings(SerialSettingsForBaudIndex(baudIndex));
    port.SetHandshake(handshake);
    for (int p = 1; p <= lastPort; ++p) {
        if (progress) progress(p);
        QString reply;
        try {
            if (port.IsOpen()) port.Close();
            port.SetPortNumber(p);
            port.Open();
            for (int attempt = 0; attempt < 2; ++attempt) {
                bool silent = false;
                reply = SerialIdentifyTry(port, abort, silent);
                if (silent || abort || identified(reply)) break;
            }
        } catch (const std::exception&) {
            // A port that cannot be opened or written is passed over.
        }
        try {
            port.Close();
        } catch (const std::exception&) {
        }
        if (abort || identified(reply)) return p;
    }
    return 0;
}

int ScanGpibForSource(int board, const bool& abort, const std::function<void(int)>& progress,
                      const std::function<bool(const QString&)>& identified)
{
    WireAdmission admitted = AdmitIdentification();
    const ExchangeHold step(std::move(admitted));
    RequireHeld(step);
    for (int a = 0; a <= 30; ++a) {
        if (progress) progress(a);
        QString reply;
        ibtmo(board, Gpib::T300ms);
        EnableRemote(board, {gSourceAddress, Gpib::NOADDR});
        SendIFC(board);
        for (int attempt = 0; attempt < 2; ++attempt) {
            Send(board, a, "*idn?", Gpib::NLend);
            QByteArray buffer(255, ' ');
            Receive(board, a, buffer, Gpib::STOPend);
            const qsizetype lf = buffer.indexOf('\n');
            reply = lf >= 0 ? QString::fromLatin1(buffer.left(lf)) : QString();
            Send(board, a, "*cls ", Gpib::NLend);
            DoEvents();
            if (abort || identified(reply)) break;
        }
        ibtmo(board, Gpib::T1s);
        if (abort || identified(reply)) return a;
    }
    return -1;
}
