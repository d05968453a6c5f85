#pragma once
// A reading of the source: the number it answered to one query, or "not taken". Every window that shows,
// logs, saves, sends or computes with a value the source gave takes it as a SourceReading; a reading not
// taken is never a 0 (nor an older reading) standing in for it.
//
// "Not taken" keeps its causes apart, as the error-queue rule does:
//   NoReply:   the query was asked and no whole reply came (time-out, connection closed, refused while
//              another query waited, skipped after the pass lost its link);
//   Empty:     a reply came and was blank (also a query never asked: simulation, RS-232 at an offset);
//   NotNumber: a reply came and is not one number in point notation ("x", "1.2.3", beyond the single range).
// The screen shows a reading not taken as kReadingNotTaken; a record holds an empty field for it.
#include <QString>
#include <optional>

inline constexpr const char* kReadingNotTaken = "n/a";

class SourceReading {
public:
    enum class State { Taken, NoReply, Empty, NotNumber };

    SourceReading() = default;
    static SourceReading Of(float value, const QString& query = QString());
    // The reading of `reply`, the answer to `query`; `lost` when no whole reply came.
    static SourceReading FromReply(const QString& reply, bool lost, const QString& query = QString());

    State state() const { return mState; }
    bool Taken() const { return mState == State::Taken; }
    // The value; only when taken.
    std::optional<float> Value() const;
    // The value, or `otherwise` when not taken (for a caller whose rule gives its own fallback).
    float ValueOr(float otherwise) const { return Taken() ? mValue : otherwise; }
    const QString& Reply() const { return mReply; }
    const QString& Query() const { return mQuery; }

    // Why it was not taken, for a status line or a message: `no reply to "meas:volt?"`,
    // `an empty reply to "meas:volt?"`, `the reply "x" to "meas:volt?", which is not a number`.
    // Empty when taken.
    QString Cause() const;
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
