#pragma once
// No handler runs on a window that is being destroyed. C++ destroys a window from its own class down:
// once the window's destructor and its members are gone, ~QDialog still hides it and ~QWidget clears its
// focus, and the box that had the focus emits editingFinished (a spin box the same, an open grid cell
// commits, a box's own focus-out code runs) into handlers of a window whose members no longer exist.
//
// The guard, installed once on the application, keeps the complete type of each window it has seen
// shown, focused or activated. A window whose type has fallen back to one of its bases has begun its
// destruction: when such a window hides or a control in it loses the focus, every object in it is
// silenced (its signals blocked) and that focus loss is not delivered. This covers every window of the
// program in one place, however the window was made and however it is destroyed (closed with
// WA_DeleteOnClose, deleted, or going out of scope).
class QWidget;

// Installs the guard on the application once; later calls do nothing.
void InstallWindowTeardownGuard();
