#include "io/owedreply.h"

#include "io/busmonitor.h"
#include "core/globals.h"
#include "io/lostlink.h"
#include "io/replyread.h"
#include "io/retry.h"
#include "io/streamtransport.h"
#include "io/transportsteps.h"
#include "platform/events/clock.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <map>

namespace {

// How much of a long dropped reply or run of input the bus monitor shows.
constexpr qsizetype kDroppedShown = 32;
// A run of input nobody asked for this short, one reply alone, is shown whole.
constexpr qsizetype kDroppedShownWhole = 128;
// The event status enable register's values.
constexpr int kRegisterValues = 256;
// The shortest wait for a marker's answer.
constexpr int kMinMarkerWaitMs = 1000;
// The most digits a field of the marker's answer holds.
constexpr int kMaxFieldDigits = 9;
// The markers given up and not yet answered a link remembers (their settings are not drawn again, and their
// answers are told apart); older ones are forgotten.
constexpr qsizetype kMaxOlderMarkers = 64;
// The settings written since the link was last in step that the set-back weighs.
constexpr qsizetype kMaxWrittenSettings = 3 * kMaxOlderMarkers;

// A reply the link owes, with its note.
struct OwedEntry {
    quint64 note = 0;
    OwedReply reply;
    bool seen = false;   // what came of it was read and dropped on the way back
};

// A marker written.
struct WrittenMarker {
    MarkerSettings settings{};
    QString query;
    bool first = false;   // the first since the link was last in step: its answer reads the register as it was
};

// A run of input dropped, shown as one line once it ends: a late reply longer than any reply, or input
// nobody asked for, one reply after another.
struct DroppedRun {
    enum class Kind { None, Late, Nobody };
    Kind kind = Kind::None;
    QString query;        // Late: the query it answers
    QByteArray head;      // its first bytes (at most kDroppedShownWhole)
    qint64 size = 0;
    int units = 0;
};

// What one link (a connection) owes, and where the way back stands on it.
struct OwedLink {
    QList<OwedEntry> owed;            // oldest first
    bool markerOwed = false;          // a marker written and not answered
    bool unasked = false;             // input nobody asked for came: out of step until a marker's answer
    int unaskedLines = 0;             // lines nobody asked for dropped since it was last found
    bool markerGivenUp = false;       // ... and its wait ended with the line quiet: the next step writes another
    qint64 quietSince = 0;            // when the newest marker was written, or the last byte came after it
    WrittenMarker marker;             // the newest marker written
    QList<WrittenMarker> older;       // markers given up and superseded, not answered
    MarkerScan scan;                  // where the reading of what came stands
    QByteArray pending;               // the start of a reply not yet whole
    qint64 longSinceProgress = 0;     // bytes of a line longer than any reply since the wait was last moved
    DroppedRun run;
    QByteArray carry;                 // what came of owed replies before the way back read on
    // The set-back of the event status enable register.
    bool firstWritten = false;        // a marker went out since the link was last in step
    int firstEnable = -1;             // what the first one read, once its answer has come
    QList<int> writtenSettings;       // every setting written since the link was last in step
    bool operatorEseLast = false;     // an operator's "*ESE" went out since the last marker was written
    int knownEnable = -1;             // the last value the program knew the register held
    int readEnable = -1;              // the last value a marker's answer read that was none of the markers' own
    MarkerSettings last{-1, -1, -1};  // the last marker's settings (the next one differs)
    QString lostCheck;                // the checked send whose error check got no reply
    OwnEntries ownLeft = OwnEntries::None;   // what the way back may have left in the queue, unread
};

std::map<QString, OwedLink>& Links()
{
    static std::map<QString, OwedLink> links;
    return links;
}

OwedLink& LinkOf(const Transport& transport) { return Links()[transport.LinkName()]; }

// Whether the link is out of step: a reply owed, a marker unanswered, or input nobody asked for.
bool OutOfStep(const OwedLink& link) { return !link.owed.isEmpty() || link.markerOwed || link.unasked; }
const OwedLink* FindLink(const Transport& transport)
{
    const auto it = Links().find(transport.LinkName());
    return it == Links().end() ? nullptr : &it->second;
}

quint64 sNextNote = 1;
MarkerSettings sNextSettings{-1, -1, -1};

// A reply as the bus monitor shows it: without its line end.
QByteArray Shown(QByteArray reply)
{
    while (reply.endsWith('\n') || reply.endsWith('\r')) reply.chop(1);
    return reply;
}

// Bytes of several replies as one bus monitor line: carriage returns and line feeds as \r and \n.
QString Escaped(const QByteArray& bytes)
{
    QString shown = QString::fromLatin1(bytes);
    shown.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return shown;
}

// The bus monitor's line for a late reply (after "<-- "), and for one the device clear ended.
QString LateReplyText(const QString& query, const QByteArray& reply, bool block)
{
    const QByteArray shown = Shown(reply);
    QString text = QStringLiteral("late reply to \"") + query.trimmed() + QStringLiteral("\", dropped: ");
    if (block && shown.size() > kDroppedShown)
        return text + QString::fromLatin1(shown.left(kDroppedShown)) + QStringLiteral("... (%1 bytes)").arg(reply.size());
    return text + QString::fromLatin1(shown);
}

QString MissingReplyText(const QString& query)
{
    return QStringLiteral("no late reply to \"") + query.trimmed() + QStringLiteral("\" came: device clear sent");
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool BlankLine(const QByteArray& unit)
{
    for (const char c : unit)
        if (c != '\n' && c != '\r' && c != '\0' && !IsBlank(c)) return false;
    return true;
}

// ---- Runs of input dropped.

void EndRun(OwedLink& link)
{
    DroppedRun& run = link.run;
    if (run.kind == DroppedRun::Kind::None) return;
    QString text;
    if (run.kind == DroppedRun::Kind::Late) {
        text = QStringLiteral("late reply to \"") + run.query.trimmed() + QStringLiteral("\", dropped: ") +
               QString::fromLatin1(run.head.left(kDroppedShown)) + QStringLiteral("... (%1 bytes)").arg(run.size);
    } else if (run.units == 1 && run.size <= kDroppedShownWhole) {
        text = QStringLiteral("reply nobody asked for, dropped: ") + QString::fromLatin1(Shown(run.head));
    } else {
        text = QStringLiteral("reply nobody asked for, dropped: ") + Escaped(run.head.left(kDroppedShown)) +
               QStringLiteral("... (%1 bytes)").arg(run.size);
    }
    run = DroppedRun{};
    LogBusResponse(text);
}

void StartRun(OwedLink& link, DroppedRun::Kind kind, const QString& query = {})
{
    EndRun(link);
    link.run.kind = kind;
    link.run.query = query;
}

void AddToRun(OwedLink& link, const QByteArray& bytes, bool first)
{
    DroppedRun& run = link.run;
    if (run.head.size() < kDroppedShownWhole) run.head += bytes.left(kDroppedShownWhole - run.head.size());
    run.size += bytes.size();
    if (first) ++run.units;
}

// ---- What came on the link, dropped.

OwedEntry* FirstUnseen(OwedLink& link)
{
    for (OwedEntry& e : link.owed)
        if (!e.seen) return &e;
    return nullptr;
}

// The set-back's note of a marker's answer: the first marker's reads the register as it was.
void NoteAnswerRead(OwedLink& link, const WrittenMarker& marker, int enable)
{
    if (enable < 0 || enable >= kRegisterValues) return;
    if (marker.first) link.firstEnable = enable;
    if (marker.first || !link.writtenSettings.contains(enable)) link.readEnable = enable;
}

// Whether `unit` is the answer of a marker given up: shown as such and dropped, with every older one (a
// source answers in order: theirs will not come now).
bool OlderMarkerAnswer(OwedLink& link, const QByteArray& unit)
{
    for (qsizetype i = 0; i < link.older.size(); ++i) {
        int enable = -1;
        if (!IsMarkerAnswer(unit, link.older[i].settings, &enable)) continue;
        NoteAnswerRead(link, link.older[i], enable);
        EndRun(link);
        LogBusResponse(QStringLiteral("answer to the check of the link \"") + link.older[i].query +
                       QStringLiteral("\", given up, dropped: ") + QString::fromLatin1(Shown(unit)));
        link.older.remove(0, i + 1);
        return true;
    }
    return false;
}

// Shows `bytes`, a stretch of what came (`unit` says which), as dropped: a whole reply against the oldest
// owed reply not yet seen (it is that one's, as far as anything can tell), a given-up marker's answer as such,
// anything else as input nobody asked for; a line longer than any reply as one run.
void DropUnit(OwedLink& link, const QByteArray& bytes, const MarkerUnit& unit)
{
    if (unit.first) {
        if (unit.reply && unit.last && OlderMarkerAnswer(link, bytes)) return;
        if (OwedEntry* e = FirstUnseen(link)) {
            e->seen = true;
            if (unit.reply && unit.last) {
                EndRun(link);
                LogBusResponse(LateReplyText(e->reply.query, bytes, e->reply.block));
                return;
            }
            StartRun(link, DroppedRun::Kind::Late, e->reply.query);
        } else {
            if (unit.reply && BlankLine(bytes)) return;
            ++link.unaskedLines;
            if (link.run.kind != DroppedRun::Kind::Nobody) StartRun(link, DroppedRun::Kind::Nobody);
        }
    }
    if (link.run.kind == DroppedRun::Kind::None) StartRun(link, DroppedRun::Kind::Nobody);
    AddToRun(link, bytes, unit.first);
    if (unit.last && link.run.kind == DroppedRun::Kind::Late) EndRun(link);
}

// Takes `more`, what came on the link, into the way back's reading: what is dropped is shown and let go,
// the start of a reply not yet whole is held. Looks for the newest marker's answer when `answer` (its first
// field into *enable). *progress: a reply came whole, a block is on its way, or a line longer than any reply
// ran on by a reply's length.
bool TakeIn(OwedLink& link, const QByteArray& more, qsizetype maxBlock, bool answer, int* enable, bool* progress)
{
    if (progress) *progress = false;
    if (more.isEmpty()) return false;
    link.pending += more;
    const MarkerSettings* settings = answer && link.markerOwed ? &link.marker.settings : nullptr;
    const MarkerFind found = FindMarkerAnswer(link.pending, settings, maxBlock, &link.scan);
    bool moved = found.found;
    for (const MarkerUnit& unit : found.before) {
        DropUnit(link, QByteArray::fromRawData(link.pending.constData() + unit.at, unit.size), unit);
        if (unit.reply) {
            moved = true;
        } else if ((link.longSinceProgress += unit.size) > kMaxReplyLine) {
            link.longSinceProgress = 0;
            moved = true;
        }
    }
    if (!found.found) {
        link.pending.remove(0, found.consumed);
        // A block on its way: more of it may come.
        if (maxBlock > 0 && link.pending.startsWith('#') && DefiniteBlockSize(link.pending.left(16)) >= 0) moved = true;
        if (progress) *progress = moved;
        return false;
    }
    if (progress) *progress = true;
    EndRun(link);
    LogBusResponse(QString::fromLatin1(Shown(link.pending.mid(found.answerAt, found.consumed - found.answerAt))));
    NoteAnswerRead(link, link.marker, found.enable);
    *enable = found.enable;
    // Nothing was asked after the marker: anything past its answer is no reply of the program's.
    const QByteArray after = link.pending.mid(found.consumed);
    link.pending.clear();
    ShowInputDropped(after);
    return true;
}

// The owed queries' own time-out: what the line must be quiet for before the link starts afresh.
int OwedWaitMs(const OwedLink& link)
{
    int wait = kMinMarkerWaitMs;
    for (const OwedEntry& e : link.owed) wait = qMax(wait, e.reply.waitMs);
    return wait;
}

// The largest block an owed fetch may send (0: no block is owed, and a "#" begins a line like any other).
qsizetype OwedBlockBytes(const OwedLink& link)
{
    qsizetype most = 0;
    for (const OwedEntry& e : link.owed)
        if (e.reply.block) most = qMax(most, e.reply.maxBytes > 0 ? e.reply.maxBytes : kMaxReplyLine);
    return most;
}

// The link back in step: nothing owed, no marker, nothing held or carried, every run shown (what the
// program knows of the register, the entries of a lost check and the queue's state stay).
void InStepAgain(OwedLink& link)
{
    EndRun(link);
    const int known = link.knownEnable;
    const int read = link.readEnable;
    const MarkerSettings last = link.last;
    const QString lostCheck = link.lostCheck;
    const OwnEntries ownLeft = link.ownLeft;
    const int unaskedLines = link.unaskedLines;
    link = OwedLink{};
    link.unaskedLines = unaskedLines;
    link.knownEnable = known;
    link.readEnable = read;
    link.last = last;
    link.lostCheck = lostCheck;
    link.ownLeft = ownLeft;
}

// The link back in step by the way back: its own entries left in the queue, unread.
void CameInStep(OwedLink& link)
{
    InStepAgain(link);
    if (link.ownLeft == OwnEntries::None) link.ownLeft = OwnEntries::Interrupted;
}

bool BusInStep(Transport& transport, OwedLink& link)
{
    // Input nobody asked for: whatever more the device holds of it is dropped by the clear.
    if (link.owed.isEmpty() && link.unasked && transport.ClearDevice())
        LogBusCommand(QStringLiteral("(reply nobody asked for: device clear sent)"));
    while (!link.owed.isEmpty()) {
        OwedEntry& first = link.owed.first();
        const OwedReply& owed = first.reply;
        ReplyWait wait;
        wait.waitMs = owed.waitMs;
        wait.busTimeout = owed.busTimeout;
        TransportSteps(transport).BeginRead(wait);
        const ReplyRead rest = ReadWholeReply(transport, wait, owed.received, owed.block,
                                              owed.block && owed.maxBytes > 0 ? owed.maxBytes : kMaxReplyLine, true);
        TransportSteps(transport).EndRead(wait);
        if (rest.whole) {
            LogBusResponse(LateReplyText(owed.query, rest.data, owed.block));
            link.owed.removeFirst();
            continue;
        }
        first.reply.received = rest.data;
        const QString query = owed.query;
        if (!transport.ClearDevice()) {
            // No device clear on this interface: what is left of the reply stays where it is, and owed.
            LogBusResponse(QStringLiteral("no late reply to \"") + query.trimmed() + QStringLiteral("\" came yet"));
            return false;
        }
        LogBusCommand(QLatin1Char('(') + MissingReplyText(query) + QLatin1Char(')'));
        // The clear ends every reply still owed.
        link.owed.clear();
    }
    CameInStep(link);
    return true;
}

bool SettingGiven(const OwedLink& link, const MarkerSettings& s)
{
    if (s == link.last || s == link.marker.settings) return true;
    return std::any_of(link.older.begin(), link.older.end(), [&s](const WrittenMarker& m) { return m.settings == s; });
}

// Draws the next marker's settings: at random from the mandatory enable bits (or as a test set them), and
// never those of the last marker nor of one given up and not yet answered.
MarkerSettings DrawMarker(const OwedLink& link)
{
    if (sNextSettings[0] >= 0) return std::exchange(sNextSettings, MarkerSettings{-1, -1, -1});
    // Six random bits spread over the register's mandatory ones.
    const auto draw = [] {
        const quint32 bits = QRandomGenerator::global()->bounded(64u);
        int value = 0;
        int from = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (!(kMarkerEnableBits & (1 << bit))) continue;
            if (bits & (1u << from)) value |= 1 << bit;
            ++from;
        }
        return value;
    };
    MarkerSettings s{};
    do {
        for (int& v : s) v = draw();
    } while (SettingGiven(link, s));
    return s;
}

// Writes `text` (with the old syntax's blank) as the way back's own line; false when it did not go out.
bool WriteOwnLine(StreamTransport& transport, const QString& text, bool oldSyntax)
{
    LogBusCommand(text);
    const QByteArray wire = (oldSyntax ? text + QLatin1Char(' ') : text).toLatin1();
    bool written = false;
    try {
        written = TransportSteps(transport).WriteLineKeepingInput(wire);
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
        return false;
    }
    if (const auto failure = TransportSteps(transport).TakeWriteFailure()) ReportExchangeError(*failure);
    return written;
}

// The register's value before the markers written since the link was last in step, when their answers did
// not tell it: the last value the program knew it held, else the last a marker's answer read from the source,
// else 0, its power-on value.
int ValueBeforeTheMarkers(const OwedLink& link)
{
    if (link.knownEnable >= 0) return link.knownEnable;
    return link.readEnable >= 0 ? link.readEnable : 0;
}

// What the register is set back to once the newest marker's answer, which read `enable`, has come; -1: not at
// all.
int SetBackValue(const OwedLink& link, int enable)
{
    if (link.operatorEseLast) return -1;
    if (link.firstEnable >= 0) return link.firstEnable;
    if (enable >= 0 && enable < kRegisterValues && !link.writtenSettings.contains(enable)) return enable;
    return ValueBeforeTheMarkers(link);
}

// The newest marker has been answered (`enable` its first field): the link in step, the register set back.
bool MarkerAnswered(StreamTransport& transport, OwedLink& link, int enable, bool oldSyntax)
{
    const int value = SetBackValue(link, enable);
    CameInStep(link);
    if (value >= 0 && WriteOwnLine(transport, MarkerSetBack(value), oldSyntax)) link.knownEnable = value;
    else if (value >= 0) link.knownEnable = -1;
    return true;
}

// Writes a new marker (never with the settings of one given up and not yet answered); false when it did not
// go out.
bool WriteMarker(StreamTransport& transport, OwedLink& link, bool oldSyntax)
{
    const MarkerSettings settings = DrawMarker(link);
    const QString query = MarkerQuery(settings);
    if (!WriteOwnLine(transport, query, oldSyntax)) return false;
    if (link.markerOwed) {
        link.older.append(link.marker);
        if (link.older.size() > kMaxOlderMarkers) link.older.removeFirst();
    }
    link.last = settings;
    link.markerOwed = true;
    link.markerGivenUp = false;
    link.quietSince = Clock::NowMs();
    link.marker = WrittenMarker{settings, query, !link.firstWritten};
    link.firstWritten = true;
    link.operatorEseLast = false;
    for (const int v : settings)
        if (!link.writtenSettings.contains(v) && link.writtenSettings.size() < kMaxWrittenSettings) link.writtenSettings << v;
    // A reply begun before the write cannot be the answer, though the bytes after the write may hold it
    // whole when that reply was cut short.
    link.scan.eligible = link.pending.isEmpty() && !link.scan.longLine;
    link.scan.writtenAt = link.scan.eligible ? -1 : link.pending.size();
    link.scan.writtenSearched = 0;
    return true;
}

// The give-up rule: the newest marker's answer has not come and the line has been quiet for its wait since
// it was written, or since the last byte after it (a cut answer, a CR alone or a line without its end, just
// after the write among them).
bool GiveUpWhenQuiet(OwedLink& link, int wait)
{
    if (!link.markerOwed || link.markerGivenUp || Clock::NowMs() - link.quietSince < wait) return false;
    link.markerGivenUp = true;
    EndRun(link);
    return true;
}

bool StreamInStep(StreamTransport& transport, OwedLink& link, bool oldSyntax, int waitMs)
{
    const qsizetype maxBlock = OwedBlockBytes(link);
    const int wait = qMax(kMinMarkerWaitMs, waitMs);
    int enable = -1;
    // What came since the last look: what the owed replies left, and the newest marker's answer when it has
    // come (one given up is the newest until the next goes out). When those bytes came is not known: the line
    // counts as quiet from now.
    const QByteArray came = std::exchange(link.carry, {}) + transport.TakeInput();
    if (!came.isEmpty()) link.quietSince = Clock::NowMs();
    if (TakeIn(link, came, maxBlock, true, &enable, nullptr)) return MarkerAnswered(transport, link, enable, oldSyntax);
    // A marker an earlier step wrote and did not give up is tested again: quiet for its wait since then, it
    // is given up now.
    GiveUpWhenQuiet(link, wait);
    // A marker of an earlier step is waited for only until the line has been quiet for its wait; then it is
    // given up and a new one goes out, so that the step ends waiting for something the source can answer.
    bool written = false;
    for (;;) {
        if (!link.markerOwed || link.markerGivenUp) {
            if (!WriteMarker(transport, link, oldSyntax)) return false;
            written = true;
        }
        // The wait: the step's own time-out while no reply comes, from the last reply (or a stretch of a long
        // line, or a block's progress) on; in all, that time-out for each owed reply and the marker, and what
        // their blocks may take.
        const qint64 start = Clock::NowMs();
        qint64 capMs = qint64(wait) * (link.owed.size() + 1);
        for (const OwedEntry& e : link.owed)
            if (e.reply.block) capMs += qMax(e.reply.waitMs, e.reply.maxWaitMs);
        const qint64 cap = start + capMs;
        // An earlier step's marker: until its give-up, unless replies keep coming.
        const auto bound = [&](qint64 from) {
            const qint64 deadline = qMin(cap, from + wait);
            return written ? deadline : qMin(deadline, link.quietSince + wait);
        };
        qint64 deadline = bound(start);
        bool found = false;
        transport.ReadUntil(&deadline, [&](const QByteArray& more) {
            link.quietSince = Clock::NowMs();
            bool progress = false;
            found = TakeIn(link, more, maxBlock, true, &enable, &progress);
            deadline = qMax(deadline, bound(progress ? link.quietSince : start));
            return found;
        });
        if (found) return MarkerAnswered(transport, link, enable, oldSyntax);
        // Not answered within its wait: given up when the line was quiet for that wait (a flood that ran into
        // the cap, or bytes that trickle, leave it owed: its answer may be behind them).
        if (!GiveUpWhenQuiet(link, wait) || written) return false;
    }
}

} // namespace

