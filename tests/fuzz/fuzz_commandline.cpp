// The program's command line: the arguments (split at NUL bytes, as the system hands them over, each
// decoded as the system's own text) read into the setup file and the "/O" window word; the word checked
// against the words it takes.
#include "app/shellrules.h"
#include "fuzzsupport.h"

#include <QStringList>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QStringList args;
    for (const QByteArray& a : fuzz::Bytes(data, size).split('\0')) args << QString::fromLocal8Bit(a);
    const CommandLine cl = ParseCommandLine(args);
    // The setup file is trimmed and unquoted.
    if (cl.setupFile != cl.setupFile.trimmed()) std::abort();
    // Nothing made up: the file name is what the arguments said.
    if (!args.join(u' ').contains(cl.setupFile)) std::abort();
    // The word: only after "/O", in upper case, with no blank before it.
    bool optionGiven = false;
    for (const QString& a : args)
        if (a.startsWith(QLatin1String("/O"), Qt::CaseInsensitive) && a.indexOf(u'/', 1) < 0) optionGiven = true;
    if (cl.hasOption != optionGiven) std::abort();
    if (!cl.hasOption && !cl.optionWord.isEmpty()) std::abort();
    if (cl.optionWord != cl.optionWord.toUpper() || cl.optionWord.startsWith(u' ')) std::abort();
    if (!OptionWords().contains(cl.optionWord) && !UnknownOptionMessage(cl.optionWord).contains(cl.optionWord)) std::abort();
    return 0;
}
