#pragma once
// Stand-ins until the command exchange, the waits and the conversions land on this branch.
#include <QString>

bool UsesNewSyntax();
QString QueryCommand(int offset, const QString& query, int timeoutSeconds);
void SendCommandNoCheck(int offset, const QString& command);
QString GetSourceErrors();
void WaitSeconds(float seconds);
void Delay(float ms);
float ToSingle(const QString& text);
QString FormatNumber(double value, const QString& mask);
