#pragma once
// Small helpers the read-backs share: their queries (address offset, 2 s time-out), their plain sends,
// and the tests they make on reply texts.
#include "io/exchange.h"

#include <QString>
#include <initializer_list>

namespace readback {

constexpr int kQueryTimeoutS = 2;
constexpr auto AnyCase = Qt::CaseInsensitive;

inline QString Ask(const QString& query, int offset = 0) { return QueryCommand(offset, query, kQueryTimeoutS); }
inline void Tell(const QString& command) { SendCommandNoCheck(0, command); }

// Whether the reply contains `text` (exact unless told otherwise).
inline bool Has(const QString& reply, const char* text, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return reply.contains(QLatin1String(text), cs);
}

inline bool IsOneOf(int code, std::initializer_list<int> codes)
{
    for (int c : codes)
        if (c == code) return true;
    return false;
}

// The phase number of a phase index in "inst:nsel" commands.
inline QString PhaseNumber(int index) { return QString::number(index + 1); }

} // namespace readback
