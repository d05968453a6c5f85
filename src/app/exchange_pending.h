#pragma once
// Stand-ins until the exchange and the main-window view land (the exchange procedures themselves stand
// in panel_exchange.h).
bool WaitOperationComplete();
// Closes the open connection to the source (serial port, socket, GPIB session) so that the next
// exchange opens the interface that the program-wide settings name.
void CloseSourceConnection();
