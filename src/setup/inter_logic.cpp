#include "setup/inter_logic.h"

#include "io/busmonitor.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "core/host.h"
#include "io/queryanswer.h"
#include "link/hwconfig.h"
#include "link/identify.h"
#include "link/interfacegate.h"
#include "core/scopedflag.h"
#include "platform/system/programfolder.h"
#include "io/transports.h"
#include "core/types.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/system/programerror.h"
#include "shell/runregistry.h"

#include <algorithm>
#include <QSettings>
#include <cmath>

namespace {
constexpr const char* kNoConnection = "Interface will be set to No Connection.";
constexpr int kErrTypeMismatch = 13;

int WholeNumberOrRaise(const QString& text)
{
    int value = 0;
    if (!ParseWholeNumber(text, value))
        throw ProgramError(kErrTypeMismatch, QStringLiteral("Type mismatch"), QStringLiteral("frmInter"));
    return value;
}

int RoundedBoard(const QString& text) { return int(std::lround(double(ToSingle(text)))); }

bool Contains(const QString& text, const char* keyword)
{
    return text.toUpper().contains(QLatin1String(keyword));
}
} // namespace

// ---- Baud-rate table ---------------------------------------------------------------------------------------

int BaudRateForIndex(int index)
{
    if (index < 0 || index >= kBaudRateCount) return 0;
    return (1 << index) * (index <= 2 ? 9600 : 7200);
}

std::optional<InterFrames> InterFramesFor(int type)
{
    static const QString kVerify = QStringLiteral("CLICK VERIFY TO ESTABLISH CONNECTION");
    switch (type) {
    case InterfaceSimulation:
        return InterFrames{false, false, false, false, true, 2760,
                           QStringLiteral("SELECT INTERFACE TYPE OR USE SIMULATION MODE")};
    case InterfaceRs232:
        return InterFrames{true, false, false, true, false, 5310,
                           QStringLiteral("CHECK UART FIFO SETTINGS, THEN CLICK VERIFY! (See Help)")};
    case InterfaceNiGpib:
    case InterfaceSiclGpib: return InterFrames{false, true, false, true, false, 5310, kVerify};
    case InterfaceLan: return InterFrames{false, false, true, true, false, 5310, kVerify};
    default: return std::nullopt;
    }
}

QString LocatorProgramPath()
{
    return ProgramFolder() + QStringLiteral("/getAssignIPAddress");
}

QString LocatorMissingText()
{
    return QStringLiteral("The IP address locator (getAssignIPAddress) is not installed in the program folder.");
}

ConnectionInUse ConnectionInUse::Current()
{
    ConnectionInUse c;
    c.type = gInterfaceType;
    c.commPort = gCommPort;
    c.baudIndex = gCommBaudIndex;
    c.handshake = gCommHandshake;
    c.gpibBoard = gGpibBoard;
    c.siclInterface = gSiclInterface;
    c.address = gSourceAddress;
    c.host = gIpAddress;
    c.socketPort = gSocketPort;
    return c;
}

bool ChangesConnection(const InterChoice& c, const ConnectionInUse& inUse)
{
    if (c.type != inUse.type) return true;
    switch (c.type) {
    case InterfaceRs232: {
        int port = 0;
        return !ParseWholeNumber(c.comPort, port) || port != inUse.commPort || c.baudIndex != inUse.baudIndex ||
               c.handshake != inUse.handshake;
    }
    case InterfaceNiGpib: {
        bool ok = false;
        const double board = c.boardId.trimmed().toDouble(&ok);
        return !ok || !std::isfinite(board) || std::lround(board) != inUse.gpibBoard || c.address != inUse.address;
    }
    case InterfaceSiclGpib:
        return c.boardId.trimmed().compare(inUse.siclInterface.trimmed(), Qt::CaseInsensitive) != 0 ||
               c.address != inUse.address;
    case InterfaceLan: {
        int port = 0;
        return !ParseIpPort(c.ipPort, port) || port != inUse.socketPort ||
               c.lanAddress.trimmed().compare(inUse.host.trimmed(), Qt::CaseInsensitive) != 0;
    }
    default: return false;
    }
}

QString ConnectionChangeRefusal(const InterChoice& c, const ConnectionInUse& inUse)
{
    const QString window = RunRegistry::TimerStepsGoingOn();
    if (window.isEmpty() || !ChangesConnection(c, inUse)) return {};
    return QStringLiteral("\"%1\" is reading from the connection in use; stop it there before changing the connection")
        .arg(window);
}

