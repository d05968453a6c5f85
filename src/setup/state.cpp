#include "setup/state.h"

void ResetSetupState()
{
}
