/*
 * Keeps the one set of interface objects the program talks through, makes each when it is first
 * asked for, and picks the one that the configured interface type calls for. The serial and LAN
 * helpers further down send and receive over these objects and turn failures into return codes,
 * message boxes or raised errors. The settings are globals read afresh at each call, so a changed
 * interface type takes effect at the next lookup. Pointers and references handed out stay owned
 * here and end with ResetInterfaceObjects.
 */
#include "io/transports.h"
#include "io/interfaceobjects.h"

#include "io/lostlink.h"

#include "core/globals.h"
#include "io/gpibtransport.h"
#include "io/lantransport.h"
#include "io/retry.h"
#include "core/scopedflag.h"
#include "io/serialtransport.h"
#include "io/waits.h"
#include "io/wirestep.h"
#include "io/transportsteps.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <map>
#include <memory>

namespace {
struct InterfaceObjects {
    std::unique_ptr<SerialTransport> comm;
    std::unique_ptr<LanTransport> lan;
    // Keyed by board and bus address, so units on one board have separate transports.
    std::map<std::pair<int, int>, std::unique_ptr<NiGpibTransport>> ni;
    // A SICL link by the address it talks to, with the session it talks through.
    struct SiclLink {
        int session = 0;
        std::unique_ptr<SiclTransport> transport;
    };
    std::map<QString, SiclLink> sicl;
};
InterfaceObjects& objects()
{
    static InterfaceObjects o;
    return o;
}

// The serial port when it is the interface in use, else nullptr.
SerialTransport* ActiveSerialPort() { return dynamic_cast<SerialTransport*>(SourceTransport()); }
} // namespace

SerialTransport& Comm1()
{
    auto& o = objects();
    // Made once and kept, so later calls reach the same port with its state.
    if (!o.comm) o.comm = std::make_unique<SerialTransport>();
    return *o.comm;
}

LanTransport& Winsock1()
{
    auto& o = objects();
    if (!o.lan) o.lan = std::make_unique<LanTransport>();
    return *o.lan;
}

// The one place that picks the transport: by the configured interface.
Transport* SourceTransport(int offset)
{
    auto& o = objects();
    switch (gInterfaceType) {
    case InterfaceRs232: return &Comm1();
    case InterfaceLan: return &Winsock1();
    case InterfaceNiGpib: {
        // With gSourceAddress 5 and offset 1 the key is {gGpibBoard, 6}. A changed board or
        // address makes a further entry and leaves the earlier one in place.
        auto& t = o.ni[{gGpibBoard, gSourceAddress + offset}];
        if (!t) t = std::make_unique<NiGpibTransport>(gGpibBoard, gSourceAddress + offset);
        return t.get();
    }
    case InterfaceSiclGpib: {
        // A new session to the address (the terminal opens one for each exchange) takes the place of the one
        // before; a session number the library gives again for another address never reaches the old one.
        auto& link = o.sicl[gSiclAddress];
        // The assignment destroys the previous transport, so a pointer obtained before the session
        // changed must not be used again.
        if (!link.transport || link.session != gSiclSession)
            link = {gSiclSession, std::make_unique<SiclTransport>(gSiclSession, gSiclAddress)};
        return link.transport.get();
    }
    default: return nullptr;
    }
}

// When the traits ask for it, an NI-488.2 measurement goes over board 0 whatever gGpibBoard says.
// It shares the map with SourceTransport, so with gGpibBoard 0 both return the same object.
Transport* MeasurementTransport(int offset)
{
    if (gInterfaceType != InterfaceNiGpib || !kNiGpibTraits.measurementOnFirstBoard) return SourceTransport(offset);
    auto& t = objects().ni[{0, gSourceAddress + offset}];
    if (!t) t = std::make_unique<NiGpibTransport>(0, gSourceAddress + offset);
    return t.get();
}

bool SourceConnectionClosed()
{
    const Transport* t = SourceTransport();
    // With no interface selected there is no transport, which does not count as closed.
    return t && !t->IsOpen();
}

QString ConnectionClosedText() { return QStringLiteral("the connection to the source was closed"); }

QString LostReplyText(const QString& query)
{
    return LostLinkCause(SourceConnectionClosed() ? LinkLoss::Closed(query) : LinkLoss::Silent(query));
}

// Serial and LAN are closed explicitly before they are destroyed. The next lookup builds new
// objects from the settings then in force.
void ResetInterfaceObjects()
{
    ForgetSourceRelease();
    auto& o = objects();
    if (o.comm) o.comm->Close();
    if (o.lan) o.lan->Close();
    o.comm.reset();
    o.lan.reset();
    o.ni.clear();
    o.sicl.clear();
}

