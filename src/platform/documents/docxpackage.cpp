// The package: a template's archive read and checked, the archive written part by part.
#include "platform/documents/docxpackage.h"

#include "platform/documents/docx.h"
#include "platform/documents/docxtree.h"
#include "platform/system/inputfile.h"

#include <algorithm>
#include <optional>

#include <QBuffer>
#include <QSet>
#include <QStringDecoder>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <quazip/unzip.h>
#include <quazip/zip.h>

namespace docx {

namespace {
constexpr qint64 kMaxPartSize = DocxDocument::kMaxPartBytes;
constexpr qint64 kMaxTotalSize = DocxDocument::kMaxPackageBytes;
constexpr int kMaxParts = DocxDocument::kMaxParts;
} // namespace

QByteArray EmptyContentTypes()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "</Types>");
}

QByteArray EmptyPackageRels()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
        "</Relationships>");
}

QByteArray EmptyDocumentRels()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "</Relationships>");
}

QByteArray EmptyDocument()
{
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"%1\" xmlns:r=\"%2\" xmlns:wp=\"%3\" xmlns:a=\"%4\" xmlns:pic=\"%5\">"
        "<w:body><w:p/>"
        "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
        "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>"
        "</w:sectPr></w:body></w:document>")
        .arg(kNsW, kNsR, kNsWp, kNsA, kNsPic).toUtf8();
}

QByteArray EmptyStyles()
{
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:styles xmlns:w=\"%1\">"
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
        "<w:sz w:val=\"20\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:jc w:val=\"center\"/><w:spacing w:after=\"240\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:keepNext/><w:spacing w:before=\"240\" w:after=\"120\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"24\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Field\"><w:name w:val=\"Field\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"2880\"/></w:tabs><w:ind w:left=\"2880\" w:hanging=\"2880\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:keepNext/><w:spacing w:before=\"120\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"TableText\"><w:name w:val=\"Table Text\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr><w:rPr><w:sz w:val=\"16\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"TableHead\"><w:name w:val=\"Table Heading\"/><w:basedOn w:val=\"TableText\"/>"
        "<w:pPr><w:keepNext/></w:pPr><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:tblPr><w:tblBorders>"
        "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/><w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
        "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/><w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
        "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/><w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
        "</w:tblBorders></w:tblPr></w:style>"
        "</w:styles>").arg(kNsW).toUtf8();
}


namespace {
// A name a part may have in a package: a path inside it, "/" between its folders. Never one that a copy
// of the package (a report written from a template) would carry to the place of another file: a "." or
// ".." folder, a leading "/", a drive, a backslash or an empty folder name. A name ending in "/" is a
// folder entry some archivers add.
bool IsPartName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter()) return false;
    const QStringList folders = name.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QString& f = folders.at(i);
        if (f == QLatin1String(".") || f == QLatin1String("..") || (f.isEmpty() && i + 1 < folders.size())) return false;
    }
    return true;
}

// Names of parts are short ("word/media/image12.png"); one of thousands of bytes is no template's.
constexpr int kMaxPartNameLength = 255;

// The characters of code page 437's bytes 0x80 to 0xFF: the character set of a name the archive does not
// mark as UTF-8 (its first half is ASCII).
constexpr char16_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// A part's name from the bytes of its archive header: UTF-8 where the archive marks it so (general purpose
// bit 11), else code page 437, as archives are written. Nothing when the bytes are no UTF-8 text though
// marked so.
std::optional<QString> DecodePartName(const QByteArray& bytes, bool utf8)
{
    if (utf8) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString name = decoder.decode(bytes);
        if (decoder.hasError()) return std::nullopt;
        return name;
    }
    QString name(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        name[i] = QChar(b < 0x80 ? char16_t(b) : kCodePage437High[b - 0x80]);
    }
    return name;
}

// The bytes of a name as a message shows them: ASCII as it is, every other byte as "\xNN".
QString ShownBytes(const QByteArray& bytes)
{
    QString shown;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        shown += b >= 0x20 && b < 0x7f ? QString(QChar(b)) : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return shown;
}

