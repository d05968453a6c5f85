#pragma once
// Puts a FakeSource on the wire: a TCP listener on loopback and/or a pseudo-terminal, served from a
// thread of their own so the program under test can block or wait on its own thread.
#include <QString>
#include <memory>

class FakeSource;
class QThread;
class FakeServerWorker;

class FakeServer {
public:
    explicit FakeServer(FakeSource& source);   // the source is not owned and must outlive the server
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Listens on 127.0.0.1:`port` (0 = any free port); returns the port, 0 on failure.
    quint16 StartTcp(quint16 port = 0);
    // Opens a pseudo-terminal; returns the path of its device (the end the program opens), empty on failure.
    QString StartPty();
    // Closes the TCP connections (the listener stays).
    void DropConnections();
    // What the TCP connection from the far end's port `peerPort` has handed to the source (its bytes are in
    // the source's log once counted here), and whether that connection has ended: nothing more comes from it.
    // A connection not yet taken from the listener has handed on nothing. Any thread.
    struct Carried {
        qint64 bytes = 0;
        bool ended = false;
        bool taken = false;   // the server has taken the connection from the listener
    };
    Carried FromConnection(quint16 peerPort) const;
    // The same for the pseudo-terminal.
    qint64 FromPty() const;
    // The bytes waiting unread in the pseudo-terminal's queue at the device end, the one the program's port
    // reads (also while the port is closed). Any thread.
    qint64 WaitingAtDeviceEnd() const;
    // The source's count of bytes received (FakeSource::BytesReceived) with those of the connection from
    // `peerPort` and of the pseudo-terminal, at one moment (no byte counted in one and not yet in the
    // other). Any thread.
    struct Snapshot {
        qint64 sourceReceived = 0;
        Carried connection;
        qint64 fromPty = 0;
    };
    Snapshot Look(quint16 peerPort) const;
    // Whether the server owes work already due: bytes on its connections it has not read, or a reply it has
    // not finished writing. Asked from the application's thread, without waiting for the server's.
    bool OwesWork() const;
    // Holds the server's thread for `realMs`, as a loaded machine may; returns once the hold has begun.
    void HoldThread(int realMs);
    void Stop();

private:
    void Attach();
    FakeSource& mSource;
    std::unique_ptr<QThread> mThread;
    FakeServerWorker* mWorker = nullptr;   // lives on mThread
};