VerifyArguments VerifyArgumentsFor(const InterChoice& c)
{
    VerifyArguments a;
    a.type = c.type;
    switch (c.type) {
    case InterfaceRs232:
        if (!ParseWholeNumber(c.comPort, a.addressOrPort)) a.error = QStringLiteral("COM port \"%1\" is not a number.").arg(c.comPort);
        a.boardOrBaud = c.baudIndex;
        break;
    case InterfaceNiGpib:
    case InterfaceSiclGpib: {
        a.addressOrPort = c.address;
        bool ok = false;
        const double board = c.boardId.trimmed().toDouble(&ok);
        if (c.type == InterfaceNiGpib && (!ok || !std::isfinite(board) || std::fabs(board) > 32767))
            a.error = QStringLiteral("Board ID \"%1\" is not a number.").arg(c.boardId);
        else a.boardOrBaud = ok ? int(std::lround(board)) : 0;
        break;
    }
    default:
        a.type = InterfaceLan;
        if (!ParseIpPort(c.ipPort, a.addressOrPort)) a.error = IpPortRefusal(c.ipPort);
        a.lanAddress = c.boxAddress;
        break;
    }
    return a;
}

// ---- Entry checks ------------------------------------------------------------------------------------------

bool ParseWholeNumber(const QString& text, int& value)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > 2147483647.0) return false;
    value = int(std::lround(d));
    return true;
}

bool ParseIpPort(const QString& text, int& port)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 5) return false;
    for (const QChar ch : digits)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    const int value = digits.toInt();
    if (value < 1 || value > kMaxIpPort) return false;
    port = value;
    return true;
}

QString IpPortRefusal(const QString& text)
{
    return QStringLiteral("The \"IP Port :\" box takes a whole number from 1 to %1: \"%2\" is not a port.")
        .arg(kMaxIpPort)
        .arg(text.trimmed());
}

PortEntryCheck CheckComPortEntry(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok) return {QStringLiteral("1"), {}, true};
    if (d == std::floor(d) && d >= 1 && d <= kMaxComPort) return {text, {}, false};
    return {QStringLiteral("1"),
            QStringLiteral("The entered port number was out of range. The valid number is 1 to %1.").arg(kMaxComPort),
            true};
}

int ClampBoardId(const QString& text) { return qBound(0, RoundedBoard(text), 7); }

std::array<QString, 4> SplitIpAddress(const QString& address)
{
    std::array<QString, 4> f;
    QString rest = address;
    for (int i = 0; i < 3; ++i) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 0) break;
        f[size_t(i)] = rest.left(dot);
        rest = rest.mid(dot + 1);
    }
    f[3] = rest;
    return f;
}

QString JoinIpAddress(const std::array<QString, 4>& fields)
{
    return fields[0] + QLatin1Char('.') + fields[1] + QLatin1Char('.') + fields[2] + QLatin1Char('.') + fields[3];
}

QStringList SpreadIpEntry(const QString& text, int box)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (box < 0 || box > 3 || parts.size() > 4 - box) return {};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& p = parts[i];
        if (p.isEmpty() && i == parts.size() - 1 && i > 0) continue;   // "10." : the next box is next
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || p.size() > 3 || v < 0 || v > 255 || !p.front().isDigit()) return {};
    }
    return parts;
}

QString IpEntryRefusal(const QString& text, int box)
{
    static const char* const kOrdinals[4] = {"first", "second", "third", "fourth"};
    return QStringLiteral("The %1 box of \"IP Address :\" takes one number from 0 to 255.\r\n\"%2\" is not an address "
                          "that fits into this box and the ones after it.")
        .arg(QLatin1String(kOrdinals[std::clamp(box, 0, 3)]), text.trimmed());
}

QString DefaultIpAddress() { return QStringLiteral("192.168.1.100"); }