QString MarkerQuery(const MarkerSettings& settings)
{
    QString query = QStringLiteral("*ESE?");
    for (const int v : settings) query += QStringLiteral(";*ESE %1;*ESE?").arg(v);
    return query;
}

QString MarkerSetBack(int enable) { return QStringLiteral("*ESE %1").arg(enable); }

void SetNextMarkerSettings(const MarkerSettings& settings)
{
    for (int i = 0; i < kMarkerSettingCount; ++i) sNextSettings[i] = qBound(0, settings[i], kRegisterValues - 1);
}

namespace {

// The whole number in data[from, to), blanks around it aside: a sign and up to kMaxFieldDigits digits.
bool FieldNumber(const QByteArray& data, qsizetype from, qsizetype to, int* value)
{
    while (from < to && IsBlank(data[from])) ++from;
    while (to > from && IsBlank(data[to - 1])) --to;
    bool negative = false;
    if (from < to && (data[from] == '+' || data[from] == '-')) negative = data[from++] == '-';
    if (from >= to || to - from > kMaxFieldDigits) return false;
    int n = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (data[i] < '0' || data[i] > '9') return false;
        n = n * 10 + (data[i] - '0');
    }
    *value = negative ? -n : n;
    return true;
}

} // namespace

bool IsMarkerAnswer(const QByteArray& line, const MarkerSettings& settings, int* enable)
{
    constexpr int kFields = kMarkerSettingCount + 1;
    qsizetype end = line.size();
    if (end > 0 && line[end - 1] == '\n') --end;
    if (end > 0 && line[end - 1] == '\r') --end;
    qsizetype start = 0;
    while (start < end && line[start] == '\0') ++start;
    int fields[kFields] = {};
    int count = 0;
    qsizetype from = start;
    for (qsizetype i = start; i <= end; ++i) {
        if (i < end && line[i] != ';') continue;
        if (count == kFields || !FieldNumber(line, from, i, &fields[count])) return false;
        ++count;
        from = i + 1;
    }
    if (count != kFields) return false;
    for (int k = 0; k < kMarkerSettingCount; ++k)
        if (fields[k + 1] != settings[k]) return false;
    if (enable) *enable = fields[0];
    return true;
}

