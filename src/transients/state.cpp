#include "transients/state.h"

void ResetTransientsState()
{
}
