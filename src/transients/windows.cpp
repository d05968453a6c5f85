#include "transients/windows.h"

#include "link/forms.h"
#include "transients/frmMacro.h"

void RegisterTransientsWindows()
{
    Forms::Register(QStringLiteral("frmMacro"), [](const Forms::Request& request) { ShowMacro(request.owner); });
}