namespace {

// Where the reply at the start of `data` ends (one past its last byte), or -1 while it is not whole: a
// definite-length block of at most `maxBlock` bytes by its header (with the line feed after it when one has
// come), anything else at its line feed, searched from `searched` on. *block: the reply is a block.
qsizetype ReplyEnd(const QByteArray& data, qsizetype maxBlock, qsizetype searched, bool* block)
{
    *block = false;
    if (maxBlock > 0) {
        // The header's window is taken past the NULs before it (DefiniteBlockSize skips them too): a fixed
        // window from the first byte would read enough NULs as a header still on its way, for good.
        qsizetype nuls = 0;
        while (nuls < data.size() && data[nuls] == '\0') ++nuls;
        const qint64 size = DefiniteBlockSize(data.left(qMin<qsizetype>(data.size(), nuls + 16)));
        if (size > 0 && size <= maxBlock) {
            *block = true;
            if (data.size() < size) return -1;
            return data.size() > size && data[size] == '\n' ? size + 1 : size;
        }
        // A header on its way, held no longer than a reply line: past that it is a line like any other.
        if (size == 0 && nuls < data.size() && data.size() <= kMaxReplyLine + 1) {
            *block = true;
            return -1;
        }
    }
    const qsizetype lf = data.indexOf('\n', qBound<qsizetype>(0, searched, data.size()));
    return lf < 0 ? -1 : lf + 1;
}

} // namespace

