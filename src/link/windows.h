#pragma once
// Registers the openers of the link's own windows in the window registry (link/forms.h): the bus
// monitor "frmViewer", the progress window "frmProgress" and the help window, by the names the Help
// menu's entries give it ("HelpContents": the contents page, "HelpIndex": the index).
void RegisterLinkWindows();
