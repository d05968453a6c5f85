#pragma once
// A source on the GPIB bus whose replies are the fuzz input: each line of the script answers the next query
// written (a message of several queries takes a line for each, joined by ";"); once the lines run out, a
// query gets no reply (the read times out at once). Commands are taken and answer nothing. For the
// read-backs, which ask the source over the link: installed as the bus, with the program's clock run fast
// so that their pauses cost nothing.
#include "core/globals.h"
#include "core/types.h"
#include "io/programreset.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"

#include <QByteArray>
#include <QList>
#include <cmath>

namespace fuzz {

class ScriptedBus : public GpibBackend {
public:
    explicit ScriptedBus(const QByteArray& script) : mLines(script.split('\n')) {}

    GpibStatus SendIFC(int) override { return Done(); }
    GpibStatus EnableRemote(int, const QList<int>&) override { return Done(); }
    GpibStatus EnableLocal(int, const QList<int>&) override { return Done(); }
    GpibStatus SetTimeout(int, int) override { return Done(); }
    GpibStatus DeviceClear(int, int) override
    {
        mReply.clear();
        return Done();
    }
    GpibStatus Send(int, int, const QByteArray& data, int) override
    {
        QList<QByteArray> answers;
        for (const QByteArray& unit : data.split(';'))
            if (unit.contains('?') && mNext < mLines.size()) answers << mLines[mNext++];
        if (!answers.isEmpty()) mReply = answers.join(';') + '\n';
        return {Gpib::CMPL, 0, long(data.size())};
    }
    GpibStatus Receive(int, int, QByteArray& buffer, int) override
    {
        if (mReply.isEmpty()) return {Gpib::ERR | Gpib::TIMO, Gpib::EABO, 0};
        const qsizetype n = std::min(buffer.size(), mReply.size());
        for (qsizetype i = 0; i < n; ++i) buffer[i] = mReply[i];
        mReply.remove(0, n);
        return {Gpib::CMPL | (mReply.isEmpty() ? int(Gpib::END) : 0), 0, long(n)};
    }
    int SiclOpen(const QString&) override { return -1; }
    void SiclTimeout(int, int) override {}
    qsizetype SiclWrite(int, const QByteArray&, bool) override { return 0; }
    qsizetype SiclRead(int, QByteArray&, qsizetype, int*) override { return 0; }
    void SiclLocal(int) override {}
    void SiclRemote(int) override {}
    void SiclClear(int) override {}

private:
    static GpibStatus Done() { return {Gpib::CMPL, 0, 0}; }
    QList<QByteArray> mLines;
    qsizetype mNext = 0;
    QByteArray mReply;
};

// A fresh program connected over the bus to `bus`, the model of `code` (a code without a model row: the
// three-phase model 5) with a firmware of the new syntax.
inline void ConnectTo(ScriptedBus& bus, int code)
{
    ResetProgramState();
    ResetInterfaceObjects();
    Clock::SetSpeed(100000);
    SetGpibBackend(&bus);
    gInterfaceType = InterfaceNiGpib;
    gGpibBoard = 0;
    gSourceAddress = 1;
    gModelIndex = code;
    gFirmwareRevNum = 4.4f;
}

// Ends the connection: the bus is the caller's, and goes with it.
inline void Disconnect()
{
    ResetInterfaceObjects();
    SetGpibBackend(nullptr);
    Clock::SetSpeed(1);
}

inline bool Finite(float v) { return std::isfinite(v); }

} // namespace fuzz
