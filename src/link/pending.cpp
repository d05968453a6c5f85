#include "link/pending.h"

#include "link/globals.h"

#include <QLocale>

bool UsesNewSyntax()
{
    if (gModelIndex == 11 || gModelIndex == 12 || gModelIndex == 23) return true;
    return gFirmwareRevNum >= 4.0f;
}
QString QueryCommand(int, const QString&, int) { return {}; }
void SendCommandNoCheck(int, const QString&) {}
QString GetSourceErrors() { return {}; }
void WaitSeconds(float) {}
void Delay(float) {}
float ToSingle(const QString& text)
{
    bool ok = false;
    const float v = QLocale().toFloat(text.trimmed(), &ok);
    return ok ? v : 0;
}
QString FormatNumber(double value, const QString&) { return QString::number(value, 'f', 2); }
