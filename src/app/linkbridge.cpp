#include "app/linkbridge.h"

#include "link/globals.h"
#include "link/modeltable.h"
#include "platform/clock.h"

#include "link/conversions.h"
#include "link/programfiles.h"
#include "platform/inifile.h"

// Until the instrument link is in this build these stand in for it: every identification answers
// "no source" and every exchange sends nothing, as in simulation.
namespace LinkBridge {

int OpenAndIdentify(int, int&, int&, QString& message)
{
    message = QStringLiteral("No response to *IDN? query on the selected port.") + QStringLiteral("\r\n\r\n")
              + QStringLiteral("Program will default to simulation mode !");
    return -1;
}
void SendIFC(int) {}
void SetModelParameters(int& modelIndex)
{
    ::SetModelParameters(modelIndex);
}
int ModelRowPhaseMode(int modelIndex)
{
    const ModelRow* row = FindModelRow(modelIndex);
    return row ? row->phaseMode : -1;
}
void SendCommandNoCheck(int, const QString&) {}
QString QueryCommand(int, const QString&, int) { return {}; }
void Delay(int ms)
{
    WaitUntil([] { return false; }, ms);
}
void ReadHardwareConfig(int) {}
void ClampUserLimits() {}
void ReadSteadyState(int) {}
void OpenSerialPort() {}
void CloseSerialPort() {}
void ReturnToLocal() {}
bool IsDoubleByteSystem() { return ::IsDoubleByteSystem(); }
QString IniValue(const QString& fileName, const QString& section, const QString& key, const QString& def)
{
    return IniFile::ReadFrom(fileName, section, key, def);
}

void EnsureFolder(const QString& path)
{
    ::EnsureFolder(path);
}

} // namespace LinkBridge
