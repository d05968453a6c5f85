#pragma once
// The A350 profile's own rules, for its tests: the test-frequency list of a revision, the entry and
// power group the window starts with, the switching-transients link rows, and its measurement and
// report parts.
#include "avionics/tables/profiles.h"

#include <QString>
#include <QStringList>

// "DC", "360_Hz" .. "880_Hz", "900_Hz" (16 entries); revision 3 (RevC) "DC" .. "800_Hz" (13).
QStringList A350FrequencyEntries(int revision);
// The entry for the source's frequency: "DC" in DC output, else R(f / 40) - 8, at least 1 and at most
// the last entry.
int A350StartFrequencyItem(float freq, bool dcOutput, int entryCount);
// LDC in DC; TCF or SCF at exactly 400 Hz, else TVF or SVF.
int A350StartGroup(bool dcOutput, bool threePhase, float freq, int voltRange);
// The first of the two link rows of a group; 0 for none.
int A350LinkFirstRow(int group);
// The link's text: empty under "ABD_A350_RevA".
QString A350LinkText(const QString& revisionItem);

const MeasProfile& A350MeasProfile();
// The A350 document report (the profile's `report`).
const TableReportProfile& A350ReportProfile();
