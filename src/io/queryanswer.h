#pragma once
// A query's answer, as the program's windows and procedures take it: what became of the query, and its reply
// only in the form the query is read by. A number leaves the link only as a reading.
//
// - What became of the query (AnswerOutcome): a reply came (it may be blank: in simulation every reply is), or
//   none did, and then why: refused (not written, another exchange step or another window's run had the
//   source) or lost (the source silent, the connection closed, the link out of step, a reply past its bound).
//   A refused or lost query has no reply: it is never an empty text a caller can take as 0 or "off". Where a
//   caller's rule takes an empty reply to a safe refusal, a failed check or its fallback, it asks NothingCame().
// - The forms of a reply, each read by its own rule and none giving the text of a numeric reply:
//     Reading()   one number (SourceReading, sourcereading.h: the one rule of core/conversions);
//     Fields()    comma-separated numbers, each field a reading (ReplyFields);
//     State()     a state or keyword reply ("IDLE", "ON", "SENS"), read by comparisons (StateReply);
//     Relay()     "outp?" (RelayReply);            Opc()       "*opc?" (OpcReply);
//     Esr()       "*esr?" (EsrReply);              Entry()     "SYST:ERR?" (ErrorEntryReply);
//     Options()   "*opt?" (OptionsReply);          Identity()  "*idn?" (IdentityReply);
//     Catalogue() a catalogue of names, "trac:cat?" (CatalogueReply);
//     AsItCame()  the text as it came, only where the reply itself is shown: the Interface window's terminal,
//                 a box or a file that shows or keeps a reply as it came, a name or text the source gives.
// AskSource asks the source (the exchange's query); a run asks through its run object (RunOutcome::Ask,
// link/runerrors.h), which gives the same answer.
#include "io/lostlink.h"
#include "io/sourcereading.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What became of one query: the part of an answer every form keeps.
class AnswerOutcome {
public:
    AnswerOutcome() = default;
    // The query asked ("" for an answer made without one).
    const QString& Query() const { return mQuery; }
    // Kind::None when a reply came; else what became of the query (lostlink.h).
    const LinkLoss& Loss() const { return mLoss; }
    // A whole reply came; it may be blank (in simulation every reply is).
    bool Came() const { return !mLoss.Lost(); }
    // Not written: another exchange step, or another window's run, had the source (LinkLoss::InUse).
    bool Refused() const { return mLoss.kind == LinkLoss::Kind::InUse; }
    // Asked, or meant to be, and left without a reply: the source silent, the connection closed, the link out
    // of step, or a reply past its bound (no reading, its rest owed).
    bool Lost() const { return mLoss.Lost() && !Refused(); }
    // A reply came and was blank.
    bool Blank() const { return Came() && mBlank; }
    // No reply to go by: blank, refused or lost.
    bool NothingCame() const { return !Came() || mBlank; }
    // Why no reply came, as LostLinkCause words it; empty when one came.
    QString Cause() const { return LostLinkCause(mLoss); }

protected:
    AnswerOutcome(const QString& query, const LinkLoss& loss, const QString& reply);
    QString mQuery;
    LinkLoss mLoss;
    bool mBlank = true;
};

// Comma-separated numbers ("16,1000", a list's points): each field a reading by the one rule. A blank reply
// has no field; a refused or lost one neither. Each field is read once, so reading every field costs as much
// as the reply is long.
class ReplyFields : public AnswerOutcome {
public:
    ReplyFields() = default;
    qsizetype Count() const { return mFields.size(); }
    // Field `index` (from 0) as a reading: Empty for a blank field, NoReply beyond the last (or for an answer
    // that got no reply).
    SourceReading Field(qsizetype index) const;
    QList<SourceReading> Readings() const;
    // Whether there is at least one field and every field is a reading.
    bool AllReadings() const;
    // The reply as the source wrote it (blanks around it taken off), for a file or command that keeps it
    // unchanged; empty unless every field is a reading.
    QString AsWritten() const;
    // The reply as a note quotes it (QuotedReply); empty when none came.
    QString Quoted() const;

private:
    friend class QueryAnswer;
    ReplyFields(const QString& query, const LinkLoss& loss, const QString& reply);
    QStringList mFields;
};

