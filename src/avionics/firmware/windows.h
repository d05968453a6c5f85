#pragma once
// Registers the firmware-mode panels "frmRTCA" and "frmMil704" (modal) with the window registry.
void RegisterFirmwareWindows();
