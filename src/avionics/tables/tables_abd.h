#pragma once
// What is the Airbus ABD0100.1.8 test tables' own: the names of its test frequencies, the section of its
// distortion limits, and its measurement profile (profile_abd.cpp).
#include "avionics/tables/tables_measprofile.h"

#include <QString>

// "DC" for index 0, else the frequency index x 40 + 320 and "_Hz" ("360_Hz" .. "800_Hz" for the list's
// entries 1 to 12; any other index by the same rule).
QString AbdFrequencySuffix(int index);
// The limits section of a limits table: "TABLE_" and the letter of code 65 + the table number (the
// window reads table 0 in DC output, "TABLE_A"; 5 single-phase, "TABLE_F"; 6 three-phase, "TABLE_G").
QString AbdDistortionSection(int set);
// The ABD0100.1.8 measurement profile.
const MeasProfile& AbdMeasProfile();
