/*
 * Picks the syntax by model index, else by firmware 4.0 upward.
 */
#include "link/syntax_pending.h"

#include "link/globals.h"

bool UsesNewSyntax()
{
    if (gModelIndex == 11 || gModelIndex == 12 || gModelIndex == 23) return true;
    return gFirmwareRevNum >= 4.0f;
}
