#include "platform/system/inifile.h"

#include "platform/system/inputfile.h"
#include "platform/system/leadingnumber.h"
#include "platform/system/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <algorithm>

namespace {

bool IsAscii(const QByteArray& line)
{
    for (const char c : line)
        if (uchar(c) >= 0x80) return false;
    return true;
}

// Lines are UTF-8; a line that is not (a file from an ANSI editor) is read as Latin-1.
QString Decode(const QByteArray& line)
{
    if (IsAscii(line)) return QString::fromLatin1(line);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(line);
    return utf8.hasError() ? QString::fromLatin1(line) : text;
}

bool IsComment(const QString& trimmed) { return trimmed.startsWith(u';'); }

// The section name of a header line "[name]", or nullopt when the line is no header.
std::optional<QString> HeaderName(const QString& trimmed)
{
    if (!trimmed.startsWith(u'[')) return std::nullopt;
    const qsizetype close = trimmed.indexOf(u']');
    return (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
}

// Splits "key=value" into its trimmed key and its raw value; false for lines without "=".
bool SplitEntry(const QString& line, QString& key, QString& value)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1);
    return true;
}

QStringView TrimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r')) --e;
    return s.mid(b, e - b);
}

QString OneLine(QString s)
{
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A value as written: the reader takes one pair of quotes off a value it finds enclosed in them ("q" reads
// as q), so a value that is itself so enclosed ("q" or 'q') gets one pair of double quotes more and reads
// back as it was given. Every other value is written as it is.
QString StoredValue(const QString& value)
{
    const QString t = value.trimmed();
    if (t.size() >= 2 && (t.front() == u'"' || t.front() == u'\'') && t.back() == t.front())
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }   // as QChar::isSpace sees ASCII

// A key name's units as key names compare (QString::compare without regard to case): two names give the
// same units exactly when they compare equal. The comparison folds each UTF-16 unit on its own, but for a
// low surrogate after a high one, which stands for the folded code point of the pair. A name without
// surrogates gives its units folded one by one (the fold of a unit that is no surrogate is none); a name
// with them a leading lone low surrogate, which no name of the first kind holds, and every folded value as
// two units.
using KeyUnits = QVarLengthArray<char16_t, 64>;

void FoldKey(QStringView key, KeyUnits& out)
{
    out.clear();
    bool surrogates = false;
    for (const QChar c : key) surrogates = surrogates || c.isSurrogate();
    if (!surrogates) {
        for (const QChar c : key) out.append(c.toCaseFolded().unicode());
        return;
    }
    out.append(char16_t(0xDFFF));
    char16_t last = 0;
    for (const QChar c : key) {
        const char16_t unit = c.unicode();
        const char32_t value = QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(last)
                                   ? QChar::toCaseFolded(QChar::surrogateToUcs4(last, unit))
                                   : QChar::toCaseFolded(char32_t(unit));
        last = unit;
        out.append(char16_t(value >> 16));
        out.append(char16_t(value & 0xFFFF));
    }
}

// The same for a name of ASCII bytes, whose only letters that fold are A to Z.
void FoldAsciiKey(const char* key, qsizetype size, KeyUnits& out)
{
    out.resize(size);
    for (qsizetype i = 0; i < size; ++i) {
        const char c = key[i];
        out[i] = char16_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
}

size_t UnitsHash(const char16_t* units, qsizetype size)
{
    return qHashBits(units, size_t(size) * sizeof(char16_t), QHashSeed::globalSeed());
}

// Where a section stands in the index: its name folded as section names compare.
size_t SectionHash(const QString& folded)
{
    return UnitsHash(reinterpret_cast<const char16_t*>(folded.utf16()), folded.size());
}

// Where a key stands in the index: its folded name and the first header line of its section.
size_t KeyHash(qsizetype header, const KeyUnits& units)
{
    return UnitsHash(units.constData(), units.size()) ^ (size_t(header) * 0x9E3779B97F4A7C15ULL);
}

// What the index needs of a line: a section header (the hash of its name folded as section names compare)
// or a key (its folded units); comments and other lines need nothing.
enum class LineKind { Other, Header, Key };

LineKind ClassifyText(const QString& line, size_t& section, KeyUnits& key)
{
    const QString trimmed = line.trimmed();
    if (const auto name = HeaderName(trimmed)) {
        section = SectionHash(name->toCaseFolded());
        return LineKind::Header;
    }
    if (IsComment(trimmed)) return LineKind::Other;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return LineKind::Other;
    FoldKey(QStringView(line).left(eq).trimmed(), key);
    return LineKind::Key;
}

// The same for a line of ASCII bytes, without making a text of it.
LineKind ClassifyAscii(const QByteArray& line, size_t& section, KeyUnits& key)
{
    const char* b = line.constData();
    qsizetype s = 0, e = line.size();
    while (s < e && IsAsciiSpace(b[s])) ++s;
    while (e > s && IsAsciiSpace(b[e - 1])) --e;
    if (s < e && b[s] == '[') {
        qsizetype ns = s + 1, ne = e;
        for (qsizetype i = s + 1; i < e; ++i)
            if (b[i] == ']') {
                ne = i;
                break;
            }
        while (ns < ne && IsAsciiSpace(b[ns])) ++ns;
        while (ne > ns && IsAsciiSpace(b[ne - 1])) --ne;
        FoldAsciiKey(b + ns, ne - ns, key);   // an ASCII name folds as a key's does: A to Z
        section = UnitsHash(key.constData(), key.size());
        return LineKind::Header;
    }
    if (s < e && b[s] == ';') return LineKind::Other;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) return LineKind::Other;
    qsizetype ks = 0, ke = eq;
    while (ks < ke && IsAsciiSpace(b[ks])) ++ks;
    while (ke > ks && IsAsciiSpace(b[ke - 1])) --ke;
    FoldAsciiKey(b + ks, ke - ks, key);
    return LineKind::Key;
}

} // namespace

IniFile::IniFile(const QString& path, qint64 maxFileSize) : mPath(path), mMaxFileSize(maxFileSize) { Reload(); }

void IniFile::Reload()
{
    mLines.clear();   // views into mData: gone before it is
    mData.clear();
    mSpans.clear();
    mSections.Clear();
    mKeys.Clear();
    mChecked = Checked{};
    mIndexed = false;
    mPending.clear();
    mPendingKeys.clear();
    mEol = "\n";
    mBom = false;
    mModified = false;
    mRefused.clear();
    mRefusedEntries.clear();
    InputFileFault fault = InputFileFault::None;
    const auto read = ReadInputFile(mPath, mMaxFileSize, &fault, &mRefused);
    mTooLarge = fault == InputFileFault::TooLarge;
    mExists = read.has_value();
    // A file that is there but could not be read (not a regular file, too large, no permission) is never
    // replaced by what a save would write: that would lose it.
    if (fault == InputFileFault::Missing) mRefused.clear();
    if (!mExists) return;
    QByteArray data = *read;
    mBom = data.startsWith("\xEF\xBB\xBF");
    if (mBom) data.remove(0, 3);
    if (data.contains("\r\n")) mEol = "\r\n";
    if (data.endsWith('\n')) data.chop(1);
    if (data.isEmpty()) return;
    mData = data;
    // Each line a view into the file's bytes (no copy per line); a line the program changes becomes a
    // text of its own.
    const char* bytes = mData.constData();
    const qsizetype size = mData.size();
    qsizetype start = 0;
    for (;;) {
        const qsizetype eol = mData.indexOf('\n', start);
        const qsizetype end = eol < 0 ? size : eol;
        const qsizetype length = end > start && bytes[end - 1] == '\r' ? end - start - 1 : end - start;
        mLines.append(QByteArray::fromRawData(bytes + start, length));
        if (eol < 0) break;
        start = eol + 1;
    }
}

QString IniFile::DecodeLine(qsizetype i) const
{
    ++mDecoded;
    return Decode(mLines[i]);
}

qsizetype IniFile::HashTable::Find(size_t hash) const
{
    if (mEntries.empty()) return 0;
    hash += hash == 0;
    const Entry* entries = mEntries.data();
    const size_t mask = mEntries.size() - 1;
    for (size_t at = (hash * 0x9E3779B97F4A7C15ULL) >> 20 & mask;; at = (at + 1) & mask) {
        if (entries[at].hash == hash) return entries[at].number;
        if (entries[at].hash == 0) return 0;
    }
}

qsizetype& IniFile::HashTable::Slot(size_t hash)
{
    hash += hash == 0;
    if (2 * (mUsed + 1) > qsizetype(mEntries.size())) {
        std::vector<Entry> old(std::max<size_t>(64, 2 * mEntries.size()));
        old.swap(mEntries);
        mUsed = 0;
        for (const Entry& e : old)
            if (e.hash != 0) Slot(e.hash) = e.number;
    }
    Entry* entries = mEntries.data();
    const size_t mask = mEntries.size() - 1;
    for (size_t at = (hash * 0x9E3779B97F4A7C15ULL) >> 20 & mask;; at = (at + 1) & mask) {
        if (entries[at].hash == hash) return entries[at].number;
        if (entries[at].hash == 0) {
            entries[at].hash = hash;
            ++mUsed;
            return entries[at].number;
        }
    }
}

void IniFile::HashTable::Clear()
{
    mEntries.clear();
    mUsed = 0;
}

void IniFile::BuildIndex() const
{
    mSpans.clear();
    mSections.Clear();
    mKeys.Clear();
    mChecked = Checked{};
    mLastOpen = false;
    mLastHeader = -1;
    IndexLines(0);
    mIndexed = true;
}

void IniFile::IndexLines(qsizetype from) const
{
    // The first header of each name, up to the next header of any name; in it the first line of each key.
    // One look-up of the index for each header and each key line.
    size_t section = 0;
    KeyUnits key;
    for (qsizetype i = from; i < mLines.size(); ++i) {
        const QByteArray& bytes = mLines[i];
        LineKind kind;
        if (IsAscii(bytes)) {
            ++mDecoded;
            kind = ClassifyAscii(bytes, section, key);
        } else {
            kind = ClassifyText(DecodeLine(i), section, key);
        }
        if (kind == LineKind::Header) {
            if (mLastOpen) mSpans.back().end = i;
            qsizetype& slot = mSections.Slot(section);
            mLastOpen = slot == 0;
            if (mLastOpen) {
                mSpans.push_back(Span{i, -1, true});
                slot = qsizetype(mSpans.size());
            }
            mLastHeader = i;
        } else if (kind == LineKind::Key && mLastOpen) {
            qsizetype& slot = mKeys.Slot(KeyHash(mLastHeader, key));
            if (slot == 0) slot = i + 1;
        }
    }
    if (mLastOpen) mSpans.back().end = mLines.size();
}

const IniFile::Span* IniFile::FindSection(const QString& section) const
{
    if (!mIndexed) BuildIndex();
    // The header the index names is read to be sure (once for a run of look-ups in one section): two names
    // of one hash (as good as never) are told apart by a reading from the top.
    if (mChecked.span >= 0 && (section.isSharedWith(mChecked.asked) || section == mChecked.asked))
        return &mSpans[size_t(mChecked.span)];
    const QString folded = section.toCaseFolded();
    const size_t hash = SectionHash(folded);
    const qsizetype index = mSections.Find(hash) - 1;
    if (index < 0) return nullptr;
    const Span& span = mSpans[size_t(index)];
    if (mChecked.span != index || mChecked.name != folded) {
        const auto name = HeaderName(DecodeLine(span.header).trimmed());
        if (!name || name->toCaseFolded() != folded) {
            for (qsizetype i = 0; i < mLines.size(); ++i) {
                const auto other = HeaderName(DecodeLine(i).trimmed());
                if (!other || other->toCaseFolded() != folded) continue;
                qsizetype end = i + 1;
                while (end < mLines.size() && !HeaderName(DecodeLine(end).trimmed())) ++end;
                mUnindexed = Span{i, end, false};
                return &mUnindexed;
            }
            return nullptr;
        }
    }
    mChecked = Checked{index, folded, section};
    return &span;
}

qsizetype IniFile::FindKey(const Span* span, const QString& key, QString* decoded) const
{
    if (!span) return -1;
    QString line;
    QString k, v;
    if (span->keysIndexed) {
        KeyUnits units;
        FoldKey(key, units);
        const qsizetype at = mKeys.Find(KeyHash(span->header, units)) - 1;
        if (at < 0) return -1;
        // The line the index names, read to be sure: two names of one hash (as good as never) are told
        // apart by a reading of the section from the top.
        line = DecodeLine(at);
        const qsizetype eq = line.indexOf(u'=');
        if (at > span->header && at < span->end && eq >= 0
            && QStringView(line).left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            if (decoded) *decoded = std::move(line);
            return at;
        }
    }
    for (qsizetype i = span->header + 1; i < span->end; ++i) {
        line = DecodeLine(i);
        if (IsComment(line.trimmed())) continue;
        if (SplitEntry(line, k, v) && Same(k, key)) {
            if (decoded) *decoded = std::move(line);
            return i;
        }
    }
    return -1;
}

const IniFile::PendingKey* IniFile::FindPending(const Span* span, const QString& key) const
{
    if (!span || mPending.empty()) return nullptr;
    const QString name = OneLine(key).trimmed();
    KeyUnits units;
    FoldKey(name, units);
    const auto it = mPendingKeys.constFind(KeyHash(span->header, units));
    if (it == mPendingKeys.constEnd()) return nullptr;
    auto holds = [&](const PendingKey& pending) {
        QString k, v;
        return pending.header == span->header && SplitEntry(Decode(pending.line), k, v) && Same(k, name);
    };
    // Read to be sure, as the index's lines are: two names of one hash (as good as never) are told apart by
    // a reading of every pending key.
    if (holds(mPending[size_t(*it)])) return &mPending[size_t(*it)];
    for (const PendingKey& pending : mPending)
        if (holds(pending)) return &pending;
    return nullptr;
}

void IniFile::Flush()
{
    if (mPending.empty()) return;
    std::vector<size_t> order(mPending.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) { return mPending[a].before < mPending[b].before; });
    QList<QByteArray> lines;
    lines.reserve(mLines.size() + qsizetype(mPending.size()));
    size_t p = 0;
    for (qsizetype i = 0; i <= mLines.size(); ++i) {
        while (p < order.size() && mPending[order[p]].before == i) lines.append(std::move(mPending[order[p++]].line));
        if (i < mLines.size()) lines.append(mLines[i]);
    }
    mLines = std::move(lines);
    mPending.clear();
    mPendingKeys.clear();
    mIndexed = false;
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key, int bufferSize) const
{
    QString line;
    const Span* span = FindSection(section);
    if (FindKey(span, key, &line) < 0) {
        const PendingKey* pending = FindPending(span, key);
        if (!pending) return std::nullopt;
        line = Decode(pending->line);
    }
    QStringView v = TrimBlanks(QStringView(line).mid(line.indexOf(u'=') + 1));
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) v = v.mid(1, v.size() - 2);
    if (bufferSize < 1) bufferSize = 1;
    return v.left(bufferSize - 1).toString();
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue,
                            int bufferSize) const
{
    const auto v = Value(section, key, bufferSize);
    return v ? *v : defaultValue.left(qMax(bufferSize, 1) - 1);
}

