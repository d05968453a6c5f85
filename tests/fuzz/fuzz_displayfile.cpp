// Display text files and the source's display replies.
#include "fuzzsupport.h"
#include "setup/display_logic.h"
#include "io/rawreply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray bytes = fuzz::Bytes(data, size);
    DisplayText boxes;
    QString error;
    ReadDisplayFile(fuzz::WriteInputFile(bytes, QStringLiteral(".dsp")), boxes, &error);
    const QString reply = QString::fromLatin1(bytes);
    DisplayLineFromReply(reply);
    const QueryAnswer answer = ReplyAnswer(QStringLiteral("disp:mode?"), reply);
    DisplayStateFromReply(answer.State());
    DisplayModeFromReply(answer.State());
    return 0;
}