MarkerFind FindMarkerAnswer(const QByteArray& data, const MarkerSettings* settings, qsizetype maxBlock, MarkerScan* scan)
{
    MarkerFind find;
    // The first line of bytes that came after the write, a reply begun before it being cut short there.
    if (scan->writtenAt >= 0 && scan->writtenAt <= data.size()) {
        // Searched on from where the last look stopped: a long line after the write costs its length once.
        const qsizetype lf = data.indexOf('\n', scan->writtenAt + scan->writtenSearched);
        scan->writtenSearched = lf < 0 ? data.size() - scan->writtenAt : 0;
        if (lf < 0 && scan->writtenSearched > kMaxReplyLine + 1) {
            // Longer than any reply: no answer begins there.
            scan->writtenAt = -1;
            scan->writtenSearched = 0;
        } else if (lf >= 0) {
            const QByteArray line = data.mid(scan->writtenAt, lf + 1 - scan->writtenAt);
            if (settings && IsMarkerAnswer(line, *settings, &find.enable)) {
                if (scan->writtenAt > 0) find.before << MarkerUnit{0, scan->writtenAt, !scan->longLine, !scan->longLine, true};
                find.found = true;
                find.answerAt = scan->writtenAt;
                find.consumed = lf + 1;
                *scan = MarkerScan{};
                return find;
            }
            scan->writtenAt = -1;
        }
    } else {
        scan->writtenAt = -1;
        scan->writtenSearched = 0;
    }
    qsizetype at = 0;
    while (at < data.size()) {
        if (scan->longLine) {
            // The rest of a line longer than any reply: dropped as it comes, up to its line feed.
            const qsizetype lf = data.indexOf('\n', at);
            const qsizetype end = lf < 0 ? data.size() : lf + 1;
            find.before << MarkerUnit{at, end - at, false, false, lf >= 0};
            at = end;
            if (lf < 0) break;
            scan->longLine = false;
            scan->eligible = true;
            scan->afterBlock = false;
            scan->searched = 0;
            continue;
        }
        const QByteArray rest = QByteArray::fromRawData(data.constData() + at, data.size() - at);
        bool block = false;
        const qsizetype end = ReplyEnd(rest, maxBlock, scan->searched, &block);
        if (end < 0) {
            if (!block && rest.size() > kMaxReplyLine + 1) {
                // A line longer than any reply: no answer, and none of it is held.
                find.before << MarkerUnit{at, rest.size(), false, true, false};
                at = data.size();
                scan->longLine = true;
                scan->eligible = false;
                scan->afterBlock = false;
                scan->searched = 0;
                break;
            }
            scan->searched = block ? 0 : rest.size();
            break;
        }
        const QByteArray unit = rest.left(end);
        const bool eligible = scan->eligible;
        const bool afterBlock = scan->afterBlock;
        scan->eligible = true;
        scan->afterBlock = block;
        scan->searched = 0;
        at += end;
        if (!block && eligible && settings && IsMarkerAnswer(unit, *settings, &find.enable)) {
            find.found = true;
            find.answerAt = at - end;
            break;
        }
        // The line end that follows a block is the block's own.
        if (!(afterBlock && BlankLine(unit))) find.before << MarkerUnit{at - end, end, true, true, true};
    }
    find.consumed = at;
    // Looked at again from where the next look begins; gone once the reply begun before the write has ended.
    if (scan->writtenAt >= 0) scan->writtenAt = scan->writtenAt > at ? scan->writtenAt - at : -1;
    if (scan->writtenAt < 0) scan->writtenSearched = 0;
    return find;
}

