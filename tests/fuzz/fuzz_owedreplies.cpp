// What comes on a line that owes replies: the replies cut apart (blocks by their header, lines by their line
// feed), the marker's answer looked for reply by reply as the way back in step reads what came on the link,
// and a reply's end and text as the exchange takes them. The pieces put together are what came; what is
// handed back as dropped stands in order inside what was looked at, and what is left to look at again is at
// most a reply line or a block; an answer found is a whole marker answer of its settings; looking in two
// pieces, as it may come, finds the same answer at the same place.
#include "fuzzsupport.h"
#include "io/owedreply.h"
#include "io/replyread.h"

#include <cstdlib>

namespace {

// One look at `bytes` whole and one in two pieces (the first look's rest and the second piece): the same answer.
void LookBothWays(const QByteArray& bytes, const MarkerSettings* settings, qsizetype maxBlock)
{
    MarkerScan scan;
    const MarkerFind whole = FindMarkerAnswer(bytes, settings, maxBlock, &scan);
    if (whole.consumed < 0 || whole.consumed > bytes.size()) std::abort();
    qsizetype end = 0;
    for (const MarkerUnit& unit : whole.before) {
        if (unit.size <= 0 || unit.at < end || unit.at + unit.size > whole.consumed) std::abort();
        // A piece of a line longer than any reply begins only past a reply's length.
        if (!unit.reply && unit.first && unit.size <= kMaxReplyLine) std::abort();
        end = unit.at + unit.size;
    }
    if (whole.found) {
        if (!settings) std::abort();
        const QByteArray answer = bytes.mid(whole.answerAt, whole.consumed - whole.answerAt);
        if (!answer.endsWith('\n') || answer.left(answer.size() - 1).contains('\n')) std::abort();
        int enable = -1;
        if (!IsMarkerAnswer(answer, *settings, &enable) || enable != whole.enable) std::abort();
    } else if (scan.searched < 0 || bytes.size() - whole.consumed > qMax(kMaxReplyLine + 1, maxBlock)) {
        std::abort();
    }
    const qsizetype half = bytes.size() / 2;
    MarkerScan again;
    const MarkerFind first = FindMarkerAnswer(bytes.left(half), settings, maxBlock, &again);
    qsizetype answerAt = first.answerAt, consumed = first.consumed;
    bool found = first.found;
    if (!found) {
        const MarkerFind second = FindMarkerAnswer(bytes.mid(first.consumed), settings, maxBlock, &again);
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
    const MarkerSettings settings[] = {{0, 0, 0}, {7, 42, 129}, {255, 1, 4}};
    for (const qsizetype maxBlock : {qsizetype(0), qsizetype(64)}) {
        LookBothWays(bytes, nullptr, maxBlock);
        for (const MarkerSettings& s : settings) LookBothWays(bytes, &s, maxBlock);
    }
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
