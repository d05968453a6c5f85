#include "link/exchange.h"

#include "link/busmonitor.h"
#include "link/globals.h"
#include "link/gpibtransport.h"
#include "link/host.h"
#include "link/lantransport.h"
#include "link/retry.h"
#include "link/scopedflag.h"
#include "link/serialtransport.h"
#include "link/transports.h"
#include "link/waits.h"
#include "platform/clock.h"
#include "platform/gpib/gpib.h"
#include "platform/leadingnumber.h"

namespace {

// The hourglass pointer for the lifetime of the guard.
class BusyPointer {
public:
    BusyPointer() { host().SetBusyPointer(true); }
    ~BusyPointer() { host().SetBusyPointer(false); }
};

// Puts the source in remote state before GPIB traffic (ticking the box runs its handler).
void EnsureFrontPanelLock()
{
    if (!host().FrontPanelLockTicked()) host().TickFrontPanelLock();
}

bool HasArrayKeyword(const QString& command)
{
    return command.contains(QLatin1String(":arr")) || command.contains(QLatin1String(":ARR"));
}

QByteArray Wire(const QString& text) { return text.toLatin1(); }

// Writes `command` (already adapted to the syntax) on the configured interface, with the retry rule.
// Returns the send-failure text, or empty. Raises ProgramError when the step fails twice.
QString WriteCommand(int offset, const QString& command)
{
    switch (gInterfaceType) {
    case InterfaceRs232:
        // RS232Write waits gCmdDelay itself.
        return RS232Write(command) != 0 ? QString::fromLatin1(kRs232SendFailure) : QString();
    case InterfaceNiGpib: {
        EnsureFrontPanelLock();
        NiGpibTransport bus(gGpibBoard, gSourceAddress + offset);
        const bool ok = bus.Send(Wire(command));
        Delay(float(gCmdDelay));
        return ok ? QString() : QString::fromLatin1(kIeeeSendFailure);
    }
    case InterfaceSiclGpib: {
        EnsureFrontPanelLock();
        gWriteCount = int16_t(command.size() + 1);
        RunWithRetry([&] { iwrite(gSiclSession, Wire(command) + '\n', gWriteCount, 1); });
        Delay(float(gCmdDelay));
        return {};
    }
    case InterfaceLan:
        RunWithRetry([&] { LanSend(Winsock1(), command); });
        Delay(float(gCmdDelay));
        if (HasArrayKeyword(command)) Delay(500);
        return {};
    default: return {};
    }
}

int NiTimeoutCode(int seconds)
{
    if (seconds <= 3) return Gpib::T3s;
    if (seconds <= 10) return Gpib::T10s;
    return Gpib::T30s;
}

int SiclTimeoutMs(int seconds)
{
    if (seconds <= 3) return 3000;
    if (seconds <= 10) return 10000;
    return 30000;
}

QString QueryRs232(const QString& query, int timeoutSeconds)
{
    // Input nobody read belongs to an earlier exchange.
    Comm1().DiscardInput();
    RS232Write(query);
    gExchangeBusy = true;
    const int timeoutMs = qMax(1, timeoutSeconds) * 1000;
    // Time-out before the first character, then a fresh time-out from it up to the line feed.
    if (!Comm1().WaitForInput(timeoutMs)) return {};
    QString reply = QString::fromLatin1(Comm1().ReceiveLine(timeoutMs));
    const qsizetype cr = reply.indexOf(QLatin1Char('\r'));
    if (cr >= 0) reply.truncate(cr);
    return reply;
}

QString QueryNiGpib(int offset, const QString& query, int timeoutSeconds)
{
    EnsureFrontPanelLock();
    NiGpibTransport bus(gGpibBoard, gSourceAddress + offset);
    if (!bus.Send(Wire(query))) return {};
    gExchangeBusy = true;
    const bool longTimeout = timeoutSeconds > 2;
    if (longTimeout) ibtmo(gGpibBoard, NiTimeoutCode(timeoutSeconds));
    if (gCmdDelay > 0) Delay(float(gCmdDelay));
    const QString reply = QString::fromLatin1(bus.ReceiveLine(0));
    if (longTimeout) ibtmo(gGpibBoard, Gpib::T1s);
    return reply;
}

QString QuerySicl(const QString& query, int timeoutSeconds)
{
    EnsureFrontPanelLock();
    gWriteCount = int16_t(query.size() + 1);
    RunWithRetry([&] { iwrite(gSiclSession, Wire(query) + '\n', gWriteCount, 1); });
    gExchangeBusy = true;
    const bool longTimeout = timeoutSeconds > 2;
    if (longTimeout) RunWithRetry([&] { itimeout(gSiclSession, SiclTimeoutMs(timeoutSeconds)); });
    if (gCmdDelay > 0) Delay(float(gCmdDelay));
    SiclTransport session(gSiclSession);
    QString reply;
    try {
        reply = QString::fromLatin1(RunWithRetry([&] { return session.ReceiveLine(0); }));
    } catch (const ProgramError&) {
        // Put the normal time-out back before the failure is reported.
        if (longTimeout) {
            try {
                itimeout(gSiclSession, 1000);
            } catch (const ProgramError&) {
            }
        }
        throw;
    }
    if (longTimeout) RunWithRetry([&] { itimeout(gSiclSession, 1000); });
    return reply;
}

QString QueryLan(const QString& query, int timeoutSeconds)
{
    RunWithRetry([&] { LanSend(Winsock1(), query); });
    if (HasArrayKeyword(query)) Delay(500);
    gExchangeBusy = true;
    if (gCmdDelay > 0) Delay(float(gCmdDelay));
    if (timeoutSeconds > 1) SetLanTimeout(timeoutSeconds * 1000);
    return LanReceive(Winsock1());
}

} // namespace

