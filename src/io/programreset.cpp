#include "io/programreset.h"

#include "core/globals.h"
#include "io/exchange.h"
#include "platform/inputhold.h"

void ResetProgramState()
{
    ResetExchange();
    ResetGlobalState();
    ForgetKeptInput();
}
