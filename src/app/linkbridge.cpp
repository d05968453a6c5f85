#include "app/linkbridge.h"

#include "link/conversions.h"
#include "link/globals.h"
#include "link/hwconfig.h"
#include "link/identify.h"
#include "link/lantransport.h"
#include "link/modeltable.h"
#include "link/exchange.h"
#include "link/waits.h"
#include "link/programfiles.h"
#include "link/serialtransport.h"
#include "link/steadystate.h"
#include "link/transports.h"
#include "platform/gpib/gpib.h"
#include "platform/inifile.h"

namespace LinkBridge {

int OpenAndIdentify(int interfaceType, int& first, int& second, QString& message)
{
    return ::OpenAndIdentify(interfaceType, first, second, message);
}

void SendIFC(int board)
{
    ::SendIFC(board);
}

void SetModelParameters(int& modelIndex)
{
    ::SetModelParameters(modelIndex);
}

int ModelRowPhaseMode(int modelIndex)
{
    const ModelRow* row = FindModelRow(modelIndex);
    return row ? row->phaseMode : -1;
}

void SendCommandNoCheck(int unitOffset, const QString& command)
{
    ::SendCommandNoCheck(unitOffset, command);
}

QString QueryCommand(int unitOffset, const QString& query, int timeoutClass)
{
    return ::QueryCommand(unitOffset, query, timeoutClass);
}

void Delay(int ms)
{
    ::Delay(float(ms));
}

void ReadHardwareConfig(int modelIndex)
{
    ::ReadHardwareConfig(modelIndex);
}

void ClampUserLimits()
{
    ::ClampUserLimits();
}

void ReadSteadyState(int modelIndex)
{
    ::ReadSteadyState(modelIndex);
}

void OpenSerialPort()
{
    if (!Comm1().IsOpen()) Comm1().Open();
}

QList<int> SerialLineEvents() { return Comm1().PollLineEvents(); }

void CloseSerialPort()
{
    if (Comm1().IsOpen()) Comm1().Close();
}

void ReturnToLocal()
{
    switch (gInterfaceType) {
    case InterfaceRs232: RS232Write(QStringLiteral("SYST:LOC")); break;
    case InterfaceNiGpib: EnableLocal(gGpibBoard, {gSourceAddress, Gpib::NOADDR}); break;
    case InterfaceSiclGpib: ilocal(gSiclSession); break;
    case InterfaceLan: LanSend(Winsock1(), QStringLiteral("SYST:LOC")); break;
    default: break;
    }
}

bool IsDoubleByteSystem()
{
    return ::IsDoubleByteSystem();
}

QString IniValue(const QString& fileName, const QString& section, const QString& key, const QString& def)
{
    return IniFile::ReadFrom(fileName, section, key, def);
}

void EnsureFolder(const QString& path)
{
    ::EnsureFolder(path);
}

} // namespace LinkBridge
