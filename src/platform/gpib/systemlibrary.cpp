#include "platform/gpib/systemlibrary.h"

#include "platform/gpib/gpib.h"

#include <QLibrary>
#include <QVarLengthArray>
#include <memory>

namespace {

// The C signatures of the calls, as the NI-488.2 and SICL interfaces define them. An address of the
// NI-488.2 calls is the primary address in its low byte and the secondary address above it; an address
// list ends with the value 0xFFFF.
using Addr = unsigned short;
constexpr Addr kNoAddr = 0xFFFF;
using FnBoard = void (*)(int);
using FnList = void (*)(int, const Addr*);
using FnSend = void (*)(int, Addr, const void*, long, int);
using FnReceive = void (*)(int, Addr, void*, long, int);
using FnDevClear = void (*)(int, Addr);
using FnIbtmo = int (*)(int, int);
using FnIntStatus = int (*)();
using FnLongStatus = long (*)();
using FnIopen = int (*)(char*);
using FnItimeout = int (*)(int, long);
using FnIwrite = int (*)(int, char*, unsigned long, int, unsigned long*);
using FnIread = int (*)(int, char*, unsigned long, int*, unsigned long*);
using FnSession = int (*)(int);
using FnErrno = int (*)();
using FnErrstr = char* (*)(int);

struct NiCalls {
    FnBoard sendIfc = nullptr;
    FnList enableRemote = nullptr, enableLocal = nullptr;
    FnSend send = nullptr;
    FnReceive receive = nullptr;
    FnDevClear devClear = nullptr;   // optional: a library without it reports ECAP
    FnIbtmo ibtmo = nullptr;
    FnIntStatus sta = nullptr, err = nullptr;
    FnLongStatus cnt = nullptr;
    // Libraries without the per-thread status functions keep the status in variables.
    int* staVar = nullptr;
    int* errVar = nullptr;
    long* cntVar = nullptr;
};

struct SiclCalls {
    FnIopen iopen = nullptr;
    FnItimeout itimeout = nullptr;
    FnIwrite iwrite = nullptr;
    FnIread iread = nullptr;
    FnSession ilocal = nullptr, iremote = nullptr, iclose = nullptr;
    FnSession iclear = nullptr;   // optional: a library without it raises "not supported"
    FnErrno igeterrno = nullptr;
    FnErrstr igeterrstr = nullptr;
};

template <typename F> F Resolve(QLibrary& lib, const char* name) { return reinterpret_cast<F>(lib.resolve(name)); }

GpibStatus NoBoard() { return {Gpib::ERR, Gpib::ENEB, 0}; }
[[noreturn]] void NoInterface()
{
    throw SiclError(I_ERR_NOINTF, QStringLiteral("Interface not found"), QStringLiteral("SICL"));
}

class SystemGpibBackend final : public GpibBackend {
public:
    bool LoadNi(const QString& file)
    {
        mNiLib.setFileName(file);
        if (!mNiLib.load()) return false;
        NiCalls c;
        c.sendIfc = Resolve<FnBoard>(mNiLib, "SendIFC");
        c.enableRemote = Resolve<FnList>(mNiLib, "EnableRemote");
        c.enableLocal = Resolve<FnList>(mNiLib, "EnableLocal");
        c.send = Resolve<FnSend>(mNiLib, "Send");
        c.receive = Resolve<FnReceive>(mNiLib, "Receive");
        c.devClear = Resolve<FnDevClear>(mNiLib, "DevClear");
        c.ibtmo = Resolve<FnIbtmo>(mNiLib, "ibtmo");
        c.sta = Resolve<FnIntStatus>(mNiLib, "ThreadIbsta");
        c.err = Resolve<FnIntStatus>(mNiLib, "ThreadIberr");
        c.cnt = Resolve<FnLongStatus>(mNiLib, "ThreadIbcntl");
        c.staVar = Resolve<int*>(mNiLib, "ibsta");
        c.errVar = Resolve<int*>(mNiLib, "iberr");
        c.cntVar = Resolve<long*>(mNiLib, "ibcntl");
        const bool status = (c.sta || c.staVar) && (c.err || c.errVar) && (c.cnt || c.cntVar);
        if (!c.sendIfc || !c.enableRemote || !c.enableLocal || !c.send || !c.receive || !c.ibtmo || !status) {
            mNiLib.unload();
            return false;
        }
        mNi = c;
        mHasNi = true;
        return true;
    }

