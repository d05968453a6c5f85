// Must not compile: a step is made only by its admission (WireAdmission::Open).
#include "io/wirestep.h"

void MakesAStepWithoutAdmission()
{
    const WireStep step(WirePurpose::WindowCode);
    (void)step;
}
