#pragma once
// A window that includes the interface objects: only the I/O folder may.
#include "io/interfaceobjects.h"
#include "../io/transport.h"