    bool LoadSicl(const QString& file)
    {
        mSiclLib.setFileName(file);
        if (!mSiclLib.load()) return false;
        SiclCalls c;
        c.iopen = Resolve<FnIopen>(mSiclLib, "iopen");
        c.itimeout = Resolve<FnItimeout>(mSiclLib, "itimeout");
        c.iwrite = Resolve<FnIwrite>(mSiclLib, "iwrite");
        c.iread = Resolve<FnIread>(mSiclLib, "iread");
        c.ilocal = Resolve<FnSession>(mSiclLib, "ilocal");
        c.iremote = Resolve<FnSession>(mSiclLib, "iremote");
        c.iclose = Resolve<FnSession>(mSiclLib, "iclose");   // optional
        c.iclear = Resolve<FnSession>(mSiclLib, "iclear");   // optional
        c.igeterrno = Resolve<FnErrno>(mSiclLib, "igeterrno");
        c.igeterrstr = Resolve<FnErrstr>(mSiclLib, "igeterrstr");
        if (!c.iopen || !c.itimeout || !c.iwrite || !c.iread || !c.ilocal || !c.iremote || !c.igeterrno) {
            mSiclLib.unload();
            return false;
        }
        mSicl = c;
        mHasSicl = true;
        return true;
    }

    bool Loaded() const { return mHasNi || mHasSicl; }

    GpibStatus SendIFC(int board) override
    {
        if (!mHasNi) return NoBoard();
        mNi.sendIfc(board);
        return Status();
    }
    GpibStatus EnableRemote(int board, const QList<int>& addresses) override
    {
        if (!mHasNi) return NoBoard();
        mNi.enableRemote(board, AddressList(addresses).constData());
        return Status();
    }
    GpibStatus EnableLocal(int board, const QList<int>& addresses) override
    {
        if (!mHasNi) return NoBoard();
        mNi.enableLocal(board, AddressList(addresses).constData());
        return Status();
    }
    GpibStatus SetTimeout(int board, int timeoutCode) override
    {
        if (!mHasNi) return NoBoard();
        mNi.ibtmo(board, timeoutCode);
        return Status();
    }
    GpibStatus Send(int board, int address, const QByteArray& data, int endMode) override
    {
        if (!mHasNi) return NoBoard();
        mNi.send(board, Addr(address), data.constData(), long(data.size()), endMode);
        return Status();
    }
    GpibStatus Receive(int board, int address, QByteArray& buffer, int termination) override
    {
        if (!mHasNi) return NoBoard();
        mNi.receive(board, Addr(address), buffer.data(), long(buffer.size()), termination);
        GpibStatus s = Status();
        s.cnt = qBound(0L, s.cnt, long(buffer.size()));   // never more than the buffer holds
        return s;
    }
    GpibStatus DeviceClear(int board, int address) override
    {
        if (!mHasNi) return NoBoard();
        if (!mNi.devClear) return {Gpib::ERR, Gpib::ECAP, 0};
        mNi.devClear(board, Addr(address));
        return Status();
    }

