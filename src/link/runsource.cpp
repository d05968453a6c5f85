/*
 * Copies the globals into a plain value; in simulation the serial number is still stored, and only
 * ReportSerial replaces it.
 */
#include "link/runsource.h"

#include "core/globals.h"
#include "link/predicates.h"

RunSourceIdentity RunSourceIdentity::Present()
{
    RunSourceIdentity id;
    id.modelName = gModelName;
    id.serialNumber = gSerialNumber;
    id.simulated = !SourceConnected();
    return id;
}

QString RunSourceIdentity::ReportSerial() const { return simulated ? QStringLiteral("Simulation") : serialNumber; }
