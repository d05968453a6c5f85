// The IEC 61000-4-13 test mode's parameters: the dwell, pause, level and phase settings of the five
// groups, the range steps, the class and the mode itself, with the parameter limits ("? min", "? max").
//
// Values the handlers keep (FakeSource::Value):
//   "IEC413:<GROUP>:<PARAM>"  the argument text last set ("IEC413:FCUR:DWEL", "IEC413:HARM:PHAS", ...;
//                             list parameters as sent, joined by ",")
//   "IEC413:STEP", "IEC413:CLAS", "iec413" (the mode: "1" on, "0" off)
// Values the tests set:
//   "iec413WrongEchoes"       how many dwell and pause read-backs answer one more than was set (-1: all)
//   "iec413Limit:<query>"     the reply to a limit query, e.g. "iec413Limit:IEC413:STEP? MIN" (else the
//                             built-in limits below)
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"

#include <QMap>

namespace {

// The built-in limits, by parameter: minimum and maximum reply.
const QMap<QString, QPair<QString, QString>>& BuiltInLimits()
{
    static const QMap<QString, QPair<QString, QString>> limits{
        {QStringLiteral("DWEL"), {QStringLiteral("1"), QStringLiteral("600")}},
        {QStringLiteral("PAUS"), {QStringLiteral("1"), QStringLiteral("60")}},
        {QStringLiteral("LEV"), {QStringLiteral("15"), QStringLiteral("100")}},
        {QStringLiteral("OSWLEV"), {QStringLiteral("0"), QStringLiteral("20")}},
        {QStringLiteral("STEP"), {QStringLiteral("1,4,4,4,8"), QStringLiteral("20,40,40,40,100")}},
    };
    return limits;
}

// A limit query ("? min" / "? max"): the scripted reply, else the built-in one. True when it was one.
bool ReplyLimit(FakeSource& src, const ScpiCommand& c, const QString& param)
{
    const QString which = c.argText.trimmed().toUpper();
    if (which != QLatin1String("MIN") && which != QLatin1String("MAX") && which != QLatin1String("MINIMUM")
        && which != QLatin1String("MAXIMUM"))
        return false;
    const QString key = QStringLiteral("iec413Limit:") + c.header.toUpper() + QStringLiteral("? ") + which.left(3);
    const QString scripted = src.Value(key);
    if (!scripted.isEmpty()) {
        src.Reply(scripted);
        return true;
    }
    const auto limit = BuiltInLimits().value(param);
    src.Reply(which.startsWith(QLatin1String("MIN")) ? limit.first : limit.second);
    return true;
}

// A read-back, wrong while "iec413WrongEchoes" says so.
void ReplyEcho(FakeSource& src, const QString& stored)
{
    const int wrong = src.Value(QStringLiteral("iec413WrongEchoes"), QStringLiteral("0")).toInt();
    if (wrong == 0) {
        src.Reply(stored);
        return;
    }
    if (wrong > 0) src.SetValue(QStringLiteral("iec413WrongEchoes"), QString::number(wrong - 1));
    src.Reply(QString::number(stored.toInt() + 1));
}

bool AllNumbers(const ScpiCommand& c, int count)
{
    if (c.args.size() != count) return false;
    for (const QString& a : c.args) {
        bool ok = false;
        a.toDouble(&ok);
        if (!ok) return false;
    }
    return true;
}

// One parameter of a group: "IEC413:<group>:<param> values" stores, "?" answers, "? min|max" the limit.
void Parameter(FakeSource& s, const QString& group, const QString& groupShort, const QString& param,
               const QString& paramShort, int count, bool echo, const QString& limit)
{
    const QString pattern = QStringLiteral("IEC413:") + group + QLatin1Char(':') + param;
    const QString key = QStringLiteral("IEC413:") + groupShort + QLatin1Char(':') + paramShort;
    s.Register(pattern, [key, count](FakeSource& src, const ScpiCommand& c) {
        if (!AllNumbers(c, count)) {
            src.PushError(-224, QStringLiteral("Illegal parameter value"));
            return;
        }
        src.SetValue(key, c.args.join(QLatin1Char(',')));
    });
    s.Register(pattern + QLatin1Char('?'), [key, echo, limit](FakeSource& src, const ScpiCommand& c) {
        if (ReplyLimit(src, c, limit)) return;
        if (echo) ReplyEcho(src, src.Value(key));
        else src.Reply(src.Value(key));
    });
}

} // namespace

