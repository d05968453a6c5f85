#pragma once
// The keep's own input handed back to the window system: told apart from the operator's by what the event
// carries when it comes back (its kind, its time stamp, a key's code, a close's window), so that the toolkit
// takes it as it is while everything its handler does meets the keep as ever.
#include <QEvent>

class QObject;
class QWindow;

namespace inputkeep {

class OwnDelivery {
public:
    // For its lifetime, the event of `type` handed to `window` with `timestamp` (a key's `key`) is the keep's own
    // when it comes back. With `synchronous`, the window system delivers at once until it has come (and no
    // longer: what its handler does goes as ever).
    OwnDelivery(QWindow* window, QEvent::Type type, ulong timestamp, int key, bool synchronous);
    ~OwnDelivery();
    OwnDelivery(const OwnDelivery&) = delete;
    OwnDelivery& operator=(const OwnDelivery&) = delete;
};

// Whether `event` for `receiver` is the keep's own handed back.
bool IsOwnEvent(QObject* receiver, const QEvent* event);
// A shortcut the toolkit resolved from our own key is about to act: what it does goes as ever.
void OwnShortcutArrives();
// Whether the toolkit is resolving our own press of `key` now (its shortcut check, its shortcut).
bool OwnKeyPressResolving(int key);

} // namespace inputkeep
