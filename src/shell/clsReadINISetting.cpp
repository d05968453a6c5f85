#include "shell/clsReadINISetting.h"

#include "platform/system/inifile.h"
#include "platform/events/msgbox.h"

namespace {
constexpr long long kIniReadError = -2147221504LL;   // the first application-defined error number
}

QString clsReadINISetting::ReadINISettings() const
{
    const QString value = IniFile(mIniName).ReadString(mSection, mKey);
    if (!value.isEmpty()) return value;
    const QString description = QStringLiteral("Error in reading .ini file setting");
    MsgBox(QStringLiteral("Error Number: %1\r\nError Description: %2").arg(kIniReadError).arg(description),
           vbCritical, description);
    return {};
}