bool ReadLocatorAddress(std::array<QString, 4>& fields, const QString& application)
{
    const QSettings store(QSettings::IniFormat, QSettings::UserScope, application, application);
    int select = 0;
    if (!ParseWholeNumber(store.value(QStringLiteral("ConfigurationSetting/ConfigIPSelect"), 0).toString(), select))
        select = 0;
    QStringList keys;
    if (select == 0)
        keys = {QStringLiteral("GetMACAddressFIP/GetMACFIPField1"), QStringLiteral("GetMACAddressFIP/GetMACFIPField2"),
                QStringLiteral("GetMACAddressFIP/GetMACFIPField3"), QStringLiteral("GetMACAddressFIP/GetMACFIPField4")};
    else if (select == 1)
        keys = {QStringLiteral("IPAddress/FirstField"), QStringLiteral("IPAddress/SecondField"),
                QStringLiteral("IPAddress/ThirdField"), QStringLiteral("IPAddress/FourthField")};
    else
        return false;
    const auto defaults = SplitIpAddress(DefaultIpAddress());
    for (int i = 0; i < 4; ++i) fields[size_t(i)] = store.value(keys[i], defaults[size_t(i)]).toString();
    return true;
}

// ---- Scans ---------------------------------------------------------------------------------------------------

QString ScanSerialPorts(int baudIndex, const bool& abort, const std::function<void(int)>& progress, QString* refused)
{
    if (const QString why = InterfaceTrafficRefusal(); !why.isEmpty()) {
        if (refused) *refused = ScanRefusalText(why);
        return {};
    }
    const int port = ScanSerialPortsForSource(baudIndex, HandshakeValue(gCommHandshake), kMaxComPort, abort, progress,
                                              [](const QString& r) { return r.contains(QLatin1String("HVT")); });
    return QString::number(port > 0 ? port : 1);
}

QString ScanGpibAddresses(int board, const bool& abort, const std::function<void(int)>& progress, QString* refused)
{
    if (const QString why = InterfaceTrafficRefusal(); !why.isEmpty()) {
        if (refused) *refused = ScanRefusalText(why);
        return {};
    }
    const int address = ScanGpibForSource(board, abort, progress, [](const QString& r) {
        return r.contains(QLatin1String("HVT")) || r.contains(QLatin1String("KQ")) || r.contains(QLatin1String("ZT"));
    });
    return QString::number(qMax(address, 0));
}

// ---- Close step --------------------------------------------------------------------------------------------

QString TrappedErrorText(int number)
{
    if (number == ErrDeviceUnavailable)
        return QStringLiteral("Device unavailable error. Com port in use\nby other Program or not available on this PC!\n") +
               QLatin1String(kNoConnection);
    return QStringLiteral("Trapped error %1\n").arg(number) + QLatin1String(kNoConnection);
}

QString ScanRefusalText(const QString& why)
{
    return QStringLiteral("The scan was not started: ") + why + QLatin1Char('.');
}

QString InterfaceKeptText(const QString& why)
{
    return QStringLiteral("The interface was not changed: ") + why + QLatin1Char('.');
}

QString TerminalRefusalText(const QString& why) { return QStringLiteral("Not sent: ") + why + QLatin1Char('.'); }

QString TerminalLossText(const LinkLoss& loss)
{
    // The program's own queries (its check of the link, its error read) are named as such, never as a query
    // of the operator's.
    return OperatorLostLinkStatus(loss);
}

QString TerminalErrorReadLostText(const ErrorQueueRead& read)
{
    // The entries read before the check was lost, then the loss in the operator's words.
    QString text;
    for (const QString& line : SourceErrorEntries(read.text))
        if (LostCheckCause(line).isEmpty()) text += line + QStringLiteral("\r\n");
    return text + TerminalLossText(read.loss);
}

bool CloseStepReachesTheLink(const InterChoice& c)
{
    const bool connectedType = c.type >= InterfaceRs232 && c.type <= InterfaceLan;
    return connectedType || gInterfaceType != InterfaceSimulation || gSiclOpen;
}

