#pragma once
// The limits the Airbus test-table windows share: the allowed unbalance of the phase powers and the
// lowest leading and lagging power factor, each a function of the total apparent power of the phases.
// They compute in double precision and give single-precision values; none depends on the revision.

// 200 x (VA / 1000)^0.47, VA.
float AirbusUnbalanceLimit(float va);
// 0.2 below 20 VA, 0.95 above 600 VA, else 0.05041458513001835 x VA^0.46.
float AirbusPowerFactorLeadLimit(float va);
// -0.2 below 20 VA, -0.75 above 600 VA, else -0.06217679005474379 x VA^0.39.
float AirbusPowerFactorLagLimit(float va);
