#pragma once
// Stand-in until the main-window view lands: "*OPC?" answered "1" (true at once in simulation).
bool WaitOperationComplete();