int IniFile::ReadInt(const QString& section, const QString& key, int defaultValue) const
{
    const auto v = Value(section, key);
    return v ? LeadingInteger(*v) : defaultValue;
}

double IniFile::ReadNumber(const QString& section, const QString& key, double defaultValue) const
{
    const auto v = Value(section, key);
    return v ? LeadingNumber(*v) : defaultValue;
}

bool IniFile::HasSection(const QString& section) const { return FindSection(section) != nullptr; }

QStringList IniFile::SectionNames() const
{
    QStringList names;
    // Only a line that holds a "[" can be a header: the others are not decoded.
    for (qsizetype i = 0; i < mLines.size(); ++i)
        if (mLines[i].contains('['))
            if (const auto name = HeaderName(DecodeLine(i).trimmed())) names << *name;
    return names;
}

QStringList IniFile::KeyNames(const QString& section) const
{
    QStringList keys;
    const Span* span = FindSection(section);
    if (!span) return keys;
    for (qsizetype i = span->header + 1; i < span->end; ++i) {
        const QString line = DecodeLine(i);
        QString k, v;
        if (!IsComment(line.trimmed()) && SplitEntry(line, k, v) && !k.isEmpty()) keys << k;
    }
    for (const PendingKey& pending : mPending) {
        QString k, v;
        if (pending.header == span->header && SplitEntry(Decode(pending.line), k, v)) keys << k;
    }
    return keys;
}

