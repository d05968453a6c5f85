#pragma once
// Stand-ins until the command exchange, the waits and the conversions land on this branch.
#include "link/conversions.h"
#include "link/waits.h"

#include <QString>

bool UsesNewSyntax();
QString QueryCommand(int offset, const QString& query, int timeoutSeconds);
void SendCommandNoCheck(int offset, const QString& command);
QString GetSourceErrors();
