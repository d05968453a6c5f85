#pragma once
// Whether the Interface window's own traffic may reach the source now: its scans, its connect, its change
// of port or interface, its terminal exchange and the identification. Each is a step of the exchange, and
// like a query it does not go out inside another step's wait, nor while a run is under way between two of
// its steps (the run's later steps would reach another source, or a source the window has just changed).
#include <QString>

// Why the Interface window's traffic may not go out now: "another exchange with the source is in
// progress", and when a run is under way `("<caption>" is running)` after it. Empty when it may go out.
QString InterfaceTrafficRefusal();
