#pragma once
// A reading of the source: the number it answered to one query, or "not taken". Every window that shows,
// logs, saves, sends or computes with a value the source gave takes it as a SourceReading; a reading not
// taken is never a 0 (nor an older reading) standing in for it.
//
// "Not taken" keeps its causes apart, as the error-queue rule does:
//   NoReply:   the query was asked and no whole reply came (time-out, connection closed, refused while
//              another query waited, skipped after the pass lost its link);
//   Empty:     a reply came and was blank (also a query never asked: simulation, RS-232 at an offset);
//   NotNumber: a reply came and is no reading: not one number in point notation ("x", "1.2.3"), or a
//              number no reading is (SCPI's 9.91E37 "not a number", its infinities 9.9E37 and -9.9E37,
//              anything beyond them or beyond the single range: IsReadingValue, core/conversions.h).
// The screen shows a reading not taken as kReadingNotTaken; a record holds an empty field for it.
#include "core/conversions.h"
#include "io/lostlink.h"

#include <QString>
#include <optional>

inline constexpr const char* kReadingNotTaken = kNoNumberShown;

class SourceReading {
public:
    enum class State { Taken, NoReply, Empty, NotNumber, TooLong };

    SourceReading() = default;
    static SourceReading Of(float value, const QString& query = QString());
    // The reading of `reply`, the answer to `query`; `lost` when no whole reply came.
    static SourceReading FromReply(const QString& reply, bool lost, const QString& query = QString());
    // The same with what became of the query (`loss`): a reply too long to be a reading (the exchange's
    // Unreadable) is named so.
    static SourceReading FromReply(const QString& reply, const LinkLoss& loss, const QString& query);

    State state() const { return mState; }
    bool Taken() const { return mState == State::Taken; }
    // The value; only when taken.
    std::optional<float> Value() const;
    // The value, or `otherwise` when not taken (for a caller whose rule gives its own fallback).
    float ValueOr(float otherwise) const { return Taken() ? mValue : otherwise; }
    const QString& Reply() const { return mReply; }
    const QString& Query() const { return mQuery; }

    // Why it was not taken, for a status line or a message: `no reply to "meas:volt?"`,
    // `an empty reply to "meas:volt?"`, `the reply "x" to "meas:volt?", which is not a number`,
    // `the reply "9.9E37" to "meas:volt?", which is infinity`, `the reply to "meas:volt?", which is too long
    // to be a reading (more than 65536 bytes without a line feed)`. Empty when taken.
    QString Cause() const;
    // What the source sent when a reply came and is no reading, for a note that names the reading:
    // `the source sent 9.91E37, not a number`, `the source sent -9.9E37, minus infinity`,
    // `the source sent 1e39, beyond the range of a reading`, `the source sent "x", not a number`, `the source
    // sent more than 65536 bytes without a line feed, too long to be a reading`. Empty when taken, for an
    // empty reply and for none.
    QString SentText() const;
    // The text shown for it: `shown(value)` when taken, else kReadingNotTaken.
    template <typename F> QString Shown(F shown) const
    {
        return Taken() ? shown(mValue) : QString::fromLatin1(kReadingNotTaken);
    }

private:
    State mState = State::Empty;
    float mValue = 0;
    QString mReply, mQuery;
};

// Asks `query` (QueryCommand) and reads its reply as a number.
SourceReading QueryReading(int offset, const QString& query, int timeoutSeconds);

// The queries of one pass of readings (a measurement pass, a tick of the watt-hour meter), one after the
// other. The source counts as lost to the pass when its connection has closed, when a query was not
// written because the link could not be brought back in step (it still owes a reply: the way back's check
// or a reply left unanswered), or when the pass's first two queries were written and got no reply (a source
// that answers nothing). From then on the pass asks and sends nothing more: a link out of step costs a
// pass one wait for it, not one a query, and every reading left is not taken ("not sent").
class ReadingPass {
public:
    // One query with its time-out; an empty reply (or none) is asked once more when `repeat`. A query not
    // asked because the pass has lost the source is a reading not taken.
    SourceReading Ask(int offset, const QString& query, int timeoutSeconds, bool repeat = false);
    // SendCommandNoCheck, unless the pass has lost the source.
    void Send(int offset, const QString& command);
    bool Lost() const { return !mLost.isEmpty(); }
    // Why the source was lost: a cause as lostlink.h words it (a clause, never naming the way back's own
    // check as a query).
    const QString& LostCause() const { return mLost; }
    // The status text: "Source lost: <cause>. <the way back>".
    QString LostStatus() const;
    // Whether a query of the pass gave a reading.
    bool TookAny() const { return mTookAny; }

private:
    void Note(const LinkLoss& loss);

    bool mAnswered = false;
    bool mTookAny = false;
    LinkLoss mFirstUnanswered;
    QString mLost;
};
