/*
 * Copies the interface, port and identification globals into a snapshot and back, so that a change
 * tried out on the live globals can be undone; the snapshot must therefore be taken before the
 * change. Save and restore list the same fields, and a field added to one belongs in the other
 * too, or it is lost on cancel. The rest supplies a current rating by model code and the list of
 * windows to hide.
 */
#include "app/reinit.h"

#include "avionics/tables/state.h"
#include "core/globals.h"
#include "link/identify.h"
#include "io/transports.h"
#include "link/modeltable.h"

InterfaceSnapshot SaveInterfaceState()
{
    InterfaceSnapshot s;
    s.interfaceType = gInterfaceType;
    s.interfaceFallBack = gInterfaceFallBack;
    s.commPort = gCommPort;
    s.commBaudIndex = gCommBaudIndex;
    s.commHandshake = gCommHandshake;
    s.gpibBoard = gGpibBoard;
    s.siclInterface = gSiclInterface;
    s.siclSession = gSiclSession;
    s.sourceAddress = gSourceAddress;
    s.ipAddress = gIpAddress;
    s.socketPort = gSocketPort;
    s.modelIndex = gModelIndex;
    s.modelName = gModelName;
    s.modelBaseName = gModelBaseName;
    s.serialNumber = gSerialNumber;
    s.firmwareRev = gFirmwareRev;
    s.firmwareBuild = gFirmwareBuild;
    s.idnModel = gIdnModel;
    s.series = gSeries;
    s.firmwareRevNum = gFirmwareRevNum;
    s.modelPhaseAngle = gModelPhaseAngle;
    // The snapshot array has 22 places, so OptionCount must not grow past that without widening
    // it.
    for (int i = 0; i < OptionCount; ++i) s.option[i] = gOption[i];
    s.acRegenAvail = gAcRegenAvail;
    s.dcRegenAvail = gDcRegenAvail;
    s.objects = SaveInterfaceObjects();
    return s;
}

void RestoreInterfaceState(const InterfaceSnapshot& s)
{
    gInterfaceType = s.interfaceType;
    gInterfaceFallBack = s.interfaceFallBack;
    gCommPort = s.commPort;
    gCommBaudIndex = s.commBaudIndex;
    gCommHandshake = s.commHandshake;
    gGpibBoard = s.gpibBoard;
    gSiclInterface = s.siclInterface;
    gSiclSession = s.siclSession;
    gSourceAddress = s.sourceAddress;
    gIpAddress = s.ipAddress;
    gSocketPort = s.socketPort;
    gModelIndex = s.modelIndex;
    gModelName = s.modelName;
    gModelBaseName = s.modelBaseName;
    gSerialNumber = s.serialNumber;
    gFirmwareRev = s.firmwareRev;
    gFirmwareBuild = s.firmwareBuild;
    gIdnModel = s.idnModel;
    gSeries = s.series;
    gFirmwareRevNum = s.firmwareRevNum;
    gModelPhaseAngle = s.modelPhaseAngle;
    for (int i = 0; i < OptionCount; ++i) gOption[i] = s.option[i];
    gAcRegenAvail = s.acRegenAvail;
    gDcRegenAvail = s.dcRegenAvail;

    RestoreInterfaceObjects(s.objects);
}

// Codes listed here override the model table: 16 gives 83.3 with no lookup, while 20 is looked up.
// A code without a table row returns the present gImax, so assigning the result then changes
// nothing.
float SimulatedPowerOnImax(int modelCode)
{
    switch (modelCode) {
    case 0: case 15: return 255;
    case 1: case 4: case 5: case 7: case 18: case 40: case 42: case 54: return 375;
    case 2: case 11: case 12: return 125;
    case 3: case 6: case 17: case 19: case 23: case 41: case 46: return 250;
    case 8: case 43: return 500;
    case 9: case 44: return 625;
    case 10: case 45: return 750;
    case 13: case 14: return 170;
    case 16: return 83.3f;
    case 26: case 27: case 28: return 229.2f;
    default: break;
    }
    const ModelRow* row = FindModelRow(modelCode);
    return row ? row->imax : gImax;
}

// The rows carry the addresses of the flags, not their values, so the caller sees each flag as it
// stands when it reaches that row. The dips window comes up twice, once after each of two table
// windows.
QList<HideStep> InterfaceChangeHideOrder()
{
    return {
        {"frmDO160Tables", &gDo160TablesLoaded},
        {"frmMS704_Tables", &gMs704TablesLoaded},
        {"frmABD010018Tables", &gAbdTablesLoaded},
        {"frmABD0100Dips", nullptr},
        {"frmABD_A350Tables", &gA350TablesLoaded},
        {"frmABD0100Dips", nullptr},
        {"frmAMD24_Tables", &gAmd24TablesLoaded},
        {"frmB787_Tables", &gB787TablesLoaded},
    };
}