    int SiclOpen(const QString& address) override
    {
        if (!mHasSicl) NoInterface();
        QByteArray a = address.toLatin1();
        const int id = mSicl.iopen(a.data());
        if (id == 0) RaiseSicl();
        return id;
    }
    void SiclTimeout(int session, int milliseconds) override
    {
        if (!mHasSicl) NoInterface();
        if (mSicl.itimeout(session, milliseconds) != 0) RaiseSicl();
    }
    qsizetype SiclWrite(int session, const QByteArray& data, bool end) override
    {
        if (!mHasSicl) NoInterface();
        QByteArray copy = data;
        unsigned long actual = 0;
        if (mSicl.iwrite(session, copy.data(), (unsigned long)copy.size(), end ? 1 : 0, &actual) != 0) RaiseSicl();
        return qsizetype(qMin<unsigned long>(actual, (unsigned long)copy.size()));
    }
    qsizetype SiclRead(int session, QByteArray& buffer, qsizetype size, int* reason) override
    {
        if (!mHasSicl) NoInterface();
        size = qBound<qsizetype>(0, size, buffer.size());
        unsigned long actual = 0;
        int r = 0;
        if (mSicl.iread(session, buffer.data(), (unsigned long)size, &r, &actual) != 0) RaiseSicl();
        if (reason) *reason = r;
        return qsizetype(qMin<unsigned long>(actual, (unsigned long)size));
    }
    void SiclLocal(int session) override
    {
        if (!mHasSicl) NoInterface();
        if (mSicl.ilocal(session) != 0) RaiseSicl();
    }
    void SiclRemote(int session) override
    {
        if (!mHasSicl) NoInterface();
        if (mSicl.iremote(session) != 0) RaiseSicl();
    }
    void SiclClear(int session) override
    {
        if (!mHasSicl) NoInterface();
        if (!mSicl.iclear)
            throw SiclError(I_ERR_NOTSUPP, QStringLiteral("Operation not supported"), QStringLiteral("SICL"));
        if (mSicl.iclear(session) != 0) RaiseSicl();
    }
    void SiclClose(int session) override
    {
        if (mHasSicl && mSicl.iclose) mSicl.iclose(session);
    }

private:
    GpibStatus Status() const
    {
        GpibStatus s;
        s.sta = mNi.sta ? mNi.sta() : *mNi.staVar;
        s.err = mNi.err ? mNi.err() : *mNi.errVar;
        s.cnt = mNi.cnt ? mNi.cnt() : *mNi.cntVar;
        return s;
    }
    static QVarLengthArray<Addr, 8> AddressList(const QList<int>& addresses)
    {
        QVarLengthArray<Addr, 8> list;
        for (int a : addresses) {
            if (a < 0 || a == kNoAddr) break;
            list.append(Addr(a));
        }
        list.append(kNoAddr);
        return list;
    }
    [[noreturn]] void RaiseSicl() const
    {
        const int number = mSicl.igeterrno();
        const char* text = mSicl.igeterrstr ? mSicl.igeterrstr(number) : nullptr;
        throw SiclError(number, text ? QString::fromLatin1(text) : QStringLiteral("I/O error"), QStringLiteral("SICL"));
    }

    QLibrary mNiLib, mSiclLib;
    NiCalls mNi;
    SiclCalls mSicl;
    bool mHasNi = false, mHasSicl = false;
};

std::unique_ptr<SystemGpibBackend> gSystem;

QString FromEnvironment(const char* variable, const char* fallback)
{
    const QString path = qEnvironmentVariable(variable);
    return path.isEmpty() ? QString::fromLatin1(fallback) : path;
}

} // namespace

QString NiGpibLibraryName() { return FromEnvironment("KQZT_GPIB_LIBRARY", "libgpib.so.0"); }
QString SiclLibraryName() { return FromEnvironment("KQZT_SICL_LIBRARY", "libsicl.so"); }

bool InstallSystemGpibBackend()
{
    auto backend = std::make_unique<SystemGpibBackend>();
    backend->LoadNi(NiGpibLibraryName());
    backend->LoadSicl(SiclLibraryName());
    if (&CurrentGpibBackend() == gSystem.get()) SetGpibBackend(nullptr);
    if (!backend->Loaded()) {
        gSystem.reset();
        return false;
    }
    gSystem = std::move(backend);
    SetGpibBackend(gSystem.get());
    return true;
}
