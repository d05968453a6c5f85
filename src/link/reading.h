#pragma once
// The readings of the source (SourceReading, io/sourcereading.h) as windows ask for them: one query read as a
// number, and the queries of one pass of readings.
#include "io/queryanswer.h"
#include "io/sourcereading.h"

#include <QString>
#include <optional>

// Asks `query` (AskSource) and reads its reply as a number.
SourceReading QueryReading(int offset, const QString& query, int timeoutSeconds);

// The queries of one pass of readings (a measurement pass, a tick of the watt-hour meter), one after the
// other. The source counts as lost to the pass when its connection has closed, when a query was not
// written because the link could not be brought back in step (it still owes a reply: the way back's check
// or a reply left unanswered), or when the pass's first two queries were written and got no reply (a source
// that answers nothing). From then on the pass asks and sends nothing more: a link out of step costs a
// pass one wait for it, not one a query, and every reading left is not taken ("not sent").
class ReadingPass {
public:
    ReadingPass() = default;
    // A pass that read everything it asked puts status-bar panel 1 back to "Ready" over the exchange's report
    // of an earlier loss (ReadyOverExchangeReport).
    ~ReadingPass();
    ReadingPass(const ReadingPass&) = delete;
    ReadingPass& operator=(const ReadingPass&) = delete;
    // One query with its time-out; an empty reply (or none) is asked once more when `repeat`. A query not
    // asked because the pass has lost the source is a reading not taken.
    SourceReading Ask(int offset, const QString& query, int timeoutSeconds, bool repeat = false);
    // The same for a reply read in another form (its fields, a state): the answer, refused or lost as the
    // pass's rule says (a query not asked because the pass has lost the source is lost).
    QueryAnswer Answer(int offset, const QString& query, int timeoutSeconds, bool repeat = false);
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
    bool mWhole = true;   // no query of the pass went without its reply
    LinkLoss mFirstUnanswered;
    QString mLost;
};
