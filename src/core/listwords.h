#pragma once
// Items named in a sentence of the program's texts.
#include <QStringList>

// "a", "a and b", "a, b and c"; empty for none.
inline QString AndJoined(const QStringList& items)
{
    if (items.size() <= 1) return items.value(0);
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}
