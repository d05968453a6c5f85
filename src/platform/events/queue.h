#pragma once
// The queue of kept input and its delivery: units go back through the window system in the order they came,
// one at a time, each once the code that kept it has returned and no modal window stands before it.
#include "platform/events/keptunit.h"

namespace inputkeep {

// Keeps `unit` at the end of the queue; its id.
quint64 KeepUnit(KeptUnit unit);
// The kept click whose moves and release are still to come, or null.
KeptUnit* OpenUnit();
// The first kept unit goes from the event loop, once it may.
void ScheduleDelivery();
// The handler of the input `id` (InputOnStackId) has returned: what waited for it says so no longer.
void InputHandled(quint64 id);
// The input on the stack whose handler `name` stands for (the innermost of that name; 0: none).
quint64 InputOnStackId(const QString& name);
// The window `window` is active again: the focus kept input gave in it while it was not stays there.
void WindowActiveAgain(QWidget* window);
// Whether input aimed at `target` now is kept behind the input kept before it.
bool KeptInputGoesFirst(const QWidget* target);

} // namespace inputkeep