CloseResult ApplyInterfaceChoice(const InterChoice& c, const std::function<void(const QString&)>& status)
{
    // Inside another step's wait, or between two steps of a run, the interface stays as it is: nothing is
    // closed, opened or written.
    if (const QString why = InterfaceTrafficRefusal(); !why.isEmpty() && CloseStepReachesTheLink(c))
        return {CloseOutcome::Refused, InterfaceKeptText(why)};
    const CloseResult refused{CloseOutcome::Refused, InterfaceKeptText(QString::fromLatin1(kConnectionBusyReason))};
    try {
        switch (c.type) {
        case InterfaceRs232: {
            CloseSerialPort();
            gInterfaceType = InterfaceRs232;
            gCommPort = WholeNumberOrRaise(c.comPort);
            gCommBaudIndex = c.baudIndex;
            gCommHandshake = c.handshake;
            if (!OpenSerialPort(gCommPort, SerialSettingsForBaudIndex(gCommBaudIndex), HandshakeValue(gCommHandshake)))
                return refused;
            if (!panelHost().FrontPanelLockTicked()) panelHost().TickFrontPanelLock();
            break;
        }
        case InterfaceNiGpib:
            CloseSerialPort();
            gInterfaceType = InterfaceNiGpib;
            gSourceAddress = c.address;
            gGpibBoard = RoundedBoard(c.boardId);
            break;
        case InterfaceSiclGpib:
            CloseSerialPort();
            gInterfaceType = InterfaceSiclGpib;
            gSourceAddress = c.address;
            gSiclInterface = c.boardId;
            break;
        case InterfaceLan: {
            // A port the socket cannot take is refused before anything changes.
            int port = 0;
            if (!ParseIpPort(c.ipPort, port)) return {CloseOutcome::EntryRefused, IpPortRefusal(c.ipPort)};
            gInterfaceType = InterfaceLan;
            gIpAddress = c.lanAddress;
            gSocketPort = port;
            if (SourceSocketInError()) {
                gInterfaceType = InterfaceSimulation;
                return {CloseOutcome::SocketError, {}};
            }
            const SocketConnect connect = ConnectSocketInPasses(gIpAddress, gSocketPort, status);
            if (connect == SocketConnect::Refused) return refused;
            if (connect == SocketConnect::NotConnected)
                return {CloseOutcome::NotConnected,
                        LanStateText(SourceSocketState()) + QLatin1Char('\n') + QLatin1String(kNoConnection)};
            break;
        }
        default:
            gInterfaceType = InterfaceSimulation;
            if (!ReturnSiclSessionToLocal()) return refused;
            break;
        }
        // A link that owes replies starts afresh before the read-back asks anything of it.
        StartSourceLinkAfresh();
        // The main window shows the link as it now is, before the read-back.
        refreshHost().ShowInterfaceStatus();
        if (gInterfaceType != InterfaceSimulation) ReadRangeLimits();
        gModelIndex = c.foundModel;
        gDialogResult = 1;
        if (gInterfaceType != InterfaceSimulation) {
            // The phase-limit query goes out as the source expects; its reply is not used.
            AskSource(0, QStringLiteral("Lim:Phase?"), 2);
            gAcRegenAvail = AskSource(0, QStringLiteral("*opt?"), 2).Options().Has(QStringLiteral("SNK"));
            gDcRegenAvail = AskSource(0, QStringLiteral("*opt?"), 2).Options().Has(QStringLiteral("SNKDC"));
            if (gDcRegenAvail) gAcRegenAvail = true;
        }
        return {CloseOutcome::Closed, {}};
    } catch (const PlatformError& e) {
        return {CloseOutcome::Trapped, TrappedErrorText(e.number())};
    } catch (const std::exception&) {
        return {CloseOutcome::Trapped, TrappedErrorText(5)};
    }
}

// ---- Command terminal ----------------------------------------------------------------------------------------

QStringList TerminalCommandList()
{
    return {QStringLiteral("SYST:ERR?"), QStringLiteral("*ESR?"), QStringLiteral("*IDN?"), QStringLiteral("*STB?"),
            QStringLiteral("*RST"),      QStringLiteral("FREQ?"), QStringLiteral("VOLT?"), QStringLiteral("CURR?")};
}

QString TerminalCommand(int type, const QString& command, bool newSyntax)
{
    if (newSyntax) return type == InterfaceNiGpib ? command + QLatin1Char(' ') : command;
    switch (type) {
    case InterfaceRs232:
        return Contains(command, "FETC") || Contains(command, "MEAS") ? command + QStringLiteral(";*wai") : command;
    case InterfaceNiGpib:
        return (Contains(command, "MEAS") ? command + QStringLiteral(";*WAI") : command) + QLatin1Char(' ');
    case InterfaceSiclGpib:
        return Contains(command, "MEAS") ? command + QStringLiteral(";*WAI") : command;
    default: return command;
    }
}

