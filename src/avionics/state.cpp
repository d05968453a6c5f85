/*
 * Restores the avionics defaults by calling the firmware, switching and tables resets.
 */
#include "avionics/state.h"

#include "avionics/firmware/state.h"
#include "avionics/switching/state.h"
#include "avionics/tables/state.h"

void ResetAvionicsState()
{
    ResetAvionicsFirmwareState();
    ResetAvionicsSwitchingState();
    ResetAvionicsTablesState();
}
