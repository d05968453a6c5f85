#pragma once
// A window that includes the GPIB library, whose calls write with no step: only the I/O folder may.
#include "platform/gpib/gpib.h"
