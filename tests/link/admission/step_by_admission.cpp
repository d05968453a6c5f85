// Compiles: the one way to hold a step, the admission's. The check beside it builds both with the same flags.
#include "io/wirestep.h"

void MakesAStepByAdmission()
{
    const std::optional<WireStep> step = AdmitToWire(WirePurpose::WindowCode).Open();
    (void)step;
}
