#include "io/programreset.h"

#include "core/globals.h"
#include "io/exchange.h"
#include "platform/events/inputhold.h"

void ResetProgramState()
{
    ResetExchange();
    ResetGlobalState();
    ForgetKeptInput();
}
