// Must not compile with KQZT_CASE 1: a step is made only by its admission (WireAdmission::Open). With
// KQZT_CASE 0 it makes its step the one way there is and compiles: the check builds both with the same
// flags, so the case fails for its own line and no other reason.
#include "io/wirestep.h"

void MakesAStep()
{
#if KQZT_CASE == 0
    const std::optional<WireStep> step = AdmitToWire(WirePurpose::WindowCode).Open();
#elif KQZT_CASE == 1
    const WireStep step(WirePurpose::WindowCode);
#endif
    (void)step;
}
