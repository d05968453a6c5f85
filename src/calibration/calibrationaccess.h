#pragma once
// The password prompt that guards the calibration windows while a source is connected.

// True when the operator may open a calibration window: always in simulation; otherwise when the
// password typed (in any case; blanks count) is right. Cancel refuses. Says nothing on a wrong entry.
bool CheckCalibrationPassword();
