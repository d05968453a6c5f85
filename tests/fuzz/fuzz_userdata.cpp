// User data files that go with a test setup (the compliance windows' and the sequencer's).
#include "compliance/services/testwindow.h"
#include "fuzzsupport.h"
#include "transients/seq_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".usr"));
    UserData user;
    ReadUserData(path, user);
    SeqUserData seq;
    QString error;
    ReadUserData(path, seq, &error);
    return 0;
}