bool UsesNewSyntax()
{
    if (gModelIndex == 11 || gModelIndex == 12 || gModelIndex == 23) return true;
    return gFirmwareRevNum >= 4.0;
}

int PacingDelayMs(const QString& command, int interfaceType)
{
    const QString upper = command.toUpper();
    auto pick = [interfaceType](int rs232, int gpib, int lan) {
        switch (interfaceType) {
        case InterfaceRs232: return rs232;
        case InterfaceNiGpib:
        case InterfaceSiclGpib: return gpib;
        default: return lan;
        }
    };
    if (upper.contains(QLatin1String("RANG")) || upper.contains(QLatin1String("TRAC:DEL"))) return pick(2500, 2200, 1200);
    if (upper.contains(QLatin1String("TRAC:DEF")) || upper.contains(QLatin1String("LIM:"))) return pick(1500, 1200, 1200);
    if (upper.contains(QLatin1String("SOURCE:MODE"))) return pick(1500, 1200, 1200);
    return gCmdDelay;
}

QString SendCommand(int offset, const QString& command, float waitSeconds)
{
    gRetryOnce = true;
    if (ExchangeLocks.SendBusy) return QString::fromLatin1(kLastCommandInProgress);
    ScopedFlag sendBusy(ExchangeLocks.SendBusy);

    // Give way to a query in progress, for up to the wait time.
    WaitUntil([] { return !gExchangeBusy; }, double(waitSeconds) * 1000.0, 1);
    if (gExchangeBusy) return QString::fromLatin1(kQueryInProgress);

    QString result;
    try {
        LogBusCommand(command, false);
        if (gInterfaceType == InterfaceSimulation) return {};
        BusyPointer pointer;
        QString wire = command;
        if (!UsesNewSyntax()) wire += QLatin1Char(' ');
        result = WriteCommand(offset, wire);
        Delay(float(PacingDelayMs(wire, gInterfaceType)));
        if (wire.toUpper().contains(QLatin1String("PONS:"))) Delay(3.0f * float(gCmdDelay));
        const QString errors = GetSourceErrors(offset);   // the queue of the unit that got the command
        if (!errors.isEmpty()) result = errors;
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
    }
    return result;
}