int TerminalSettleMs(int type, const QString& command)
{
    if (type < InterfaceRs232 || type > InterfaceLan) return 0;
    if (!Contains(command, "RANG") && !Contains(command, "TRAC:DEL")) return 0;
    return type == InterfaceRs232 ? 2500 : 2200;
}

int TerminalSerialTimeoutMs(const QString& command) { return Contains(command, "*TST") ? 10000 : 3000; }

namespace {
void SetText(const TerminalCallbacks& cb, const QString& text)
{
    if (cb.setReceive) cb.setReceive(text);
}

// The type's own preparation: the port configured and opened, the GPIB session, the socket connected.
// False when the exchange cannot go on (the Receive box says why).
bool PrepareInterface(const TerminalRequest& r, const TerminalCallbacks& cb)
{
    switch (r.type) {
    case InterfaceRs232: {
        panelHost().UntickFrontPanelLock();
        if (OpenSerialPort(WholeNumberOrRaise(r.choice.comPort), SerialSettingsForBaudIndex(r.choice.baudIndex),
                           HandshakeValue(r.choice.handshake)))
            return true;
        SetText(cb, TerminalRefusalText(QString::fromLatin1(kConnectionBusyReason)));
        return false;
    }
    case InterfaceNiGpib:
        gGpibBoard = RoundedBoard(r.choice.boardId);
        if (!panelHost().FrontPanelLockTicked()) panelHost().TickFrontPanelLock();
        return true;
    case InterfaceSiclGpib: {
        // Each exchange opens its own session; the one of the previous exchange is closed first.
        gSiclInterfaceCopy = r.choice.boardId;
        gSiclAddress = r.choice.boardId + QLatin1Char(',') + QString::number(r.choice.address);
        if (!OpenTerminalSession(gSiclAddress)) {
            SetText(cb, TerminalRefusalText(QString::fromLatin1(kConnectionBusyReason)));
            return false;
        }
        if (!panelHost().FrontPanelLockTicked()) panelHost().TickFrontPanelLock();
        return true;
    }
    case InterfaceLan: {
        int port = 0;
        ParseIpPort(r.choice.ipPort, port);   // a port 1..65535: TerminalExchange refused any other
        const SocketConnect connect = ConnectSocketInPasses(r.choice.boxAddress, port);
        if (connect == SocketConnect::Connected) return true;
        SetText(cb, connect == SocketConnect::Refused ? TerminalRefusalText(QString::fromLatin1(kConnectionBusyReason))
                                                      : QStringLiteral("No Interface to AC Source available!"));
        return false;
    }
    default:
        SetText(cb, QStringLiteral("No Interface to AC Source available!"));
        return false;
    }
}

// Sends and, for a query, reads the reply, as one step of the exchange. False when a GPIB error ended the
// exchange (no finishing waits, no error read).
bool Talk(TerminalStep& step, const TerminalRequest& r, const QString& wire, const TerminalCallbacks& cb)
{
    if (!SourceInterface().present) return true;
    const bool query = r.command.contains(QLatin1Char('?'));
    if (r.type == InterfaceSiclGpib) gWriteCount = int16_t(wire.size() + 1);
    const QByteArray bytes = wire.toLatin1() + (r.type == InterfaceNiGpib ? QByteArray() : QByteArray("\n"));
    // Between the write and the read: the line's breath, the reset's and the self-test's waits.
    const auto afterWrite = [&] {
        if (r.type == InterfaceRs232 && gCmdDelay > 0) Delay(float(gCmdDelay));
        if (Contains(r.command, "*RST") && (r.type == InterfaceRs232 || r.type == InterfaceLan)) {
            SetText(cb, QStringLiteral("Waiting for RESET completion..."));
            if (r.type == InterfaceRs232)
                WaitSeconds(UsesNewSyntax() ? 5.0f : 15.0f);
            else
                Delay(1000);
            SetText(cb, {});
        }
        if (r.type == InterfaceLan && Contains(r.command, "*TST")) {
            SetText(cb, QStringLiteral("Waiting %1 secs for Selftest completion...").arg(10));
            Delay(10000);
            SetText(cb, {});
        }
        if (query && r.type == InterfaceRs232) SetText(cb, QStringLiteral("Waiting for Response..."));
    };
    const TerminalAnswer answer =
        step.Talk(r.command, bytes, query, r.type == InterfaceRs232 ? TerminalSerialTimeoutMs(r.command) : 0, afterWrite);
    if (answer.refused) {
        SetText(cb, TerminalRefusalText(QString::fromLatin1(kConnectionBusyReason)));
        return false;
    }
    if (answer.notInStep) {
        SetText(cb, TerminalLossText(answer.loss));
        return false;
    }
    if (answer.sendFailed) {
        if (cb.gpibError) cb.gpibError(QStringLiteral("Error sending Command ") + wire);
        return false;
    }
    if (!query) {
        if (r.type != InterfaceRs232) SetText(cb, {});
        return true;
    }
    switch (r.type) {
    case InterfaceRs232:
        if (answer.silent) {
            SetText(cb, QStringLiteral("Timeout Occurred on RS232C Port. Check AC\nSource for proper RS232C "
                                       "interface settings!\nYou could also be using an incorrect cable."));
            return true;
        }
        // Part of a reply and no more: no reply; the loss says what to do, and the error read is left out.
        if (answer.loss.Lost()) {
            SetText(cb, TerminalLossText(answer.loss));
            return false;
        }
        SetText(cb, answer.reply);
        return true;
    case InterfaceNiGpib:
        if (answer.readFailed) {
            if (cb.gpibError) cb.gpibError(QStringLiteral("Error getting reading. "));
            return false;
        }
        SetText(cb, answer.reply);
        return true;
    case InterfaceSiclGpib:
        // The library's failure is a trapped error: it ends the exchange (no finishing waits, no error read).
        if (answer.readFailed) {
            SetText(cb, TrappedErrorText(answer.busError));
            return false;
        }
        SetText(cb, answer.reply);
        return true;
    default:
        // A reply that did not come is no reply: the loss says what to do, and the error read (which would
        // wait for the reply still owed) is left out.
        if (answer.loss.Lost()) {
            SetText(cb, TerminalLossText(answer.loss));
            return false;
        }
        if (cb.appendReceive) cb.appendReceive(answer.reply + QLatin1Char('\n'));
        return true;
    }
}
} // namespace

