#pragma once
// The limits the Airbus test tables (AMD24, ABD0100.1.8, A350) share.

// The allowed difference between the largest and the smallest phase power of a total of `va` VA:
// 200 x (VA / 1000)^0.47, in VA.
float AirbusUnbalanceLimit(float va);
