#include "io/lostlink.h"

#include <QStringList>

namespace {
const QString kNoReplyLead = QStringLiteral("no reply from the source to \"");
const QString kClosedLead = QStringLiteral("the connection to the source was closed (\"");
const QString kOutOfStepMiddle = QStringLiteral("\" not sent: the source has not answered \"");
const QString kInUseMiddle = QStringLiteral("\" not sent: another exchange with the source was in progress");
const QString kOutOfStepLinkCheck = QStringLiteral("\" not sent: the source has not answered the program's check of the link");
const QString kNotAnsweredLead = QStringLiteral("the source has not answered ");
const QString kLinkCheckUnanswered = QStringLiteral("the source has not answered the program's check of the link");
const QString kCheckAfterUnanswered = QStringLiteral("the source did not answer the program's check after \"");
const QString kClosedInCheckLead = QStringLiteral("the connection to the source was closed (the program's check after \"");
// The program's own query (its error read, its check of the link) lost with no command it checked: named as
// the program's check, never as a query of the operator's.
const QString kOwnCheckUnanswered = QStringLiteral("the source did not answer the program's check");
const QString kClosedInOwnCheck = QStringLiteral("the connection to the source was closed (the program's check)");

} // namespace

// Whether `owed` is the program's own check of the link (owedreply.h), not an operator's query: a message
// of "*ESE?" queries and "*ESE <n>" settings, at least one of each.
bool IsLinkCheck(const QString& owed)
{
    const QStringList units = owed.split(QLatin1Char(';'));
    bool query = false, setting = false;
    for (const QString& u : units) {
        const QString t = u.trimmed().toUpper();
        if (t == QLatin1String("*ESE?")) {
            query = true;
        } else if (t.startsWith(QLatin1String("*ESE ")) && !t.mid(5).trimmed().isEmpty()) {
            for (const QChar c : t.mid(5).trimmed())
                if (!c.isDigit()) return false;
            setting = true;
        } else {
            return false;
        }
    }
    return query && setting;
}

bool IsProgramsOwnQuery(const QString& query)
{
    const QString q = query.trimmed().toUpper();
    if (q.isEmpty()) return false;
    return q == QLatin1String("*ESR?") || q == QLatin1String("SYST:ERR?") || q == QLatin1String("SYSTEM:ERROR?") ||
           q == QLatin1String(":SYST:ERR?") || IsLinkCheck(q);
}

LinkLoss LinkLoss::Silent(const QString& query, const QString& reason) { return {Kind::Silent, query.trimmed(), {}, reason, {}}; }

LinkLoss LinkLoss::Closed(const QString& query) { return {Kind::Closed, query.trimmed(), {}, {}, {}}; }

LinkLoss LinkLoss::OutOfStep(const QString& query, const QString& owed)
{
    return {Kind::OutOfStep, query.trimmed(), owed.trimmed(), {}, {}};
}

LinkLoss LinkLoss::InUse(const QString& query) { return {Kind::InUse, query.trimmed(), {}, {}, {}}; }

LinkLoss LinkLoss::Refused(const QString& query, const QString& refusal) { return {Kind::InUse, query.trimmed(), {}, refusal, {}}; }

LinkLoss LinkLoss::Unreadable(const QString& query, const QString& what) { return {Kind::Unreadable, query.trimmed(), {}, what, {}}; }

