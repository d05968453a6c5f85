#pragma once
// The identification's and the scans' traffic with the source: each is a step of the exchange (nothing
// else reaches the source meanwhile), on an interface the step opens itself. Asked inside another step's
// wait, each raises ProgramError (kConnectionBusyReason, transports.h) and writes nothing; so it does, naming
// why, once the source was released or under another window's run (the step is the link's upkeep). The
// identification starts the link afresh ("Verify Connection..."): the serial port is closed and opened
// again first; when the link owes replies, what waits on it is dropped (a bus device cleared) and what it
// owed forgotten; on a serial line or a socket, whatever waits is then read until the line is quiet.
#include <QString>
#include <functional>

// The serial settings text for a baud-rate index: "9600,n,8,1" .. "460800,n,8,1".
QString SerialSettingsForBaudIndex(int baudIndex);

// Milliseconds the LAN connect may take before the identification gives up.
constexpr int kLanConnectTimeoutMs = 4000;
// Milliseconds a serial source may take for its first character, and then for the rest of its line.
constexpr int kSerialFirstCharMs = 1000;
constexpr int kSerialLineMs = 2000;
// Milliseconds a SICL identification read may take.
constexpr int kSiclIdentifyTimeoutMs = 2000;
// Over a byte stream the identification starts from a quiet line: what waits is read and dropped until
// nothing has come for kIdentifyQuietMs. A source that sends on is not asked (no reply could be told from
// what it sends): the drain gives up once it has dropped kIdentifyDrainBytes (more than a source holds to
// send), or once kIdentifyDrainMs have passed beyond a second for each kIdentifyFloodBytesPerSecond bytes
// dropped (more than a serial line carries at 115200 baud): a flood that stops is read to its end at any
// load, and a line that only trickles is given up.
constexpr int kIdentifyQuietMs = 300;
constexpr int kIdentifyDrainMs = 10000;
constexpr qint64 kIdentifyDrainBytes = 32 * 1024 * 1024;
constexpr qint64 kIdentifyFloodBytesPerSecond = 16 * 1024;

// The identification reply ("*IDN?") over each interface; empty when none came. Raise ProgramError (or a
// library's error) when the interface fails. The serial port is closed afterwards; a bus and a socket stay
// open.
QString IdentifyOverSerial(int port, int baudIndex, int handshake);
QString IdentifyOverNiGpib(int board, int address);
QString IdentifyOverSicl(int address);
// `hostAddress`:`port`; `failed` with `message` set when the socket could not connect.
QString IdentifyOverLan(const QString& hostAddress, int port, QString& message, bool& failed);

// The scans: each calls `progress` with the port or address it is about to try and stops once `abort` is
// set (it is read after each wait). `identified` says whether a reply is the source looked for.
// The first serial port 1..`lastPort` whose reply is identified, or 0 (`abort`: the port being tried).
int ScanSerialPortsForSource(int baudIndex, int handshake, int lastPort, const bool& abort,
                             const std::function<void(int)>& progress, const std::function<bool(const QString&)>& identified);
// The first bus address 0..30 whose reply is identified, or -1 (`abort`: the address being tried).
int ScanGpibForSource(int board, const bool& abort, const std::function<void(int)>& progress,
                      const std::function<bool(const QString&)>& identified);