QList<QByteArray> SplitReplies(const QByteArray& data)
{
    QList<QByteArray> units;
    qsizetype at = 0;
    while (at < data.size()) {
        // One reply: a definite-length block by its header when it is whole here, else up to a line feed.
        const QByteArray rest = QByteArray::fromRawData(data.constData() + at, data.size() - at);
        qsizetype end = -1;
        const qint64 block = DefiniteBlockSize(rest);
        if (block > 0 && block <= rest.size()) end = rest.size() > block && rest[block] == '\n' ? block + 1 : block;
        if (end < 0) {
            const qsizetype lf = rest.indexOf('\n');
            end = lf < 0 ? rest.size() : lf + 1;
        }
        units << data.mid(at, end);
        at += end;
    }
    return units;
}

void ShowInputDropped(const QByteArray& bytes)
{
    OwedLink shown;
    for (const QByteArray& unit : SplitReplies(bytes)) {
        if (BlankLine(unit)) continue;
        if (shown.run.kind == DroppedRun::Kind::None) StartRun(shown, DroppedRun::Kind::Nobody);
        AddToRun(shown, unit, true);
    }
    EndRun(shown);
}

int OwedReplyCount(const Transport& transport)
{
    const OwedLink* link = FindLink(transport);
    return link ? int(link->owed.size()) + (link->markerOwed || link->unasked ? 1 : 0) : 0;
}

