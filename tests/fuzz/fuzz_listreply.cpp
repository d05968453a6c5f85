// The source's list replies ("list:volt?", "list:func?", "list:coun?", ...).
#include "fuzzsupport.h"
#include "transients/rawlist_logic.h"
#include "io/rawreply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QueryAnswer reply = ReplyAnswer(QStringLiteral("list:volt?"), fuzz::Latin1(data, size));
    static ListData lists;
    ClearListData(lists);
    for (int list = 0; list <= kRawLists + 1; ++list) ParseListReply(lists, list, reply);
    RepeatCountText(reply.Reading());
    return 0;
}
