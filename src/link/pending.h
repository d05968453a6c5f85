#pragma once
// Stand-ins until the command exchange lands on this branch. The waits and the conversions are the
// real ones.
#include "link/waits.h"

#include <QString>

bool UsesNewSyntax();
QString QueryCommand(int offset, const QString& query, int timeoutSeconds);
void SendCommandNoCheck(int offset, const QString& command);
QString GetSourceErrors();
// Defined with the conversions (declared here so that this header does not bring their number reader).
float ToSingle(const QString& text);
QString FormatNumber(double value, const QString& mask);
