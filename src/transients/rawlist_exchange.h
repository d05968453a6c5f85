#pragma once
// The raw list controller's exchanges with the source: sending a command sequence and reading the
// lists and the list count back. Commands go with SendCommandNoCheck and queries with QueryCommand
// (address offset 0, 2 s); in simulation nothing is sent and every query reads empty.
#include "transients/rawlist_logic.h"

// Sends the commands in order.
void SendListCommands(const QStringList& commands);
// One list from the source into the table: ":points?" and, when above 0, the points; the count (row 0)
// becomes the number of points stored, 0 when the source has none (the points then stay as they were).
void ReadSourceList(ListData& data, int list, const RawListContext& ctx);
// Every list that applies, in the order that keeps each slew and function query right after the
// voltage query that selected its phase.
void ReadSourceLists(ListData& data, const RawListContext& ctx);
// The text for the repeat box from "list:coun?" ("1" without a reply).
QString ReadRepeatCount();
