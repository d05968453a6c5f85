#pragma once
// The controls whose click is taken at once, never kept behind the handler in progress (platform/events/inputhold.h).
class QWidget;

namespace inputkeep {

// The control taken at once that `w` stands in, when its click is taken at once now.
QWidget* TakenAtOnce(QWidget* w);
// Hands a click taken at once to its action, from the event loop.
void HandAtOnce(QWidget* control);

} // namespace inputkeep
