#include "avionics/firmware/windows.h"

#include "avionics/firmware/frmFirmwareMode.h"
#include "shell/forms.h"

namespace {

Forms::Opener ModalOpener(FirmwareKind kind)
{
    return [kind](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        frmFirmwareMode w(kind, r.owner);
        w.exec();
    };
}

} // namespace

void RegisterFirmwareWindows()
{
    // Both panels are modal whatever the request says; each opening starts afresh.
    Forms::Register(QStringLiteral("frmRTCA"), ModalOpener(FirmwareKind::Do160));
    Forms::Register(QStringLiteral("frmMil704"), ModalOpener(FirmwareKind::Mil704));
}
