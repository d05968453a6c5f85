#pragma once
// When the program wrote each command, on its own clock, for a test of the waits between commands. The
// source's log stamps a line when the line has come in, which a loaded machine can delay by a few real
// milliseconds: a gap seen from there shrinks by that many, times the test clock's speed. The bus
// monitor takes each command as the program writes it (and a waveform's data once it is written).
#include <QList>
#include <QMetaObject>
#include <QString>

class SentAt {
public:
    SentAt();    // turns on the monitor's command log and watches it
    ~SentAt();   // leaves the log as it was
    SentAt(const SentAt&) = delete;
    SentAt& operator=(const SentAt&) = delete;

    // The clock ms of the first (or last) command that starts with `start` (any case); -1 when none did.
    qint64 First(const QString& start) const;
    qint64 Last(const QString& start) const;
    // The same for the first command that starts with `start` after the first that starts with `after`.
    qint64 FirstAfter(const QString& after, const QString& start) const;
    // The clock ms of every command that starts with `start`, in order.
    QList<qint64> All(const QString& start) const;
    void Clear() { mSent.clear(); }

    struct Sent {
        QString line;   // as the monitor shows it, the blanks around it aside
        qint64 ms;
    };
    const QList<Sent>& Commands() const { return mSent; }

private:
    QList<Sent> mSent;
    QMetaObject::Connection mWatch;
    bool mWasLogging = false;
};
