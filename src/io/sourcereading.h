#pragma once
// A reading of the source: the number it answered to one query, or "not taken". Every window that shows,
// logs, saves, sends or computes with a value the source gave takes it as a SourceReading; a reading not
// taken is never a 0 (nor an older reading) standing in for it. A numeric query's answer comes as one
// (QueryAnswer::Reading, queryanswer.h), and a reading gives no text of its reply a window could read a
// number from: only its value, the words for why it is none, and the number as the source wrote it to
// give back unchanged (AsWritten).
//
// "Not taken" keeps its causes apart, as the error-queue rule does:
//   NoReply:   the query was asked and no whole reply came (time-out, connection closed, a reply past the
//              bound), or it was not written (refused while another step or another window's run had the
//              source, the link out of step, skipped after the pass lost its link): Loss() says which;
//   Empty:     a reply came and was blank (also a query never asked: simulation, RS-232 at an offset);
//   NotNumber: a reply came and is no reading: not one number in point notation ("x", "1.2.3"), or a
//              number no reading is (SCPI's 9.91E37 "not a number", its infinities 9.9E37 and -9.9E37,
//              anything beyond them or beyond the single range: IsReadingValue, core/conversions.h);
//   TooLong:   a reply came past the bound of any reading (the exchange's Unreadable): named so, its text
//              not kept.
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
    // The same with what became of the query (Kind::None: the reply came); a reply too long to be a reading
    // (Kind::Unreadable) is named so.
    static SourceReading FromReply(const QString& reply, const LinkLoss& loss, const QString& query);

    State state() const { return mState; }
    bool Taken() const { return mState == State::Taken; }
    // No reply, because nothing was written: another exchange step, or another window's run, had the source.
    bool Refused() const { return mState == State::NoReply && mLoss.kind == LinkLoss::Kind::InUse; }
    // What became of a query that got no reply (Kind::None when a reply came, or when only "lost" was known).
    const LinkLoss& Loss() const { return mLoss; }
    // The value; only when taken.
    std::optional<float> Value() const;
    // The value as the reply gave it, before it was stored in a single.
    std::optional<double> Exact() const;
    // The reading of the number the reply begins with, for a reply (or field) whose rule reads its leading
    // number, a unit or text after it aside ("150V", "150 V": 150; ReplyLeadingReading). A reading stays as
    // it is; a reply that begins with no digit or with a number that is no reading (a SCPI code), and no
    // reply, stay not taken with their cause.
    SourceReading LeadingReading() const;
    // The value as a whole number of an int setting (a count, an index, a state): rounded half to even,
    // nothing when not taken or beyond an int (ReplyWholeReading).
    std::optional<int> Whole() const;
    // The value, or `otherwise` when not taken (for a caller whose rule gives its own fallback).
    float ValueOr(float otherwise) const { return Taken() ? mValue : otherwise; }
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
    // The reply as a note quotes it (QuotedReply: trimmed, cut to its bound), or `length` characters of it
    // with nothing added when a length is given; empty when no reply came.
    QString Quoted() const;
    QString Quoted(qsizetype length) const;
    // What the number the reply is stands for when it is no reading ("not a number", "infinity", ...:
    // ReplyNoReadingMeaning); empty for a reading, an empty reply and a reply that is no number at all.
    QString NoReadingMeaning() const;
    // How many characters the reply held as it came (0 when none came), for a rule that takes a reply too short
    // to be a setting for none.
    qsizetype ReplyLength() const { return HasReplyText() ? mReply.size() : 0; }
    // The number as the source wrote it (blanks around it taken off), for a command or a file that gives the
    // source's own setting back unchanged; empty when not taken. Never read as a number: Value() is that.
    QString AsWritten() const;
    // The text shown for it: `shown(value)` when taken, else kReadingNotTaken.
    template <typename F> QString Shown(F shown) const
    {
        return Taken() ? shown(mValue) : QString::fromLatin1(kReadingNotTaken);
    }

private:
    // The reply's text is kept (a reply came, not one too long to be a reading).
    bool HasReplyText() const { return mState != State::NoReply && mState != State::TooLong; }
    State mState = State::Empty;
    float mValue = 0;
    double mExact = 0;
    QString mReply, mQuery;
    LinkLoss mLoss;
};
