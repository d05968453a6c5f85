#pragma once
// What the firmware-mode panels keep while the program runs, beyond one opening of a panel: each
// panel's test report record, and the tests its last run completed.
#include "avionics/firmware/firmware_logic.h"
#include "compliance/services/testreport.h"

#include <QMap>
#include <QStringList>

TestReportData& FirmwareReportRecord(FirmwareKind kind);
// The ticked entries the panel's last run completed (empty before the first run and while one runs).
QList<int>& FirmwareCompletedTests(FirmwareKind kind);
// By entry: what the source reported around the test in the panel's last run (FirmwareRunResult).
QMap<int, QList<FirmwareSourceNote>>& FirmwareSourceNotes(FirmwareKind kind);

// Restores every variable of this folder to its default (tests).
void ResetAvionicsFirmwareState();