void TerminalExchange(const TerminalRequest& r, const TerminalCallbacks& cb)
{
    // A port the socket cannot take: nothing is sent and nothing changes.
    if (int port = 0; r.type == InterfaceLan && !r.command.isEmpty() && !ParseIpPort(r.choice.ipPort, port)) {
        SetText(cb, IpPortRefusal(r.choice.ipPort));
        return;
    }
    // Inside another step's wait, or between two steps of a run: neither the interface nor the source is
    // touched.
    if (const QString why = InterfaceTrafficRefusal(); !why.isEmpty()) {
        SetText(cb, TerminalRefusalText(why));
        return;
    }
    const bool changed = gInterfaceType != r.type;
    gInterfaceType = r.type;
    if (changed) refreshHost().ShowInterfaceStatus();
    try {
        if (!r.command.isEmpty()) {
            // The dialog's address and board stand for the exchange; other exchanges (a window polling on
            // a timer) find the exchange busy while its step runs.
            ScopedFlag address(gSourceAddress, r.choice.address);
            ScopedFlag board(gGpibBoard, gGpibBoard);
            if (PrepareInterface(r, cb)) {
                // The exchange itself is one step; the interface's preparation (the lock box ticked on a
                // bus) has gone before it.
                TerminalStep step;
                if (!Talk(step, r, TerminalCommand(r.type, r.command, UsesNewSyntax()), cb)) return;
            }
        }
        const int settle = TerminalSettleMs(r.type, r.command);
        if (settle > 0) Delay(float(settle));
        WaitSeconds(0.1f);
        // The error read, when the operator's line has left the link in step (a reply still owed, the read
        // would wait for it and find the link out of step: what the window shows stays).
        if (!r.command.isEmpty() && OwedReplies() == 0) {
            ScopedFlag address(gSourceAddress, r.choice.address);
            const ErrorQueueRead read = ReadSourceErrorQueueAfter(0, r.command);
            if (read.loss.SourceLost()) SetText(cb, TerminalErrorReadLostText(read));
            else if (!read.text.isEmpty()) SetText(cb, read.text);
        }
    } catch (const PlatformError& e) {
        SetText(cb, TrappedErrorText(e.number()));
    } catch (const std::exception&) {
        SetText(cb, TrappedErrorText(5));
    }
}