// What is wrong with a part name as the archive writer writes it (UTF-8, whole), or empty when nothing is:
// a length past the bound (`bytes`, the length in the archive), a control character.
QString PartNameWriteProblem(const QString& name, qint64 bytes)
{
    if (bytes > kMaxPartNameLength)
        return QStringLiteral("one of its parts has a name %1 bytes long (\"%2...\"), and %3 is the most a name takes")
            .arg(bytes).arg(name.left(40)).arg(kMaxPartNameLength);
    QString shown;
    bool control = false;
    for (const QChar c : name) {
        control = control || c.category() == QChar::Other_Control;
        shown += c.category() == QChar::Other_Control ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')) : QString(c);
    }
    if (control) return QStringLiteral("one of its parts is named \"%1\", which holds a control character").arg(shown);
    return {};
}

} // namespace

// The relationships part of a part: word/document.xml -> word/_rels/document.xml.rels.
QString RelsPartOf(const QString& part)
{
    const int slash = int(part.lastIndexOf(QLatin1Char('/')));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QString FolderOf(const QString& part)
{
    const int slash = int(part.lastIndexOf(QLatin1Char('/')));
    return part.left(slash + 1);
}

// The name the package holds a part under (compared without regard to case, as the format compares
// part names), else `name`.
QString HeldName(const QMap<QString, QByteArray>& parts, const QString& name)
{
    if (parts.contains(name)) return name;
    for (auto it = parts.keyBegin(); it != parts.keyEnd(); ++it)
        if (it->compare(name, Qt::CaseInsensitive) == 0) return *it;
    return name;
}

// Whether the package holds a part of this name or of one the format takes for it.
bool HoldsPart(const QMap<QString, QByteArray>& parts, const QString& name) { return parts.contains(HeldName(parts, name)); }

// The part a relationship of `source` names by `target`: read from the source's folder ("." and ".."
// folders resolved), from the package's root when it starts with "/". Empty when it leads out of the package.
QString TargetPart(const QString& source, const QString& target)
{
    QStringList path = target.startsWith(QLatin1Char('/')) ? QStringList() : FolderOf(source).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& f : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (f == QLatin1String("..")) {
            if (path.isEmpty()) return {};
            path.removeLast();
        } else if (f != QLatin1String(".")) {
            path << f;
        }
    }
    return path.join(QLatin1Char('/'));
}


