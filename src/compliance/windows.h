#pragma once
// Registers the openers of every test-window folder's windows in the window registry (shell/forms.h).
void RegisterComplianceWindows();
