#pragma once
// Registers the openers of this folder's windows in the window registry (shell/forms.h).
void RegisterTransientsWindows();
