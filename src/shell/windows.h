#pragma once
// Registers the openers of the shell's own windows in the window registry (shell/forms.h): the bus
// monitor "frmViewer", the progress window "frmProgress" and the help window, by the names the Help
// menu's entries give it ("HelpContents": the contents page, "HelpIndex": the index).
void RegisterShellWindows();
