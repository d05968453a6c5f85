// INI files beside the program (OEM information, correction factors, test library summaries).
#include "fuzzsupport.h"
#include "link/programfiles.h"
#include "platform/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".ini"));
    IniFile ini(path);
    ini.ReadString(QStringLiteral("OEM_Info"), QStringLiteral("Manufacturer"));
    ini.ReadInt(QStringLiteral("General"), QStringLiteral("Count"), 0);
    ReadHFVoltCalFactors(path);    // the correction-factor file
    ReadSummaryFileInfo(path);
    return 0;
}
