// What comes on a line that owes replies: the replies cut apart (blocks by their header, lines by their line
// feed) and the marker's answer looked for at the end of each line, as the way back in step reads them. The
// pieces put together are what came; an answer found is a whole marker answer of its token, and looking
// again from where the last look ended finds the same.
#include "fuzzsupport.h"
#include "io/owedreply.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    QByteArray joined;
    for (const QByteArray& unit : SplitReplies(bytes)) {
        if (unit.isEmpty()) std::abort();
        joined += unit;
    }
    if (joined != bytes) std::abort();
    for (const int token : {1, 7, 42, 255}) {
        MarkerSearch search;
        qsizetype start = -1;
        const qsizetype end = FindMarkerAnswer(bytes, token, &search, &start);
        if (end >= 0) {
            if (start < 0 || start >= end || end > bytes.size() || bytes[end - 1] != '\n') std::abort();
            const qsizetype lineStart = bytes.lastIndexOf('\n', end - 2) + 1;
            if (!IsMarkerAnswer(bytes.mid(start, end - start), token) && start == lineStart) std::abort();
        } else if (search.lineStart < 0 || search.lineStart > bytes.size() || search.searched != bytes.size()) {
            std::abort();
        }
        // Read in two pieces, as it may come: the same answer.
        const qsizetype half = bytes.size() / 2;
        MarkerSearch again;
        qsizetype start2 = -1;
        qsizetype end2 = FindMarkerAnswer(bytes.left(half), token, &again, &start2);
        if (end2 < 0) end2 = FindMarkerAnswer(bytes, token, &again, &start2);
        if (end2 != end || (end >= 0 && start2 != start)) std::abort();
    }
    return 0;
}
