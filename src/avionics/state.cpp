#include "avionics/state.h"

void ResetAvionicsState()
{
}
