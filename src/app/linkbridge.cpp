#include "app/linkbridge.h"

#include "link/globals.h"
#include "link/modeltable.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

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
bool IsDoubleByteSystem() { return false; }
QString IniValue(const QString& fileName, const QString& section, const QString& key, const QString& def)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return def;
    QTextStream in(&f);
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (inSection && eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed().left(254);
    }
    return def;
}

void EnsureFolder(const QString& path)
{
    QDir().mkpath(path);
}

} // namespace LinkBridge
