#include "app/hiddenwindows.h"

#include "link/forms.h"
#include "link/globals.h"

namespace HiddenWindows {

namespace {
ModelsState gModels;
ConfigState gConfig;
} // namespace

ModelsState& frmModels()
{
    gModels.loaded = true;
    return gModels;
}

void SelectModelButton(int modelCode)
{
    frmModels().selectedModel = modelCode;
}

ConfigState& frmConfig()
{
    if (!gConfig.loaded) {
        gConfig.loaded = true;
        for (int i = 0; i < OptionCount; ++i) gConfig.chkOption[i] = gOption[i] == 1;
    }
    return gConfig;
}

int ConfigOption(int index)
{
    if (const auto v = Forms::ReadCheckBox(QStringLiteral("frmConfig.chkOption(%1)").arg(index))) return *v;
    return (index >= 0 && index < OptionCount && frmConfig().chkOption[index]) ? 1 : 0;
}

void UnloadConfig()
{
    gConfig = {};
}

void Reset()
{
    gModels = {};
    gConfig = {};
}

} // namespace HiddenWindows