void RegisterIec413Handlers(FakeSource& s)
{
    // The mode: "on"/"1" and "off"/"0"; the query answers "1" or "0".
    s.Register(QStringLiteral("IEC413[:STATe]"), [](FakeSource& src, const ScpiCommand& c) {
        const QString a = c.argText.trimmed().toUpper();
        if (a == QLatin1String("ON") || a == QLatin1String("1")) src.SetValue(QStringLiteral("iec413"), QStringLiteral("1"));
        else if (a == QLatin1String("OFF") || a == QLatin1String("0")) src.SetValue(QStringLiteral("iec413"), QStringLiteral("0"));
        else src.PushError(-224, QStringLiteral("Illegal parameter value"));
    });
    s.Register(QStringLiteral("IEC413[:STATe]?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(src.Value(QStringLiteral("iec413"), QStringLiteral("0")));
    });
    s.Register(QStringLiteral("IEC413:CLASs"), [](FakeSource& src, const ScpiCommand& c) {
        src.SetValue(QStringLiteral("IEC413:CLAS"), c.argText.trimmed());
    });
    s.Register(QStringLiteral("IEC413:CLASs?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(src.Value(QStringLiteral("IEC413:CLAS"), QStringLiteral("1")));
    });

    struct Group { const char* name; const char* shortName; };
    static const Group kGroups[] = {{"FCURve", "FCUR"}, {"OSWing", "OSW"}, {"SWEep", "SWE"},
                                    {"HARMonic", "HARM"}, {"IHARmonic", "IHAR"}, {"MCURve", "MCUR"}};
    for (const Group& g : kGroups) {
        const QString name = QLatin1String(g.name), shortName = QLatin1String(g.shortName);
        Parameter(s, name, shortName, QStringLiteral("DWELl"), QStringLiteral("DWEL"), 1, true, QStringLiteral("DWEL"));
        Parameter(s, name, shortName, QStringLiteral("PAUSe"), QStringLiteral("PAUS"), 1, true, QStringLiteral("PAUS"));
    }
    Parameter(s, QStringLiteral("FCURve"), QStringLiteral("FCUR"), QStringLiteral("LEVel"), QStringLiteral("LEV"), 1,
              false, QStringLiteral("LEV"));
    Parameter(s, QStringLiteral("OSWing"), QStringLiteral("OSW"), QStringLiteral("LEVel"), QStringLiteral("LEV"), 2,
              false, QStringLiteral("OSWLEV"));
    Parameter(s, QStringLiteral("OSWing"), QStringLiteral("OSW"), QStringLiteral("PHASe"), QStringLiteral("PHAS"), 2,
              false, QString());
    for (const Group& g : {Group{"SWEep", "SWE"}, Group{"IHARmonic", "IHAR"}, Group{"MCURve", "MCUR"}})
        Parameter(s, QLatin1String(g.name), QLatin1String(g.shortName), QStringLiteral("LEVel"), QStringLiteral("LEV"), 5,
                  false, QString());
    Parameter(s, QStringLiteral("HARMonic"), QStringLiteral("HARM"), QStringLiteral("LEVel"), QStringLiteral("LEV"), 39,
              false, QString());
    Parameter(s, QStringLiteral("HARMonic"), QStringLiteral("HARM"), QStringLiteral("PHASe"), QStringLiteral("PHAS"), 39,
              false, QString());

    // The range steps of the group whose levels came last.
    s.Register(QStringLiteral("IEC413:STEP"), [](FakeSource& src, const ScpiCommand& c) {
        if (!AllNumbers(c, 5)) {
            src.PushError(-224, QStringLiteral("Illegal parameter value"));
            return;
        }
        src.SetValue(QStringLiteral("IEC413:STEP"), c.args.join(QLatin1Char(',')));
    });
    s.Register(QStringLiteral("IEC413:STEP?"), [](FakeSource& src, const ScpiCommand& c) {
        if (!ReplyLimit(src, c, QStringLiteral("STEP"))) src.Reply(src.Value(QStringLiteral("IEC413:STEP")));
    });
}