bool LinkOwesReplies(const Transport& transport) { return OwedReplyCount(transport) > 0; }

QString LastUnansweredQuery(const Transport& transport)
{
    const OwedLink* link = FindLink(transport);
    if (!link) return {};
    // A reply that came late (seen on the way back) was answered; the program's own queries are no one's.
    for (qsizetype i = link->owed.size() - 1; i >= 0; --i) {
        const OwedEntry& e = link->owed[i];
        if (!e.seen && !IsProgramsOwnQuery(e.reply.query)) return e.reply.query.trimmed();
    }
    return {};
}

quint64 NoteOwedReply(Transport& transport, OwedReply owed)
{
    OwedLink& link = LinkOf(transport);
    // What came of it is the start of what comes next on a byte stream.
    if (!transport.Traits().clearsByDevice) link.carry += std::exchange(owed.received, {});
    const quint64 note = sNextNote++;
    link.owed.append({note, std::move(owed), false});
    return note;
}

void SettleOwedReply(Transport& transport, quint64 note)
{
    OwedLink& link = LinkOf(transport);
    link.owed.removeIf([note](const OwedEntry& e) { return e.note == note; });
}

void ReviseOwedReply(Transport& transport, quint64 note, OwedReply owed)
{
    OwedLink& link = LinkOf(transport);
    for (OwedEntry& e : link.owed) {
        if (e.note != note) continue;
        if (!transport.Traits().clearsByDevice) link.carry += std::exchange(owed.received, {});
        e.reply = std::move(owed);
        return;
    }
}

