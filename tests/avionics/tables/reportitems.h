#pragma once
// The report tests' readers of a built report: its bookmarks in order, the text typed at one, its status
// lines, and the names that begin with a prefix.
#include "avionics/tables/tables_report.h"

#include <QStringList>

inline QList<ReportItem> Texts(const QList<ReportItem>& items)
{
    QList<ReportItem> t;
    for (const ReportItem& i : items)
        if (i.kind == ReportItem::Kind::Text || i.kind == ReportItem::Kind::Picture) t << i;
    return t;
}
inline QStringList Bookmarks(const QList<ReportItem>& items)
{
    QStringList b;
    for (const ReportItem& i : Texts(items)) b << i.bookmark;
    return b;
}
// The last text typed at the bookmark; "<none>" when none was.
inline QString TextAt(const QList<ReportItem>& items, const QString& bookmark)
{
    QString text = QStringLiteral("<none>");
    for (const ReportItem& i : Texts(items))
        if (i.bookmark == bookmark) text = i.text;
    return text;
}
inline QStringList Statuses(const QList<ReportItem>& items)
{
    QStringList s;
    for (const ReportItem& i : items)
        if (i.kind == ReportItem::Kind::Status) s << i.text;
    return s;
}
inline QStringList Starting(const QStringList& names, const QString& prefix)
{
    QStringList out;
    for (const QString& n : names)
        if (n.startsWith(prefix)) out << n;
    return out;
}
