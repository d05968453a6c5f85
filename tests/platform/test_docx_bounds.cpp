// Templates as their archives hold them (names in either character set, sizes and checksums that lie),
// the reasons a template is not read, the bounds of what is read into a tree and what a report adds to
// it, and texts that come out of a report as they went in: private-use characters, blank texts, a ">" in
// an attribute's value; and the bookmark index, built once however the bookmarks stand and however many
// rows come and go.
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "platform/documents/docx.h"
#include "platform/documents/docxtemplate.h"
#include "platform/system/platformerror.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <quazip/quacrc32.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <sys/stat.h>

namespace {

// ---- Archives written byte by byte.

// An entry of an archive as the archive holds it.
struct ArchiveEntry {
    QByteArray name;                 // its name's bytes
    QByteArray data;                 // what it unpacks to
    bool utf8 = false;               // the name marked as UTF-8 (general purpose bit 11)
    bool deflated = true;
    bool descriptor = true;          // the checksum and sizes after the data, the part's own header giving 0
                                     // (as word processors write); else in the part's own header
    std::optional<quint32> crc;      // the checksum the directory (and descriptor) give, when not the data's
    std::optional<quint32> size;     // the size they give, when not the data's
    quint16 extraFlags = 0;          // further general purpose bits (1: encrypted)
    std::optional<quint16> method;   // the method the headers give, when not the one used
    bool headerTrue = false;         // the part's own header gives the true checksum and size (without a
                                     // descriptor), the directory `crc` and `size`
};

ArchiveEntry Entry(const QByteArray& name, const QByteArray& data, bool utf8 = false)
{
    ArchiveEntry e;
    e.name = name;
    e.data = data;
    e.utf8 = utf8;
    return e;
}

void PutLe(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xff);
}

QByteArray ArchiveOf(const QList<ArchiveEntry>& entries)
{
    QByteArray out, directory;
    for (const ArchiveEntry& e : entries) {
        QByteArray packed = e.data;
        if (e.deflated) {
            // A zlib stream without its two-byte header and four-byte check: deflate's raw stream.
            const QByteArray z = qCompress(e.data, 6);
            packed = z.mid(6, z.size() - 10);
        }
        const quint32 crc = e.crc.value_or(QuaCrc32().calculate(e.data));
        const quint32 size = e.size.value_or(quint32(e.data.size()));
        const quint16 flags = quint16((e.utf8 ? 0x800 : 0) | (e.descriptor ? 0x8 : 0) | e.extraFlags);
        const quint16 method = e.method.value_or(e.deflated ? 8 : 0);
        const qint64 offset = out.size();
        auto common = [&](QByteArray& h, bool local) {
            PutLe(h, 20, 2);          // version needed
            PutLe(h, flags, 2);
            PutLe(h, method, 2);
            PutLe(h, 0, 4);           // time and date
            const bool zeros = local && e.descriptor, truth = local && e.headerTrue;
            PutLe(h, zeros ? 0 : truth ? QuaCrc32().calculate(e.data) : crc, 4);
            PutLe(h, zeros ? 0 : quint32(packed.size()), 4);
            PutLe(h, zeros ? 0 : truth ? quint32(e.data.size()) : size, 4);
            PutLe(h, quint32(e.name.size()), 2);
            PutLe(h, 0, 2);           // extra field
        };
        PutLe(out, 0x04034b50, 4);
        common(out, true);
        out += e.name;
        out += packed;
        if (e.descriptor) {
            PutLe(out, 0x08074b50, 4);
            PutLe(out, crc, 4);
            PutLe(out, quint32(packed.size()), 4);
            PutLe(out, size, 4);
        }
        PutLe(directory, 0x02014b50, 4);
        PutLe(directory, 20, 2);      // version made by
        common(directory, false);
        PutLe(directory, 0, 2);       // comment
        PutLe(directory, 0, 2);       // disk
        PutLe(directory, 0, 2);       // internal attributes
        PutLe(directory, 0, 4);       // external attributes
        PutLe(directory, quint32(offset), 4);
        directory += e.name;
    }
    const qint64 at = out.size();
    out += directory;
    PutLe(out, 0x06054b50, 4);
    PutLe(out, 0, 4);
    PutLe(out, quint32(entries.size()), 2);
    PutLe(out, quint32(entries.size()), 2);
    PutLe(out, quint32(directory.size()), 4);
    PutLe(out, quint32(at), 4);
    PutLe(out, 0, 2);
    return out;
}

