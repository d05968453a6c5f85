#pragma once
// Registers the openers of the avionics windows in the window registry (link/forms.h).
void RegisterAvionicsWindows();
