#include "platform/system/programfonts.h"

#include <QStringList>

QString ProgramSansFamily() { return QStringLiteral("DejaVu Sans"); }

QString ProgramMonoFamily() { return QStringLiteral("DejaVu Sans Mono"); }

QString ProgramFontFamily(const QString& asked)
{
    // The families of the system's forms and their printer, as Windows names them.
    static const QStringList proportional{QStringLiteral("Arial"), QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                                          QStringLiteral("Helvetica"), QStringLiteral("Tahoma"), QStringLiteral("Verdana"),
                                          QStringLiteral("Segoe UI"), QStringLiteral("sans-serif"), QStringLiteral("Sans Serif")};
    static const QStringList fixed{QStringLiteral("Courier New"), QStringLiteral("Courier"), QStringLiteral("Lucida Console"),
                                   QStringLiteral("Consolas"), QStringLiteral("monospace")};
    const QString name = asked.trimmed();
    if (name.isEmpty() || proportional.contains(name, Qt::CaseInsensitive)) return ProgramSansFamily();
    if (fixed.contains(name, Qt::CaseInsensitive)) return ProgramMonoFamily();
    return asked;
}