void ForgetOwedOfClosedConnection(Transport& transport)
{
    if (!transport.Traits().repliesOutliveTheConnection) InStepAgain(LinkOf(transport));
}

void ForgetOwedReplies()
{
    Links().clear();
    sNextSettings = MarkerSettings{-1, -1, -1};
}

bool ForgetWhatTheLinkOwes(Transport& transport, bool oldSyntax, const LineDrain& drain)
{
    OwedLink& link = LinkOf(transport);
    const bool owes = OutOfStep(link);
    auto* stream = dynamic_cast<StreamTransport*>(&transport);
    const bool drains = stream && stream->IsOpen() && (owes || drain.quietMs > 0);
    if (!owes && !drains) return true;
    // A marker left unanswered may have been a source's unknown headers; whatever was owed may have left
    // its "-410" and "-420".
    const OwnEntries left = link.markerOwed || !link.older.isEmpty() || link.ownLeft == OwnEntries::AndUnknownHeaders
                                ? OwnEntries::AndUnknownHeaders
                                : OwnEntries::Interrupted;
    bool quiet = true;
    if (owes && transport.Traits().clearsByDevice) {
        LogBusCommand(QStringLiteral("(the link starts afresh: device clear sent)"));
        transport.ClearDevice();
    } else if (drains) {
        // One drain: until quiet for the owed replies' time-out (or the caller's, when longer), at most that
        // and one second (or the caller's bound, when longer). Late replies are shown against their queries,
        // anything else as input nobody asked for.
        const int quietMs = qMax(owes ? OwedWaitMs(link) : 0, drain.quietMs);
        const int maxMs = qMax(owes ? quietMs + 1000 : 0, drain.maxMs);
        const qsizetype maxBlock = OwedBlockBytes(link);
        TakeIn(link, std::exchange(link.carry, {}), maxBlock, false, nullptr, nullptr);
        quiet = stream->DrainUntilQuiet(
            quietMs, maxMs, [&](const QByteArray& more) { TakeIn(link, more, maxBlock, false, nullptr, nullptr); },
            DrainBound{drain.maxBytes, drain.floodBytesPerSecond});
        // What is left of a reply that never ended.
        if (!link.pending.isEmpty()) DropUnit(link, link.pending, MarkerUnit{0, link.pending.size(), true, !link.scan.longLine, true});
        // A marker left the register at its own setting: it gets the value it held before the markers (an
        // operator's own setting since is left as it is).
        if (link.firstWritten && !link.operatorEseLast && stream->IsOpen()) {
            const int value = link.firstEnable >= 0 ? link.firstEnable : ValueBeforeTheMarkers(link);
            link.knownEnable = WriteOwnLine(*stream, MarkerSetBack(value), oldSyntax) ? value : -1;
        }
    }
    if (!owes) {
        EndRun(link);
        return quiet;
    }
    InStepAgain(link);
    link.lostCheck.clear();
    link.ownLeft = left;
    return quiet;
}

