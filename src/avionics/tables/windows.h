#pragma once
// Registers the test-table windows in the window registry (shell/forms.h), one opener per profile.
void RegisterTablesWindows();
