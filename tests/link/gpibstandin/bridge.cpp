// The stand-in's side towards the test: forwards each call to the attached GPIB backend. Kept apart from
// the exported C calls, whose names are those of the program's own GPIB calls.
#include "standin.h"

#include "platform/gpib/gpib.h"

#include <cstring>

namespace {
GpibBackend* gTarget = nullptr;
int gSta = 0, gErr = 0;
long gCnt = 0;
int gSiclErrno = 0;
QByteArray gSiclErrText;

void Keep(const GpibStatus& s)
{
    gSta = s.sta;
    gErr = s.err;
    gCnt = s.cnt;
}
void KeepNoTarget() { Keep({Gpib::ERR, Gpib::ENEB, 0}); }

QList<int> Addresses(const unsigned short* list)
{
    QList<int> l;
    for (; list && *list != 0xFFFF; ++list) l << *list;
    return l;
}

template <typename F> int Sicl(F&& call)
{
    if (!gTarget) {
        gSiclErrno = I_ERR_NOINTF;
        gSiclErrText = "Interface not found";
        return -1;
    }
    try {
        call();
        return 0;
    } catch (const ProgramError& e) {
        gSiclErrno = e.Number();
        gSiclErrText = e.Description().toLatin1();
        return -1;
    }
}
} // namespace

namespace standin {
void Attach(void* target) { gTarget = static_cast<GpibBackend*>(target); }
void SendIFC(int board) { gTarget ? Keep(gTarget->SendIFC(board)) : KeepNoTarget(); }
void EnableRemote(int board, const unsigned short* list)
{
    gTarget ? Keep(gTarget->EnableRemote(board, Addresses(list))) : KeepNoTarget();
}
void EnableLocal(int board, const unsigned short* list)
{
    gTarget ? Keep(gTarget->EnableLocal(board, Addresses(list))) : KeepNoTarget();
}
int Ibtmo(int board, int code)
{
    gTarget ? Keep(gTarget->SetTimeout(board, code)) : KeepNoTarget();
    return gSta;
}
void Send(int board, unsigned short address, const void* data, long count, int endMode)
{
    if (!gTarget) return KeepNoTarget();
    Keep(gTarget->Send(board, address & 0xFF, QByteArray(static_cast<const char*>(data), count), endMode));
}
void Receive(int board, unsigned short address, void* buffer, long count, int termination)
{
    if (!gTarget) return KeepNoTarget();
    QByteArray b(count, '\0');
    Keep(gTarget->Receive(board, address & 0xFF, b, termination));
    std::memcpy(buffer, b.constData(), size_t(qBound(0L, gCnt, count)));
}
void DevClear(int board, unsigned short address)
{
    gTarget ? Keep(gTarget->DeviceClear(board, address & 0xFF)) : KeepNoTarget();
}
int Sta() { return gSta; }
int Err() { return gErr; }
long Cnt() { return gCnt; }

int Iopen(const char* address)
{
    int id = 0;
    return Sicl([&] { id = gTarget->SiclOpen(QString::fromLatin1(address)); }) == 0 ? id : 0;
}
int Itimeout(int id, long ms) { return Sicl([&] { gTarget->SiclTimeout(id, int(ms)); }); }
int Iwrite(int id, const char* data, unsigned long length, int end, unsigned long* actual)
{
    return Sicl([&] {
        const qsizetype n = gTarget->SiclWrite(id, QByteArray(data, qsizetype(length)), end != 0);
        if (actual) *actual = (unsigned long)n;
    });
}
int Iread(int id, char* buffer, unsigned long size, int* reason, unsigned long* actual)
{
    return Sicl([&] {
        QByteArray b(qsizetype(size), '\0');
        const qsizetype n = gTarget->SiclRead(id, b, qsizetype(size), reason);
        std::memcpy(buffer, b.constData(), size_t(qBound<qsizetype>(0, n, qsizetype(size))));
        if (actual) *actual = (unsigned long)n;
    });
}
int Ilocal(int id) { return Sicl([&] { gTarget->SiclLocal(id); }); }
int Iremote(int id) { return Sicl([&] { gTarget->SiclRemote(id); }); }
int Iclear(int id) { return Sicl([&] { gTarget->SiclClear(id); }); }
int Errno() { return gSiclErrno; }
char* Errstr() { return gSiclErrText.data(); }
} // namespace standin
