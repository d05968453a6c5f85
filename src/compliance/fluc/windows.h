#pragma once
// Registers the openers of this folder's windows in the window registry (link/forms.h).
void RegisterFlucWindows();
