#pragma once
// Moved to compliance/services/testwindow_parts.h; this name stays for code that includes it.
#include "compliance/services/testwindow_parts.h"
