#include "waveforms/windows.h"

#include "link/forms.h"
#include "waveforms/frmHarmgen.h"

void RegisterWaveformsWindows()
{
    Forms::Register(QStringLiteral("frmHarmgen"), [](const Forms::Request& request) { ShowHarmgen(request.owner); });
}
