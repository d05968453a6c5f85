#pragma once
// A GPIB backend for tests: each bus address reaches a FakeSource (several addresses for multi-unit
// systems), and every call is recorded. Install it with SetGpibBackend(&backend).
#include "platform/gpib/gpib.h"

#include <QList>
#include <QMap>
#include <QString>
#include <mutex>

class FakeSource;

struct FakeGpibCall {
    QString name;        // "SendIFC", "EnableRemote", "EnableLocal", "ibtmo", "Send", "Receive", "DevClear",
                         // "iopen", "itimeout", "iwrite", "iread", "ilocal", "iremote", "iclear", "iclose"
    int board = 0;       // board, or SICL session
    int address = -1;    // the address addressed (Send/Receive, SICL calls)
    int value = 0;       // ibtmo code, itimeout milliseconds, end mode / termination
    QList<int> addresses; // address lists of EnableRemote/EnableLocal
    QByteArray data;     // bytes sent or received
};

class FakeGpibBackend final : public GpibBackend {
public:
    FakeGpibBackend();
    ~FakeGpibBackend() override;

    // Puts `source` (not owned) at bus `address` (any board).
    void Attach(int address, FakeSource* source);

    QList<FakeGpibCall> Calls() const;
    QStringList CallNames() const;
    void ClearCalls();
    int TimeoutCode(int board) const;    // the board's present ibtmo code (T10s at first)
    bool Remote() const;                 // remote enable asserted and not released by EnableLocal
    // Makes the next `times` calls named `call` ("Send", "Receive", "iwrite", "iread", "itimeout") fail: NI
    // calls with ERR and ENOL/EABO, SICL calls with an I/O error.
    void FailNext(const QString& call, int times = 1);

    GpibStatus SendIFC(int board) override;
    GpibStatus EnableRemote(int board, const QList<int>& addresses) override;
    GpibStatus EnableLocal(int board, const QList<int>& addresses) override;
    GpibStatus SetTimeout(int board, int timeoutCode) override;
    GpibStatus Send(int board, int address, const QByteArray& data, int endMode) override;
    GpibStatus Receive(int board, int address, QByteArray& buffer, int termination) override;
    // The device clear: what the bus holds of the device's reply and the device's own input and output
    // (FakeSource::DeviceClear) are dropped.
    GpibStatus DeviceClear(int board, int address) override;
    int SiclOpen(const QString& address) override;
    void SiclTimeout(int session, int milliseconds) override;
    qsizetype SiclWrite(int session, const QByteArray& data, bool end) override;
    qsizetype SiclRead(int session, QByteArray& buffer, qsizetype size, int* reason) override;
    void SiclLocal(int session) override;
    void SiclRemote(int session) override;
    void SiclClear(int session) override;
    void SiclClose(int session) override;

private:
    FakeSource* SourceAt(int address) const;
    // Collects the source's reply up to its line feed, waiting at most `timeoutMs` on the clock.
    QByteArray CollectReply(FakeSource* source, int timeoutMs, bool* complete);
    // A new message to `address`: a reply the bus has not taken whole is dropped under the IEEE 488.2 rules.
    void DropUnreadReply(int address, FakeSource* source);
    int SessionAddress(int session) const;
    void Record(const FakeGpibCall& call);
    bool TakeFailure(const QString& call);
    void ClearDevice(int address);

    mutable std::mutex mMutex;
    QMap<int, FakeSource*> mSources;
    QMap<int, int> mTimeoutCodes;
    QMap<int, int> mSessions;          // session -> address
    QMap<int, int> mSessionTimeouts;   // session -> ms
    QMap<int, QByteArray> mPending;    // address -> reply bytes received but not yet read
    QMap<QString, int> mFailures;      // call -> how many more calls fail
    QList<FakeGpibCall> mCalls;
    bool mRemote = false;
    int mNextSession = 1;
};
