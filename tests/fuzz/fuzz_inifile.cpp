// INI files beside the program (OEM information, correction factors, test library summaries); and the
// section index kept in step with the lines: after keys and sections are added and removed, what the
// file says in memory is what its saved form says when read again.
#include "fuzzsupport.h"
#include "link/programfiles.h"
#include "platform/inifile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".ini"));
    IniFile ini(path);
    ini.ReadString(QStringLiteral("OEM_Info"), QStringLiteral("Manufacturer"));
    ini.ReadInt(QStringLiteral("General"), QStringLiteral("Count"), 0);
    ReadHFVoltCalFactors(path);    // the correction-factor file
    ReadSummaryFileInfo(path);

    const QStringList sections = ini.SectionNames();
    if (!sections.isEmpty()) {
        ini.WriteString(sections.first(), QStringLiteral("FuzzKey"), QStringLiteral("1"));
        ini.DeleteSection(sections.last());
        const QStringList keys = ini.KeyNames(sections.first());
        if (!keys.isEmpty()) ini.DeleteKey(sections.first(), keys.first());
    }
    ini.WriteString(QStringLiteral("FuzzSection"), QStringLiteral("k"), QStringLiteral("v"));
    if (!ini.Save()) return 0;
    const IniFile back(path);
    QStringList names = back.SectionNames() + ini.SectionNames() + sections;
    names << QStringLiteral("FuzzSection");
    for (const QString& section : names) {
        if (ini.HasSection(section) != back.HasSection(section)) std::abort();
        for (const QString& key : back.KeyNames(section) + ini.KeyNames(section))
            if (ini.Value(section, key) != back.Value(section, key)) std::abort();
    }
    return 0;
}