QString IniFile::SectionNameProblem(const QString& name)
{
    // "[a]b]" is the section "a": a header ends at its first "]".
    if (OneLine(name).contains(u']')) return QStringLiteral("a section name may not hold \"]\"");
    return {};
}

QString IniFile::KeyNameProblem(const QString& name)
{
    // "a=b=1" is the key "a", "[k=1" a header, ";k=1" a comment.
    const QString n = OneLine(name).trimmed();
    if (n.contains(u'=')) return QStringLiteral("a key name may not hold \"=\"");
    if (n.startsWith(u'[') || n.startsWith(u';')) return QStringLiteral("a key name may not begin with \"[\" or \";\"");
    return {};
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString sec = OneLine(section).trimmed();
    const QString k = OneLine(key).trimmed();
    const QString val = StoredValue(OneLine(value));
    // A name that would read back as another section, another key, a header or a comment: that entry is
    // left out (the others are written), and the save says so.
    if (const QString why = SectionNameProblem(sec); !why.isEmpty()) {
        mRefusedEntries << QStringLiteral("The section \"%1\" cannot be written: %2.").arg(sec, why);
        return false;
    }
    if (const QString why = KeyNameProblem(k); !why.isEmpty()) {
        mRefusedEntries << QStringLiteral("The key \"%1\" of section \"%2\" cannot be written: %3.").arg(k, sec, why);
        return false;
    }
    const Span* span = FindSection(sec);
    if (!span) {
        // A new section goes at the end; the index reads the added lines as a reading of the file would
        // (nothing before them moves).
        if (!mLines.isEmpty() && !mLines.last().trimmed().isEmpty()) mLines.append(QByteArray());
        const qsizetype from = mLines.size();
        mLines.append(QStringLiteral("[%1]").arg(sec).toUtf8());
        mLines.append((k + u'=' + val).toUtf8());
        mModified = true;
        IndexLines(from);
        return true;
    }
    QString old;
    const qsizetype at = FindKey(span, k, &old);
    if (at >= 0) {
        // The key keeps its place and its spelling, and so the index stays as it is.
        QString oldKey, oldValue;
        SplitEntry(old, oldKey, oldValue);
        const QByteArray line = (oldKey + u'=' + val).toUtf8();
        if (line != mLines[at]) {
            mLines[at] = line;
            mModified = true;
        }
        return true;
    }
    if (const PendingKey* pending = FindPending(span, k)) {
        QString oldKey, oldValue;
        SplitEntry(Decode(pending->line), oldKey, oldValue);
        mPending[size_t(pending - mPending.data())].line = (oldKey + u'=' + val).toUtf8();
        mModified = true;
        return true;
    }
    // A new key goes after the last non-blank line of its section.
    qsizetype insertAt = span->end;
    while (insertAt - 1 > span->header && mLines[insertAt - 1].trimmed().isEmpty()) --insertAt;
    mModified = true;
    // At the end of the lines (the last section) nothing before the new line moves; elsewhere it waits
    // among the pending keys, and the lines and the index stay as they are.
    if (insertAt == mLines.size()) {
        mLines.append((k + u'=' + val).toUtf8());
        IndexLines(insertAt);
        return true;
    }
    KeyUnits units;
    FoldKey(k, units);
    mPendingKeys.insert(KeyHash(span->header, units), qsizetype(mPending.size()));
    mPending.push_back(PendingKey{span->header, insertAt, (k + u'=' + val).toUtf8()});
    return true;
}

