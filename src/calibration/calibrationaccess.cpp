#include "calibration/calibrationaccess.h"

#include "core/globals.h"
#include "link/predicates.h"
#include "platform/events/msgbox.h"

namespace {
// The calibration access password (lower case; the entry is compared after turning it to lower case).
const QString kCalibrationPassword = QStringLiteral("vex_gate");
} // namespace

bool CheckCalibrationPassword()
{
    if (!SourceConnected()) return true;
    const QString entry = InputBox(QStringLiteral("Please enter the Authorization Password\r"
                                                  "to gain access to this capability."),
                                   QStringLiteral("Authorized User Password Verification"), QString());
    return entry.toLower() == kCalibrationPassword;
}