// The parts of a template as the reports use them: a bookmark, a table of bookmarks, a page header.
QList<ArchiveEntry> TemplateEntries()
{
    DocxDocument doc;
    doc.createNew();
    doc.typeText(QStringLiteral("Report of "));
    doc.addBookmark(QStringLiteral("Bk1"));
    doc.typeText(QStringLiteral("\r\n"));
    doc.insertTable(2, 2, [](int r, int c) { return QStringLiteral("cell%1%2").arg(r).arg(c); });
    doc.seekHeader();
    doc.typeText(QStringLiteral("Template header"));
    QList<ArchiveEntry> entries;
    for (const QString& name : doc.parts().keys()) entries.append(Entry(name.toUtf8(), doc.partData(name)));
    return entries;
}

ArchiveEntry& EntryNamed(QList<ArchiveEntry>& entries, const char* name)
{
    for (ArchiveEntry& e : entries)
        if (e.name == name) return e;
    ADD_FAILURE() << "no part " << name;
    return entries.first();
}

// What a report does with a template: page header and footer, each bookmark filled, the table laid out,
// saved as `out`. The refusal's message, or empty when the report was written.
QString ReportOutcome(const QString& templ, const QString& out, const std::function<void(DocxDocument&)>& fill = {})
{
    try {
        DocxDocument doc;
        doc.open(templ);
        doc.seekHeader();
        doc.typeText(QStringLiteral("Header one"));
        doc.seekFooter();
        doc.typeText(QStringLiteral("Printed:\t"));
        doc.insertField(DocxDocument::Field::Page);
        doc.seekMainDocument();
        if (fill) {
            fill(doc);
        } else {
            for (const QString& name : doc.bookmarkNames())
                if (doc.goToBookmark(name)) doc.typeText(name);
            if (doc.bookmarkNames().contains(QStringLiteral("cell11"))) doc.fitTableOf(QStringLiteral("cell11"));
        }
        doc.saveAs(out);
        return {};
    } catch (const PlatformError& e) {
        return e.text();
    }
}

// The bytes of a part in an archive, and whether the archive marks its name as UTF-8.
struct ArchivedPart {
    bool found = false, utf8 = false;
    QByteArray data;
};
ArchivedPart PartInArchive(const QString& path, const QString& name)
{
    ArchivedPart part;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) return part;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        if (info.name != name) continue;
        QuaZipFile f(&zip);
        part.found = f.open(QIODevice::ReadOnly);
        part.data = f.readAll();
        part.utf8 = (info.flags & 0x800) != 0;
    }
    return part;
}

const QString kDamaged = QStringLiteral("The document %1 could not be read: its part %2 is damaged (what it unpacks to does not "
                                        "match the size and checksum the archive gives).");

} // namespace