bool IniFile::WriteNumber(const QString& section, const QString& key, double value, int decimals)
{
    return WriteString(section, key, QString::number(value, 'f', qMax(decimals, 0)));
}

void IniFile::DeleteKey(const QString& section, const QString& key)
{
    Flush();
    const qsizetype at = FindKey(FindSection(section), key);
    if (at < 0) return;
    mLines.removeAt(at);
    mIndexed = false;
    mModified = true;
}

void IniFile::DeleteSection(const QString& section)
{
    Flush();
    const Span* span = FindSection(section);
    if (!span) return;
    mLines.remove(span->header, span->end - span->header);
    mIndexed = false;
    mModified = true;
}

qint64 IniFile::SavedSize() const
{
    qint64 size = mBom ? 3 : 0;
    for (const QByteArray& line : mLines) size += line.size() + mEol.size();
    for (const PendingKey& pending : mPending) size += pending.line.size() + mEol.size();
    return size;
}

std::optional<qint64> IniFile::WriteGrowth(const QString& section, const QString& key, const QString& value) const
{
    const QString sec = OneLine(section).trimmed();
    const QString k = OneLine(key).trimmed();
    if (!SectionNameProblem(sec).isEmpty() || !KeyNameProblem(k).isEmpty()) return 0;
    const Span* span = FindSection(sec);
    if (!span) return std::nullopt;
    QString old;
    const qsizetype at = FindKey(span, k, &old);
    const PendingKey* pending = at < 0 ? FindPending(span, k) : nullptr;
    if (at < 0 && !pending) return NewEntryBytes(k, value);
    if (pending) old = Decode(pending->line);
    QString oldKey, oldValue;
    SplitEntry(old, oldKey, oldValue);
    return qint64((oldKey + u'=' + StoredValue(OneLine(value))).toUtf8().size()) - (pending ? pending->line : mLines[at]).size();
}

