#pragma once
// A main window with the fake source behind it for front-panel tests: what went over the wire (the
// fake's log, per unit) and the fake's state.
#include "app/frmMain.h"
#include "fakesource/fakelink.h"

#include <QAbstractButton>
#include <QSignalBlocker>
#include <QStringList>
#include <memory>

class QLineEdit;

struct PanelRig {
    // interfaceType: the interface the source is on (simulation sends nothing); modelIndex 17 or 18 adds
    // the further units of a multi-unit system on the GPIB bus.
    // keepLocale: the window is built under the locale in force (else under "C").
    explicit PanelRig(int interfaceType = 2, int modelIndex = 1, bool keepLocale = false);
    ~PanelRig();

    // Types a text into a box and presses Enter.
    void Enter(QLineEdit* box, const QString& text);
    // Selects which phase boxes are ticked (and enabled) and the phase mode.
    void Phases(int phaseMode, bool a, bool b, bool c);

    // Every line the source (and its further units) received since the last Clear, in order, as
    // "<address offset> <line>", queries and error reads included.
    QStringList Log() const;
    // The same without queries (lines holding "?").
    QStringList Commands() const;
    void Clear();

    FakeSource& Source() { return link.Source(); }
    FakeSource& Unit(int offset) { return offset == 0 ? link.Source() : *units[offset - 1]; }

    FakeLink link;
    std::unique_ptr<FakeSource> units[2];
    std::unique_ptr<frmMain> w;
};

// Sets a button without its signals, as a window does while it fills its controls.
inline void SetQuietly(QAbstractButton* b, bool on = true)
{
    const QSignalBlocker block(b);
    b->setChecked(on);
}

// Shows the main window, the active window.
void ShowPanelActive(PanelRig& rig);

// The shown, active main window with register 5 of 0 to 7 selected, the relay open at the source, which then
// answers 300 ms late; the log cleared.
void ShowRegisterFiveOnASlowSource(PanelRig& rig);

// The relay shown closed, as the source has it.
void RelayClosedAtSource(PanelRig& rig);
// The source has the relay open.
bool RelayOpenAtSource(PanelRig& rig);
// The source's lines from `from` on that would close the relay again (a closing command, or a recall whose
// register may hold the output on).
QStringList RelayClosingLines(const QStringList& lines, qsizetype from);
// The source refuses waveform A set to SQUARE (`faults` gets the error), with the waveform lists filled and
// phase A alone selected.
void RefuseSquareWave(PanelRig& rig, FakeFaults& faults);
