#pragma once
// A key that closes an open drop-down list (or another pop-up) belongs to it alone. The toolkit offers a
// key to the open list first, as a shortcut, and the list closes on Escape there; on some platforms the
// same key press is then still delivered to the window, whose own Escape (Cancel, Close) would act on it
// as well. InstallListKeyWatch (once, at start-up) notes each key press an open pop-up was offered; a
// window's key handling asks KeyTakenByList, or IsWindowEscape for its Escape, before it acts on a key.
class QKeyEvent;

void InstallListKeyWatch();
// Whether `event`, a key press that reached a window, is one an open pop-up was offered just before.
bool KeyTakenByList(const QKeyEvent* event);
// Whether `event` is an Escape (no modifier) the window acts on: not one a list closed on, and none while
// a pop-up is still open (that pop-up is closed instead: Escape closes the open list alone).
bool IsWindowEscape(const QKeyEvent* event);
