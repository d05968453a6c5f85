#include "fakesource/fakeserver.h"

#include "fakesource/fakesource.h"
#include "platform/events/clock.h"

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

class FakeServerWorker : public QObject {
public:
    explicit FakeServerWorker(FakeSource& source) : mSource(source), mDrain(this)
    {
        mDrain.setSingleShot(true);
        QObject::connect(&mDrain, &QTimer::timeout, this, [this] { Pump(); });
    }
    ~FakeServerWorker() override { Shutdown(); }

    quint16 ListenTcp(quint16 port)
    {
        if (!mServer) {
            mServer = new QTcpServer(this);
            QObject::connect(mServer, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket* s = mServer->nextPendingConnection()) {
                    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                    mClients << s;
                    {
                        std::lock_guard lock(mFdMutex);
                        mSocketFds.insert(s, int(s->socketDescriptor()));
                    }
                    QObject::connect(s, &QTcpSocket::bytesWritten, this, [this, s] {
                        if (s->bytesToWrite() == 0) mWritePending = false;
                    });
                    const quint16 peer = s->peerPort();
                    {
                        std::lock_guard lock(mCarriedMutex);
                        mCarried[peer] = {0, false, true};
                    }
                    QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, peer] {
                        const HandlingScope handling(mHandling);
                        FeedFromConnection(peer, s->readAll());
                        Pump();
                    });
                    QObject::connect(s, &QTcpSocket::disconnected, this, [this, s, peer] {
                        // What came before the close belongs to the source too; then nothing more comes.
                        if (s->bytesAvailable() > 0) FeedFromConnection(peer, s->readAll());
                        EndConnection(peer);
                        mClients.removeAll(s);
                        ForgetSocket(s);
                        s->deleteLater();
                    });
                }
            });
        }
        if (!mServer->isListening() && !mServer->listen(QHostAddress::LocalHost, port)) return 0;
        std::lock_guard lock(mFdMutex);
        mPort = mServer->serverPort();
        mListenFd = int(mServer->socketDescriptor());
        return mPort;
    }

    QString OpenPty()
    {
        if (mMaster >= 0) return mSlavePath;
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0) return {};
        if (grantpt(master) != 0 || unlockpt(master) != 0) {
            ::close(master);
            return {};
        }
        const char* name = ptsname(master);
        if (!name) {
            ::close(master);
            return {};
        }
        mSlavePath = QString::fromLocal8Bit(name);
        // Keep one handle on the device end so the master never sees a hang-up while the program has the
        // port closed, and make both ends raw (no echo, no line editing, no CR/LF translation).
        mSlaveHold = ::open(name, O_RDWR | O_NOCTTY);
        for (int fd : {master, mSlaveHold}) {
            termios t{};
            if (fd >= 0 && tcgetattr(fd, &t) == 0) {
                cfmakeraw(&t);
                tcsetattr(fd, TCSANOW, &t);
            }
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        mMaster = master;
        {
            std::lock_guard lock(mFdMutex);
            mMasterFd = master;
            mSlaveHoldFd = mSlaveHold;
        }
        mNotifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
        QObject::connect(mNotifier, &QSocketNotifier::activated, this, [this] {
            const HandlingScope handling(mHandling);
            char buf[4096];
            for (;;) {
                const ssize_t n = ::read(mMaster, buf, sizeof buf);
                if (n > 0) {
                    {
                        std::lock_guard lock(mCarriedMutex);
                        mSource.Feed(QByteArray(buf, qsizetype(n)));
                        mFromPty += n;
                    }
                    WakeWaits();
                    continue;
                }
                break;
            }
            Pump();
        });
        return mSlavePath;
    }

    // Any thread: the counts change together with the source's (FeedFromConnection), under one lock.
    FakeServer::Snapshot Look(quint16 peerPort) const
    {
        std::lock_guard lock(mCarriedMutex);
        return {mSource.BytesReceived(), mCarried.value(peerPort), mFromPty};
    }

    void DropClients()
    {
        for (QTcpSocket* s : std::as_const(mClients)) {
            EndConnection(s->peerPort());
            ForgetSocket(s);
            s->abort();
        }
    }

    // Any thread.
    FakeServer::Carried FromConnection(quint16 peerPort) const
    {
        std::lock_guard lock(mCarriedMutex);
        return mCarried.value(peerPort);
    }
    qint64 FromPty() const
    {
        std::lock_guard lock(mCarriedMutex);
        return mFromPty;
    }

    // Any thread. A descriptor is asked only while it is still a connection of the listener's port: one
    // closed and given to another socket in the meantime is not.
    bool OwesWork() const
    {
        std::lock_guard lock(mFdMutex);
        // A connection the listener has not yet taken (a listening socket's "unacknowledged" count is its
        // queue of connections waiting to be accepted).
        if (mListenFd >= 0) {
            tcp_info info{};
            socklen_t size = sizeof info;
            if (::getsockopt(mListenFd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_unacked > 0) return true;
        }
        int queued = 0;
        for (const int fd : mSocketFds) {
            sockaddr_in local{};
            socklen_t length = sizeof local;
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
                ntohs(local.sin_port) != mPort)
                continue;
            if (::ioctl(fd, FIONREAD, &queued) == 0 && queued > 0) return true;
        }
        if (mMasterFd >= 0 && ::ioctl(mMasterFd, FIONREAD, &queued) == 0 && queued > 0) return true;
        // Bytes taken from the wire and not yet answered: a thread held back between its read and its write.
        return mWritePending || mPtyWriting || mHandling > 0;
    }

    // Any thread: what waits unread in the terminal's queue at the device end (the program's port shares it).
    qint64 WaitingAtDeviceEnd() const
    {
        std::lock_guard lock(mFdMutex);
        int queued = 0;
        return mSlaveHoldFd >= 0 && ::ioctl(mSlaveHoldFd, FIONREAD, &queued) == 0 ? queued : 0;
    }

    void Pump()
    {
        // A query that came over the GPIB bus is answered there.
        if (mSource.BusTalks()) return;
        qint64 next = -1;
        const QByteArray out = mSource.TakeOutput(Clock::NowMs(), &next);
        if (!out.isEmpty()) {
            for (QTcpSocket* s : std::as_const(mClients)) {
                s->write(out);
                s->flush();
                if (s->bytesToWrite() > 0) mWritePending = true;
            }
            if (mMaster >= 0) {
                // Bytes of it still to go onto the terminal are work owed, as a socket's unsent bytes are.
                mPtyWriting = true;
                WritePty(out);
                mPtyWriting = false;
            }
        }
        if (next >= 0) mDrain.start(int(qMax<qint64>(0, Clock::ToRealMs(double(next - Clock::NowMs())))));
    }

    void Shutdown()
    {
        mDrain.stop();
        {
            std::lock_guard lock(mFdMutex);
            mSocketFds.clear();
            mMasterFd = -1;
            mSlaveHoldFd = -1;
            mListenFd = -1;
        }
        mWritePending = false;
        for (QTcpSocket* s : std::as_const(mClients)) s->abort();
        qDeleteAll(mClients);
        mClients.clear();
        delete mServer;
        mServer = nullptr;
        delete mNotifier;
        mNotifier = nullptr;
        if (mMaster >= 0) ::close(mMaster);
        if (mSlaveHold >= 0) ::close(mSlaveHold);
        mMaster = mSlaveHold = -1;
    }

