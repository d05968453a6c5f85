#include "fakesource/fakeserver.h"

#include "fakesource/fakesource.h"
#include "platform/clock.h"

#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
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
                    QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] {
                        mSource.Feed(s->readAll());
                        Pump();
                    });
                    QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
                        mClients.removeAll(s);
                        s->deleteLater();
                    });
                }
            });
        }
        if (!mServer->isListening() && !mServer->listen(QHostAddress::LocalHost, port)) return 0;
        return mServer->serverPort();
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
        mNotifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
        QObject::connect(mNotifier, &QSocketNotifier::activated, this, [this] {
            char buf[4096];
            for (;;) {
                const ssize_t n = ::read(mMaster, buf, sizeof buf);
                if (n > 0) {
                    mSource.Feed(QByteArray(buf, qsizetype(n)));
                    continue;
                }
                break;
            }
            Pump();
        });
        return mSlavePath;
    }

    qint64 ReceivedUpTo() const
    {
        qint64 waiting = 0;
        int queued = 0;
        for (QTcpSocket* s : std::as_const(mClients)) {
            waiting += s->bytesAvailable();
            if (::ioctl(int(s->socketDescriptor()), FIONREAD, &queued) == 0) waiting += queued;
        }
        if (mMaster >= 0 && ::ioctl(mMaster, FIONREAD, &queued) == 0) waiting += queued;
        return mSource.BytesReceived() + waiting;
    }

    void DropClients()
    {
        for (QTcpSocket* s : std::as_const(mClients)) s->abort();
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
            }
            if (mMaster >= 0) WritePty(out);
        }
        if (next >= 0) mDrain.start(int(qMax<qint64>(0, Clock::ToRealMs(double(next - Clock::NowMs())))));
    }

    void Shutdown()
    {
        mDrain.stop();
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

qint64 FakeServer::ReceivedUpTo()
{
    if (!mWorker) return mSource.BytesReceived();
    qint64 result = 0;
    QMetaObject::invokeMethod(mWorker, [&] { result = mWorker->ReceivedUpTo(); }, Qt::BlockingQueuedConnection);
    return result;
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
