#include "waveforms/settings.h"

#include "waveforms/state.h"

#include <QDir>

void AddWaveformsSettingsRows(SettingsStore::Table& t)
{
    using namespace SettingsStore;
    AddText(t, QStringLiteral("DiskLibrary"), QStringLiteral("DefaultDirectory"), &gWaveLibDir,
            [](const LoadContext& c) { return QDir(c.programFolder).filePath(QStringLiteral("Waveform Library")); });
}