private:
    // Hands the source what came on the connection from `peerPort`, then counts it: a count read on another
    // thread never runs ahead of the source's log.
    void FeedFromConnection(quint16 peerPort, const QByteArray& bytes)
    {
        {
            std::lock_guard lock(mCarriedMutex);
            mSource.Feed(bytes);
            mCarried[peerPort].bytes += bytes.size();
        }
        WakeWaits();
    }
    void EndConnection(quint16 peerPort)
    {
        {
            std::lock_guard lock(mCarriedMutex);
            mCarried[peerPort].ended = true;
        }
        WakeWaits();
    }

    void ForgetSocket(QTcpSocket* s)
    {
        std::lock_guard lock(mFdMutex);
        mSocketFds.remove(s);
        if (mClients.isEmpty()) mWritePending = false;
    }

    void WritePty(const QByteArray& data)
    {
        qsizetype done = 0;
        int spins = 0;
        while (done < data.size() && spins < 1000) {
            const ssize_t n = ::write(mMaster, data.constData() + done, size_t(data.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) break;
            pollfd p{mMaster, POLLOUT, 0};
            ::poll(&p, 1, 1);
            ++spins;
        }
    }

    FakeSource& mSource;
    QTimer mDrain;
    QTcpServer* mServer = nullptr;
    QList<QTcpSocket*> mClients;
    int mMaster = -1;
    int mSlaveHold = -1;
    QString mSlavePath;
    QSocketNotifier* mNotifier = nullptr;
    // What OwesWork looks at from another thread.
    mutable std::mutex mFdMutex;
    QHash<QTcpSocket*, int> mSocketFds;
    int mMasterFd = -1;
    int mSlaveHoldFd = -1;
    int mListenFd = -1;
    quint16 mPort = 0;
    std::atomic<bool> mWritePending{false};
    std::atomic<bool> mPtyWriting{false};
    // What each connection (by the far end's port) and the pseudo-terminal have handed to the source; held
    // while they hand it on, so a look sees the source's count and these at one moment.
    mutable std::recursive_mutex mCarriedMutex;
    QHash<quint16, FakeServer::Carried> mCarried;
    qint64 mFromPty = 0;
    // Set from before the worker takes what came until its reply is written (OwesWork).
    std::atomic<int> mHandling{0};
    struct HandlingScope {
        explicit HandlingScope(std::atomic<int>& n) : count(n) { ++count; }
        ~HandlingScope() { --count; }
        std::atomic<int>& count;
    };
};

