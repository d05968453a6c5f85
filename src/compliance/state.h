#pragma once
// Program-wide state of the test-window folders, gathered for the application and the tests: each folder
// owns its variables (iec411/state.h, harmlimits/state.h) and its reset.
#include "compliance/harmlimits/state.h"
#include "compliance/iec411/state.h"

// Restores every variable of the test-window folders to its default (tests).
void ResetComplianceState();
