#pragma once
// What the exchange's own files share of the one step (wirestep.cpp); it includes nothing above the step.
// Nothing outside src/io includes it.
#include "io/wirestep.h"

#include <QtGlobal>

namespace wire {

// The steps on the stack (a step's nested waits count as inside it), and the outermost steps begun.
extern int sSteps;
extern quint64 sStepSerial;
// The program's reset of the exchange: no step on the stack.
void ForgetSteps();
// Who owns the source for the code that runs now, as the guard sees it.
SourceOwnership Ownership();
// Whether ownership is lifted for the code that runs now (SourceOwnershipLifted at this wait depth).
bool OwnershipLiftedHere();
void ForgetOwnershipLift();
// For its lifetime the code that runs is another's than the code that lifted ownership, though it runs at its
// depth: a follow-up waiting for a step, a queued command's `done`.
class OthersCode {
public:
    OthersCode();
    ~OthersCode();
    OthersCode(const OthersCode&) = delete;
    OthersCode& operator=(const OthersCode&) = delete;

private:
    int mSaved;
};

} // namespace wire
