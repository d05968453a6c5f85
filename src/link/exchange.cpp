#include "link/exchange.h"

#include "link/busmonitor.h"
#include "link/globals.h"
#include "link/host.h"
#include "link/readpass.h"
#include "link/retry.h"
#include "link/scopedflag.h"
#include "link/transport.h"
#include "link/transports.h"
#include "link/waits.h"
#include "platform/clock.h"
#include "platform/checkednumber.h"
#include "platform/leadingnumber.h"

namespace {

// The hourglass pointer for the lifetime of the guard.
class BusyPointer {
public:
    BusyPointer() { statusHost().SetBusyPointer(true); }
    ~BusyPointer() { statusHost().SetBusyPointer(false); }
};

// The syntax of the source: old-syntax sources take a trailing blank after a command.
QString AdaptCommand(const QString& command)
{
    return UsesNewSyntax() ? command : command + QLatin1Char(' ');
}

// A query for the source's syntax: old-syntax sources also wait for measurements to finish (";*wai").
QString AdaptQuery(const QString& query)
{
    if (UsesNewSyntax()) return query;
    QString wire = query;
    const QString upper = wire.toUpper();
    if (upper.contains(QLatin1String("MEAS")) || upper.contains(QLatin1String("FETC"))) wire += QStringLiteral(";*wai");
    return wire + QLatin1Char(' ');
}

} // namespace

int EsrErrorBits(const QString& reply)
{
    // No reply: nothing to read (a lost reply is the caller's report).
    if (reply.trimmed().isEmpty()) return 0;
    bool digits = false;
    const auto value = IntegerIfInRange<uint8_t>(LeadingNumber(reply, &digits));
    // A reply that is no register value is an error of its own: the queue says what went wrong.
    if (!digits || !value) return 0x3C;
    return *value & 0x3C;
}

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
    if (ReadPass::LinkLost()) return {};
    if (ExchangeLocks.SendBusy) return QString::fromLatin1(kLastCommandInProgress);
    ScopedFlag sendBusy(ExchangeLocks.SendBusy);

    // Give way to a query in progress, for up to the wait time.
    WaitUntil([] { return !gExchangeBusy; }, double(waitSeconds) * 1000.0, 1);
    if (gExchangeBusy) return QString::fromLatin1(kQueryInProgress);

    QString result;
    try {
        LogBusCommand(command, false);
        Transport* const transport = SourceTransport(offset);
        if (!transport) return {};
        BusyPointer pointer;
        const QString wire = AdaptCommand(command);
        result = transport->WriteChecked(wire);
        Delay(float(PacingDelayMs(wire, transport->InterfaceCode())));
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
    if (ReadPass::LinkLost()) return {};
    // Another query is waiting for its reply: refuse, and leave its flags to it.
    if (ExchangeLocks.QueryBusy) return {};
    ScopedFlag queryBusy(ExchangeLocks.QueryBusy);
    ScopedFlag exchangeBusy(gExchangeBusy);
    BusyPointer pointer;

    const QString wire = AdaptQuery(query);
    QString reply;
    bool asked = false, answered = false;
    try {
        LogBusCommand(wire);
        Transport* const transport = SourceTransport(offset);
        asked = transport && transport->QueriesUnit(offset);
        if (asked) reply = transport->Query(wire, timeoutSeconds, &answered);
        LogBusResponse(reply);
    } catch (const ProgramError& e) {
        // Within a read pass the pass gives the one report.
        if (ReadPass::Active()) ReadPass::NoteNoReply(query, e.Description());
        else ReportExchangeError(e);
        return {};
    }
    if (asked && !answered) ReadPass::NoteNoReply(query);
    return reply;
}

void SendCommandNoCheck(int offset, const QString& command)
{
    gRetryOnce = false;
    if (ReadPass::LinkLost()) return;
    if (gExchangeBusy) return;
    // Another plain send is still writing: drop this one and leave its flag to it.
    if (ExchangeLocks.SendNoCheckBusy) return;
    ScopedFlag busy(ExchangeLocks.SendNoCheckBusy);
    try {
        LogBusCommand(command);
        if (Transport* transport = SourceTransport(offset)) transport->WritePlain(command);
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
    }
}

QString GetSourceErrors(int offset)
{
    QString result;
    try {
        const int esr = EsrErrorBits(QueryCommand(offset, QStringLiteral("*esr?"), 2));
        if (esr == 0) return {};
        for (int read = 0; read < kMaxErrorReads; ++read) {
            const QString entry = QueryCommand(offset, QStringLiteral("SYST:ERR?"), 2);
            if (ClampToInteger<int>(LeadingNumber(entry), Rounding::TowardZero) == 0) return result;
            result += entry + QStringLiteral("\r\n");
        }
        statusHost().SetStatusText(1, QStringLiteral("GetSourceErrors: the error queue was not empty after %1 reads")
                                    .arg(kMaxErrorReads));
    } catch (const ProgramError& e) {
        ReportErrorWithSource(e);
        statusHost().SetBusyPointer(false);
    }
    return result;
}

void SendMeasurementCommand(int offset, const QString& command)
{
    if (gExchangeBusy) return;
    refreshHost().SetMeasurementCaption(QStringLiteral("Measurements"));
    if (Transport* transport = SourceTransport(offset)) transport->WriteMeasurement(command);
}
