// What comes on a line that owes replies: the replies cut apart (blocks by their header, lines by their line
// feed), the marker's answer looked for reply by reply as the way back in step reads what came after its
// marker, and a reply's end and text as the exchange takes them. The pieces put together are what came; an
// answer found is a whole marker answer of its settings; looking in two pieces, as it may come, finds the
// same answer at the same place.
#include "fuzzsupport.h"
#include "io/owedreply.h"
#include "io/replyread.h"

#include <cstdlib>

namespace {

// One look at `bytes` whole and one in two pieces (the first look's rest and the second piece): the same answer.
void LookBothWays(const QByteArray& bytes, int a, int b, qsizetype maxBlock)
{
    MarkerScan scan;
    const MarkerFind whole = FindMarkerAnswer(bytes, a, b, maxBlock, &scan);
    if (whole.consumed < 0 || whole.consumed > bytes.size()) std::abort();
    QByteArray joined;
    for (const QByteArray& unit : whole.before) {
        if (unit.isEmpty()) std::abort();
        joined += unit;
    }
    if (joined.size() > whole.consumed) std::abort();
    if (whole.found) {
        const QByteArray answer = bytes.mid(whole.answerAt, whole.consumed - whole.answerAt);
        if (!answer.endsWith('\n') || answer.left(answer.size() - 1).contains('\n')) std::abort();
        int enable = -1;
        if (!IsMarkerAnswer(answer, a, b, &enable) || enable != whole.enable) std::abort();
    } else if (scan.searched < 0) {
        std::abort();
    }
    const qsizetype half = bytes.size() / 2;
    MarkerScan again;
    const MarkerFind first = FindMarkerAnswer(bytes.left(half), a, b, maxBlock, &again);
    qsizetype answerAt = first.answerAt, consumed = first.consumed;
    bool found = first.found;
    if (!found) {
        const MarkerFind second = FindMarkerAnswer(bytes.mid(first.consumed), a, b, maxBlock, &again);
        found = second.found;
        answerAt = first.consumed + second.answerAt;
        consumed = first.consumed + second.consumed;
    }
    if (found != whole.found || (found && (answerAt != whole.answerAt || consumed != whole.consumed))) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    QByteArray joined;
    for (const QByteArray& unit : SplitReplies(bytes)) {
        if (unit.isEmpty()) std::abort();
        joined += unit;
    }
    if (joined != bytes) std::abort();
    for (const auto& [a, b] : {std::pair{0, 0}, std::pair{7, 42}, std::pair{255, 1}})
        for (const qsizetype maxBlock : {qsizetype(0), qsizetype(64)}) LookBothWays(bytes, a, b, maxBlock);
    // A reply's end as the exchange decides it, and its text: part of what came.
    for (const ReadEnd end : {ReadEnd::LineFeed, ReadEnd::End, ReadEnd::Full, ReadEnd::TimedOut, ReadEnd::Failed}) {
        const bool line = ReplyCameWhole(bytes, end, false);
        const bool block = ReplyCameWhole(bytes, end, true);
        if ((block && !line) || ((end == ReadEnd::Full || end == ReadEnd::TimedOut || end == ReadEnd::Failed) && line))
            std::abort();
    }
    const QByteArray text = ReplyLineText(bytes);
    if (!bytes.contains(text) || text.contains('\n')) std::abort();
    return 0;
}
