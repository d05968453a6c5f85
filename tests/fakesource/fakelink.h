#pragma once
// Connects the program's interface (gInterfaceType and the interface objects of io/transports.h) to
// an in-process fake source, over loopback TCP, a pseudo-terminal, or the GPIB test backend.
//
// Serial: the fake's pseudo-terminal is entered as the device of the port number in the settings store
// ("Interface/PortPath<n>"); the store is first pointed at a temporary folder, so a test never writes
// into a user's settings.
#include "fakesource/fakegpib.h"
#include "fakesource/fakeserver.h"
#include "fakesource/fakesource.h"

#include <QString>

// Maps serial port number `port` to the device `path` in the settings store, after pointing the store
// at a temporary folder (kept until the test program ends).
void MapSerialPort(int port, const QString& path);

class FakeLink {
public:
    explicit FakeLink(const FakeProfile& profile = {});
    ~FakeLink();

    FakeSource& Source() { return mSource; }
    FakeServer& Server() { return mServer; }
    FakeGpibBackend& Gpib() { return mGpib; }

    // LAN: listens on an ephemeral port, sets gInterfaceType, gIpAddress, gSocketPort and connects
    // Winsock1(), returning once the server has taken the connection. Returns false when the connection
    // failed.
    bool UseLan();
    // RS-232: opens a pseudo-terminal and maps port `port` to it; sets gInterfaceType and gCommPort.
    // The port itself is opened by the first write (or call Comm1().Open()). Returns false on failure.
    bool UseSerial(int port = 1);
    // NI-488.2 GPIB: installs the test backend with the source at `address` (gSourceAddress).
    void UseNiGpib(int address = 1, int board = 0);
    // SICL GPIB: as above, and opens a session into gSiclSession.
    void UseSicl(int address = 1);
    // A further unit on the GPIB bus (multi-unit systems); the link does not own it.
    void AttachUnit(int address, FakeSource* unit) { mGpib.Attach(address, unit); }

    // What the source's count of bytes received (FakeSource::BytesReceived) will be once every byte the
    // program has written so far has come: the bytes its interface objects have handed on
    // (StreamTransport::BytesHandedOn) on its present, or last, connection to this source's server and to this
    // link's pseudo-terminal, less those the server has handed to the source. A log entry whose endByte is at
    // most this was written before now. Exact on every transport: the GPIB test backend hands the source
    // each write as it is made.
    qint64 WrittenUpTo();
    // Waits (yielding to the event loop, so the program's socket sends what it holds) until everything the
    // program had written when the wait began has reached the source's log: for a program that has stopped
    // writing (a run that has returned). `timeoutMs` in real milliseconds, as the source's own waits, stretched
    // with the test clock's slow-down; false when it did not all come in time. Bytes on a connection the
    // source has ended never come and are not waited for. Every read of the source's log on the application's
    // thread passes this first.
    bool WaitForWritten(int timeoutMs = 5000);
    // Waits (yielding to the event loop) until the program's end of this link holds at least `bytes` bytes it
    // has not read: on LAN its socket's buffer and the system's queue of it, on RS-232 its port's buffer and
    // the terminal's queue (also while the port is closed). For a test that sends bytes nobody asked for
    // (FakeSource::Emit) before the step that must find them. `timeoutMs` as WaitForWritten's; false when they
    // did not come in time.
    bool WaitForProgramToHold(qint64 bytes, int timeoutMs = 5000);
    // Whether the source owes the program work already due: a byte the program has not sent, one the
    // server has not read, a reply not yet taken or not yet written. While one does, a reply's time-out is
    // held (SetTimeOutHold): a loaded machine that holds the server's thread back is no silent source.
    bool OwesWork();
    // LAN: the source closes a connection it has taken (the program sends it "*cls", which comes in first),
    // then waits (3 s in real time, on the clock as the source's own waits) until the program sees the
    // connection closed. False when the command did not come in or the program did not see the close.
    bool CloseTakenConnection();

    QString PtyPath() const { return mPtyPath; }
    quint16 TcpPort() const { return mTcpPort; }

private:
    // What the program had handed on by a moment: on its connection to this link's server (from the far
    // end's port `peerPort`; 0: none) and to this link's pseudo-terminal.
    struct Written {
        quint16 peerPort = 0;
        qint64 onConnection = 0;
        qint64 onPty = 0;
    };
    Written WrittenNow();
    static qint64 StillToCome(const Written& written, const FakeServer::Snapshot& look);

    FakeSource mSource;
    FakeServer mServer;
    FakeGpibBackend mGpib;
    QString mPtyPath;
    quint16 mTcpPort = 0;
    qint64 mPtyBase = 0;   // the bytes handed on to the terminal's path before this link opened it
    bool mGpibInstalled = false;
};
