#include "io/queryanswer.h"

#include "platform/system/checkednumber.h"
#include "io/exchange.h"
#include "io/busmonitor.h"
#include "io/rawreply.h"
#include "platform/system/leadingnumber.h"

AnswerOutcome::AnswerOutcome(const QString& query, const LinkLoss& loss, const QString& reply)
    : mQuery(query), mLoss(loss), mBlank(loss.Lost() || reply.trimmed().isEmpty())
{
}

// ---- ReplyFields

ReplyFields::ReplyFields(const QString& query, const LinkLoss& loss, const QString& reply)
    : AnswerOutcome(query, loss, reply)
{
    if (!NothingCame()) mFields = reply.split(QLatin1Char(','));
}

SourceReading ReplyFields::Field(qsizetype index) const
{
    if (index < 0 || index >= mFields.size())
        return SourceReading::FromReply(QString(), Lost() || Refused() ? Loss() : LinkLoss::Silent(Query()), Query());
    return SourceReading::FromReply(mFields[index], LinkLoss{}, Query());
}

QList<SourceReading> ReplyFields::Readings() const
{
    QList<SourceReading> readings;
    readings.reserve(mFields.size());
    for (qsizetype k = 0; k < mFields.size(); ++k) readings << Field(k);
    return readings;
}

bool ReplyFields::AllReadings() const
{
    if (mFields.isEmpty()) return false;
    for (const QString& f : mFields)
        if (!ReplyReading(f)) return false;
    return true;
}

QString ReplyFields::AsWritten() const
{
    return AllReadings() ? mFields.join(QLatin1Char(',')).trimmed() : QString();
}

QString ReplyFields::Quoted() const { return QuotedReply(mFields.join(QLatin1Char(','))); }

// ---- StateReply, RelayReply, OpcReply

namespace {

// A reply that came, blanks around it taken off; empty for one that did not come.
QString WordOf(const LinkLoss& loss, const QString& reply) { return loss.Lost() ? QString() : reply.trimmed(); }

} // namespace

StateReply::StateReply(const QString& query, const LinkLoss& loss, const QString& reply)
    : AnswerOutcome(query, loss, reply), mWord(WordOf(loss, reply))
{
}

bool StateReply::Is(const QString& word, Qt::CaseSensitivity cs) const
{
    return !NothingCame() && mWord.compare(word, cs) == 0;
}

bool StateReply::StartsWith(const QString& prefix, Qt::CaseSensitivity cs) const
{
    return !NothingCame() && mWord.startsWith(prefix, cs);
}

bool StateReply::Contains(const QString& text, Qt::CaseSensitivity cs) const
{
    return !NothingCame() && mWord.contains(text, cs);
}

RelayReply::RelayReply(const QString& query, const LinkLoss& loss, const QString& reply)
    : AnswerOutcome(query, loss, reply), mWord(WordOf(loss, reply))
{
}

OpcReply::OpcReply(const QString& query, const LinkLoss& loss, const QString& reply)
    : AnswerOutcome(query, loss, reply), mComplete(WordOf(loss, reply) == QLatin1String("1"))
{
}

// ---- The error queue's replies

EsrReply::EsrReply(const QString& query, const LinkLoss& loss, const QString& reply)
    : AnswerOutcome(query, loss, reply), mBits(loss.Lost() ? 0 : EsrErrorBits(reply))
{
}

ErrorEntryReply::ErrorEntryReply(const QString& query, const LinkLoss& loss, const QString& reply)
    : AnswerOutcome(query, loss, reply)
{
    if (loss.Lost()) return;
    mText = reply;
    mUnnamed = ErrorEntryUnnamed(reply);
    // The queue's own rule: the number an entry begins with is its code.
    mCode = ClampToInteger<int>(LeadingNumber(reply), Rounding::TowardZero);
}

// ---- OptionsReply, IdentityReply, CatalogueReply

OptionsReply::OptionsReply(const QString& query, const LinkLoss& loss, const QString& reply)
    : AnswerOutcome(query, loss, reply), mReply(loss.Lost() ? QString() : reply)
{
}

QStringList OptionsReply::Fields() const
{
    QStringList fields;
    if (NothingCame()) return fields;
    for (const QString& f : mReply.split(QLatin1Char(','))) fields << f.trimmed();
    return fields;
}

bool OptionsReply::FlagSet(qsizetype index) const
{
    const QStringList fields = Fields();
    return index >= 0 && index < fields.size() && fields[index] != QLatin1String("0");
}

