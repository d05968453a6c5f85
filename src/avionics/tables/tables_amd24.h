#pragma once
// What is the Airbus AMD24 test tables' own: the nine test frequencies, their index of a frequency, the
// power-factor limits bound to the revision, and the profile's measurement and report parts.
#include "avionics/tables/tables_measprofile.h"

#include <span>

struct TableReportProfile;

// "DC", "390_Hz", "400_Hz" .. "600_Hz" (steps of 40 Hz), "620_Hz".
std::span<const TestFrequency> Amd24Frequencies();
// 0 in DC output; 1 up to 390 Hz; the last entry above 600 Hz; else R(f / 40) - 8.
int Amd24MatchFrequencyIndex(const MeasProfile& m, float freq, bool dcOutput);
// The power-factor limits of a total of `in.va` VA; 0 for a revision index outside 0..2.
float Amd24PowerFactorLeadLimit(const PfLimitInput& in);
float Amd24PowerFactorLagLimit(const PfLimitInput& in);

const MeasProfile& Amd24MeasProfile();
const TableReportProfile& Amd24ReportProfile();