FakeServer::FakeServer(FakeSource& source) : mSource(source), mThread(std::make_unique<QThread>())
{
    mThread->setObjectName(QStringLiteral("FakeSource"));
    mWorker = new FakeServerWorker(mSource);
    mWorker->moveToThread(mThread.get());
    mThread->start();
}

// The server takes the source's output only once it is on the wire (a GPIB backend may read it otherwise).
void FakeServer::Attach()
{
    FakeServerWorker* worker = mWorker;
    mSource.SetOutputNotifier([worker] { QMetaObject::invokeMethod(worker, [worker] { worker->Pump(); }); });
    mSource.SetCloseNotifier(
        [worker] { QMetaObject::invokeMethod(worker, [worker] { worker->DropClients(); }, Qt::QueuedConnection); });
}

FakeServer::~FakeServer() { Stop(); }

quint16 FakeServer::StartTcp(quint16 port)
{
    quint16 result = 0;
    if (!mWorker) return 0;
    QMetaObject::invokeMethod(mWorker, [&] { result = mWorker->ListenTcp(port); }, Qt::BlockingQueuedConnection);
    if (result) Attach();
    return result;
}

QString FakeServer::StartPty()
{
    QString result;
    if (!mWorker) return {};
    QMetaObject::invokeMethod(mWorker, [&] { result = mWorker->OpenPty(); }, Qt::BlockingQueuedConnection);
    if (!result.isEmpty()) Attach();
    return result;
}

void FakeServer::DropConnections()
{
    if (mWorker) QMetaObject::invokeMethod(mWorker, [this] { mWorker->DropClients(); }, Qt::BlockingQueuedConnection);
}

FakeServer::Snapshot FakeServer::Look(quint16 peerPort) const
{
    if (!mWorker) return {mSource.BytesReceived(), {0, true, false}, 0};
    return mWorker->Look(peerPort);
}

bool FakeServer::OwesWork() const { return mWorker && mWorker->OwesWork(); }

FakeServer::Carried FakeServer::FromConnection(quint16 peerPort) const
{
    return mWorker ? mWorker->FromConnection(peerPort) : Carried{0, true, false};
}

qint64 FakeServer::WaitingAtDeviceEnd() const { return mWorker ? mWorker->WaitingAtDeviceEnd() : 0; }

qint64 FakeServer::FromPty() const { return mWorker ? mWorker->FromPty() : 0; }

void FakeServer::HoldThread(int realMs)
{
    if (!mWorker) return;
    // Returns once the thread is held: what the program writes from then on waits unread.
    auto held = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        mWorker,
        [realMs, held] {
            held->release();
            QThread::msleep(ulong(realMs));
        },
        Qt::QueuedConnection);
    held->acquire();
}

void FakeServer::Stop()
{
    if (!mWorker) return;
    mSource.SetOutputNotifier({});
    mSource.SetCloseNotifier({});
    QMetaObject::invokeMethod(mWorker, [this] { delete mWorker; }, Qt::BlockingQueuedConnection);
    mWorker = nullptr;
    mThread->quit();
    mThread->wait();
}