FirmwareRevision ReadFirmwareRevision(const QString& text)
{
    FirmwareRevision revision{text, 0};
    bool hasDigits = false;
    revision.number = float(LeadingNumber(text, &hasDigits));
    if (!hasDigits) {
        revision.number = 4.4f;
        LogBusNote(QStringLiteral("firmware revision \"%1\" holds no number: taken as 4.4").arg(text));
    }
    return revision;
}

IdentityReply::IdentityReply(const QString& query, const LinkLoss& loss, const QString& reply)
    : AnswerOutcome(query, loss, reply), mText(loss.Lost() ? QString() : reply)
{
}

QString IdentityReply::Field(qsizetype index) const
{
    const QStringList fields = mText.split(QLatin1Char(','));
    return index >= 0 && index < fields.size() && !NothingCame() ? fields[index].trimmed() : QString();
}

CatalogueReply::CatalogueReply(const QString& query, const LinkLoss& loss, const QString& reply)
    : AnswerOutcome(query, loss, reply)
{
    if (loss.Lost()) return;
    mLength = reply.size();
    QString list = reply;
    const qsizetype lf = list.indexOf(QLatin1Char('\n'));
    if (lf >= 0) list.truncate(lf);
    if (list.size() > 2) list = list.mid(1, list.size() - 2);
    mList = list;
}

QStringList CatalogueReply::Names() const
{
    QStringList names;
    if (mList.isEmpty()) return names;
    for (const QString& n : mList.split(QLatin1Char(','))) names << n.trimmed().toUpper();
    return names;
}

// ---- QueryAnswer

QueryAnswer::QueryAnswer(const QString& query, const LinkLoss& loss, const QString& reply)
    : AnswerOutcome(query, loss, reply), mReply(loss.Lost() ? QString() : reply)
{
}

QueryAnswer QueryAnswer::Of(const QString& query, const QString& reply, const LinkLoss& loss)
{
    return QueryAnswer(query, loss, reply);
}

QueryAnswer ReplyAnswer(const QString& query, const QString& reply) { return QueryAnswer(query, LinkLoss{}, reply); }

StateReply SimulatedState(const QString& query, const QString& word) { return ReplyAnswer(query, word).State(); }

QueryAnswer QueryAnswer::NotAnswered(const LinkLoss& loss)
{
    // Nothing lost is still no reply here: a query not written for no reason the link named is silent.
    return QueryAnswer(loss.query, loss.Lost() ? loss : LinkLoss::Silent(loss.query), QString());
}

QueryAnswer QueryAnswer::WithoutFirstResponse() const
{
    const qsizetype semicolon = mReply.indexOf(QLatin1Char(';'));
    return semicolon < 0 ? *this : QueryAnswer(mQuery, mLoss, mReply.mid(semicolon + 1));
}

QueryAnswer QueryAnswer::LeadingField() const
{
    const qsizetype comma = mReply.indexOf(QLatin1Char(','));
    return comma < 1 ? *this : QueryAnswer(mQuery, mLoss, mReply.left(comma));
}

SourceReading QueryAnswer::Reading() const { return SourceReading::FromReply(mReply, mLoss, mQuery); }
ReplyFields QueryAnswer::Fields() const { return ReplyFields(mQuery, mLoss, mReply); }
StateReply QueryAnswer::State() const { return StateReply(mQuery, mLoss, mReply); }
RelayReply QueryAnswer::Relay() const { return RelayReply(mQuery, mLoss, mReply); }
OpcReply QueryAnswer::Opc() const { return OpcReply(mQuery, mLoss, mReply); }
EsrReply QueryAnswer::Esr() const { return EsrReply(mQuery, mLoss, mReply); }
ErrorEntryReply QueryAnswer::Entry() const { return ErrorEntryReply(mQuery, mLoss, mReply); }
OptionsReply QueryAnswer::Options() const { return OptionsReply(mQuery, mLoss, mReply); }
IdentityReply QueryAnswer::Identity() const { return IdentityReply(mQuery, mLoss, mReply); }
CatalogueReply QueryAnswer::Catalogue() const { return CatalogueReply(mQuery, mLoss, mReply); }

QueryAnswer AskSource(int offset, const QString& query, int timeoutSeconds)
{
    LinkLoss loss;
    const QString reply = QueryCommand(offset, query, timeoutSeconds, &loss);
    return QueryAnswer::Of(query, reply, loss);
}
