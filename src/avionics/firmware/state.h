#pragma once
// What the firmware-mode panels keep while the program runs, beyond one opening of a panel: each
// panel's test report record.
#include "avionics/firmware/firmware_logic.h"
#include "compliance/services/testreport.h"

TestReportData& FirmwareReportRecord(FirmwareKind kind);

// Restores every variable of this folder to its default (tests).
void ResetAvionicsFirmwareState();
