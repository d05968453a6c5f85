#pragma once
// A main window with a source behind it for front-panel tests: what went over the wire, and scripted
// replies to queries.
#include "app/frmMain.h"
#include "app/frontpanel_logic.h"

#include <QMap>
#include <QStringList>
#include <memory>

class QLineEdit;

struct PanelRig {
    // interfaceType: the interface the source is on (simulation sends nothing).
    explicit PanelRig(int interfaceType = 2, int modelIndex = 1);
    ~PanelRig();

    // Types a text into a box and presses Enter.
    void Enter(QLineEdit* box, const QString& text);
    // Selects which phase boxes are ticked (and enabled) and the phase mode.
    void Phases(int phaseMode, bool a, bool b, bool c);

    // Lines sent ("N" unchecked, "C" checked, "Q" query), each as "<kind> <addr> <text>".
    QStringList log;
    // Only the commands (unchecked and checked), as "<addr> <text>".
    QStringList Commands() const;
    void Clear() { log.clear(); }
    QMap<QString, QString> replies;   // query text -> reply

    std::unique_ptr<frmMain> w;
};
