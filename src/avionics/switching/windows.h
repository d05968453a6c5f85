#pragma once
// Registers "frmABD0100Dips", the switching-transient window (modeless; a request may set its caption).
void RegisterSwitchingWindows();
