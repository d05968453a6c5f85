#pragma once
// Registers the DC ripple windows "frmDCRipple", "frmAMD_DCRipple" and "frmB787DCRipple" (modal) with the
// window registry.
void RegisterRippleWindows();
