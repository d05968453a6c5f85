#pragma once
// Registers the openers of the avionics windows in the window registry (shell/forms.h).
void RegisterAvionicsWindows();
