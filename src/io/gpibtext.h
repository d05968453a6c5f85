#pragma once
// Texts that describe the status of the last NI-488.2 call, for error messages.
#include <QString>

// CR LF, "ibsta = &H<hex> <" and the names of the bits set, then ">".
QString GpibStatusText();
// CR LF and the text of iberr when ibsta has ERR (empty for an unknown code); else "No error, iberr = ".
QString GpibErrorText();
// CR LF, "ibcnt = 0x<hex>".
QString GpibCountText();
// Appends the three texts to `prompt` and shows it in a message box (exclamation icon, program title).
void ShowGpibError(QString& prompt);
