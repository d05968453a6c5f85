#include "avionics/ripple/windows.h"

#include "avionics/ripple/frmDCRipple.h"
#include "shell/forms.h"
#include "shell/help.h"

namespace {

Forms::Opener ModalOpener(RippleKind kind)
{
    return [kind](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        frmDCRipple w(kind, r.owner);
        // A fixed dialog opens centred on the window that asked for it (which need not own it).
        if (RippleProfileFor(kind).fixedDialog) CenterOnOwner(&w, r.placeOver());
        w.exec();
    };
}

} // namespace

void RegisterRippleWindows()
{
    // Modal whatever the request says; each opening starts afresh (downloads, saved output mode).
    for (RippleKind kind : {RippleKind::Do160, RippleKind::Amd24, RippleKind::B787})
        Forms::Register(QLatin1String(RippleProfileFor(kind).window), ModalOpener(kind));
}