// Each reason a template is not read is named; a template as word processors write it (sizes and checksum
// after the data, zeros in the part's own header) is read.
TEST(DocxTemplate, WhyATemplateIsNotReadIsSaid)
{
    TempDir dir;
    const QString opened = QStringLiteral("The document %1 could not be opened: %2.");
    const QString unread = QStringLiteral("The document %1 could not be read: %2.");
    QList<ArchiveEntry> many = TemplateEntries();
    for (int i = 0; i < 1000; ++i) many.append(Entry("word/media/" + QByteArray::number(i) + ".bin", "x"));
    QList<ArchiveEntry> huge = TemplateEntries();
    huge.append(Entry("word/media/zeros.bin", QByteArray((32 << 20) + 1, '\0')));
    QList<ArchiveEntry> hugeInAll = TemplateEntries();
    for (int i = 0; i < 3; ++i) hugeInAll.append(Entry("word/media/" + QByteArray::number(i) + ".bin", QByteArray(17 << 20, '\0')));
    auto changed = [](const char* part, const std::function<void(ArchiveEntry&)>& change) {
        QList<ArchiveEntry> entries = TemplateEntries();
        change(EntryNamed(entries, part));
        return entries;
    };
    const struct {
        const char* name;
        std::optional<QList<ArchiveEntry>> entries;   // none: the file is made below
        QString failure;                              // %1 the file; empty: read
    } cases[] = {
        {"missing", std::nullopt, opened.arg(QStringLiteral("%1"), QStringLiteral("No such file or directory"))},
        {"fifo", std::nullopt, opened.arg(QStringLiteral("%1"), QStringLiteral("Not a regular file"))},
        {"not_a_zip", std::nullopt, unread.arg(QStringLiteral("%1"), QStringLiteral("it is not a zip archive, as word-processing documents are"))},
        {"larger_than_a_template", std::nullopt, unread.arg(QStringLiteral("%1"), QStringLiteral("it is larger than 48 MB, far larger than a template"))},
        {"too_many_parts", many, unread.arg(QStringLiteral("%1"), QStringLiteral("it holds more than 1000 parts"))},
        {"part_too_large", huge, unread.arg(QStringLiteral("%1"), QStringLiteral("its part word/media/zeros.bin unpacks to more than 32 MB"))},
        {"parts_too_large", hugeInAll, unread.arg(QStringLiteral("%1"), QStringLiteral("its parts unpack to more than 48 MB in all"))},
        {"checksum", changed("word/styles.xml", [](ArchiveEntry& e) { e.crc = QuaCrc32().calculate(e.data) ^ 1; }),
         kDamaged.arg(QStringLiteral("%1"), QStringLiteral("word/styles.xml"))},
        {"size_larger", changed("word/styles.xml", [](ArchiveEntry& e) { e.size = quint32(e.data.size() + 10); }),
         kDamaged.arg(QStringLiteral("%1"), QStringLiteral("word/styles.xml"))},
        {"size_smaller", changed("word/styles.xml", [](ArchiveEntry& e) { e.size = quint32(e.data.size() - 10); }),
         kDamaged.arg(QStringLiteral("%1"), QStringLiteral("word/styles.xml"))},
        // Cut to the size it gives, with the checksum of what is left: what the archive says, consistently.
        {"size_smaller_checksum_of_it", changed("word/styles.xml", [](ArchiveEntry& e) {
             e.size = quint32(e.data.size() - 10);
             e.crc = QuaCrc32().calculate(e.data.chopped(10));
         }),
         QStringLiteral("The document part word/styles.xml is not valid XML*")},
        {"stored_size_larger", changed("word/styles.xml", [](ArchiveEntry& e) { e.deflated = false, e.size = quint32(e.data.size() + 10); }),
         kDamaged.arg(QStringLiteral("%1"), QStringLiteral("word/styles.xml"))},
        {"checksum_in_both_headers", changed("word/styles.xml", [](ArchiveEntry& e) {
             e.descriptor = false;
             e.crc = QuaCrc32().calculate(e.data) ^ 1;
         }),
         kDamaged.arg(QStringLiteral("%1"), QStringLiteral("word/styles.xml"))},
        {"header_against_directory", changed("word/styles.xml", [](ArchiveEntry& e) {
             e.descriptor = false;
             e.headerTrue = true;
             e.size = quint32(e.data.size() + 10);
         }),
         unread.arg(QStringLiteral("%1"), QStringLiteral("its part word/styles.xml is damaged (its header does not match the archive's directory)"))},
        {"encrypted", changed("word/styles.xml", [](ArchiveEntry& e) { e.extraFlags = 1; }),
         unread.arg(QStringLiteral("%1"), QStringLiteral("its part word/styles.xml is encrypted"))},
        {"method", changed("word/styles.xml", [](ArchiveEntry& e) { e.method = 12; }),
         unread.arg(QStringLiteral("%1"), QStringLiteral("its part word/styles.xml is packed by a method that is not read (12)"))},
        {"as_word_processors_write", TemplateEntries(), QString()},
        {"in_the_parts_own_header", changed("word/styles.xml", [](ArchiveEntry& e) { e.descriptor = false; }), QString()},
        {"stored", changed("word/styles.xml", [](ArchiveEntry& e) { e.deflated = false; }), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QLatin1String(c.name) + QStringLiteral(".docx"));
        if (c.entries) {
            ASSERT_TRUE(WriteBytes(path, ArchiveOf(*c.entries)));
        } else if (QLatin1String(c.name) == QLatin1String("fifo")) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (QLatin1String(c.name) == QLatin1String("not_a_zip")) {
            ASSERT_TRUE(WriteText(path, QStringLiteral("Report template\n")));
        } else if (QLatin1String(c.name) == QLatin1String("larger_than_a_template")) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(DocxDocument::kMaxPackageBytes + 1));   // holes: no 48 MB written
        }
        const QString out = dir.file(QLatin1String(c.name) + QStringLiteral("-report.docx"));
        const QString failure = ReportOutcome(path, out);
        if (c.failure.endsWith(QLatin1Char('*'))) {
            EXPECT_TRUE(failure.startsWith(c.failure.chopped(1))) << failure.toStdString();
            continue;
        }
        EXPECT_EQ(failure.toStdString(), c.failure.arg(path).toStdString());
        EXPECT_EQ(QFileInfo::exists(out), c.failure.isEmpty());
    }
}

