#pragma once
// Stand-ins until the read-backs and the calibration password land (the exchange procedures themselves
// stand in panel_exchange.h).
bool WaitOperationComplete();
void ReadHardwareConfig(int modelCode);
void ReadSteadyState(int modelCode);
bool CheckCalibrationPassword();
// Closes the open connection to the source (serial port, socket, GPIB session) so that the next
// exchange opens the interface that the program-wide settings name.
void CloseSourceConnection();
