#pragma once
// The interface dialog's work without the dialog: the baud-rate table, entry checks, the two scans, the
// Close step over the program-wide connection state, and the command terminal's exchange.
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

// ---- Baud-rate table and serial settings.
inline constexpr int kBaudRateCount = 7;
// The rate of baud-rate index `index` (0..6): 9600 .. 460800; 0 outside the table.
int BaudRateForIndex(int index);
// The serial-port object's handshake value for the stored setting (1 -> 2 hardware, else 0).
inline int HandshakeValue(int handshakeSetting) { return handshakeSetting == 1 ? 2 : 0; }

// ---- Entry checks.
inline constexpr int kMaxComPort = 32;
struct PortEntryCheck {
    QString text;      // what the box holds afterwards
    QString message;   // the range message to show, or empty
    bool refocus = false;
};
// TxtComPort's check: a whole number 1..32 passes unchanged; any other number gives the range message
// and "1"; a text that is no number gives "1" without a message.
PortEntryCheck CheckComPortEntry(const QString& text);
// txtBoardID's check: read as a number, rounded, limited to 0..7.
int ClampBoardId(const QString& text);
// The four octet boxes from a stored dotted address (text after the third dot into the last box).
std::array<QString, 4> SplitIpAddress(const QString& address);
QString JoinIpAddress(const std::array<QString, 4>& fields);
// Text typed or pasted into octet box `box` (0..3) that holds dots ("127.0.0.1", "10."): the numbers it
// spreads over this box and those after it, each a whole number 0..255 (the last may be empty, where the
// operator goes on typing). Empty when it does not fit: more parts than boxes left, or a part that is no
// such number.
QStringList SpreadIpEntry(const QString& text, int box);
// The message for an entry that does not fit, naming the box.
QString IpEntryRefusal(const QString& text, int box);
// A port or board entry as a whole number; false when it is no number.
bool ParseWholeNumber(const QString& text, int& value);
inline constexpr int kMaxIpPort = 65535;
// The "IP Port :" box's entry as a port: a whole number 1..65535 written in digits (blanks around them
// allowed). False for anything else: letters, a sign, a fraction, 0 or a number above 65535.
bool ParseIpPort(const QString& text, int& port);
// The message for an entry of the "IP Port :" box that is no port; it names the box.
QString IpPortRefusal(const QString& text);

// ---- Update IP: the locator's keys from its own settings store.
// The built-in address the octet boxes fall back to.
QString DefaultIpAddress();
// Reads the locator's result from the settings store of application `application` (normally
// "getAssignIPAddress"); missing keys give the default address's octets. Returns false (and leaves
// `fields` alone) for a selection value other than 0 or 1.
bool ReadLocatorAddress(std::array<QString, 4>& fields, const QString& application = QStringLiteral("getAssignIPAddress"));

// ---- Scans. Each calls `progress` with the port or address it is about to try and stops once `abort`
// is set (it is read after each wait). Asked inside another step's wait or while a run is under way
// (interfacegate.h), a scan writes nothing: it returns the empty text with `refused` (when given) saying why.
// Returns the port number of the first port whose identification holds "HVT", or "1".
QString ScanSerialPorts(int baudIndex, const bool& abort, const std::function<void(int)>& progress = {},
                        QString* refused = nullptr);
// Returns the first address 0..30 whose identification holds "HVT", "KQ" or "ZT", or "0".
QString ScanGpibAddresses(int board, const bool& abort, const std::function<void(int)>& progress = {},
                          QString* refused = nullptr);

// The texts of the window's traffic refused (`why` from InterfaceTrafficRefusal): "The scan was not
// started: <why>.", "The interface was not changed: <why>." (the Close step), "Not sent: <why>." (the
// terminal).
QString ScanRefusalText(const QString& why);
QString InterfaceKeptText(const QString& why);
QString TerminalRefusalText(const QString& why);

// ---- The window's frames per interface type.
struct InterFrames {
    bool serial = false, gpib = false, lan = false;
    bool terminal = false;       // Verify and the two terminal frames
    bool closeEnabled = false;
    int heightTwips = 0;
    QString warning;
};
// The table of types 0..4; nothing for any other value.
std::optional<InterFrames> InterFramesFor(int type);

// ---- The Locate IP program, beside the program.
QString LocatorProgramPath();
QString LocatorMissingText();

