#pragma once
// Moved to compliance/services/report_dispatch.h; this name stays for code that includes it.
#include "compliance/services/report_dispatch.h"