// A state or keyword reply ("IDLE", "BUSY", "ON", "SENS", "INT"): read by comparisons, with the blanks around
// the reply taken off; a reply that did not come (or came blank) matches nothing but IsBlank.
class StateReply : public AnswerOutcome {
public:
    StateReply() = default;
    bool Is(const QString& word, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool StartsWith(const QString& prefix, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool Contains(const QString& text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

private:
    friend class QueryAnswer;
    StateReply(const QString& query, const LinkLoss& loss, const QString& reply);
    QString mWord;
};

// "outp?": the output relay closed ("1") or open ("0"); neither when no such reply came.
class RelayReply : public AnswerOutcome {
public:
    RelayReply() = default;
    bool Closed() const { return mWord == QLatin1String("1"); }
    bool Open() const { return mWord == QLatin1String("0"); }

private:
    friend class QueryAnswer;
    RelayReply(const QString& query, const LinkLoss& loss, const QString& reply);
    QString mWord;
};

// "*opc?": the operations complete ("1"); not complete for any other reply, and for none.
class OpcReply : public AnswerOutcome {
public:
    OpcReply() = default;
    bool Complete() const { return mComplete; }

private:
    friend class QueryAnswer;
    OpcReply(const QString& query, const LinkLoss& loss, const QString& reply);
    bool mComplete = false;
};

// "*esr?": the error bits (query, device-dependent, execution, command error) of the event status register.
// A reply that is no register value counts as an error; an empty reply, or none, has none (EsrErrorBits,
// io/exchange.h: a lost reply is its caller's report).
class EsrReply : public AnswerOutcome {
public:
    EsrReply() = default;
    int ErrorBits() const { return mBits; }
    bool Flagged() const { return mBits != 0; }

private:
    friend class QueryAnswer;
    EsrReply(const QString& query, const LinkLoss& loss, const QString& reply);
    int mBits = 0;
};

// "SYST:ERR?": one entry of the error queue, read by the queue's own rule: its code is the number it begins
// with (0: the queue is empty), an entry without one is unnamed.
class ErrorEntryReply : public AnswerOutcome {
public:
    ErrorEntryReply() = default;
    // The entry's code, towards zero; 0 for an entry without a number and for none.
    int Code() const { return mCode; }
    // The end of the queue: the entry's code is 0 (or it came without a number).
    bool IsEnd() const { return mCode == 0; }
    // It came (not blank) and holds no number where the entry's number stands (ErrorEntryUnnamed).
    bool Unnamed() const { return mUnnamed; }
    // The entry as the source wrote it, as the texts that name it show it.
    const QString& Text() const { return mText; }

private:
    friend class QueryAnswer;
    ErrorEntryReply(const QString& query, const LinkLoss& loss, const QString& reply);
    int mCode = 0;
    bool mUnnamed = false;
    QString mText;
};

// "*opt?": the options the source reports, as names ("SNK", "NOUT") or as one flag a field ("0,1,0").
class OptionsReply : public AnswerOutcome {
public:
    OptionsReply() = default;
    // Whether the reply names `option` (as a part of it: "SNKDC" names "SNK").
    bool Has(const QString& option) const { return mReply.contains(option); }
    // The fields, each with the blanks around it taken off (none for a blank reply).
    QStringList Fields() const;
    // Whether field `index` is a flag that is set: present and not "0".
    bool FlagSet(qsizetype index) const;

private:
    friend class QueryAnswer;
    OptionsReply(const QString& query, const LinkLoss& loss, const QString& reply);
    QString mReply;
};

// "*idn?": the identity as the source gives it (shown as it came: maker, model, serial number, firmware).
class IdentityReply : public AnswerOutcome {
public:
    IdentityReply() = default;
    const QString& Text() const { return mText; }
    // Field `index` (from 0) of the comma-separated identity, blanks around it taken off; empty when none.
    QString Field(qsizetype index) const;

private:
    friend class QueryAnswer;
    IdentityReply(const QString& query, const LinkLoss& loss, const QString& reply);
    QString mText;
};

// The firmware revision of the identity: its text as the identity gives it (shown as it came) and its number,
// the text's leading number ("4.40B" gives 4.4). A text with no digits holds no number: it is taken as 4.4 (the
// new command syntax) and named once on the bus monitor ("firmware revision "x" holds no number: taken as 4.4").
struct FirmwareRevision {
    QString text;
    float number = 0;
};
FirmwareRevision ReadFirmwareRevision(const QString& text);

// A catalogue of names ("trac:cat?": the waveform registers' names, "\"SINE,SQUARE\""): the reply up to its
// first line feed, its enclosing quotes taken off, one name a field (blanks around it taken off, in capitals).
class CatalogueReply : public AnswerOutcome {
public:
    CatalogueReply() = default;
    // How long the reply is, in characters (a catalogue shorter than its first names is asked again).
    qsizetype Length() const { return mLength; }
    QStringList Names() const;

private:
    friend class QueryAnswer;
    CatalogueReply(const QString& query, const LinkLoss& loss, const QString& reply);
    QString mList;
    qsizetype mLength = 0;
};

// The answer of one query (see the top of this file).
class QueryAnswer : public AnswerOutcome {
public:
    // An answer made without a query: blank, as simulation's.
    QueryAnswer() = default;
    // The exchange's answer: `reply` and what became of `query` (Kind::None when the reply came; the reply of a
    // query that got none is not kept).
    static QueryAnswer Of(const QString& query, const QString& reply, const LinkLoss& loss);
    // A query that got no reply: `loss` says what became of it (its query is the answer's).
    static QueryAnswer NotAnswered(const LinkLoss& loss);

    SourceReading Reading() const;
    ReplyFields Fields() const;
    StateReply State() const;
    RelayReply Relay() const;
    OpcReply Opc() const;
    EsrReply Esr() const;
    ErrorEntryReply Entry() const;
    OptionsReply Options() const;
    IdentityReply Identity() const;
    CatalogueReply Catalogue() const;
    // The reply as it came (empty when none came), only where the reply itself is shown or kept as it came.
    QString AsItCame() const { return mReply; }
    // The answer without the first response of a compound query's reply: what follows its first ";" (the
    // whole reply when it holds none).
    QueryAnswer WithoutFirstResponse() const;
    // The answer cut before the first comma of its reply when one stands after its first character (a
    // reading followed by fields of its own: "0.85,1" gives "0.85"); the whole reply otherwise (",0.85").
    QueryAnswer LeadingField() const;

private:
    friend QueryAnswer ReplyAnswer(const QString& query, const QString& reply);
    QueryAnswer(const QString& query, const LinkLoss& loss, const QString& reply);
    QString mReply;
};

// The state reply simulation gives for `query`: `word` ("IDLE", "1"), as a source in that state would answer.
// A state only: a number comes from the source alone.
StateReply SimulatedState(const QString& query, const QString& word);

// Asks `query` of the source at address offset `offset` (QueryCommand, io/exchange.h: its time-out class,
// its refusals and losses) and gives its answer.
QueryAnswer AskSource(int offset, const QString& query, int timeoutSeconds);
