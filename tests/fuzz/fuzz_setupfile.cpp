// Setup files (".set") as an operator may bring them from anywhere.
#include "fuzzsupport.h"
#include "app/setupfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = fuzz::Bytes(data, size);
    SetupFileData setup;
    QString error;
    if (ParseSetupFile(text, &setup, &error)) FormatSetupFile(setup);
    int model = 0;
    ParseSetupFileModel(text, &model, &error);
    return 0;
}
