#pragma once
// Whether each access key of a window is its own there: two captions shown in one window that mark the same
// key ("Reca&ll" and "Over&load Mode/Dly:") make the key do one or the other, by turns. The keys the
// program's own texts share are named below and pass; any other shared key fails.
//
//     EXPECT_EQ(AccessKeyClashes(window), QStringList());
#include "common/tabpages.h"
#include "platform/events/controls.h"

#include <QKeySequence>
#include <QStringList>
#include <QWidget>

// The keys some windows give to more than one caption: these texts are the system's own and stay as they are.
struct SharedAccessKey {
    const char* window;
    const char* key;
    const char* captions[2];
};
inline const SharedAccessKey kSharedAccessKeys[] = {
    {"frmMain", "Alt+D", {"&DC offset (V)", "Phase Mo&de:"}},
    {"frmMain", "Alt+L", {"Reca&ll", "Over&load Mode/Dly:"}},
    {"frmABD0100Dips", "Alt+R", {"&Run", "&Repeat:"}},
    {"frmABD0100Dips", "Alt+A", {"Ph&ase:", "&Abort"}},
    {"frmDCRipple", "Alt+A", {"Ph&ase:", "&Abort"}},
    {"frmAMD_DCRipple", "Alt+A", {"Ph&ase:", "&Abort"}},
    {"frmB787DCRipple", "Alt+A", {"Ph&ase:", "&Abort"}},
    {"frmModulation", "Alt+A", {"Ph&ase:", "&Abort"}},
    {"frmMil704", "Alt+R", {"&Run", "&Revision:"}},
    {"frmIEC11", "Alt+R", {"&Run", "Sta&rt"}},
    {"frmNewIEC414", "Alt+R", {"&Run", "Sta&rt"}},
    {"frmNewIEC427", "Alt+R", {"&Run", "Sta&rt"}},
    {"frmNewIEC428", "Alt+R", {"&Run", "Sta&rt"}},
    {"frmHMeas", "Alt+H", {"T&HD", "&Help"}},
    {"frmHarmgen", "Alt+D", {"O&dd Harmonics:", "&Delete"}},
    {"frmHarmgen", "Alt+A", {"Disk &Access:", "Save &As..."}},
    {"frmInit", "Alt+L", {"Current &Limit", "Output Re&lay:"}},
    {"frmInit", "Alt+C", {"ALC &Control:", "&Cancel"}},
    {"frmInter", "Alt+L", {"&LAN Settings :", "&Locate IP"}},
    {"frmLogger", "Alt+V", {"Inter&val:", "Inter&val:"}},
    {"frmLogger", "Alt+S", {"Time &Stamp:", "Time &Stamp:"}},
    {"frmLogger", "Alt+D", {"File Mo&de:", "File Mo&de:"}},
    {"frmRegControl", "Alt+E", {"Ex&ecute", "H&elp"}},
    {"frmACRegControl", "Alt+E", {"Ex&ecute", "H&elp"}},
    {"frmDCRegControl", "Alt+E", {"Ex&ecute", "H&elp"}},
};

// Whether `captions` (as shown, the marks gone) are what the window named `window` gives the key `key` by
// kSharedAccessKeys, all of them and only them.
inline bool IsSharedAccessKey(const QString& window, const QKeySequence& key, QStringList captions)
{
    captions.sort();
    for (const SharedAccessKey& s : kSharedAccessKeys) {
        if (window != QLatin1String(s.window) || key != QKeySequence(QLatin1String(s.key))) continue;
        QStringList listed;
        for (const char* c : s.captions) listed << QString::fromUtf8(c).remove(QLatin1Char('&'));
        listed.sort();
        if (listed == captions) return true;
    }
    return false;
}

// A line for each access key more than one caption shown in `window` marks ("Alt+L: "Recall", "Overload
// Mode/Dly:""), on each page of each of its tab strips; a key kSharedAccessKeys gives those captions aside,
// for the window's name as registered (`name`; its object name where none is given).
inline QStringList AccessKeyClashes(QWidget* window, QString name = QString())
{
    if (name.isEmpty()) name = window->objectName();
    QStringList out;
    const auto collect = [&] {
        const QList<inputkeep::AccessKey> keys = inputkeep::AccessKeysOf(window, false);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QStringList captions{keys[i].caption};
            QStringList sharing{QLatin1Char('"') + keys[i].caption + QLatin1Char('"')};
            bool first = true;
            for (qsizetype j = 0; j < keys.size(); ++j) {
                if (j == i || keys[j].key != keys[i].key) continue;
                if (j < i) first = false;
                captions << keys[j].caption;
                sharing << QLatin1Char('"') + keys[j].caption + QLatin1Char('"');
            }
            if (sharing.size() < 2 || !first || IsSharedAccessKey(name, keys[i].key, captions)) continue;
            const QString line = keys[i].key.toString() + QStringLiteral(": ") + sharing.join(QStringLiteral(", "));
            if (!out.contains(line)) out << line;
        }
    };
    OnEveryTabPage(window, collect);
    return out;
}
