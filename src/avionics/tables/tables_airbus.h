#pragma once
// What the Airbus test-table standards (AMD24, ABD0100.1.8 and the A350) share as code: how a step file's
// values become cell texts, and the three limits of the equipment under test that depend on its
// apparent power alone.
#include <QString>

// A step-file value as the step grid shows it, by its column's title: a "Dwell" column (this case) the
// leading number with four decimals (0.0000 when there is none); a column whose title holds "Slew" (any
// case) the leading number with four decimals when the value holds a point, else the value ("MAX");
// "Description" and "Comment" the value as it is; any other column the leading number with one decimal
// when the value holds a point, else the value. Numbers show the locale's decimal character.
QString AirbusStepCellFromFile(const QString& title, const QString& stored);
// Whether a column holds long text on several lines ("Description" and "Comment").
bool AirbusLongTextColumn(const QString& title);
inline constexpr int kAirbusLongTextLength = 1000;

// The largest allowed difference of the phase powers, VA: 200 x (va / 1000)^0.47.
float AirbusUnbalanceLimit(float va);
// The lowest allowed leading power factor: 0.2 below 20 VA, 0.95 above 600 VA, between them
// 0.05041458513001835 x va^0.46.
float AirbusPowerFactorLeadLimit(float va);
// The lagging limit (negative): -0.2 below 20 VA, -0.75 above 600 VA, between them
// -0.06217679005474379 x va^0.39.
float AirbusPowerFactorLagLimit(float va);
// The totals at which the Airbus power-factor limits (and AMD24's, of the same steps) change their rule.
inline constexpr float kAirbusPfLimitSteps[] = {20.0f, 600.0f};
