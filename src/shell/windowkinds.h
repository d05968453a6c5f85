#pragma once
// What a window is to the runs, declared once, by name, for every window whose kind is decided before it is
// built. The main window's menu reads it before it opens anything; the windows that count as a run while
// they are open register as runs by it (RegisterWindowRun).
#include "shell/runregistry.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

enum class WindowKind {
    Plain,                // neither of the two below
    RunWhileOpen,         // counts as a run while it is open and owns the source meanwhile (the output,
                          // measurement and high-frequency calibrations, the Interface window)
    ExchangesOnOpening,   // talks to the source as it opens or is activated (the test windows and tables,
                          // the firmware-mode, modulation and regeneration windows, the output check, the
                          // calibration report)
};

// The kind of the window named `window` ("frmHighFreqCal"); Plain for a window the table does not name.
WindowKind KindOfWindow(const QString& window);
// The windows the table names as of `kind`, in its order.
QStringList WindowsOfKind(WindowKind kind);

// Whether opening `window` is refused during another window's run: it would own the source, or talk to it,
// while that run owns it. Decided before the window is built.
inline bool WindowNeedsTheSource(const QString& window) { return KindOfWindow(window) != WindowKind::Plain; }

// The run registration of `window` by its kind (its object name): for a window that counts as a run while
// it is open, a run while it is visible, asked to stop by `stop` (its close); for any other kind none.
RunRegistration RegisterWindowRun(QWidget* window, std::function<void()> stop);
