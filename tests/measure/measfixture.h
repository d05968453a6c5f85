#pragma once
// Set-up of the measurement tests: the set-up tests' fixture, the measurement state reset, a repeatable
// random sequence and the standard log's comment.
#include "measure/state.h"
#include "platform/rnd.h"
#include "setup/setupfixture.h"

class MeasFixture : public SetupFixture {
protected:
    void SetUp() override
    {
        SetupFixture::SetUp();
        ResetMeasureState();
        gFreq = 60;
        gLogSettings[0].AsciiStamp = 1;
        gLogSettings[0].Comment = QStringLiteral("Korvanth Corporation. KQ GUI");
        SeedRnd(1);
    }
};
