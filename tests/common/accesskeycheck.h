#pragma once
// Whether each access key of a window is its own there: two captions shown in one window that mark the same
// key ("Reca&ll" and "Over&load Mode/Dly:") make the key do one or the other, by turns.
//
//     EXPECT_EQ(AccessKeyClashes(window), QStringList());
#include "common/tabpages.h"
#include "platform/events/controls.h"

#include <QStringList>
#include <QWidget>

// A line for each access key more than one caption shown in `window` marks ("Alt+L: "Recall", "Overload
// Mode/Dly:""), on each page of each of its tab strips.
inline QStringList AccessKeyClashes(QWidget* window)
{
    QStringList out;
    const auto collect = [&] {
        const QList<inputkeep::AccessKey> keys = inputkeep::AccessKeysOf(window, false);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QStringList sharing{QLatin1Char('"') + keys[i].caption + QLatin1Char('"')};
            bool first = true;
            for (qsizetype j = 0; j < keys.size(); ++j) {
                if (j == i || keys[j].key != keys[i].key) continue;
                if (j < i) first = false;
                sharing << QLatin1Char('"') + keys[j].caption + QLatin1Char('"');
            }
            if (sharing.size() < 2 || !first) continue;
            const QString line = keys[i].key.toString() + QStringLiteral(": ") + sharing.join(QStringLiteral(", "));
            if (!out.contains(line)) out << line;
        }
    };
    OnEveryTabPage(window, collect);
    return out;
}