QString QueryCommand(int offset, const QString& query, int timeoutSeconds)
{
    gRetryOnce = true;
    // Another query is waiting for its reply: refuse, and leave its flags to it.
    if (ExchangeLocks.QueryBusy) return {};
    ScopedFlag queryBusy(ExchangeLocks.QueryBusy);
    ScopedFlag exchangeBusy(gExchangeBusy);
    BusyPointer pointer;

    QString wire = query;
    if (!UsesNewSyntax()) {
        const QString upper = wire.toUpper();
        if (upper.contains(QLatin1String("MEAS")) || upper.contains(QLatin1String("FETC"))) wire += QStringLiteral(";*wai");
        wire += QLatin1Char(' ');
    }
    QString reply;
    try {
        LogBusCommand(wire);
        gWriteCount = int16_t(wire.size() + 1);
        switch (gInterfaceType) {
        case InterfaceRs232:
            if (offset == 0) reply = QueryRs232(wire, timeoutSeconds);
            break;
        case InterfaceNiGpib: reply = QueryNiGpib(offset, wire, timeoutSeconds); break;
        case InterfaceSiclGpib: reply = QuerySicl(wire, timeoutSeconds); break;
        case InterfaceLan: reply = QueryLan(wire, timeoutSeconds); break;
        default: break;
        }
        LogBusResponse(reply);
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
        return {};
    }
    return reply;
}

void SendCommandNoCheck(int offset, const QString& command)
{
    gRetryOnce = false;
    if (gExchangeBusy) return;
    // Another plain send is still writing: drop this one and leave its flag to it.
    if (ExchangeLocks.SendNoCheckBusy) return;
    ScopedFlag busy(ExchangeLocks.SendNoCheckBusy);
    try {
        LogBusCommand(command);
        switch (gInterfaceType) {
        case InterfaceRs232: RS232Write(command); break;
        case InterfaceNiGpib:
            EnsureFrontPanelLock();
            ::Send(gGpibBoard, gSourceAddress + offset, Wire(command), Gpib::NLend);
            break;
        case InterfaceSiclGpib:
            EnsureFrontPanelLock();
            gWriteCount = int16_t(command.size() + 1);
            RunWithRetry([&] { iwrite(gSiclSession, Wire(command) + '\n', gWriteCount, 1); });
            break;
        case InterfaceLan:
            RunWithRetry([&] { LanSend(Winsock1(), command); });
            Delay(float(gCmdDelay));
            if (HasArrayKeyword(command)) Delay(500);
            break;
        default: break;
        }
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
    }
}

QString GetSourceErrors(int offset)
{
    QString result;
    try {
        const int esr = int(LeadingNumber(QueryCommand(offset, QStringLiteral("*esr?"), 2))) & 0x3C;
        if (esr == 0) return {};
        for (int read = 0; read < kMaxErrorReads; ++read) {
            const QString entry = QueryCommand(offset, QStringLiteral("SYST:ERR?"), 2);
            if (int(LeadingNumber(entry)) == 0) return result;
            result += entry + QStringLiteral("\r\n");
        }
        host().SetStatusText(1, QStringLiteral("GetSourceErrors: the error queue was not empty after %1 reads")
                                    .arg(kMaxErrorReads));
    } catch (const ProgramError& e) {
        ReportErrorWithSource(e);
        host().SetBusyPointer(false);
    }
    return result;
}

void SendMeasurementCommand(int offset, const QString& command)
{
    if (gExchangeBusy) return;
    host().SetMeasurementCaption(QStringLiteral("Measurements"));
    switch (gInterfaceType) {
    case InterfaceRs232: RS232Write(command); break;
    case InterfaceNiGpib: {
        EnsureFrontPanelLock();
        QString wire = command;
        if (!UsesNewSyntax()) wire += QLatin1Char(' ');
        ::Send(0, gSourceAddress + offset, Wire(wire), Gpib::NLend);
        Delay(float(gCmdDelay));
        break;
    }
    case InterfaceLan: LanSend(Winsock1(), command); break;
    default: break;   // SICL and simulation: nothing
    }
}
