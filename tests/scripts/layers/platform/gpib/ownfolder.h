#pragma once
// The GPIB library's own folder includes its header: the check passes over it.
#include "platform/gpib/gpib.h"
