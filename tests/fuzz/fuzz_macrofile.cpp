// Macro files: one command or step per line.
#include "fuzzsupport.h"
#include "transients/macro_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    MacroFileText(ParseMacroFile(bytes));
    QStringList entries;
    QString error;
    ReadMacroFile(fuzz::WriteInputFile(bytes, QStringLiteral(".txt")), entries, error);
    return 0;
}
