#include "io/lostlink.h"

namespace {
const QString kNoReplyLead = QStringLiteral("no reply from the source to \"");
const QString kClosedLead = QStringLiteral("the connection to the source was closed (\"");
const QString kOutOfStepMiddle = QStringLiteral("\" not sent: the source has not answered \"");
const QString kInUseMiddle = QStringLiteral("\" not sent: another exchange with the source was in progress");
} // namespace

LinkLoss LinkLoss::Silent(const QString& query, const QString& reason) { return {Kind::Silent, query.trimmed(), {}, reason}; }

LinkLoss LinkLoss::Closed(const QString& query) { return {Kind::Closed, query.trimmed(), {}, {}}; }

LinkLoss LinkLoss::OutOfStep(const QString& query, const QString& owed)
{
    return {Kind::OutOfStep, query.trimmed(), owed.trimmed(), {}};
}

LinkLoss LinkLoss::InUse(const QString& query) { return {Kind::InUse, query.trimmed(), {}, {}}; }

LinkLoss LinkLoss::Unreadable(const QString& query, const QString& what) { return {Kind::Unreadable, query.trimmed(), {}, what}; }

QString LostLinkCause(const LinkLoss& loss)
{
    switch (loss.kind) {
    case LinkLoss::Kind::None: return {};
    case LinkLoss::Kind::Silent: {
        QString text = kNoReplyLead + loss.query + QLatin1Char('"');
        if (!loss.reason.isEmpty()) text += QStringLiteral(" (") + loss.reason + QLatin1Char(')');
        return text;
    }
    case LinkLoss::Kind::Closed: return kClosedLead + loss.query + QStringLiteral("\")");
    case LinkLoss::Kind::OutOfStep: return QLatin1Char('"') + loss.query + kOutOfStepMiddle + loss.owed + QLatin1Char('"');
    case LinkLoss::Kind::InUse: return QLatin1Char('"') + loss.query + kInUseMiddle;
    case LinkLoss::Kind::Unreadable:
        return QStringLiteral("the reply to \"") + loss.query + QStringLiteral("\" is no reading (") + loss.reason + QLatin1Char(')');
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
    if (text.startsWith(kNoReplyLead) || text.startsWith(kClosedLead)) return true;
    if (!text.startsWith(QLatin1Char('"'))) return false;
    // `"<query>" not sent: the source has not answered "<owed>"`: the query holds no line break.
    const qsizetype end = text.indexOf(kOutOfStepMiddle);
    return end > 0 && !text.left(end).contains(QLatin1Char('\n'));
}
