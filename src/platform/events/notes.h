#pragma once
// What the windows say of the operator's input kept (platform/events/inputhold.h): what waits, what was not done,
// and a window's own word on a click taken at once.
#include <QString>

class QWidget;

namespace inputkeep {

struct KeptUnit;

// Names what waits, window by window, from the units kept now.
void UpdateWaitingNotes();
// `window` says what of the kept input was not done.
void SayNotDone(QWidget* window, const QString& text);
// The operator acts again in `target`'s window: what was not done before has been said.
void ClearNotDone(QWidget* target);
// The unit could not go: its window says so (a quiet one says nothing).
void NotDone(const KeptUnit& unit);
// Every word forgotten (a fresh program state).
void ForgetNotes();

} // namespace inputkeep
