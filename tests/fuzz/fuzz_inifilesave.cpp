// INI files beside the program, changed and saved: the index kept in step with the lines: after keys and
// sections are added and removed, what the file says in memory is what its saved form says when read
// again, and what a reading from the top of the saved form says; a save never writes a file its reader
// refuses (one at the reader's size bound, grown by the writes, stays as it was). The reading alone is the
// target "inifile".
#include "fuzzsupport.h"
#include "topdownini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".ini"));
    IniFile ini(path);
    const QStringList sections = ini.SectionNames();
    if (!sections.isEmpty()) {
        ini.WriteString(sections.first(), QStringLiteral("FuzzKey"), QStringLiteral("1"));
        ini.DeleteSection(sections.last());
        const QStringList keys = ini.KeyNames(sections.first());
        if (!keys.isEmpty()) ini.DeleteKey(sections.first(), keys.first());
    }
    ini.WriteString(QStringLiteral("FuzzSection"), QStringLiteral("k"), QStringLiteral("v"));
    // Lines added at the end of the last section; a key whose name would read as a header is refused.
    ini.WriteString(QStringLiteral("FuzzSection"), QStringLiteral("k2"), QStringLiteral("v2"));
    if (ini.WriteString(QStringLiteral("FuzzSection"), QStringLiteral("[Fuzz"), QStringLiteral("v3"))) std::abort();
    QString error;
    if (ini.Save(&error)) std::abort();   // the refused key is never saved as a success
    if (ini.IsModified()) {
        // Not written (the file would grow past what its reader takes, or could not be read): it stays as
        // it was.
        if (fuzz::FileBytes(path) != fuzz::Bytes(data, size)) std::abort();
        return 0;
    }
    if (!error.contains(QStringLiteral("\"[Fuzz\""))) std::abort();
    const IniFile back(path);
    // A saved file is always one its reader reads.
    if (!back.Exists() || !back.Refusal().isEmpty()) std::abort();
    QStringList names = back.SectionNames() + ini.SectionNames() + sections;
    names << QStringLiteral("FuzzSection");
    for (const QString& section : names) {
        if (ini.HasSection(section) != back.HasSection(section)) std::abort();
        for (const QString& key : back.KeyNames(section) + ini.KeyNames(section))
            if (ini.Value(section, key) != back.Value(section, key)) std::abort();
    }
    fuzz::CompareWithTopDown(ini, fuzz::FileBytes(path));
    return 0;
}
