/*
 * Keeps one model for each of the two set-up windows and loads it on first access. Unloading
 * resets the model, so the next access runs the load step again.
 */
#include "setup/setupforms.h"

#include "shell/forms.h"

namespace Forms {

namespace {
ConfigModel& ConfigStore()
{
    static ConfigModel model;
    return model;
}
ModelsModel& ModelsStore()
{
    static ModelsModel model;
    return model;
}
} // namespace

ConfigModel& frmConfig()
{
    ConfigModel& m = ConfigStore();
    if (!m.loaded) LoadConfigModel(m);
    return m;
}

bool frmConfigLoaded() { return ConfigStore().loaded; }

// The object is overwritten in place, so references obtained earlier stay valid but now see an
// unloaded model.
void UnloadConfig() { ConfigStore() = ConfigModel{}; }

int ConfigOption(int index)
{
    if (const auto v = ReadCheckBox(QStringLiteral("frmConfig.chkOption(%1)").arg(index))) return *v;
    // Checked before frmConfig(), so a bad index does not load the window.
    if (index < 0 || index >= OptionCount) return 0;
    return frmConfig().optionChecked[index] ? 1 : 0;
}

ModelsModel& frmModels()
{
    ModelsModel& m = ModelsStore();
    if (!m.loaded) LoadModelsModel(m);
    return m;
}

bool frmModelsLoaded() { return ModelsStore().loaded; }

void UnloadModels() { ModelsStore() = ModelsModel{}; }

void SelectModelButton(int modelCode)
{
    ModelsModel& m = frmModels();
    // A code without a button, such as 35, keeps the previous selection.
    if (HasModelButton(modelCode)) m.selected = modelCode;
}

void ResetSetupForms()
{
    UnloadConfig();
    UnloadModels();
}

} // namespace Forms