int16_t RS232Write(const QString& command)
{
    if (SerialTransport* port = ActiveSerialPort()) {
        const int16_t written = TransportSteps(*port).PacedWriteLine(command);
        // Taking the failure out of the step state reports it once, after the write has ended.
        if (const auto failure = TransportSteps(*port).TakeWriteFailure()) ReportExchangeError(*failure);
        return written;
    }
    gRetryOnce = true;
    Delay(float(gCmdDelay));
    return 0;
}

int16_t RS232WriteRaw(const QByteArray& text)
{
    // Over 100 bytes the pause grows with the text: 300 bytes give Delay(150). At 100 or fewer it
    // is gCmdDelay, if that is positive.
    auto closingWait = [&] {
        if (text.size() > kSerialLongText) Delay(float(text.size()) / 2.0f);
        else if (gCmdDelay > 0) Delay(float(gCmdDelay));
    };
    SerialTransport* const active = ActiveSerialPort();
    if (!active) {
        closingWait();
        return 0;
    }
    if (TransportSteps(*active).RawWriteBusy()) {
        // Another raw write is in progress: nothing is written, its flag stays set.
        closingWait();
        return -1;
    }
    // Held until the function returns, because the waits below run the event loop and a raw write
    // entered from there must be turned away with -1.
    const ScopedFlag busy = TransportSteps(*active).RawWriteInProgress();
    const int timeout = SerialWriteTimeoutMs(text.size());
    try {
        SerialTransport& port = *active;
        if (!port.IsOpen()) port.Open();
        // Earlier output leaves first, so the second wait covers this block alone.
        if (!port.WaitOutputDrained(timeout)) return -1;
        port.Send(text);
        // The block must leave the port: allow the write time-out plus a millisecond per byte.
        if (!port.WaitOutputDrained(timeout + int(text.size()))) return -1;
    } catch (const ProgramError&) {
        // A failed open or write reaches the caller only as -1, without the closing pause.
        return -1;
    }
    closingWait();
    return 0;
}

int16_t RS232WriteRaw(const QString& text) { return RS232WriteRaw(text.toLatin1()); }

void LanSend(LanTransport& socket, const QByteArray& command)
{
    // Stale input goes first, lest it be read as this command's reply; while the link owes a
    // reply, nothing is dropped.
    socket.DiscardInput();
    socket.Send(command + '\n');
    DoEvents();
}

void LanSend(LanTransport& socket, const QString& command) { LanSend(socket, command.toLatin1()); }

QString LanReceive(LanTransport& socket, bool* answered)
{
    // Cleared before the early returns, so an empty result without an answer can be told from an
    // empty reply.
    if (answered) *answered = false;
    // Zero is replaced in the global itself, so the 10 seconds hold for later calls too.
    if (gLanTimeout == 0) gLanTimeout = 10000;
    if (socket.State() != LanConnected) return {};
    try {
        WaitSeconds(float(gLanRecDelay) / 1000.0f);
        return QString::fromLatin1(TransportSteps(socket).ReceiveLine(gLanTimeout, answered));
    } catch (const ProgramError& e) {
        MsgBox(e.Description(), vbCritical, gAppTitle);
        return {};
    }
}

// Returns empty when not connected, but raises ErrLanTimeout when the reply stays incomplete,
// discarding what had come.
QByteArray LanReceiveBytes(LanTransport& socket)
{
    if (gLanTimeout == 0) gLanTimeout = 10000;
    if (socket.State() != LanConnected) return {};
    bool complete = false;
    QByteArray data = TransportSteps(socket).ReceiveRaw(gLanTimeout, &complete);
    if (!complete)
        throw ProgramError(ErrLanTimeout, QStringLiteral("Timeout occured. Timeout = ") + QLatin1Char(' ') +
                                              QString::number(gLanTimeout) + QStringLiteral(" msec"),
                           QStringLiteral("LanReceiveBytes"));
    // Drops a single trailing NUL; further ones stay in the data.
    if (data.endsWith('\0')) data.chop(1);
    return data;
}

void SetLanTimeout(int32_t ms) { gLanTimeout = ms; }

QString LanStateText(int state)
{
    static const char* const names[] = {"Closed",         "Open",          "Listening", "Connection Pending",
                                        "Resolving Host", "Host Resolved", "Connecting", "Connected",
                                        "Closing",        "Error"};
    const QString prefix = QStringLiteral("Connection Status: ");
    // The state is the index into the table, so 7 gives "Connected"; the range check keeps other
    // values from reading past it.
    if (state >= 0 && state <= 9) return prefix + QLatin1String(names[state]);
    return prefix + QStringLiteral("ERROR:\r\n UNKNOWN CONNECTION STATE");
}

QString LanStateText(const LanTransport& socket) { return LanStateText(socket.State()); }
