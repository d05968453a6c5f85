#include "avionics/tables/tables_airbusreport.h"

QString AirbusBlockBookmark(int slot, const QString& code)
{
    return QStringLiteral("Bk%1m").arg(slot) + code;
}
