#pragma once
// One interface to the source, whatever the wire: open, send, receive a reply line, receive raw data,
// close. The exchange and the named write/receive procedures are written once over it; each interface
// (serial, LAN, NI-488.2 GPIB, SICL GPIB) has its own class.
#include <QByteArray>

class Transport {
public:
    virtual ~Transport() = default;

    // Opens the interface; raises ProgramError when it cannot.
    virtual void Open() = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;

    // Sends the bytes exactly as given. Returns false when the interface reports a failure without
    // raising (a GPIB status word with ERR); serial, socket and SICL failures raise ProgramError.
    virtual bool Send(const QByteArray& bytes) = 0;

    // Reads one reply line: the bytes before its line feed, without a carriage return before it and
    // without a NUL in front of it. Waits at most `timeoutMs` on the program's clock; on time-out returns
    // what has arrived so far and sets *complete to false.
    virtual QByteArray ReceiveLine(int timeoutMs, bool* complete = nullptr) = 0;

    // Reads raw data byte for byte: a definite-length block ("#<n><length><data>") whole, with the line
    // feed after it when one follows; anything else up to its closing line feed. Waits at most
    // `timeoutMs`; on time-out returns what has arrived and sets *complete to false.
    virtual QByteArray ReceiveRaw(int timeoutMs, bool* complete = nullptr) = 0;

    // Drops input that arrived before and that nobody read (stale replies).
    virtual void DiscardInput() = 0;
};
