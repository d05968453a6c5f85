#pragma once
// The exchange as the front panel uses it: the link layer's procedures.
#include "link/exchange.h"
#include "link/waits.h"
