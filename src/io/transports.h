#pragma once
// What the program above the I/O folder knows of the interface to the source: plain answers about the
// interface in use and the words of a lost link, and the changes of the connection that the Interface
// window and the program's start and end make. Nothing here writes to the source or reads its replies:
// that is the exchange's alone (exchange.h), one step at a time. The interface objects themselves stay
// inside the I/O folder (interfaceobjects.h).
#include "io/transporttraits.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

// What sets the interface in use apart, as its callers need to know it: its kind's row (transporttraits.h),
// and whether it is there and open. In simulation `present` is false and the rest as for no interface.
struct InterfaceTraits : TransportTraits {
    bool present = false;        // an interface to a source (not simulation)
    bool open = false;           // it is open (a LAN connection the other end closed is not)
};
// The interface of the source at address offset `offset` (gInterfaceType).
InterfaceTraits SourceInterface(int offset = 0);

// Closes both interface objects and drops them (tests, interface change).
void ResetInterfaceObjects();
// Whether the interface to the source has closed (the link's own error, seen without asking the source
// anything): a LAN connection the other end closed. False in simulation and on a bus.
bool SourceConnectionClosed();
// "the connection to the source was closed": the words every failure of a closed link uses.
QString ConnectionClosedText();
// What became of a query that got no reply: "no reply from the source to "<query>"", or "the connection
// to the source was closed ("<query>")" once the interface has closed.
QString LostReplyText(const QString& query);
// Sets gLanTimeout (milliseconds).
void SetLanTimeout(int32_t ms);
// "Connection Status: " and the text of socket state `state` (0 closed .. 7 connected .. 9 error).
QString LanStateText(int state);
// The line-error events (break, framing, parity, overrun) of the interface in use since the last call;
// none for an interface whose errors arrive with the failing operation.
QList<int> PollSourceLineEvents();

// ---- The connection's changes ---------------------------------------------------------------------------
// Opening and connecting are each a step of the exchange: nothing else reaches the source meanwhile. Asked
// inside another step's wait (a handler run while a query waits, a window opened from there) they are
// refused: nothing is opened, connected or written, and false comes back (the caller says why, with
// kConnectionBusyReason). They are admitted as the link's upkeep (wirestep.h): once the source was released, or
// under another window's run (its text in status-bar panel 1), they are refused the same way. Closing is never
// refused: the program's end cuts a run off its source.

// The reason a change of the connection, a scan, the terminal or the identification gets when another
// exchange with the source is in progress.
inline constexpr const char* kConnectionBusyReason = "another exchange with the source is in progress";
// Whether a change may go out now (no step of the exchange in progress).
bool ConnectionChangeFree();

// The socket's state code (0 closed .. 7 connected .. 9 error), and the two the callers tell apart.
int SourceSocketState();
bool SourceSocketConnected();
bool SourceSocketInError();
// The serial-port object's port number.
int SerialPortNumber();

// Closes the serial port when it is open.
void CloseSerialPort();
// Closes the socket after waiting at most `drainMs` for what it holds to leave.
void CloseSocket(int drainMs);

// Closes the serial port when it is open, sets its number, settings text ("9600,n,8,1") and handshake
// (0 none, 2 hardware) and opens it; raises ProgramError (68: device unavailable) when it cannot.
bool OpenSerialPort(int port, const QString& settings, int handshake);
// Opens the interface in use when it is closed (the serial port the identification closed); raises
// ProgramError when it cannot.
bool OpenSourceInterface();
// Connects the socket to `host`:`port` when it is closed or in error, then waits for it in up to 100
// passes of 100 ms, serving the event queue; `status` (when given) gets "<n> sec - <state>" each second.
// A socket that did not connect is closed. A socket connected already is kept as it is.
enum class SocketConnect { Connected, NotConnected, Refused };
SocketConnect ConnectSocketInPasses(const QString& host, int port, const std::function<void(const QString&)>& status = {});
// The interface clear of GPIB board `board` (NI-488.2).
bool ClearGpibInterface(int board);

// An instrument beside the source on its GPIB board (the oscilloscope), asked one query: the board's interface
// clear (with `clearFirst`), `query` sent to `address` and one reply read (a line, or with `block` a
// definite-length block whole by its header), over a transport of the instrument's own and as one step of the
// exchange. Refused with nothing on the bus (`refusal` says why) under
// another window's run (the run's text), once the source has been returned to local control, and while a step
// with the source is in progress: an interface clear then would reset the source's bus interface mid-exchange.
struct InstrumentAnswer {
    QString refusal;             // not asked: why
    bool sendFailed = false;     // the board reported the query's write failed: nothing was read
    bool readFailed = false;     // the board reported the read failed
    bool whole = false;          // the reply came whole
    QByteArray reply;            // a line without its line feed; a block as it came
};
InstrumentAnswer AskBusInstrument(int board, int address, const QByteArray& query, bool clearFirst, int bufferSize = 255,
                                  bool block = false);
// A SICL session of the Interface window's terminal to `address` ("gpib0,7"): the session of its previous
// exchange is closed first. The session goes into gSiclSession.
bool OpenTerminalSession(const QString& address);
// The SICL session of the identification (gSiclSession) back to local control when it is open
// (gSiclOpen, which is cleared).
bool ReturnSiclSessionToLocal();

// The time-out of the SICL session in use (gSiclSession), in milliseconds: part of the step that sets it
// (a block fetch's preparation).
void SetSiclSessionTimeout(int ms);

// The interface objects' settings, as the Interface window may leave them otherwise: a cancelled window
// puts them back.
struct InterfaceObjectsState {
    QString lanHost;
    int lanPort = 0;
    bool lanConnected = false;
    int serialPort = 0, serialHandshake = 0;
    QString serialSettings;
    bool serialOpen = false;
};
InterfaceObjectsState SaveInterfaceObjects();
// Reconnects the socket and reopens the serial port as they were, where they are otherwise now (a port
// that cannot be opened is left to the next write to report). False when refused.
bool RestoreInterfaceObjects(const InterfaceObjectsState& state);