// A name the archive marks as UTF-8 is read so, and refused when its bytes are no UTF-8; a name without the
// mark is code page 437, as archives write it. The report writes a name beyond ASCII in UTF-8 and marks it.
TEST(DocxTemplate, PartNamesAreReadInTheArchivesCharacterSet)
{
    TempDir dir;
    const struct {
        const char* file;
        QByteArray bytes;
        bool utf8;
        QString name;      // the part's name as read
        QString failure;   // %1 the file
    } cases[] = {
        {"cp437", "word/media/caf\x82.png", false, QStringLiteral("word/media/caf\u00e9.png"), {}},
        {"cp437_of_utf8_bytes", "word/media/caf\xc3\xa9.png", false, QStringLiteral("word/media/caf\u251c\u2310.png"), {}},
        {"utf8", "word/media/caf\xc3\xa9 \xe2\x82\xac.png", true, QStringLiteral("word/media/caf\u00e9 \u20ac.png"), {}},
        {"ascii_marked", "word/media/plain.png", true, QStringLiteral("word/media/plain.png"), {}},
        {"not_utf8", "word/media/caf\xe9.png", true, {},
         QStringLiteral("The document %1 is not read: one of its parts has a name that is no UTF-8 text, though the archive "
                        "says it is (\"word/media/caf\\xe9.png\").")},
        {"half_a_character", "word/media/caf\xc3", true, {},
         QStringLiteral("The document %1 is not read: one of its parts has a name that is no UTF-8 text, though the archive "
                        "says it is (\"word/media/caf\\xc3\").")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QList<ArchiveEntry> entries = TemplateEntries();
        entries.append(Entry(c.bytes, "picture", c.utf8));
        const QString templ = dir.file(QLatin1String(c.file) + QStringLiteral(".docx"));
        const QString out = dir.file(QLatin1String(c.file) + QStringLiteral("-report.docx"));
        ASSERT_TRUE(WriteBytes(templ, ArchiveOf(entries)));
        const QString failure = ReportOutcome(templ, out);
        EXPECT_EQ(failure.toStdString(), (c.failure.isEmpty() ? QString() : c.failure.arg(templ)).toStdString());
        if (!c.failure.isEmpty()) continue;
        const ArchivedPart written = PartInArchive(out, c.name);
        EXPECT_TRUE(written.found);
        EXPECT_EQ(written.data, QByteArray("picture"));
        EXPECT_EQ(written.utf8, std::any_of(c.name.cbegin(), c.name.cend(), [](QChar ch) { return ch.unicode() >= 0x80; }));
        DocxDocument report;
        report.open(out);
        EXPECT_TRUE(report.parts().contains(c.name));
    }
}

// Characters of the private-use area (U+E000 to U+E003 among them) in a template's texts and attribute
// values, and in the texts a report types, come out as they went in; so do texts of blanks, tabs and line
// ends alone, also where an attribute's value holds a ">"; and the report read and saved again is the same.
TEST(DocxTemplate, TextsComeOutOfAReportAsTheyWentIn)
{
    TempDir dir;
    const QString pua = QStringLiteral("\ue000\ue001\ue002\ue003");
    QList<ArchiveEntry> entries = TemplateEntries();
    const QString body =
        QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">a\ue000b\ue001c\ue002d\ue003e \ue003</w:t></w:r></w:p>"
                       "<w:p x:note=\"%1\"><w:r><w:t> </w:t></w:r><w:r><w:t xml:space=\"preserve\">&#9;</w:t></w:r>"
                       "<w:r><w:t x:a=\">\"> </w:t></w:r><w:r><w:t x:b=\"&gt;&gt;\">\n</w:t></w:r>"
                       "<w:r><w:instrText> </w:instrText></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>"
                       "<w:r><w:t>&#13;</w:t></w:r><w:r><w:t>\ue000</w:t></w:r></w:p>"
                       "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"Dut\"/><w:bookmarkEnd w:id=\"1\"/></w:p>"
                       "<w:p><w:bookmarkStart w:id=\"2\" w:name=\"Blank\"/><w:bookmarkEnd w:id=\"2\"/></w:p>")
            .arg(pua);
    ArchiveEntry& main = EntryNamed(entries, "word/document.xml");
    main.data.replace("<w:body>", "<w:body>" + body.toUtf8());
    main.data.replace("<w:document ", "<w:document xmlns:x=\"urn:x\" ");
    const QString templ = dir.file(QStringLiteral("texts.docx")), out = dir.file(QStringLiteral("texts-report.docx"));
    ASSERT_TRUE(WriteBytes(templ, ArchiveOf(entries)));
    const QString failure = ReportOutcome(templ, out, [&](DocxDocument& doc) {
        ASSERT_TRUE(doc.goToBookmark(QStringLiteral("Dut")));
        doc.typeText(QStringLiteral("DUT\ue000X \ue001\ue002\ue003"));
        ASSERT_TRUE(doc.goToBookmark(QStringLiteral("Blank")));
        doc.typeText(QStringLiteral(" "));
    });
    ASSERT_EQ(failure.toStdString(), "");
    const QByteArray written = PartInArchive(out, QStringLiteral("word/document.xml")).data;
    const char* expected[] = {
        "<w:t xml:space=\"preserve\">a\xee\x80\x80" "b\xee\x80\x81" "c\xee\x80\x82" "d\xee\x80\x83" "e \xee\x80\x83</w:t>",
        "x:note=\"\xee\x80\x80\xee\x80\x81\xee\x80\x82\xee\x80\x83\"",
        "<w:t> </w:t>",
        "<w:t xml:space=\"preserve\">\t</w:t>",
        "<w:t x:a=\">\"> </w:t>",
        "<w:t x:b=\">>\">\n</w:t>",
        "<w:instrText> </w:instrText>",
        "<w:instrText xml:space=\"preserve\"> PAGE </w:instrText>",
        "<w:t>&#xd;</w:t>",
        "<w:t>\xee\x80\x80</w:t>",
        ">DUT\xee\x80\x80X \xee\x80\x81\xee\x80\x82\xee\x80\x83</w:t>",
        "<w:t xml:space=\"preserve\"> </w:t>",
    };
    for (const char* e : expected) EXPECT_TRUE(written.contains(e)) << e << "\n" << written.toStdString();
    // No private-use character stands anywhere else, and no blank took the place of one.
    EXPECT_EQ(QString::fromUtf8(written).count(QChar(0xE000)), 4);
    // Read and saved again, the report is the same.
    DocxDocument again;
    again.open(out);
    EXPECT_EQ(again.partData(QStringLiteral("word/document.xml")), written);
    const QString second = dir.file(QStringLiteral("texts-again.docx"));
    again.saveAs(second);
    EXPECT_EQ(PartInArchive(second, QStringLiteral("word/document.xml")).data, written);
}