QString LostLinkCause(const LinkLoss& loss)
{
    switch (loss.kind) {
    case LinkLoss::Kind::None: return {};
    case LinkLoss::Kind::Silent: {
        // The program's own error read is named by the command it checked, never as a query of the operator's.
        QString text = !loss.checked.isEmpty()        ? kCheckAfterUnanswered + loss.checked + QLatin1Char('"')
                       : IsProgramsOwnQuery(loss.query) ? kOwnCheckUnanswered
                                                        : kNoReplyLead + loss.query + QLatin1Char('"');
        if (!loss.reason.isEmpty()) text += QStringLiteral(" (") + loss.reason + QLatin1Char(')');
        return text;
    }
    case LinkLoss::Kind::Closed:
        if (!loss.checked.isEmpty()) return kClosedInCheckLead + loss.checked + QStringLiteral("\")");
        if (IsProgramsOwnQuery(loss.query)) return kClosedInOwnCheck;
        return kClosedLead + loss.query + QStringLiteral("\")");
    case LinkLoss::Kind::OutOfStep: {
        // The program's own queries (its error read, its check of the link) are no queries of the operator's:
        // neither the one not sent nor the one unanswered is named as such.
        const bool ownOwed = loss.owed.isEmpty() || IsProgramsOwnQuery(loss.owed);
        if (IsProgramsOwnQuery(loss.query))
            return ownOwed ? kLinkCheckUnanswered : kNotAnsweredLead + QLatin1Char('"') + loss.owed + QLatin1Char('"');
        if (ownOwed) return QLatin1Char('"') + loss.query + kOutOfStepLinkCheck;
        return QLatin1Char('"') + loss.query + kOutOfStepMiddle + loss.owed + QLatin1Char('"');
    }
    case LinkLoss::Kind::InUse: {
        if (loss.reason.isEmpty() && IsProgramsOwnQuery(loss.query))
            return QStringLiteral("the source's error queue was not read: another exchange with the source was in progress");
        if (loss.reason.isEmpty()) return QLatin1Char('"') + loss.query + kInUseMiddle;
        // Refused for a run that owns the source: its text as a clause.
        QString clause = loss.reason;
        if (clause.endsWith(QLatin1Char('.'))) clause.chop(1);
        if (clause.size() > 1 && clause.at(0).isUpper() && clause.at(1).isLower()) clause[0] = clause.at(0).toLower();
        if (IsProgramsOwnQuery(loss.query)) return QStringLiteral("the source's error queue was not read: ") + clause;
        return QLatin1Char('"') + loss.query + QStringLiteral("\" not sent: ") + clause;
    }
    case LinkLoss::Kind::Unreadable:
        return (IsProgramsOwnQuery(loss.query) ? QStringLiteral("the reply to the program's check")
                                               : QStringLiteral("the reply to \"") + loss.query + QLatin1Char('"'))
               + QStringLiteral(" is no reading (") + loss.reason + QLatin1Char(')');
    }
    return {};
}

QString LostLinkStatus(const LinkLoss& loss)
{
    if (!loss.Lost()) return {};
    const QString cause = LostLinkCause(loss);
    if (!loss.SourceLost()) return cause.left(1).toUpper() + cause.mid(1) + QLatin1Char('.');
    return QStringLiteral("Source lost: ") + cause + QStringLiteral(". ") + QLatin1String(kWayBackText);
}

QString OperatorLostLinkStatus(const LinkLoss& loss)
{
    if (!loss.SourceLost() || !IsProgramsOwnQuery(loss.query) || loss.kind == LinkLoss::Kind::OutOfStep || !loss.checked.isEmpty())
        return LostLinkStatus(loss);
    const QString cause = loss.kind == LinkLoss::Kind::Closed ? QStringLiteral("the connection to the source was closed")
                                                              : kLinkCheckUnanswered;
    return QStringLiteral("Source lost: ") + cause + QStringLiteral(". ") + QLatin1String(kWayBackText);
}

QString LostLinkResult(const LinkLoss& loss)
{
    if (!loss.Lost()) return {};
    if (!loss.SourceLost()) return QStringLiteral("NONE, ") + LostLinkCause(loss);
    return QStringLiteral("NONE, Source lost: ") + LostLinkCause(loss);
}

QString WayBackFromModalWindow(const QString& status)
{
    const QLatin1String way(kWayBackText);
    if (!status.endsWith(way)) return status;
    return status.left(status.size() - way.size()) + QLatin1String(kWayBackFromModalText);
}

bool StartsWithLostLinkCause(QStringView text)
{
    if (text.startsWith(kNoReplyLead) || text.startsWith(kClosedLead) || text.startsWith(kNotAnsweredLead) ||
        text.startsWith(kOwnCheckUnanswered) || text.startsWith(kClosedInCheckLead) || text.startsWith(kClosedInOwnCheck))
        return true;
    if (!text.startsWith(QLatin1Char('"'))) return false;
    // `"<query>" not sent: the source has not answered "<owed>"` (or the program's check of the link): the
    // query holds no line break.
    qsizetype end = text.indexOf(kOutOfStepMiddle);
    if (end < 0) end = text.indexOf(kOutOfStepLinkCheck);
    return end > 0 && !text.left(end).contains(QLatin1Char('\n'));
}
