#include "link/pending.h"

#include "link/globals.h"

bool UsesNewSyntax()
{
    if (gModelIndex == 11 || gModelIndex == 12 || gModelIndex == 23) return true;
    return gFirmwareRevNum >= 4.0f;
}
QString QueryCommand(int, const QString&, int) { return {}; }
void SendCommandNoCheck(int, const QString&) {}
QString GetSourceErrors() { return {}; }