// Markup with each start tag's attributes in the order of their names, as the document writes them (Qt's DOM
// writes them in the order of its hash of them).
static std::string AttributesInNameOrder(const QByteArray& markup)
{
    static const QRegularExpression tag(QStringLiteral(R"(<([A-Za-z_][^\s/>]*)((?:\s+[^\s=]+="[^"]*")*)\s*(/?)>)"));
    static const QRegularExpression attribute(QStringLiteral(R"(\s+([^\s=]+="[^"]*"))"));
    const QString text = QString::fromUtf8(markup);
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).sliced(from, m.capturedStart() - from);
        QStringList attributes;
        for (QRegularExpressionMatchIterator a = attribute.globalMatch(m.captured(2)); a.hasNext();)
            attributes << a.next().captured(1);
        attributes.sort();
        out += u'<' + m.captured(1) + (attributes.isEmpty() ? QString() : u' ' + attributes.join(u' ')) + m.captured(3) + u'>';
        from = m.capturedEnd();
    }
    out += QStringView(text).sliced(from);
    return out.toStdString();
}

// A part is written as Qt's DOM writes it (but for the order of the attributes), whatever it holds: escapes in texts and values, comments,
// processing instructions, CDATA sections, a text of a hundred thousand "&".
TEST(DocxTemplate, PartsAreWrittenAsTheDomWritesThem)
{
    TempDir dir;
    const QByteArray body =
        "<!--first--><?pi  a b ?><w:p w:a=\"x&amp;&lt;&gt;&quot;'&#9;&#10;&#13;]]&gt;\" b='1' c=\"\xee\x80\x80\">"
        "<w:r><w:t>a&amp;b&lt;c&gt;d]]&gt;e\"f'g&#13;h\ti\n\xee\x80\x81</w:t></w:r><w:r><w:t>x<!--in--></w:t></w:r>"
        "<![CDATA[ x]]]]><![CDATA[>y ]]><w:r/><!--end-->-<!--dash-->\n<?p2 q?><w:r><w:t>" + QByteArray("&amp;").repeated(100000)
        + "</w:t></w:r></w:p>";
    QList<ArchiveEntry> entries = TemplateEntries();
    QByteArray& main = EntryNamed(entries, "word/document.xml").data;
    main.replace("<w:body>", "<w:body>" + body);
    const QString templ = dir.file(QStringLiteral("dom.docx"));
    ASSERT_TRUE(WriteBytes(templ, ArchiveOf(entries)));
    DocxDocument doc;
    doc.open(templ);
    QDomDocument dom;
    ASSERT_TRUE(dom.setContent(main, false));
    QByteArray expected = dom.toByteArray(-1);
    EXPECT_EQ(doc.partData(QStringLiteral("word/document.xml")).toStdString(), AttributesInNameOrder(expected));
    doc.seekHeader();   // reads the page header and the document's relationships
    for (const char* part : {"word/header1.xml", "word/_rels/document.xml.rels"}) {
        SCOPED_TRACE(part);
        ASSERT_TRUE(dom.setContent(EntryNamed(entries, part).data, false));
        EXPECT_EQ(doc.partData(QLatin1String(part)).toStdString(), AttributesInNameOrder(dom.toByteArray(-1)));
    }
}

