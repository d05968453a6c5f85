#pragma once
// A reply that came, as a test hands it to a reader of replies: the answer of `query` (io/queryanswer.h), to
// be read in the form its reader takes (Reading(), Fields(), State(), ...).
#include "io/queryanswer.h"
#include "io/rawreply.h"

#include <QString>

inline QueryAnswer ReplyOf(const QString& reply, const QString& query = QString())
{
    return ReplyAnswer(query, reply);
}
inline QueryAnswer ReplyOf(const char* reply, const QString& query = QString())
{
    return ReplyAnswer(query, QString::fromLatin1(reply));
}
// A query that got no reply: the source was silent.
inline QueryAnswer NoReplyTo(const QString& query = QString())
{
    return QueryAnswer::NotAnswered(LinkLoss::Silent(query));
}
