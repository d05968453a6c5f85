#pragma once
// The exchange and identification procedures that the main window's start-up and shutdown run, in one
// place. Each forwards to the instrument link.
#include <QList>
#include <QString>

namespace LinkBridge {

// Opens the interface and identifies the source; -1 with a message for the operator when no supported
// source answers. The two values may be changed by the identification.
int OpenAndIdentify(int interfaceType, int& first, int& second, QString& message);
// The interface clear of the first GPIB library.
void SendIFC(int board);
// Sets the model parameters from the model table.
void SetModelParameters(int& modelIndex);
// The phase mode of the model row (1: three- or split-phase), -1 when the code has no row.
int ModelRowPhaseMode(int modelIndex);   // 1 three-phase row, 0 single-phase row, -1 no row
void SendCommandNoCheck(int unitOffset, const QString& command);
QString QueryCommand(int unitOffset, const QString& query, int timeoutClass);
void Delay(int ms);
void ReadHardwareConfig(int modelIndex);
void ClampUserLimits();
void ReadSteadyState(int modelIndex);
// Opens the serial port again after identification closed it.
void OpenSerialPort();
// The serial port's line-error events since the last call (none when it is closed or keeps no counters).
QList<int> SerialLineEvents();
// Closes the serial port (the settings store's save does this).
void CloseSerialPort();
// Returns the source to local control on the interface in use ("SYST:LOC" on RS-232 and LAN, go-to-local
// on either GPIB library).
void ReturnToLocal();
// True when the system's code page is a double-byte one.
bool IsDoubleByteSystem();
// One value of an INI file beside the program (private-profile rules), or the default.
QString IniValue(const QString& fileName, const QString& section, const QString& key, const QString& def);
// Creates a folder when it is missing.
void EnsureFolder(const QString& path);

} // namespace LinkBridge
