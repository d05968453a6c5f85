#include "io/programreset.h"

#include "core/globals.h"
#include "io/exchange.h"

void ResetProgramState()
{
    ResetExchange();
    ResetGlobalState();
}
