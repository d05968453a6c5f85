// A stand-in for the system's GPIB libraries: exports the NI-488.2 calls (as linux-gpib's library does)
// and the SICL calls with their C signatures, and forwards each to a GPIB backend the test attaches
// (the fake source's). The program loads it by the path the test puts in KQZT_GPIB_LIBRARY or
// KQZT_SICL_LIBRARY, exactly as it loads an installed library.
#include "standin.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT void kqzt_standin_attach(void* target) { standin::Attach(target); }
EXPORT void SendIFC(int board) { standin::SendIFC(board); }
EXPORT void EnableRemote(int board, const unsigned short* list) { standin::EnableRemote(board, list); }
EXPORT void EnableLocal(int board, const unsigned short* list) { standin::EnableLocal(board, list); }
EXPORT int ibtmo(int board, int code) { return standin::Ibtmo(board, code); }
EXPORT void Send(int board, unsigned short address, const void* data, long count, int endMode)
{
    standin::Send(board, address, data, count, endMode);
}
EXPORT void Receive(int board, unsigned short address, void* buffer, long count, int termination)
{
    standin::Receive(board, address, buffer, count, termination);
}
EXPORT void DevClear(int board, unsigned short address) { standin::DevClear(board, address); }
EXPORT int ThreadIbsta() { return standin::Sta(); }
EXPORT int ThreadIberr() { return standin::Err(); }
EXPORT long ThreadIbcntl() { return standin::Cnt(); }
EXPORT int iopen(char* address) { return standin::Iopen(address); }
EXPORT int itimeout(int id, long ms) { return standin::Itimeout(id, ms); }
EXPORT int iwrite(int id, char* data, unsigned long length, int end, unsigned long* actual)
{
    return standin::Iwrite(id, data, length, end, actual);
}
EXPORT int iread(int id, char* buffer, unsigned long size, int* reason, unsigned long* actual)
{
    return standin::Iread(id, buffer, size, reason, actual);
}
EXPORT int ilocal(int id) { return standin::Ilocal(id); }
EXPORT int iremote(int id) { return standin::Iremote(id); }
EXPORT int iclear(int id) { return standin::Iclear(id); }
EXPORT int igeterrno() { return standin::Errno(); }
EXPORT char* igeterrstr(int) { return standin::Errstr(); }
