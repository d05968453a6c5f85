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
#include <vector>

class IniFile {
public:
    // The buffer size of the classic readers: values arrive cut to kValueBuffer - 1 characters.
    static constexpr int kValueBuffer = 255;

    // The largest file read: far above any settings file, small enough to cost nothing.
    static constexpr qint64 kMaxFileSize = 4 << 20;

    // `maxFileSize`: the largest file read and written; a kind of file whose content the program bounds
    // otherwise (a step table's rows) gives its own.
    explicit IniFile(const QString& path, qint64 maxFileSize = kMaxFileSize);

    const QString& Path() const { return mPath; }
    qint64 MaxFileSize() const { return mMaxFileSize; }
    // Whether the file existed (and could be read) when it was last read.
    bool Exists() const { return mExists; }
    // Why a file that is there was not read (not a regular file, larger than MaxFileSize(), no permission):
    // the system's or our words; empty when it was read or is missing.
    const QString& Refusal() const { return mRefused; }
    // The file was not read because it is larger than MaxFileSize().
    bool RefusedAsTooLarge() const { return mTooLarge; }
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
    // spelling; line breaks in the value become blanks (a value cannot add lines to the file). A name the
    // file could not give back as itself (SectionNameProblem, KeyNameProblem) is refused: nothing of the
    // entry is written, the result is false, and the next Save reports it by its name.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    // Writes a number with `decimals` decimals and a point, whatever the locale.
    bool WriteNumber(const QString& section, const QString& key, double value, int decimals);
    // Why a name, as it would be written (line breaks as blanks, trimmed), would read back as something
    // else; empty when it reads back as itself. A section name may not hold "]" (a header ends at its
    // first one: "[a]b]" is the section "a"); a key name may not hold "=" ("a=b=1" is the key "a") nor
    // begin with "[" (a header) or ";" (a comment). Other characters read back: a key "Freq [Hz]", a
    // section "[a" or "a=b".
    static QString SectionNameProblem(const QString& name);
    static QString KeyNameProblem(const QString& name);
    void DeleteKey(const QString& section, const QString& key);
    void DeleteSection(const QString& section);

    bool IsModified() const { return mModified; }
    // The bytes Save() would write now.
    qint64 SavedSize() const;
    // What WriteString(section, key, value) would add to SavedSize() (negative: take from it), without
    // writing: the key's line rewritten, or a new line in its section. nullopt when the section is missing
    // (NewSectionBytes and NewEntryBytes count a new one); 0 for a name WriteString refuses.
    std::optional<qint64> WriteGrowth(const QString& section, const QString& key, const QString& value) const;
    // The bytes WriteString adds for a section the file does not hold (its header, with a blank line
    // before it) and for each entry written into such a section.
    qint64 NewSectionBytes(const QString& section) const;
    qint64 NewEntryBytes(const QString& key, const QString& value) const;
    // The bytes a value takes on its line as WriteString writes it.
    static qint64 ValueBytes(const QString& value);
    // Writes the file atomically when it was changed. On failure the old file stays and `error` says why;
    // so it does where the file would grow past MaxFileSize() (no reader would read it again). Entries
    // refused since the last Save make it false too, naming each, after the other entries were written
    // (IsModified() is then false).
    bool Save(QString* error = nullptr);

    // One-call forms.
    static QString ReadFrom(const QString& path, const QString& section, const QString& key,
                            const QString& defaultValue = {});
    static bool WriteTo(const QString& path, const QString& section, const QString& key,
                        const QString& value, QString* error = nullptr);

    // How many lines this object has decoded: reading a file costs about one decode per line, however many
    // keys a reader looks up (a test's measure of a reader's work).
    qsizetype DecodedLines() const { return mDecoded; }

private:
    // A section: its first header line and one past its last line.
    struct Span {
        qsizetype header = -1;   // -1: a slot of the index not yet taken
        qsizetype end = -1;
        bool keysIndexed = true;   // false for one found by a reading from the top: its keys are found alike
    };
    // Hashes (never 0) to numbers by open addressing: a look-up is one probe or a few, and costs little
    // also in a build without optimisation.
    class HashTable {
    public:
        // The number under `hash`; 0 when there is none.
        qsizetype Find(size_t hash) const;
        // The number under `hash`, 0 when it was not there yet.
        qsizetype& Slot(size_t hash);
        void Clear();

    private:
        struct Entry {
            size_t hash = 0;   // 0: free
            qsizetype number = 0;
        };
        std::vector<Entry> mEntries;   // a power of two long, at most half of it used
        qsizetype mUsed = 0;
    };
    // A key written into a section that is not the file's last and not yet among the lines: it goes before
    // line `before` (its section's place for a new key), after the keys written there before it. Putting
    // each such key among the lines at once would move every line after it and drop the index, so that a
    // save adding a key to each of thousands of sections would cost the whole file once per key: they join
    // the lines together, at a save or before a change that needs the lines as they will be (Flush).
    struct PendingKey {
        qsizetype header;   // the first header line of its section
        qsizetype before;
        QByteArray line;
    };
    // The pending key `key` of the section at `span`; null when none.
    const PendingKey* FindPending(const Span* span, const QString& key) const;
    void Flush();
    const Span* FindSection(const QString& section) const;
    // The line of `key` in the section (-1 when it has none), and the line decoded into `decoded`.
    qsizetype FindKey(const Span* span, const QString& key, QString* decoded = nullptr) const;
    QString DecodeLine(qsizetype i) const;
    void BuildIndex() const;
    // Reads lines `from` to the end into the index, going on from the section open before them.
    void IndexLines(qsizetype from) const;

    QString mPath;
    qint64 mMaxFileSize = kMaxFileSize;
    bool mTooLarge = false;
    QByteArray mData;           // the file as read: the lines below are views into it until one is changed
    QList<QByteArray> mLines;   // without line ends
    QByteArray mEol = "\n";
    bool mBom = false;
    bool mExists = false;
    bool mModified = false;
    QString mRefused;   // why a file that is there was not read; a save then fails
    QStringList mRefusedEntries;   // the entries refused since the last save, in words
    // Where each section is (its first header, by a hash of its name folded as names compare) and where
    // each key of such a section is (its first line, by a hash of the section's header line and the key's
    // name folded as names compare), built from this object's lines in one pass at the first look-up and kept in step
    // with the lines a write adds at the end; any other change of the lines drops it. A reader looking up
    // thousands of keys thus decodes each line about once, however large the file. The index describes
    // this object's lines only, never the file on disk: a new IniFile (or Reload) reads the file anew.
    mutable std::vector<Span> mSpans;
    mutable HashTable mSections;   // a hash of the name folded as section names compare: its span's index + 1
    mutable HashTable mKeys;       // a hash of the header line and the folded key: the key's line + 1
    struct Checked {   // the last section whose header was read to be sure it holds the name asked for
        qsizetype span = -1;   // its index in mSpans
        QString name;          // folded
        QString asked;         // as last asked for
    };
    mutable Checked mChecked;
    mutable Span mUnindexed;   // a section found by a reading from the top
    mutable qsizetype mLastHeader = -1;
    mutable bool mLastOpen = false;   // whether the last header is the first of its name (its section is indexed)
    mutable bool mIndexed = false;
    std::vector<PendingKey> mPending;      // in the order written
    QHash<size_t, qsizetype> mPendingKeys;   // KeyHash of a pending key: its index in mPending
    mutable qsizetype mDecoded = 0;
};
