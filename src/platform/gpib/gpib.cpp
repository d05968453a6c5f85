#include "platform/gpib/gpib.h"

namespace {

// No GPIB board in this computer: every NI call fails with ENEB, every SICL call raises "not found".
class NoBoardBackend final : public GpibBackend {
public:
    GpibStatus SendIFC(int) override { return NoBoard(); }
    GpibStatus EnableRemote(int, const QList<int>&) override { return NoBoard(); }
    GpibStatus EnableLocal(int, const QList<int>&) override { return NoBoard(); }
    GpibStatus SetTimeout(int, int) override { return NoBoard(); }
    GpibStatus Send(int, int, const QByteArray&, int) override { return NoBoard(); }
    GpibStatus Receive(int, int, QByteArray&, int) override { return NoBoard(); }
    GpibStatus DeviceClear(int, int) override { return NoBoard(); }
    int SiclOpen(const QString&) override { NoInterface(); }
    void SiclTimeout(int, int) override { NoInterface(); }
    qsizetype SiclWrite(int, const QByteArray&, bool) override { NoInterface(); }
    qsizetype SiclRead(int, QByteArray&, qsizetype, int*) override { NoInterface(); }
    void SiclLocal(int) override { NoInterface(); }
    void SiclRemote(int) override { NoInterface(); }
    void SiclClear(int) override { NoInterface(); }

private:
    static GpibStatus NoBoard() { return {Gpib::ERR, Gpib::ENEB, 0}; }
    [[noreturn]] static void NoInterface()
    {
        throw SiclError(I_ERR_NOINTF, QStringLiteral("Interface not found"), QStringLiteral("SICL"));
    }
};

NoBoardBackend gNoBoard;
GpibBackend* gBackend = nullptr;

void Leave(const GpibStatus& s)
{
    ibsta = s.sta;
    iberr = s.err;
    ibcnt = s.cnt;
}

} // namespace

namespace Gpib {
int TimeoutMs(int code)
{
    switch (code) {
    case 7: return 10;
    case 8: return 30;
    case 9: return 100;
    case T300ms: return 300;
    case T1s: return 1000;
    case T3s: return 3000;
    case T10s: return 10000;
    case T30s: return 30000;
    case 15: return 100000;
    case 16: return 300000;
    case 17: return 1000000;
    default: return 0;
    }
}
} // namespace Gpib

void SetGpibBackend(GpibBackend* backend) { gBackend = backend; }
GpibBackend& CurrentGpibBackend() { return gBackend ? *gBackend : gNoBoard; }

void SendIFC(int board) { Leave(CurrentGpibBackend().SendIFC(board)); }
void EnableRemote(int board, const QList<int>& addresses) { Leave(CurrentGpibBackend().EnableRemote(board, addresses)); }
void EnableLocal(int board, const QList<int>& addresses) { Leave(CurrentGpibBackend().EnableLocal(board, addresses)); }
void ibtmo(int board, int timeoutCode) { Leave(CurrentGpibBackend().SetTimeout(board, timeoutCode)); }

void Send(int board, int address, const QByteArray& data, int endMode)
{
    Leave(CurrentGpibBackend().Send(board, address, data, endMode));
}
void Send(int board, int address, const QString& text, int endMode) { Send(board, address, text.toLatin1(), endMode); }
void Send(int board, int address, const char* text, int endMode) { Send(board, address, QByteArray(text), endMode); }

void Receive(int board, int address, QByteArray& buffer, int termination)
{
    Leave(CurrentGpibBackend().Receive(board, address, buffer, termination));
}

void DevClear(int board, int address) { Leave(CurrentGpibBackend().DeviceClear(board, address)); }

int iopen(const QString& address) { return CurrentGpibBackend().SiclOpen(address); }
void itimeout(int session, int milliseconds) { CurrentGpibBackend().SiclTimeout(session, milliseconds); }

void iwrite(int session, const QByteArray& data, qsizetype length, int endFlag, qsizetype* actual)
{
    if (length < 0 || length > data.size()) length = data.size();
    const qsizetype n = CurrentGpibBackend().SiclWrite(session, data.left(length), endFlag != 0);
    if (actual) *actual = n;
}

void iread(int session, QByteArray& buffer, qsizetype size, int* reason, qsizetype* actual)
{
    if (size < 0) size = 0;
    if (buffer.size() < size) buffer.resize(size);
    int r = 0;
    const qsizetype n = CurrentGpibBackend().SiclRead(session, buffer, size, &r);
    if (reason) *reason = r;
    if (actual) *actual = n;
}

void ilocal(int session) { CurrentGpibBackend().SiclLocal(session); }
void iremote(int session) { CurrentGpibBackend().SiclRemote(session); }
void iclear(int session) { CurrentGpibBackend().SiclClear(session); }
void iclose(int session) { CurrentGpibBackend().SiclClose(session); }
