#pragma once
// The lines of a file's bytes, one at a time as a reader asks for them: a reader that needs the first
// lines of a file, or as many as its layout holds, reads those and leaves the rest of the file unsplit
// (a file of a million empty lines costs what its first lines cost).
#include <QByteArray>

class ByteLines {
public:
    // `bytes` must outlive the reader: the lines are views into it.
    explicit ByteLines(const QByteArray& bytes) : mBytes(bytes) {}

    // The next line, without its "\n" (a "\r" before it stays: `WithoutCr` drops it); false after the
    // last. Lines are what splitting at every "\n" gives, but for the empty piece after a final "\n":
    // "a\nb" and "a\nb\n" hold two lines, "" none. The line is a view: valid while the bytes are.
    bool Next(QByteArray& line);
    // How many lines follow, counted up to `atMost` (no further).
    qsizetype Ahead(qsizetype atMost) const;
    // How many lines Next gave.
    qsizetype Taken() const { return mTaken; }
    // `line` without one "\r" at its end.
    static QByteArray WithoutCr(const QByteArray& line);

private:
    const QByteArray& mBytes;
    qsizetype mAt = 0;
    qsizetype mTaken = 0;
};
