#pragma once
// Whether the Interface window's own traffic may reach the source now: its scans, its connect, its change
// of port or interface, its terminal exchange and the identification. Each is a step of the exchange, and
// like a query it does not go out inside another step's wait, nor while a run is under way between two of
// its steps (the run's later steps would reach another source, or a source the window has just changed).
//
// The window itself is chosen from its menu only between two handlers (the operator's input waits for the
// handler in progress: platform/events/inputhold.h), and is refused during another window's run. While it is open
// it counts as a run: other windows' timers skip their turns and their starts are refused, so nothing else
// reaches the source while the operator changes how it is reached.
#include <QString>

class QObject;

// Why the Interface window's traffic may not go out now: "another exchange with the source is in
// progress", and when a run is under way `("<caption>" is running)` after it. Empty when it may go out.
// The Interface window's own registration as a run (SetInterfaceWindow) holds none of its traffic back.
QString InterfaceTrafficRefusal();
// The Interface window while it exists: its constructor names it, its destructor forgets it.
void SetInterfaceWindow(const QObject* window);
void ForgetInterfaceWindow(const QObject* window);
