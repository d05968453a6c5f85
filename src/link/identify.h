#pragma once
// Opening the chosen interface and identifying the source on it.
#include "io/identifywire.h"

#include <QString>
#include <cstdint>

// Opens the interface (1 RS-232, 2 NI-488.2 GPIB, 3 SICL GPIB, 4 LAN), asks "*IDN?" and interprets the
// reply. Returns the model code (a table code, 100 for an unlisted source of the maker) or -1.
// `addressOrPort`: serial port number, GPIB address, or socket port. `boardOrBaudIndex`: baud-rate index
// (serial) or GPIB board (NI). `message`: on LAN the host address going in; the operator's message coming
// out ("Found: ..." or the failure text). Leaves GPIB and LAN open and closes the serial port.
int16_t OpenAndIdentify(int interfaceType, int addressOrPort, int boardOrBaudIndex, QString& message);
// "The source was not identified: <why>.": the identification refused (`why` from InterfaceTrafficRefusal).
QString NotIdentifiedText(const QString& why);
