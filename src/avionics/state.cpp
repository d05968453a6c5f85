#include "avionics/state.h"

#include "avionics/firmware/state.h"

void ResetAvionicsState()
{
    ResetAvionicsFirmwareState();
}
