#pragma once
// Registers the openers of every test-window folder's windows in the window registry (link/forms.h).
void RegisterComplianceWindows();
