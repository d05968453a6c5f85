#include "platform/events/modalguard.h"

#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"

namespace {

ModalLoopGuard& InstalledGuard()
{
    static ModalLoopGuard guard;
    return guard;
}

int gLoopsRefused = 0;
bool gLoopsRunOffscreen = false;

} // namespace

void SetModalLoopGuard(ModalLoopGuard guard) { InstalledGuard() = std::move(guard); }

bool ModalLoopHeldOff(ModalLoop kind)
{
    if (!InstalledGuard()) return false;
    const ModalLoopGuard guard = InstalledGuard();   // a copy: the guard may let a window go
    if (!guard(kind)) return false;
    if (kind != ModalLoop::Inform) ++gLoopsRefused;
    return true;
}

int ModalLoopsRefused() { return gLoopsRefused; }

void ThrowDialogCancelled(int refusedBefore)
{
    if (gLoopsRefused != refusedBefore) throw DialogRefusedError();
    throw PlatformError(32755, QStringLiteral("Cancel was selected."));
}

int RefusedQuestionAnswer(int style)
{
    switch (style & 7) {
    case vbOKCancel:
    case vbYesNoCancel:
    case vbRetryCancel: return vbCancel;
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNo: return vbNo;
    default: return vbOK;
    }
}

void SetModalLoopsRunOffscreen(bool run) { gLoopsRunOffscreen = run; }
bool ModalLoopsRunOffscreen() { return gLoopsRunOffscreen; }
