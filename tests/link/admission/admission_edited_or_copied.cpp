// Must not compile with any KQZT_CASE but 0: an admission is read, never edited, moved, never copied, and
// opened once, taking it. With KQZT_CASE 0 it reads the decision and opens the one step, and compiles: the
// check builds every case with the same flags, so each fails for its own lines and no other reason.
#include "io/wirestep.h"

#include <utility>

void UsesAnAdmission()
{
    WireAdmission admitted = AdmitToWire(WirePurpose::WindowCode);
#if KQZT_CASE == 0
    const bool goes = admitted.Goes() && !admitted.Released() && admitted.Refusal().isEmpty() &&
                      admitted.Purpose() == WirePurpose::WindowCode;
    const std::optional<WireStep> step = std::move(admitted).Open();
    (void)goes;
    (void)step;
#elif KQZT_CASE == 1
    // The refusal cleared, to open the step under another window's run.
    admitted.refusal.clear();
#elif KQZT_CASE == 2
    // The release forgotten.
    admitted.released = false;
#elif KQZT_CASE == 3
    // A copy kept, to open a second step with it.
    const WireAdmission copy = admitted;
    (void)copy;
#elif KQZT_CASE == 4
    // Another decision written over it.
    admitted = AdmitToWire(WirePurpose::OperatorOpen);
#elif KQZT_CASE == 5
    // Opened without giving it up, to open it again.
    const std::optional<WireStep> step = admitted.Open();
    (void)step;
#endif
}
