#pragma once
// The interface objects of the program and the raw write/receive procedures over them: the I/O folder's
// own. Only the exchange's steps, the identification and the connection's changes (transports.h) use
// them; everything above this folder writes and reads through the exchange (exchange.h) and asks what it
// needs to know of the interface through transports.h.
#include "io/transports.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class SerialTransport;
class LanTransport;
class Transport;

// The serial-port object and the socket object (one of each for the whole program, created on first use).
SerialTransport& Comm1();
LanTransport& Winsock1();
// The transport of the configured interface (gInterfaceType) for the source at address offset
// `offset`; nullptr in simulation.
Transport* SourceTransport(int offset = 0);
// The transport the measurement windows' small send goes out on: the source's, on the first board where the
// kind addresses that one (TransportTraits::measurementOnFirstBoard).
Transport* MeasurementTransport(int offset = 0);

// Writes the command and a line feed to the serial port, then waits gCmdDelay. Returns 0 when written
// (also when the interface is not RS-232 and nothing was to be written), -1 on failure: a write time-out
// (the earlier output did not leave within 1000 ms, 2000 ms for commands over 100 characters), an error
// (reported in the status bar after one retry), or another write still in progress.
int16_t RS232Write(const QString& command);
// Writes the text unchanged (no line feed) and waits until it has left. Returns 0, or -1 on failure
// (no message, no retry).
int16_t RS232WriteRaw(const QByteArray& text);
int16_t RS232WriteRaw(const QString& text);

// Sends the command and a line feed on the socket, after dropping input nobody read. Raises ProgramError
// when the socket is not connected.
void LanSend(LanTransport& socket, const QString& command);
void LanSend(LanTransport& socket, const QByteArray& command);
// Reads one reply line within gLanTimeout (10000 ms when not set) after the LAN receive delay: the text
// before its line feed; what has arrived when the time-out passes, or of a line past its bound; empty when
// not connected or on a socket error (shown in a message box). Binary data must be read with LanReceiveBytes.
// `answered` (when given) tells whether a whole reply line came.
QString LanReceive(LanTransport& socket, bool* answered = nullptr);
// Reads a reply byte for byte: a definite-length block whole, anything else up to its line feed; a
// trailing NUL is removed. Raises error 999 ("Timeout occured. Timeout =  <ms> msec") when the reply is
// not whole within gLanTimeout.
QByteArray LanReceiveBytes(LanTransport& socket);
// "Connection Status: " and the text of the socket's state.
QString LanStateText(const LanTransport& socket);

