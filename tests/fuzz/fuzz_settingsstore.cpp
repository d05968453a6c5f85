// The per-user settings store, which other programs or an editor may have changed.
#include "fuzzsupport.h"
#include "app/settingsstore.h"

#include <QSettings>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".ini"));
    QSettings store(path, QSettings::IniFormat);
    SettingsStore::Load(store, {QStringLiteral("Korvanth"), QStringLiteral("/tmp")});
    return 0;
}