// ---- Close step.
struct InterChoice {
    int type = 0;             // 0 simulation .. 4 LAN
    QString comPort = QStringLiteral("1");
    int baudIndex = 0;
    int handshake = 0;        // check box value
    int address = 0;          // cboAddress index
    QString boardId = QStringLiteral("0");
    QString lanAddress;       // the dotted address built by Verify
    QString boxAddress;       // the four octet boxes joined by "." (the terminal connects to it)
    QString ipPort = QStringLiteral("5025");
    int foundModel = -1;
};
enum class CloseOutcome {
    Closed,        // applied: the dialog closes
    SocketError,   // LAN socket in error: simulation chosen, dialog closes without a result
    NotConnected,  // LAN connection not made: message shown by the caller, simulation selected, dialog stays
    Trapped,       // a trapped error: `message` holds the text, simulation selected, dialog stays
    EntryRefused,  // an entry its box does not take: `message` names the box; nothing changed, dialog stays
    Refused,       // another exchange with the source in progress, or a run under way: `message` says so;
                   // nothing changed and nothing was written
};
struct CloseResult {
    CloseOutcome outcome = CloseOutcome::Closed;
    QString message;
};
// Whether the Close step with `choice` reaches the link: an interface to a source, or simulation chosen
// while another interface is in use or a SICL session is in remote state.
bool CloseStepReachesTheLink(const InterChoice& choice);
// The Close step over the program-wide state and the interface objects. `status` receives the LAN
// connect's status lines ("<n> sec - <state>"). When it reaches the link it is refused (nothing changes,
// nothing is written) inside another step's wait and while a run is under way.
CloseResult ApplyInterfaceChoice(const InterChoice& choice, const std::function<void(const QString&)>& status = {});
// The message of a trapped error number: error 68 in three lines, else "Trapped error <n>" and the
// closing line.
QString TrappedErrorText(int number);

// The connection in use as the window found it when it opened (the terminal may change the interface
// while the window is open): what a Verify or Close is compared with.
struct ConnectionInUse {
    int type = 0;   // 0 simulation .. 4 LAN
    int commPort = 0;
    int baudIndex = 0;   // the serial port's speed and handshake: another of either opens the port afresh
    int handshake = 0;
    int gpibBoard = 0;
    QString siclInterface;
    int address = 0;
    QString host;
    int socketPort = 0;
    static ConnectionInUse Current();
};
// Whether `choice` reaches another source than `inUse`: another interface, serial port, GPIB board or SICL
// interface, serial speed or handshake, bus address, host or IP port, or simulation for a source (and the
// other way round). The host is the choice's `lanAddress` (Verify passes the octet boxes' address there).
// An entry that is no number counts as another connection.
bool ChangesConnection(const InterChoice& choice, const ConnectionInUse& inUse);
// Why a Verify or Close with `choice` may not change the connection now: a window's timer steps go on over
// the connection in use (a measurement cycle, the watt-hour meter, the harmonic log), and a change would
// have them read another source, or simulated values, into what they show and log. Names the window to
// stop first; empty when the change may be made.
QString ConnectionChangeRefusal(const InterChoice& choice, const ConnectionInUse& inUse);

// Verify's arguments for OpenAndIdentify from the dialog's entries; `error` says which entry is no number
// (then nothing is to be opened).
struct VerifyArguments {
    int type = 0;
    int addressOrPort = 0;
    int boardOrBaud = 0;
    QString lanAddress;
    QString error;
};
VerifyArguments VerifyArgumentsFor(const InterChoice& choice);

// ---- Command terminal.
// The command as the terminal sends it on `type` (before the line feed or end mode): the ";*wai" rule of
// the serial interface, the ";*WAI" rule of the GPIB interfaces and the blank the NI-488.2 send appends.
QString TerminalCommand(int type, const QString& command, bool newSyntax);
// The wait after a "RANG" or "TRAC:DEL" command, in milliseconds (0 when none).
int TerminalSettleMs(int type, const QString& command);
// The serial interface's first-byte time-out for a query.
int TerminalSerialTimeoutMs(const QString& command);
struct TerminalRequest {
    int type = 0;
    QString command;
    InterChoice choice;   // connection values of the dialog
};
struct TerminalCallbacks {
    std::function<void(const QString&)> setReceive;      // replaces the Receive box's text
    std::function<void(const QString&)> appendReceive;   // inserts at the caret
    std::function<void(const QString&)> gpibError;      // ShowGpibError with this text
};
// The text of a terminal query whose reply did not come, or that was not sent because the link could not be
// brought back in step: the lost-link status (io/lostlink.h) naming the operator's query, never the program's
// own check of the link, and the way back ("Verify Connection...").
struct LinkLoss;
struct ErrorQueueRead;
QString TerminalLossText(const LinkLoss& loss);
// The terminal's text for an error read whose check got no reply: the entries it read before, then the loss
// (TerminalLossText), which names the program's check of the link rather than "*esr?" or "SYST:ERR?".
QString TerminalErrorReadLostText(const ErrorQueueRead& read);
// One terminal exchange. Sets gInterfaceType to the request's type. Holds the exchange's busy flags
// while it talks to the source, so other exchanges get their empty reply meanwhile. Returns the final
// text of the Receive box as set by the exchange (also passed through the callbacks). Inside another
// step's wait or while a run is under way nothing changes and nothing is written: the Receive box says
// why.
void TerminalExchange(const TerminalRequest& request, const TerminalCallbacks& callbacks);
// The commands of the terminal's list.
QStringList TerminalCommandList();
