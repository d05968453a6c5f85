// Clamping the operator's user limits to the model limits.
#include "core/globals.h"
#include "link/hwconfig.h"

#include <gtest/gtest.h>

TEST(ClampUserLimits, EachRowAgainstItsLimit)
{
    gFreqMin = 16;
    gFreqMax = 905;
    gVacLowMax = 150;
    gVacHighMax = 300;
    gVacOptMax = 400;
    gUserLimits = {1000, 10, 301, 151, 401, 201, -450, -250, 401};
    ClampUserLimits();
    const std::array<float, 9> expected{905, 16, 300, 150, 400, 200, -400, -200, 400};
    EXPECT_EQ(gUserLimits, expected);

    gUserLimits = {15, 906, -1, -1, -1, -1, 300, 150, -1};
    ClampUserLimits();
    const std::array<float, 9> expected2{905, 16, 300, 150, 400, 200, 300, 150, 400};
    EXPECT_EQ(gUserLimits, expected2);

    // Values within the limits, and the limits themselves, stay.
    gUserLimits = {905, 16, 300, 150, 400, 200, -400, -200, 0};
    const auto before = gUserLimits;
    ClampUserLimits();
    EXPECT_EQ(gUserLimits, before);

    // A model without the optional range: the optional limit goes to 0.
    gVacOptMax = 0;
    gUserLimits[8] = 400;
    ClampUserLimits();
    EXPECT_EQ(gUserLimits[8], 0.0f);
}
