#pragma once
// The stand-in GPIB library's two halves: the exported C calls (exports.cpp) and the forwarding to
// the test's GPIB backend (bridge.cpp).
namespace standin {
void Attach(void* target);   // a GpibBackend*
void SendIFC(int board);
void EnableRemote(int board, const unsigned short* list);
void EnableLocal(int board, const unsigned short* list);
int Ibtmo(int board, int code);
void Send(int board, unsigned short address, const void* data, long count, int endMode);
void Receive(int board, unsigned short address, void* buffer, long count, int termination);
void DevClear(int board, unsigned short address);
int Sta();
int Err();
long Cnt();
int Iopen(const char* address);
int Itimeout(int id, long ms);
int Iwrite(int id, const char* data, unsigned long length, int end, unsigned long* actual);
int Iread(int id, char* buffer, unsigned long size, int* reason, unsigned long* actual);
int Ilocal(int id);
int Iremote(int id);
int Iclear(int id);
int Errno();
char* Errstr();
} // namespace standin
