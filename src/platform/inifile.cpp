#include "platform/inifile.h"

#include "platform/inputfile.h"
#include "platform/leadingnumber.h"
#include "platform/safefile.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// Lines are UTF-8; a line that is not (a file from an ANSI editor) is read as Latin-1.
QString Decode(const QByteArray& line)
{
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

QString TrimBlanks(const QString& s)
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

} // namespace

IniFile::IniFile(const QString& path) : mPath(path) { Reload(); }

void IniFile::Reload()
{
    mLines.clear();
    mIndexed = false;
    mEol = "\n";
    mBom = false;
    mModified = false;
    mRefused.clear();
    InputFileFault fault = InputFileFault::None;
    const auto read = ReadInputFile(mPath, kMaxFileSize, &fault, &mRefused);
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
    for (QByteArray& line : data.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        mLines.append(line);
    }
}

IniFile::Span IniFile::FindSection(const QString& section) const
{
    if (!mIndexed) {
        // The first header of each name, up to the next header of any name.
        mSections.clear();
        QString open;   // the last section met, still open when it was the first of its name
        bool isOpen = false;
        for (qsizetype i = 0; i < mLines.size(); ++i) {
            const auto name = HeaderName(Decode(mLines[i]).trimmed());
            if (!name) continue;
            if (isOpen) mSections[open].end = i;
            open = name->toCaseFolded();
            isOpen = !mSections.contains(open);
            if (isOpen) mSections.insert(open, Span{i, -1});
        }
        if (isOpen) mSections[open].end = mLines.size();
        mIndexed = true;
    }
    return mSections.value(section.toCaseFolded());
}

qsizetype IniFile::FindKey(const Span& span, const QString& key) const
{
    if (span.header < 0) return -1;
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        const QString line = Decode(mLines[i]);
        if (IsComment(line.trimmed())) continue;
        QString k, v;
        if (SplitEntry(line, k, v) && Same(k, key)) return i;
    }
    return -1;
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key, int bufferSize) const
{
    const qsizetype at = FindKey(FindSection(section), key);
    if (at < 0) return std::nullopt;
    QString k, v;
    SplitEntry(Decode(mLines[at]), k, v);
    v = TrimBlanks(v);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    if (bufferSize < 1) bufferSize = 1;
    return v.left(bufferSize - 1);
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

bool IniFile::HasSection(const QString& section) const { return FindSection(section).header >= 0; }

QStringList IniFile::SectionNames() const
{
    QStringList names;
    for (const QByteArray& line : mLines)
        if (const auto name = HeaderName(Decode(line).trimmed())) names << *name;
    return names;
}

QStringList IniFile::KeyNames(const QString& section) const
{
    QStringList keys;
    const Span span = FindSection(section);
    if (span.header < 0) return keys;
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        const QString line = Decode(mLines[i]);
        QString k, v;
        if (!IsComment(line.trimmed()) && SplitEntry(line, k, v) && !k.isEmpty()) keys << k;
    }
    return keys;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString sec = OneLine(section).trimmed();
    const QString k = OneLine(key).trimmed();
    const QString val = OneLine(value);
    const Span span = FindSection(sec);
    if (span.header < 0) {
        mIndexed = false;
        if (!mLines.isEmpty() && !mLines.last().trimmed().isEmpty()) mLines.append(QByteArray());
        mLines.append(QStringLiteral("[%1]").arg(sec).toUtf8());
        mLines.append((k + u'=' + val).toUtf8());
        mModified = true;
        return;
    }
    const qsizetype at = FindKey(span, k);
    if (at >= 0) {
        QString oldKey, oldValue;
        SplitEntry(Decode(mLines[at]), oldKey, oldValue);
        const QByteArray line = (oldKey + u'=' + val).toUtf8();
        if (line != mLines[at]) {
            mLines[at] = line;
            mModified = true;
        }
        return;
    }
    // A new key goes after the last non-blank line of its section.
    mIndexed = false;
    qsizetype insertAt = span.end;
    while (insertAt - 1 > span.header && mLines[insertAt - 1].trimmed().isEmpty()) --insertAt;
    mLines.insert(insertAt, (k + u'=' + val).toUtf8());
    mModified = true;
}

void IniFile::WriteNumber(const QString& section, const QString& key, double value, int decimals)
{
    WriteString(section, key, QString::number(value, 'f', qMax(decimals, 0)));
}

void IniFile::DeleteKey(const QString& section, const QString& key)
{
    const qsizetype at = FindKey(FindSection(section), key);
    if (at < 0) return;
    mLines.removeAt(at);
    mIndexed = false;
    mModified = true;
}

void IniFile::DeleteSection(const QString& section)
{
    const Span span = FindSection(section);
    if (span.header < 0) return;
    mLines.remove(span.header, span.end - span.header);
    mIndexed = false;
    mModified = true;
}

bool IniFile::Save(QString* error)
{
    if (!mModified) return true;
    if (!mRefused.isEmpty()) {
        if (error) *error = mRefused;
        return false;
    }
    QByteArray data = mBom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (const QByteArray& line : mLines) data += line + mEol;
    if (!WriteFileAtomically(mPath, data, error)) return false;
    mModified = false;
    mExists = true;
    return true;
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