bool BringLinkInStep(Transport& transport, bool oldSyntax, int waitMs)
{
    OwedLink& link = LinkOf(transport);
    // A reply owed on a connection that has closed never comes (a socket's goes to the connection that asked).
    if (!transport.IsOpen() && !transport.Traits().repliesOutliveTheConnection) InStepAgain(link);
    if (!OutOfStep(link)) return true;
    if (transport.Traits().clearsByDevice) return BusInStep(transport, link);
    if (auto* stream = dynamic_cast<StreamTransport*>(&transport)) return StreamInStep(*stream, link, oldSyntax, waitMs);
    // An interface that can neither clear nor be read a line at a time: nothing more can be owed.
    InStepAgain(link);
    return true;
}

void NoteCommandWritten(Transport& transport, const QString& command)
{
    // An "*ESE" setting among the command's units (not the query "*ESE?").
    static const QRegularExpression setting(QStringLiteral("(?:^|;)\\s*:?\\*ESE\\s+(\\S[^;]*)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator it = setting.globalMatch(command);
    if (!it.hasNext()) return;
    OwedLink& link = LinkOf(transport);
    int value = -1;
    while (it.hasNext()) {
        bool ok = false;
        const int v = it.next().captured(1).trimmed().toInt(&ok);
        value = ok && v >= 0 && v < kRegisterValues ? v : -1;
    }
    link.knownEnable = value;
    if (!OutOfStep(link)) return;
    // Written while the link is out of step: the register holds the operator's value from here on. The next
    // marker reads it as the first since; none written after it, the register is not set back at all.
    link.operatorEseLast = true;
    link.firstWritten = false;
    link.firstEnable = -1;
    link.writtenSettings.clear();
    link.marker.first = false;
    for (WrittenMarker& m : link.older) m.first = false;
}

void NoteCheckLost(Transport& transport, const QString& command) { LinkOf(transport).lostCheck = command.trimmed(); }

QString TakeLostCheckCommand(Transport& transport) { return std::exchange(LinkOf(transport).lostCheck, {}); }

void NoteQueueCleared(Transport& transport)
{
    OwedLink& link = LinkOf(transport);
    link.lostCheck.clear();
    link.ownLeft = OwnEntries::None;
}

OwnEntries OwnEntriesLeft(const Transport& transport)
{
    const OwedLink* link = FindLink(transport);
    return link ? link->ownLeft : OwnEntries::None;
}

void NoteOwnEntriesRead(Transport& transport) { LinkOf(transport).ownLeft = OwnEntries::None; }

qsizetype HeldInputBytes(const Transport& transport)
{
    const OwedLink* link = FindLink(transport);
    return link ? link->pending.size() + link->carry.size() : 0;
}

void NoteInputDropped(Transport& transport, const QByteArray& dropped)
{
    if (!BlankLine(dropped)) LinkOf(transport).unasked = true;
}

bool LookForInputNobodyAskedFor(Transport& transport)
{
    auto* stream = dynamic_cast<StreamTransport*>(&transport);
    if (!stream || !stream->IsOpen()) return false;
    OwedLink& link = LinkOf(transport);
    // A link out of step already: its way back reads what came.
    if (OutOfStep(link)) return false;
    const QByteArray came = stream->TakeInput();
    if (BlankLine(came) && stream->WaitingAtDescriptor() == 0) return false;
    // Shown and dropped by the way back, which brings the link back in step through the marker.
    link.carry += came;
    link.unasked = true;
    link.unaskedLines = 0;
    return true;
}

int TakeUnaskedLineCount(Transport& transport) { return std::exchange(LinkOf(transport).unaskedLines, 0); }

bool SeenQuietBehindReply(Transport& transport, int lookMs)
{
    auto* stream = dynamic_cast<StreamTransport*>(&transport);
    if (!stream || !stream->IsOpen() || OutOfStep(LinkOf(transport))) return true;
    const qint64 until = Clock::NowMs() + lookMs;
    for (;;) {
        if (LookForInputNobodyAskedFor(transport)) return false;
        const qint64 left = until - Clock::NowMs();
        if (left <= 0 || !stream->IsOpen()) return true;
        stream->WaitForInput(int(left));
    }
}

int QuietLookMs() { return qMax(gCmdDelay, kLeastQuietLookMs); }

void NoteRepliesBehind(Transport& transport) { LinkOf(transport).unasked = true; }