qint64 IniFile::NewSectionBytes(const QString& section) const
{
    return mEol.size() + QStringLiteral("[%1]").arg(OneLine(section).trimmed()).toUtf8().size() + mEol.size();
}

qint64 IniFile::NewEntryBytes(const QString& key, const QString& value) const
{
    return (OneLine(key).trimmed() + u'=').toUtf8().size() + ValueBytes(value) + mEol.size();
}

qint64 IniFile::ValueBytes(const QString& value) { return StoredValue(OneLine(value)).toUtf8().size(); }

bool IniFile::Save(QString* error)
{
    if (!mModified && mRefusedEntries.isEmpty()) return true;
    Flush();
    // Every cause of a refusal is named: the file that could not be read or written, and each entry
    // refused by its name.
    QStringList causes;
    const QString file = QFileInfo(mPath).fileName();
    const bool writes = mModified;
    bool written = false;
    if (!mRefused.isEmpty()) {
        causes << mRefused;
    } else if (writes) {
        // A file the next reading would refuse as a whole is never built nor written: every value of it
        // would read as its default.
        if (const qint64 size = SavedSize(); size > mMaxFileSize) {
            causes << QStringLiteral("The file %1 was not saved: it would hold %2 bytes, more than the %3 bytes a "
                                     "settings file may hold. The file stays as it was.")
                          .arg(file).arg(size).arg(mMaxFileSize);
        } else {
            QByteArray data = mBom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
            data.reserve(size);
            for (const QByteArray& line : mLines) data += line + mEol;
            QString why;
            if (!WriteFileAtomically(mPath, data, &why)) {
                causes << why;
            } else {
                mModified = false;
                mExists = true;
                written = true;
            }
        }
    }
    if (!mRefusedEntries.isEmpty()) {
        causes << mRefusedEntries;
        if (written) causes << QStringLiteral("The other entries were saved to %1.").arg(file);
        // Told once the other entries are in the file; while they are not, the next Save tells them again.
        if (written || !writes) mRefusedEntries.clear();
    }
    if (causes.isEmpty()) return true;
    if (error) *error = causes.join(QStringLiteral("\r\n"));
    return false;
}

QString IniFile::ReadFrom(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue)
{
    return IniFile(path).ReadString(section, key, defaultValue);
}

bool IniFile::WriteTo(const QString& path, const QString& section, const QString& key, const QString& value,
                      QString* error)
{
    IniFile ini(path);
    ini.WriteString(section, key, value);
    return ini.Save(error);
}
