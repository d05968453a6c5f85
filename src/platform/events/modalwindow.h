#pragma once
// A window shown modally through a loop of the program's own (a window an interface asks to be modal, a
// window opened modally by its menu item): the loop is the platform's, as every loop of the program is.
class QWidget;

// Shows `window` application-modal and returns once it has finished (a dialog) or been destroyed; it is
// then modeless again. Held off as every modal window is (platform/events/modalguard.h): false, and nothing
// shown, when it must not open now.
bool ShowWindowModally(QWidget* window);
