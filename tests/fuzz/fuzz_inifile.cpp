// INI files beside the program (OEM information, correction factors, test library summaries) as they are
// read: the keys the program asks for, and the index of sections and keys against a reading of the file
// from the top for every name the file holds (and the same names in other letter cases). Its changes and
// saves are the target "inifilesave".
#include "fuzzsupport.h"
#include "shell/programfiles.h"
#include "topdownini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".ini"));
    const IniFile ini(path);
    ini.ReadString(QStringLiteral("OEM_Info"), QStringLiteral("Manufacturer"));
    ini.ReadInt(QStringLiteral("General"), QStringLiteral("Count"), 0);
    ReadHFVoltCalFactors(path);    // the correction-factor file
    ReadSummaryFileInfo(path);
    if (ini.Exists()) fuzz::CompareWithTopDown(ini, fuzz::Bytes(data, size));
    return 0;
}
