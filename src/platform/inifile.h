#pragma once
// INI files as the program's data files use them (OEM information, calibration factors, test tables):
// sections and keys match without regard to case, values are trimmed and read through a buffer of 255
// characters (so at most 254 arrive), and a write changes one value in place while every other line of
// the file (foreign sections and keys, comments, blank lines) stays byte for byte. Files are written
// atomically. Numbers are always written and read with a point as the decimal separator.
//
// An IniFile is a snapshot of one file: it reads the file when constructed (a missing file reads as
// empty), answers reads from memory, collects writes, and Save() replaces the file. The static
// one-call forms open, change and save the file in one go, like the classic private-profile calls.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class IniFile {
public:
    // The buffer size of the classic readers: values arrive cut to kValueBuffer - 1 characters.
    static constexpr int kValueBuffer = 255;

    // The largest file read: far above any settings file, small enough to cost nothing.
    static constexpr qint64 kMaxFileSize = 4 << 20;

    explicit IniFile(const QString& path);

    const QString& Path() const { return mPath; }
    // Whether the file existed (and could be read) when it was last read.
    bool Exists() const { return mExists; }
    // Reads the file again, dropping unsaved changes.
    void Reload();

    // The trimmed value of `key` in `section` (surrounding matching quotes removed), cut to
    // bufferSize - 1 characters; nullopt when the section or key is missing.
    std::optional<QString> Value(const QString& section, const QString& key, int bufferSize = kValueBuffer) const;
    // The value, or `defaultValue` when the key is missing.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue = {},
                       int bufferSize = kValueBuffer) const;
    // The integer the value begins with (0 when it begins with none); `defaultValue` when missing.
    int ReadInt(const QString& section, const QString& key, int defaultValue) const;
    // The number the value begins with, point as decimal separator; `defaultValue` when missing.
    double ReadNumber(const QString& section, const QString& key, double defaultValue) const;

    bool HasSection(const QString& section) const;
    QStringList SectionNames() const;
    QStringList KeyNames(const QString& section) const;

    // Sets `key` in `section`, creating either when missing. An existing key keeps its place and its
    // spelling; line breaks in the value become blanks (a value cannot add lines to the file).
    void WriteString(const QString& section, const QString& key, const QString& value);
    // Writes a number with `decimals` decimals and a point, whatever the locale.
    void WriteNumber(const QString& section, const QString& key, double value, int decimals);
    void DeleteKey(const QString& section, const QString& key);
    void DeleteSection(const QString& section);

    bool IsModified() const { return mModified; }
    // Writes the file atomically when it was changed. On failure the old file stays and `error` says why.
    bool Save(QString* error = nullptr);

    // One-call forms.
    static QString ReadFrom(const QString& path, const QString& section, const QString& key,
                            const QString& defaultValue = {});
    static bool WriteTo(const QString& path, const QString& section, const QString& key,
                        const QString& value, QString* error = nullptr);

private:
    struct Span { qsizetype header = -1; qsizetype end = -1; };   // header line, one past the last line
    Span FindSection(const QString& section) const;
    qsizetype FindKey(const Span& span, const QString& key) const;

    QString mPath;
    QList<QByteArray> mLines;   // without line ends
    QByteArray mEol = "\n";
    bool mBom = false;
    bool mExists = false;
    bool mModified = false;
    QString mRefused;   // why a file that is there was not read; a save then fails
    // Where each section is (its first header, by its name folded as names compare), built at the first
    // look-up after the lines changed: a look-up costs the same in a file of ten lines or of a hundred
    // thousand, so a reader that looks up thousands of sections is not slowed to minutes by a large file.
    mutable QHash<QString, Span> mSections;
    mutable bool mIndexed = false;

};