// The reader reads into a tree no more than a template needs: a part larger than its bound, or markup whose
// tree would take the document past its memory bound (in the document, its page header, its styles), is
// refused at once with a message naming the part; what a report adds to the tree (formatting copied with
// each text typed) is refused at the same bound; nothing is written from such a template.
TEST(DocxTemplate, MarkupBeyondWhatATemplateHoldsIsRefusedNamingThePart)
{
    TempDir dir;
    const QString larger = QStringLiteral("The document part %1 is larger than 4 MB, far larger than a template's parts, and is not read.");
    const QString more = QStringLiteral("The document part %1 holds more than a template may: with the rest of the document it would take "
                                        "more than 112 MB of memory to fill in, and it is not read.");
    const QString filling = QStringLiteral("Filling in the document would take more than 112 MB of memory: its template holds more "
                                           "than a report needs.");
    // Elements enough for the tree alone to take more than the document may.
    const QByteArray element = "<w:r/>";
    const qint64 count = DocxDocument::kMaxMemoryBytes / DocxDocument::treeMemory(QString::fromUtf8(element.repeated(1000))) * 1000 + 1000;
    const QByteArray elements = element.repeated(count);
    ASSERT_LT(elements.size(), DocxDocument::kMaxMarkupBytes);
    const struct {
        const char* name;
        const char* part;
        QByteArray from, to;   // in the part
        QString failure;       // %1 the part
        bool measured;         // refused before the tree is built: the memory stays low
    } cases[] = {
        {"long_text", "word/document.xml", "<w:body>", "<w:body><w:p><w:r><w:t>" + QByteArray(4 << 20, 'a') + "</w:t></w:r></w:p>", larger, true},
        {"many_elements", "word/document.xml", "<w:body>", "<w:body><w:p>" + elements + "</w:p>", more, true},
        {"header_many_elements", "word/header1.xml", "<w:p>", "<w:p>" + elements, more, true},
        {"styles_many_elements", "word/styles.xml", "<w:docDefaults>", "<w:style w:styleId=\"x\">" + elements + "</w:style><w:docDefaults>",
         more, true},
        // Each text typed copies the formatting before it: three hundred texts of twenty thousand properties.
        {"copied_formatting", "word/document.xml", "<w:body>",
         "<w:body><w:p><w:r><w:rPr>" + QByteArray("<w:b/>").repeated(20000) + "</w:rPr><w:t>x</w:t></w:r>"
             + QByteArray("<w:bookmarkStart w:id=\"9\" w:name=\"Here\"/><w:bookmarkEnd w:id=\"9\"/>") + "</w:p>",
         filling, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<ArchiveEntry> entries = TemplateEntries();
        QByteArray& data = EntryNamed(entries, c.part).data;
        ASSERT_TRUE(data.contains(c.from));
        data.replace(data.indexOf(c.from), c.from.size(), c.to);
        const QString templ = dir.file(QLatin1String(c.name) + QStringLiteral(".docx"));
        const QString out = dir.file(QLatin1String(c.name) + QStringLiteral("-report.docx"));
        ASSERT_TRUE(WriteBytes(templ, ArchiveOf(entries)));
        const PeakMemoryGrowth memory;
        const QString failure = ReportOutcome(templ, out, [](DocxDocument& doc) {
            for (int i = 0; i < 300; ++i)
                if (doc.goToBookmark(QStringLiteral("Here"))) doc.typeText(QStringLiteral("typed"));
            doc.fitTableOf(QStringLiteral("cell11"));
        });
        EXPECT_EQ(failure.toStdString(), c.failure.arg(QLatin1String(c.part)).toStdString());
        EXPECT_FALSE(QFileInfo::exists(out));
        if (c.measured && memory.bytes() >= 0) {
            EXPECT_LT(memory.bytes(), qint64(64) << 20);
        }
    }
}

// A table row is left out of a report when none of its bookmarks holds text or a picture: between a
// bookmark's start and its end, or the end of what holds the start where its end stands elsewhere.
TEST(DocxTemplate, RowsWhoseBookmarksHoldNothingAreLeftOut)
{
    TempDir dir;
    auto mark = [](int id) { return QByteArray("<w:bookmarkStart w:id=\"%\" w:name=\"m%\"/>").replace("%", QByteArray::number(id)); };
    auto end = [](int id) { return QByteArray("<w:bookmarkEnd w:id=\"%\"/>").replace("%", QByteArray::number(id)); };
    const QByteArray text = "<w:r><w:t>text</w:t></w:r>", blank = "<w:r><w:t xml:space=\"preserve\">  </w:t></w:r>";
    const QByteArray picture = "<w:r><w:drawing><wp:inline xmlns:wp=\"urn:wp\"/></w:drawing></w:r>";
    const struct {
        const char* name;
        QByteArray paragraph;   // the row's one cell's paragraph
        bool kept;
    } cases[] = {
        {"empty", mark(1) + end(1), false},
        {"text_inside", mark(1) + text + end(1), true},
        {"blanks_inside", mark(1) + blank + end(1), false},
        {"picture_inside", mark(1) + picture + end(1), true},
        {"text_after_the_end", mark(1) + end(1) + text, false},
        {"text_before_the_start", text + mark(1) + end(1), false},
        {"no_end", mark(1) + text, true},
        {"many_without_an_end_then_nothing", mark(1) + mark(2) + mark(3) + QByteArray("<w:r/>").repeated(3), false},
        {"second_holds_text", mark(1) + end(1) + mark(2) + text + end(2), true},
        {"end_of_another", mark(1) + end(2) + text + end(1), true},
        {"in_a_hyperlink", "<w:hyperlink>" + mark(1) + text + end(1) + "</w:hyperlink>", true},
        {"hyperlink_inside", mark(1) + "<w:hyperlink>" + text + "</w:hyperlink>" + end(1), true},
        {"start_in_a_hyperlink_text_after_it", "<w:hyperlink>" + mark(1) + "</w:hyperlink>" + text + end(1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<ArchiveEntry> entries = TemplateEntries();
        QByteArray& main = EntryNamed(entries, "word/document.xml").data;
        main.replace("<w:body>", "<w:body><w:tbl><w:tr><w:tc><w:p>" + c.paragraph + "</w:p></w:tc></w:tr><w:tr><w:tc><w:p>" + text
                                     + "</w:p></w:tc></w:tr></w:tbl>");
        const QString templ = dir.file(QLatin1String(c.name) + QStringLiteral(".docx"));
        ASSERT_TRUE(WriteBytes(templ, ArchiveOf(entries)));
        DocxDocument doc;
        doc.open(templ);
        const int removed = doc.removeUnfilledTableRows();
        // The template's own table of bookmarks (nothing typed) goes whole: two rows.
        EXPECT_EQ(removed, c.kept ? 2 : 3);
        EXPECT_EQ(doc.bookmarkNames().contains(QStringLiteral("m1")), c.kept);
    }
}

// Finding a bookmark's end is one look-up in an index built once for the document: one paragraph of 2,400
// bookmark ends, then their starts, then 20,000 empty elements, filled bookmark by bookmark, is walked once,
// not once for each bookmark. Each text goes right after its start (its end stands before it).
TEST(DocxTemplate, ABookmarksEndIsOneLookUpWhereverItStands)
{
    TempDir dir;
    constexpr int kMarks = 2400, kEmpty = 20000;
    QByteArray ends, starts;
    for (int i = 0; i < kMarks; ++i) {
        const QByteArray id = QByteArray::number(i);
        ends += "<w:bookmarkEnd w:id=\"" + id + "\"/>";
        starts += "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"e" + id + "\"/>";
    }
    QList<ArchiveEntry> entries = TemplateEntries();
    EntryNamed(entries, "word/document.xml")
        .data.replace("<w:body>", "<w:body><w:p>" + ends + starts + QByteArray("<w:r/>").repeated(kEmpty) + "</w:p>");
    const QString templ = dir.file(QStringLiteral("ends.docx"));
    ASSERT_TRUE(WriteBytes(templ, ArchiveOf(entries)));
    DocxDocument doc;
    doc.open(templ);
    for (int i = 0; i < kMarks; ++i) {
        ASSERT_TRUE(doc.goToBookmark(QStringLiteral("E%1").arg(i)));   // names compare without regard to case
        doc.typeText(QStringLiteral("v%1").arg(i));
    }
    EXPECT_EQ(doc.work().bookmarkIndexBuilds, 1);
    // The paragraph's 2 x 2,400 + 20,000 children and the few nodes around them.
    EXPECT_LT(doc.work().nodesVisited, 2 * kMarks + kEmpty + 1000);
    const QString xml = QString::fromUtf8(doc.partData(QStringLiteral("word/document.xml")));
    EXPECT_TRUE(xml.contains(QRegularExpression(QStringLiteral("w:name=\"e7\"[^>]*/><w:r><w:t>v7</w:t></w:r><w:bookmarkStart "))));
}

// Rows copied into a table and rows, cells and parts taken out keep the bookmark index right: it is built
// once however many rows come and go. Of two bookmarks of one name the first counts until it goes; then
// the other does.
TEST(DocxTemplate, CopiedAndRemovedRowsKeepTheBookmarkIndex)
{
    DocxDocument doc;
    BuildDocxTemplate(QStringLiteral("table 3 2 header=H{c} cell=C{rr}{cc}\nline {End}\ntable 1 3 cell=Twin\nline {Part}\n"), doc);
    constexpr int kRows = 300;
    auto cell = [](int r, int c) { return ExpandBookmarkPattern(QStringLiteral("C{rr}{cc}"), r, c); };
    for (int r = 2; r <= kRows; ++r)
        ASSERT_TRUE(doc.copyTableRow(cell(r - 1, 1), [&](const QString& name) { return cell(r, name.right(2).toInt()); }));
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= 3; ++c) {
            ASSERT_TRUE(doc.goToBookmark(cell(r, c))) << r << " " << c;
            doc.typeText(QStringLiteral("%1.%2").arg(r).arg(c));
        }
    ASSERT_TRUE(doc.removeTableRowOf(cell(150, 2)));
    ASSERT_TRUE(doc.removeTableColumnOf(cell(7, 3)));
    ASSERT_TRUE(doc.replaceParagraphOf(QStringLiteral("Part"), QString()));
    for (const QString& gone : {cell(150, 1), cell(9, 3), QStringLiteral("Part")}) EXPECT_FALSE(doc.hasBookmark(gone)) << qPrintable(gone);
    for (const QString& kept : {cell(149, 1), cell(151, 2), cell(kRows, 2), QStringLiteral("End")})
        EXPECT_TRUE(doc.hasBookmark(kept)) << qPrintable(kept);
    ASSERT_TRUE(doc.goToBookmark(QStringLiteral("End")));
    doc.typeText(QStringLiteral("the end"));
    EXPECT_EQ(doc.work().bookmarkIndexBuilds, 1);
    const QByteArray xml = doc.partData(QStringLiteral("word/document.xml"));
    EXPECT_EQ(BookmarkText(xml, cell(kRows, 2)), QStringLiteral("%1.2").arg(kRows));
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("End")), QStringLiteral("the end"));
    EXPECT_EQ(xml.count("<w:tr>"), 1 + (kRows - 1) + 3);   // the heading row, the rows left, the twins' table
    // The twins: the first's row goes, then the second's.
    ASSERT_TRUE(doc.goToBookmark(QStringLiteral("Twin")));
    doc.typeText(QStringLiteral("first"));
    ASSERT_TRUE(doc.removeTableRowOf(QStringLiteral("Twin")));
    ASSERT_TRUE(doc.goToBookmark(QStringLiteral("Twin")));
    doc.typeText(QStringLiteral("second"));
    EXPECT_EQ(BookmarkText(doc.partData(QStringLiteral("word/document.xml")), QStringLiteral("Twin")), QStringLiteral("second"));
    ASSERT_TRUE(doc.removeTableRowOf(QStringLiteral("Twin")));
    EXPECT_FALSE(doc.hasBookmark(QStringLiteral("Twin")));
    ExpectValidPackage(doc);
}
