#pragma once
// What the two INI targets share: the file's rules read the plain way, from the top, to compare the
// reader's index with.
#include "platform/system/inifile.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cstdlib>
#include <optional>

namespace fuzz {

// The file's rules read the plain way, line by line from the top: each line UTF-8 or else Latin-1; a
// header "[name" (up to the first "]", trimmed) opens a section, the first of a name counts; in it the
// first line "key=value" (not a comment) of a key counts; names compare without regard to case.
class TopDownIni {
public:
    explicit TopDownIni(QByteArray bytes)
    {
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        if (bytes.endsWith('\n')) bytes.chop(1);
        if (bytes.isEmpty()) return;
        for (QByteArray line : bytes.split('\n')) {
            if (line.endsWith('\r')) line.chop(1);
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8.decode(line);
            mLines << (utf8.hasError() ? QString::fromLatin1(line) : text);
        }
    }
    std::optional<QString> Value(const QString& section, const QString& key) const
    {
        qsizetype i = 0;
        for (; i < mLines.size(); ++i) {
            const auto name = Header(mLines[i]);
            if (name && name->toCaseFolded() == section.toCaseFolded()) break;
        }
        for (++i; i < mLines.size() && !Header(mLines[i]); ++i) {
            const QString& line = mLines[i];
            const qsizetype eq = line.indexOf(u'=');
            if (line.trimmed().startsWith(u';') || eq < 0) continue;
            if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) continue;
            QString v = line.mid(eq + 1);
            qsizetype b = 0, e = v.size();
            while (b < e && (v[b] == u' ' || v[b] == u'\t')) ++b;
            while (e > b && (v[e - 1] == u' ' || v[e - 1] == u'\t' || v[e - 1] == u'\r')) --e;
            v = v.mid(b, e - b);
            if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) v = v.mid(1, v.size() - 2);
            return v.left(IniFile::kValueBuffer - 1);
        }
        return std::nullopt;
    }
    // Every section and key name the file holds, as written.
    QList<std::pair<QString, QString>> Names() const
    {
        QList<std::pair<QString, QString>> names;
        QString section;
        for (const QString& line : mLines) {
            if (const auto name = Header(line)) {
                section = *name;
                names.append({section, QString()});
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            if (eq >= 0) names.append({section, line.left(eq).trimmed()});
        }
        return names;
    }

private:
    static std::optional<QString> Header(const QString& line)
    {
        const QString t = line.trimmed();
        if (!t.startsWith(u'[')) return std::nullopt;
        const qsizetype close = t.indexOf(u']');
        return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    }
    QStringList mLines;
};

// The index agrees with the reading from the top for every name the file holds, in its letter cases.
inline void CompareWithTopDown(const IniFile& ini, const QByteArray& bytes)
{
    const TopDownIni top(bytes);
    const auto names = top.Names();
    // Some fifteen names from all over the file: a bounded number of look-ups for each input.
    const qsizetype step = std::max<qsizetype>(1, names.size() / 15);
    for (qsizetype n = 0; n < names.size(); n += step) {
        const auto& [section, key] = names[n];
        for (const QString& s : {section, section.toUpper(), section.toLower()})
            for (const QString& k : {key, key.toUpper(), key.toCaseFolded()})
                if (ini.Value(s, k) != top.Value(s, k)) std::abort();
    }
}

inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace fuzz
