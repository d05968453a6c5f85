// Firmware-mode setup files (".160", ".704") as an operator may bring them from anywhere.
#include "fuzzsupport.h"
#include "avionics/firmware/firmware_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".160"));
    for (FirmwareKind kind : {FirmwareKind::Do160, FirmwareKind::Mil704}) {
        const FirmwareProfile& p = FirmwareProfileFor(kind);
        QStringList keys;
        for (const BoxLook& l : BoxLooks(p, PanelConditions{})) keys << l.caption;
        FirmwareSetup setup;
        QString error;
        ReadFirmwareSetup(p, path, keys, setup, &error);
    }
    return 0;
}
