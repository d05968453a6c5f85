// User waveform registers: "TRACe:DEFine <name>" claims a register (the source holds a limited number;
// one more answers error -254 in the queue), "TRACe:DATA <name>,<p0>,<p1>,..." fills it.
// Values: "TRAC:LIMIT" (registers available, 50 unless set), "TRAC:DEFS" (names defined, comma-
// separated), "TRAC:POINTS:<name>" (points received), and the name is added to the catalogue "CAT"
// (a quoted, comma-separated list).
// "TRACe:DELete <name>" (the name bare or in quotes) frees a register, an unknown one answers -224;
// "TRACe:DELete:ALL" frees every register; both keep "TRAC:DEFS" and "CAT" in step.
// "TRACe:LIMit ON|OFF" sets the waveform protection (value "TRAC:PROT", "ON" at first).
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

namespace {
QStringList Names(const FakeSource& src)
{
    const QString defs = src.Value(QStringLiteral("TRAC:DEFS"));
    return defs.isEmpty() ? QStringList() : defs.split(QLatin1Char(','));
}

QStringList CatalogueEntries(const FakeSource& src)
{
    QString cat = src.Value(QStringLiteral("CAT"));
    if (cat.startsWith(QLatin1Char('"')) && cat.endsWith(QLatin1Char('"')) && cat.size() >= 2) cat = cat.mid(1, cat.size() - 2);
    return cat.isEmpty() ? QStringList() : cat.split(QLatin1Char(','));
}

void SetCatalogue(FakeSource& src, const QStringList& entries)
{
    src.SetValue(QStringLiteral("CAT"), QLatin1Char('"') + entries.join(QLatin1Char(',')) + QLatin1Char('"'));
}

QString Unquoted(QString text)
{
    text = text.trimmed();
    if (text.size() >= 2 && (text[0] == u'\'' || text[0] == u'"') && text.back() == text[0]) text = text.mid(1, text.size() - 2);
    return text;
}
} // namespace

void RegisterWaveformHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("TRACe:DEFine"), [](FakeSource& src, const ScpiCommand& c) {
        const QString name = c.Arg(0).toUpper();
        if (name.isEmpty()) {
            src.PushError(-109, QStringLiteral("Missing parameter"));
            return;
        }
        QStringList names = Names(src);
        if (names.contains(name)) return;
        const int limit = src.Value(QStringLiteral("TRAC:LIMIT"), QStringLiteral("50")).toInt();
        if (names.size() >= limit) {
            src.PushError(-254, QStringLiteral("Media full"));
            return;
        }
        names << name;
        src.SetValue(QStringLiteral("TRAC:DEFS"), names.join(QLatin1Char(',')));
        // The catalogue is one quoted, comma-separated list.
        QString cat = src.Value(QStringLiteral("CAT"));
        if (cat.startsWith(QLatin1Char('"')) && cat.endsWith(QLatin1Char('"')) && cat.size() >= 2)
            cat = cat.mid(1, cat.size() - 2);
        QStringList entries = cat.isEmpty() ? QStringList() : cat.split(QLatin1Char(','));
        if (!entries.contains(name, Qt::CaseInsensitive)) entries << name;
        src.SetValue(QStringLiteral("CAT"), QLatin1Char('"') + entries.join(QLatin1Char(',')) + QLatin1Char('"'));
    });
    s.Register(QStringLiteral("TRACe[:DATA]"), [](FakeSource& src, const ScpiCommand& c) {
        const QString name = c.Arg(0).toUpper();
        if (!Names(src).contains(name)) {
            src.PushError(-224, QStringLiteral("Illegal parameter value"));
            return;
        }
        for (int i = 1; i < c.args.size(); ++i) {
            bool ok = false;
            const double v = c.args[i].toDouble(&ok);
            if (!ok || v < -1.0 || v > 1.0) {
                src.PushError(-222, QStringLiteral("Data out of range"));
                return;
            }
        }
        src.SetValue(QStringLiteral("TRAC:POINTS:") + name, QString::number(c.args.size() - 1));
    });
    s.Register(QStringLiteral("TRACe:DELete"), [](FakeSource& src, const ScpiCommand& c) {
        const QString name = Unquoted(c.argText).toUpper();
        QStringList names = Names(src);
        if (name.isEmpty() || !names.contains(name)) {
            src.PushError(-224, QStringLiteral("Illegal parameter value"));
            return;
        }
        names.removeAll(name);
        src.SetValue(QStringLiteral("TRAC:DEFS"), names.join(QLatin1Char(',')));
        QStringList entries = CatalogueEntries(src);
        entries.removeIf([&](const QString& e) { return e.compare(name, Qt::CaseInsensitive) == 0; });
        SetCatalogue(src, entries);
    });
    s.Register(QStringLiteral("TRACe:DELete:ALL"), [](FakeSource& src, const ScpiCommand&) {
        const QStringList names = Names(src);
        src.SetValue(QStringLiteral("TRAC:DEFS"), QString());
        QStringList entries = CatalogueEntries(src);
        entries.removeIf([&](const QString& e) { return names.contains(e, Qt::CaseInsensitive); });
        SetCatalogue(src, entries);
        src.SetValue(QStringLiteral("TRAC:DELALL"), QString::number(src.Value(QStringLiteral("TRAC:DELALL"), QStringLiteral("0")).toInt() + 1));
    });
    s.Register(QStringLiteral("TRACe:LIMit"), [](FakeSource& src, const ScpiCommand& c) {
        const QString arg = c.argText.trimmed().toUpper();
        if (arg != QLatin1String("ON") && arg != QLatin1String("OFF") && arg != QLatin1String("1") && arg != QLatin1String("0")) {
            src.PushError(-224, QStringLiteral("Illegal parameter value"));
            return;
        }
        src.SetValue(QStringLiteral("TRAC:PROT"), (arg == QLatin1String("ON") || arg == QLatin1String("1")) ? QStringLiteral("ON") : QStringLiteral("OFF"));
    });
}
