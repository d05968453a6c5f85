#pragma once
// The GPIB calls the program makes, in the two library styles it supports: NI-488.2 board calls
// (failures are read from the status word `ibsta`, never raised) and SICL session calls (failures raise a
// SiclError with the library's number and text). The calls go to an installed backend; the default
// backend has no board, so the program falls back to simulation.
#include "platform/system/programerror.h"

#include <QByteArray>
#include <QList>
#include <QString>

class GpibBackend;

namespace Gpib {
// Status word bits (ibsta).
enum StatusBit : int {
    ERR = 1 << 15, TIMO = 1 << 14, END = 1 << 13, SRQI = 1 << 12, RQS = 1 << 11, CMPL = 1 << 8,
    LOK = 1 << 7, REM = 1 << 6, CIC = 1 << 5, ATN = 1 << 4, TACS = 1 << 3, LACS = 1 << 2, DTAS = 1 << 1,
    DCAS = 1 << 0,
};
// Error codes (iberr) when ERR is set.
enum ErrorCode : int {
    EDVR = 0, ECIC = 1, ENOL = 2, EADR = 3, EARG = 4, ESAC = 5, EABO = 6, ENEB = 7, EOIP = 10, ECAP = 11,
    EFSO = 12, EBUS = 14, ESTB = 15, ESRQ = 16, ETAB = 20,
};
// Time-out codes of ibtmo.
enum TimeoutCode : int { TNONE = 0, T300ms = 10, T1s = 11, T3s = 12, T10s = 13, T30s = 14 };
// End modes of Send and terminations of Receive.
constexpr int NULLend = 0;
constexpr int NLend = 1;      // a line feed with END follows the text
constexpr int DABend = 2;
constexpr int STOPend = 0x100; // stop reading on END
constexpr int NOADDR = -1;    // end mark of an address list

// Milliseconds of a time-out code (0 for TNONE or an unknown code).
int TimeoutMs(int code);
} // namespace Gpib

// ---- NI-488.2 status left by the last call.
inline int ibsta = 0;
inline int iberr = 0;
inline long ibcnt = 0;

// ---- NI-488.2 board calls.
void SendIFC(int board);
void EnableRemote(int board, const QList<int>& addresses);
void EnableLocal(int board, const QList<int>& addresses);
void ibtmo(int board, int timeoutCode);
void Send(int board, int address, const QByteArray& data, int endMode);
void Send(int board, int address, const QString& text, int endMode);
void Send(int board, int address, const char* text, int endMode);
// Fills `buffer` from its start (its size is the most that is read); ibcnt tells how many bytes came.
void Receive(int board, int address, QByteArray& buffer, int termination);
// Sends the device clear to the device at `address`: it empties its input buffer and its output queue
// (a reply it still holds, or is still making, is dropped); its status and error queue stay.
void DevClear(int board, int address);

// ---- SICL session calls. Each failure raises SiclError.
class SiclError : public ProgramError {
public:
    using ProgramError::ProgramError;
};
// SICL error numbers this layer raises.
enum SiclErrorNumber : int {
    I_ERR_NOINTF = 129,   // "Interface not found" (no board)
    I_ERR_BADADDR = 130,  // "Bad address"
    I_ERR_BADID = 131,    // "Invalid session"
    I_ERR_TIMEOUT = 132,  // "Timeout occurred"
    I_ERR_IO = 133,       // "I/O error"
    I_ERR_NOTSUPP = 134,  // "Operation not supported" (a library without the call)
};
int iopen(const QString& address);
void itimeout(int session, int milliseconds);
// Writes the first `length` bytes of `data`, with END after the last when `endFlag` is 1.
void iwrite(int session, const QByteArray& data, qsizetype length, int endFlag, qsizetype* actual = nullptr);
// Reads into `buffer` from its start, at most `size` bytes (stops at a line feed or END).
void iread(int session, QByteArray& buffer, qsizetype size, int* reason = nullptr, qsizetype* actual = nullptr);
void ilocal(int session);
void iremote(int session);
// The device clear of the session's device (see DevClear).
void iclear(int session);
// Closes a session opened by iopen (a session that is not open is ignored).
void iclose(int session);

// iread reasons.
enum SiclReadReason : int { I_TERM_MAXCNT = 1, I_TERM_END = 2, I_TERM_CHR = 4 };

// ---- Backend.
struct GpibStatus {
    int sta = 0;
    int err = 0;
    long cnt = 0;
};

class GpibBackend {
public:
    virtual ~GpibBackend() = default;
    // NI-488.2 style: report the status word, error and count of the call.
    virtual GpibStatus SendIFC(int board) = 0;
    virtual GpibStatus EnableRemote(int board, const QList<int>& addresses) = 0;
    virtual GpibStatus EnableLocal(int board, const QList<int>& addresses) = 0;
    virtual GpibStatus SetTimeout(int board, int timeoutCode) = 0;
    virtual GpibStatus Send(int board, int address, const QByteArray& data, int endMode) = 0;
    virtual GpibStatus Receive(int board, int address, QByteArray& buffer, int termination) = 0;
    virtual GpibStatus DeviceClear(int board, int address) = 0;
    // SICL style: raise SiclError on failure.
    virtual int SiclOpen(const QString& address) = 0;
    virtual void SiclTimeout(int session, int milliseconds) = 0;
    virtual qsizetype SiclWrite(int session, const QByteArray& data, bool end) = 0;
    virtual qsizetype SiclRead(int session, QByteArray& buffer, qsizetype size, int* reason) = 0;
    virtual void SiclLocal(int session) = 0;
    virtual void SiclRemote(int session) = 0;
    virtual void SiclClear(int session) = 0;
    virtual void SiclClose(int session) { (void)session; }
};

// Installs `backend` (not owned); nullptr restores the default "no board" backend.
void SetGpibBackend(GpibBackend* backend);
GpibBackend& CurrentGpibBackend();