// A template's parts as its archive holds them, checked: names, sizes and checksums. `packing` receives each
// part's name, and true where the archive holds it uncompressed or hardly compressed (by less than a tenth):
// such a part is written so again, as compressing it anew would only take time.
QMap<QString, QByteArray> ReadPackage(const QString& path, QHash<QString, bool>& packing)
{
    InputFileFault fault = InputFileFault::None;
    QString why;
    // Only a regular file (a FIFO would block the opening), read whole: the archive reader reads a damaged
    // archive's headers a few bytes at a time, which from memory costs nothing and from the file a system
    // call each.
    const std::optional<QByteArray> file = ReadInputFile(path, kMaxTotalSize, &fault, &why);
    if (fault == InputFileFault::TooLarge)
        Fail(QStringLiteral("The document %1 could not be read: it is larger than %2 MB, far larger than a template.")
                 .arg(path).arg(kMaxTotalSize / kMb));
    if (!file) Fail(QStringLiteral("The document %1 could not be opened: %2.").arg(path, why));
    auto unread = [&](const QString& reason) { Fail(QStringLiteral("The document %1 could not be read: %2.").arg(path, reason)); };
    QBuffer device;
    device.setData(*file);
    QuaZip zip(&device);
    if (!zip.open(QuaZip::mdUnzip)) unread(QStringLiteral("it is not a zip archive, as word-processing documents are"));
    if (zip.getEntriesCount() > kMaxParts) unread(QStringLiteral("it holds more than %1 parts").arg(kMaxParts));
    QMap<QString, QByteArray> parts;
    QSet<QString> names;   // without regard to case, as the package format compares part names
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (parts.size() >= kMaxParts) unread(QStringLiteral("it holds more than %1 parts").arg(kMaxParts));
        unz_file_info64 entry;
        if (unzGetCurrentFileInfo64(zip.getUnzFile(), &entry, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            unread(QStringLiteral("its archive directory is damaged"));
        // The name from its bytes, in the character set the archive gives it.
        QByteArray bytes(qsizetype(entry.size_filename), '\0');
        if (unzGetCurrentFileInfo64(zip.getUnzFile(), &entry, bytes.data(), uLong(bytes.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
            unread(QStringLiteral("its archive directory is damaged"));
        const std::optional<QString> decoded = DecodePartName(bytes, (entry.flag & UNZ_ENCODING_UTF8) != 0);
        if (!decoded)
            Fail(QStringLiteral("The document %1 is not read: one of its parts has a name that is no UTF-8 text, though the "
                                "archive says it is (\"%2\").")
                     .arg(path, ShownBytes(bytes)));
        const QString& name = *decoded;
        // Every part is written again into each report made from the template: a part's name must not
        // lead out of the package, and one name means one part, as the name is written.
        const QString problem = PartNameWriteProblem(name, bytes.size());
        if (!problem.isEmpty()) Fail(QStringLiteral("The document %1 is not read: %2.").arg(path, problem));
        if (!IsPartName(name))
            Fail(QStringLiteral("The document %1 is not read: one of its parts is named \"%2\", which is no name of a part "
                                "inside a document (a \"..\" or \"\\\" in it, a drive or a leading \"/\").")
                     .arg(path, name));
        if (names.contains(name.toLower()))
            Fail(QStringLiteral("The document %1 is not read: it holds two parts named \"%2\".").arg(path, name));
        names.insert(name.toLower());
        // The archive's directory gives the size and checksum (word processors leave those of the part's own
        // header at 0): what is unpacked must match both.
        const qint64 size = qint64(entry.uncompressed_size);
        if (size > kMaxPartSize) unread(QStringLiteral("its part %1 unpacks to more than %2 MB").arg(name).arg(kMaxPartSize / kMb));
        if (total + size > kMaxTotalSize) unread(QStringLiteral("its parts unpack to more than %1 MB in all").arg(kMaxTotalSize / kMb));
        if (entry.flag & 1) unread(QStringLiteral("its part %1 is encrypted").arg(name));
        if (entry.compression_method != 0 && entry.compression_method != Z_DEFLATED)
            unread(QStringLiteral("its part %1 is packed by a method that is not read (%2)").arg(name).arg(entry.compression_method));
        QuaZipFile part(&zip);
        if (!part.open(QIODevice::ReadOnly))
            unread(QStringLiteral("its part %1 is damaged (its header does not match the archive's directory)").arg(name));
        QByteArray data(size, Qt::Uninitialized);
        qint64 got = 0;
        while (got < size) {
            const qint64 n = part.read(data.data() + got, size - got);
            if (n <= 0) break;
            got += n;
        }
        // Closing checks the checksum of all that was unpacked (the reader unpacks no more than the size).
        part.close();
        if (got != size || part.getZipError() != UNZ_OK)
            unread(QStringLiteral("its part %1 is damaged (what it unpacks to does not match the size and checksum the archive "
                                  "gives)").arg(name));
        total += size;
        packing.insert(name, entry.compression_method == 0 || qint64(entry.compressed_size) * 10 >= size * 9);
        parts.insert(name, data);
    }
    zip.close();
    if (!parts.contains(kMainPart) || !parts.contains(kContentTypes))
        Fail(QStringLiteral("The file %1 is not a word-processing document.").arg(path));
    return parts;
}

bool WritePackage(QIODevice& device, const QList<PackagePart>& parts, const std::function<bool(const PackagePart&, QIODevice& out)>& write)
{
    QuaZip zip(&device);
    if (!zip.open(QuaZip::mdCreate)) return false;
    for (const PackagePart& part : parts) {
        QuaZipFile file(&zip);
        QuaZipNewInfo info(part.name);
        info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // A name beyond ASCII is written in UTF-8 and marked so (general purpose bit 11); ASCII is the same
        // in every character set. (The archive writer sets the mark only for a whole archive.)
        const bool utf8 = std::any_of(part.name.cbegin(), part.name.cend(), [](QChar c) { return c.unicode() >= 0x80; });
        zip.setUtf8Enabled(utf8);
        if (utf8) zipSetFlags(zip.getZipFile(), ZIP_ENCODING_UTF8);
        else zipClearFlags(zip.getZipFile(), ZIP_ENCODING_UTF8);
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, part.method, part.level) || !write(part, file)) return false;
        file.close();
        if (file.getZipError() != 0) return false;
    }
    zip.close();
    return zip.getZipError() == 0;
}

} // namespace docx
