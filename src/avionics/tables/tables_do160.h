#pragma once
// What the RTCA DO-160 test tables have of their own: the report titles of the power groups, the test
// frequencies and the measurement sweep over them, and the start entry and start group of the window.
// The profile (profile_do160.cpp) points the engine at these.
#include "avionics/tables/profiles.h"
#include "avionics/tables/tables_measprofile.h"

#include <QList>
#include <QString>

struct TableReportProfile;

// The DO-160 power groups: 0..5 AC ("ACF115" .. "AWF230"), 6..13 DC ("ADC28" .. "DDC135").
inline constexpr int kDo160GroupCount = 14;

// The report title of a power group ("A(CF) 115V" .. "D DC 135VDC"); "" for any other index.
QString Do160PowerGroupTitle(int group);

// The list index of a frequency: 0 in DC output; 1 below 360 Hz, the last above 800 Hz, otherwise
// R(f / 50) - 6 (halves to even).
int Do160MatchFrequencyIndex(const MeasProfile& m, float freq, bool dcOutput);
// The entry the window starts with: "DC" in DC output, otherwise R(f / 50) - 6 held to 1..10.
int Do160StartFrequencyEntry(float freq, bool dcOutput);
// The list indexes a group's acquisition run measures: the wide-frequency groups (4, 5) every AC entry,
// 360 to 800 Hz; the narrow-frequency groups (2, 3) the entries of their category, 360 to 650 Hz; the
// others none (one pass at the selected entry).
QList<int> Do160SweepEntries(int group, int entryCount);
// The group the window starts with: DC output 6; above 400 Hz 4 (5 in a high range); else 0 (1 in a high
// range).
int Do160StartGroup(bool dcOutput, float freq, int voltRange);

const MeasProfile& Do160MeasProfile();
const TableReportProfile& Do160ReportProfile();
