#pragma once
// The hourglass pointer for the lifetime of the guard, while a step of the exchange waits on the source.
#include "core/host.h"

class BusyPointerScope {
public:
    BusyPointerScope() { statusHost().SetBusyPointer(true); }
    ~BusyPointerScope() { statusHost().SetBusyPointer(false); }
    BusyPointerScope(const BusyPointerScope&) = delete;
    BusyPointerScope& operator=(const BusyPointerScope&) = delete;
};
