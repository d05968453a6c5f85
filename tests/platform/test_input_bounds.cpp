// Files from outside the program that would hang it or take its memory: a FIFO where a file should be,
// a file far larger than its format, a grid declaring millions of cells, a document template that
// unpacks to gigabytes or declares entities; and the scratch file a planted link would redirect.
#include "common/testutil.h"
#include "platform/documents/docx.h"
#include "platform/widgets/grid.h"
#include "platform/system/inifile.h"
#include "platform/system/inputfile.h"
#include "platform/system/platformerror.h"
#include "platform/system/safefile.h"
#include "platform/system/texteditor.h"
#include "common/timescale.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <sys/stat.h>

namespace {
QString MakeFifo(const TempDir& dir)
{
    const QString path = dir.file(QStringLiteral("fifo"));
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
}

// The parts of a new, valid document.
QList<QPair<QString, QByteArray>> DocumentParts()
{
    DocxDocument doc;
    doc.createNew();
    QList<QPair<QString, QByteArray>> parts;
    const auto map = doc.parts();
    for (auto it = map.cbegin(); it != map.cend(); ++it) parts << qMakePair(it.key(), it.value());
    return parts;
}

// The message DocxDocument::open raises for `path`, or empty when it opened.
QString OpenFailure(const QString& path)
{
    try {
        DocxDocument doc;
        doc.open(path);
        return {};
    } catch (const PlatformError& e) {
        return e.text();
    }
}
} // namespace

TEST(InputFile, OnlyARegularFileWithinItsBoundIsRead)
{
    TempDir dir;
    const QString fifo = MakeFifo(dir);
    const QString small = dir.file(QStringLiteral("small.txt")), big = dir.file(QStringLiteral("big.txt"));
    ASSERT_TRUE(WriteText(small, QStringLiteral("12345")));
    ASSERT_TRUE(WriteText(big, QString(101, QLatin1Char('x'))));
    struct Case {
        QString path;
        InputFileFault fault;
    };
    const Case cases[] = {
        {small, InputFileFault::None},
        {big, InputFileFault::TooLarge},
        {fifo, InputFileFault::NotRegular},
        {dir.path(), InputFileFault::NotRegular},
        {dir.file(QStringLiteral("missing")), InputFileFault::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        InputFileFault fault = InputFileFault::Unreadable;
        QString why;
        QElapsedTimer took;
        took.start();
        const auto data = ReadInputFile(c.path, 100, &fault, &why);
        EXPECT_LT(took.elapsed(), ScaledMs(1000));
        EXPECT_EQ(fault, c.fault);
        EXPECT_EQ(data.has_value(), c.fault == InputFileFault::None);
        EXPECT_EQ(why.isEmpty(), c.fault == InputFileFault::None);
    }
    EXPECT_EQ(*ReadInputFile(small, 5), QByteArray("12345"));
    EXPECT_TRUE(IsReadableInputFile(small, 5));
    EXPECT_FALSE(IsReadableInputFile(small, 4));
    EXPECT_FALSE(IsReadableInputFile(fifo, 100));
}

// A file that holds more than its size said when it was opened (one still being written; a kernel file
// that says 0): all of it is read up to the bound, and beyond the bound it is refused.
TEST(InputFile, MoreThanTheStatedSizeIsReadUpToTheBound)
{
    const QString proc = QStringLiteral("/proc/self/status");
    if (QFileInfo(proc).size() != 0) GTEST_SKIP() << "no kernel file of size 0";
    const auto whole = ReadInputFile(proc, 1 << 20);
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(whole->startsWith("Name:")) << whole->left(40).toStdString();
    InputFileFault fault = InputFileFault::None;
    EXPECT_FALSE(ReadInputFile(proc, 10, &fault).has_value());
    EXPECT_EQ(fault, InputFileFault::TooLarge);
}

// A settings file that is there but was not read is never replaced by what a save would write.
TEST(InputFile, AnIniFileThatWasNotReadIsNotOverwritten)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("big.ini"));
    const QByteArray content = "[A]\nkey=1\n" + QByteArray(IniFile::kMaxFileSize, ';');
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    IniFile ini(path);
    EXPECT_FALSE(ini.Exists());
    ini.WriteString(QStringLiteral("A"), QStringLiteral("key"), QStringLiteral("2"));
    QString error;
    EXPECT_FALSE(ini.Save(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadBytes(path), content);

    IniFile fifo(MakeFifo(dir));
    EXPECT_FALSE(fifo.Exists());
    fifo.WriteString(QStringLiteral("A"), QStringLiteral("key"), QStringLiteral("2"));
    EXPECT_FALSE(fifo.Save());

    IniFile fresh(dir.file(QStringLiteral("new.ini")));   // a missing file is simply created
    fresh.WriteString(QStringLiteral("A"), QStringLiteral("key"), QStringLiteral("2"));
    EXPECT_TRUE(fresh.Save());
}

TEST(GridFile, DeclaredDimensionsStayWithinTensOfMegabytes)
{
    const char* refused[] = {
        R"({"format":"KQZT grid","version":1,"dataOnly":false,"rows":10001,"cols":1,"cells":[]})",
        R"({"format":"KQZT grid","version":1,"dataOnly":false,"rows":1,"cols":101,"cells":[]})",
        R"({"format":"KQZT grid","version":1,"dataOnly":false,"rows":10000,"cols":11,"cells":[]})",
    };
    for (const char* data : refused) {
        Grid g;
        QString error;
        EXPECT_FALSE(g.fromFileData(QByteArray(data), &error)) << data;
        EXPECT_EQ(error, QStringLiteral("The grid file has an invalid size.")) << data;
    }
    Grid g;
    EXPECT_TRUE(g.fromFileData(R"({"format":"KQZT grid","version":1,"dataOnly":false,"rows":1100,"cols":14,"cells":[]})"));
    EXPECT_EQ(g.maxRows(), 1100);
}

// A list holds at most one entry for each cell, column or row, as the program writes them; a longer one is
// refused before the grid changes, and so is a file beyond the bound of grid files.
TEST(GridFile, ListsLongerThanTheGridAndFilesBeyondTheBoundAreRefused)
{
    const QByteArray head = R"({"format":"KQZT grid","version":1,"dataOnly":false,"rows":2,"cols":2,)";
    const struct {
        const char* list;
        bool refused;
    } cases[] = {
        {R"("cells":[{"r":1,"c":1,"text":"a"},{"r":1,"c":1,"text":"b"},{"r":1,"c":1,"text":"c"},{"r":1,"c":1,"text":"d"},{"r":1,"c":1,"text":"e"}])", true},
        {R"("cells":[{"r":1,"c":1,"text":"a"},{"r":1,"c":2,"text":"b"},{"r":2,"c":1,"text":"c"},{"r":2,"c":2,"text":"d"}])", false},
        {R"("hiddenRows":[1,1,1])", true},
        {R"("hiddenRows":[1,2])", false},
        {R"("hiddenCols":[1,1,1])", true},
        {R"("colWidths":[{"c":1,"w":5},{"c":1,"w":5},{"c":1,"w":5}])", true},
        {R"("rowHeights":[{"r":1,"h":5},{"r":1,"h":5},{"r":1,"h":5}])", true},
        {R"("colHeaders":[{"c":1,"text":"x"},{"c":1,"text":"x"},{"c":1,"text":"x"}])", true},
        {R"("rowHeaders":[{"r":1,"text":"x"},{"r":1,"text":"x"},{"r":1,"text":"x"}])", true},
        {R"("colFormats":[{"c":1},{"c":1},{"c":1}])", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        Grid g;
        g.setMaxCols(3);
        g.setMaxRows(3);
        g.setText(1, 1, QStringLiteral("kept"));
        QString error;
        EXPECT_EQ(g.fromFileData(head + c.list + "}", &error), !c.refused);
        if (c.refused) {
            EXPECT_EQ(error, QStringLiteral("The grid file lists more entries than its grid holds."));
            EXPECT_EQ(g.text(1, 1), QStringLiteral("kept"));
        }
    }
    TempDir dir;
    const QString path = dir.file(QStringLiteral("large.seq"));
    const QByteArray good = head + R"("cells":[{"r":1,"c":1,"text":")";
    ASSERT_TRUE(WriteBytes(path, good + QByteArray((4 << 20) + 1 - good.size() - 4, 'x') + "\"}]}"));
    Grid g;
    QString error;
    EXPECT_FALSE(g.loadFile(path, &error));
    EXPECT_EQ(error, QStringLiteral("The file is not a grid file.\r\nFile: ") + QDir::toNativeSeparators(path));
    ASSERT_TRUE(WriteBytes(path, good + QByteArray((4 << 20) - good.size() - 4, 'x') + "\"}]}"));
    EXPECT_TRUE(g.loadFile(path, &error)) << qPrintable(error);
    EXPECT_EQ(g.text(1, 1).size(), (4 << 20) - good.size() - 4);
}

TEST(GridFile, AFifoIsNoGridFile)
{
    TempDir dir;
    Grid g;
    QString error;
    const QString fifo = MakeFifo(dir);
    EXPECT_FALSE(g.loadFile(fifo, &error));
    EXPECT_EQ(error, QStringLiteral("The file is not a grid file.\r\nFile: ") + QDir::toNativeSeparators(fifo));
}

TEST(DocxTemplate, HostileTemplatesAreRefusedWithAMessage)
{
    TempDir dir;
    QList<QPair<QString, QByteArray>> entity = DocumentParts();
    for (auto& [name, bytes] : entity)
        if (name == QLatin1String("word/document.xml"))
            bytes.replace("?>", "?><!DOCTYPE w:document [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>");
    ASSERT_TRUE(WriteZipArchive(dir.file(QStringLiteral("entity.docx")), entity));

    QList<QPair<QString, QByteArray>> many = DocumentParts();
    for (int i = 0; i < 1001; ++i) many << qMakePair(QStringLiteral("media/%1.bin").arg(i), QByteArray("x"));
    ASSERT_TRUE(WriteZipArchive(dir.file(QStringLiteral("many.docx")), many));

    QList<QPair<QString, QByteArray>> huge = DocumentParts();
    huge << qMakePair(QStringLiteral("media/zeros.bin"), QByteArray(33 << 20, '\0'));
    ASSERT_TRUE(WriteZipArchive(dir.file(QStringLiteral("huge_part.docx")), huge));

    QList<QPair<QString, QByteArray>> total = DocumentParts();
    for (int i = 0; i < 3; ++i) total << qMakePair(QStringLiteral("media/%1.bin").arg(i), QByteArray(22 << 20, '\0'));
    ASSERT_TRUE(WriteZipArchive(dir.file(QStringLiteral("huge_total.docx")), total));

    EXPECT_EQ(OpenFailure(dir.file(QStringLiteral("entity.docx"))),
              QStringLiteral("The document part word/document.xml declares a document type and is not read."));
    const std::pair<const char*, const char*> refused[] = {
        {"many.docx", "it holds more than 1000 parts"},
        {"huge_part.docx", "its part media/zeros.bin unpacks to more than 32 MB"},
        {"huge_total.docx", "its parts unpack to more than 48 MB in all"},
    };
    for (const auto& [name, reason] : refused) {
        const QString path = dir.file(QString::fromLatin1(name));
        EXPECT_EQ(OpenFailure(path).toStdString(), QStringLiteral("The document %1 could not be read: %2.").arg(path, QLatin1String(reason)).toStdString());
    }
    const QString fifo = MakeFifo(dir);
    EXPECT_EQ(OpenFailure(fifo).toStdString(), QStringLiteral("The document %1 could not be opened: Not a regular file.").arg(fifo).toStdString());

    ASSERT_TRUE(WriteZipArchive(dir.file(QStringLiteral("plain.docx")), DocumentParts()));
    EXPECT_EQ(OpenFailure(dir.file(QStringLiteral("plain.docx"))), QString());
}

// A document type in any encoding the parser reads (UTF-16 without a byte-order mark, where a search for
// the bytes of "<!DOCTYPE" finds nothing) and a part nested far deeper than any document: refused at once,
// with little memory. A part nested as deep as the bound still opens.
TEST(DocxTemplate, ADocumentTypeInAnyEncodingAndDeepNestingAreRefusedAtOnce)
{
    TempDir dir;
    const QByteArray ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    // Each entity stays below the parser's expansion limit; the text refers to them fifty thousand times:
    // a hundred million characters from a part of some hundred kilobytes (a few hundred bytes packed).
    const QString laughs = QStringLiteral("<!DOCTYPE w:document [<!ENTITY a \"%1\"><!ENTITY b \"%2\">]>")
                               .arg(QString(63, QLatin1Char('a')), QStringLiteral("&a;").repeated(32));
    auto laughing = [&](const char* encoding) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" standalone=\"yes\"?>").arg(QLatin1String(encoding))
               + laughs + QStringLiteral("<w:document %1><w:body><w:p><w:r><w:t>%2</w:t></w:r></w:p></w:body></w:document>")
                              .arg(QString::fromLatin1(ns), QStringLiteral("&b;").repeated(50000));
    };
    auto encode = [](const QString& text, QStringConverter::Encoding encoding, bool bom) {
        QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder(text));
    };
    // A paragraph in a paragraph ... `levels` elements deep in all, counting the document and body.
    auto nested = [&](int levels) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + ns + "><w:body>" + QByteArray("<w:p>").repeated(levels - 2)
               + QByteArray("</w:p>").repeated(levels - 2) + "</w:body></w:document>";
    };
    const QString doctype = QStringLiteral("The document part word/document.xml declares a document type and is not read.");
    const QString deep = QStringLiteral("The document part word/document.xml nests its elements more than 256 levels deep "
                                        "and is not read.");
    const QString anyRefusal = QStringLiteral("*");
    struct Case {
        const char* name;
        QByteArray document;
        QString failure;   // empty: the document opens; anyRefusal: refused, whatever the words
    };
    const Case cases[] = {
        {"utf16le.docx", encode(laughing("UTF-16"), QStringConverter::Utf16LE, false), doctype},
        // With a byte-order mark the part is no UTF-8 either (the blank-keeping pass turns the mark into a
        // replacement character): refused as not well-formed, or for its document type.
        {"utf16le_bom.docx", encode(laughing("UTF-16"), QStringConverter::Utf16LE, true), anyRefusal},
        {"utf16be_bom.docx", encode(laughing("UTF-16"), QStringConverter::Utf16BE, true), anyRefusal},
        {"utf8.docx", laughing("UTF-8").toUtf8(), doctype},
        // Parameter entities expand inside the declaration itself, before any element.
        {"parameter.docx",
         "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY % a \"<!ENTITY b 'bbbbbbbbbbbbbbbb'>\">%a;%a;%a;%a;]>"
         "<w:document " + ns + "><w:body><w:p/></w:body></w:document>",
         doctype},
        {"deep.docx", nested(200000), deep},
        {"one_too_deep.docx", nested(257), deep},
        {"as_deep_as_allowed.docx", nested(256), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPair<QString, QByteArray>> parts = DocumentParts();
        for (auto& [name, bytes] : parts)
            if (name == QLatin1String("word/document.xml")) bytes = c.document;
        const QString path = dir.file(QLatin1String(c.name));
        ASSERT_TRUE(WriteZipArchive(path, parts));
        const PeakMemoryGrowth memory;
        ThreadCpuTimer took;   // the reader's cost, whatever else the machine runs
        took.start();
        const QString failure = OpenFailure(path);
        if (c.failure == anyRefusal) EXPECT_FALSE(failure.isEmpty());
        else EXPECT_EQ(failure.toStdString(), c.failure.toStdString());
        EXPECT_LT(took.elapsed(), ScaledMs(1000));
        if (memory.bytes() >= 0) {
            EXPECT_LT(memory.bytes(), qint64(100) << 20);
        }
    }
}

namespace {
// The parts of a template as the reports use them: a bookmark in the text, a table of bookmarks (whose
// layout reads the styles), a page header of its own (read through the document's relationships) and no
// footer (a report's footer adds a part and so reads the content types).
QList<QPair<QString, QByteArray>> ReportTemplateParts()
{
    DocxDocument doc;
    doc.createNew();
    doc.typeText(QStringLiteral("Report of "));
    doc.addBookmark(QStringLiteral("Bk102"));
    doc.typeText(QStringLiteral("\r\n"));
    doc.insertTable(2, 2, [](int r, int c) { return QStringLiteral("bkc%1%2").arg(r).arg(c); });
    doc.seekHeader();
    doc.typeText(QStringLiteral("Template header"));
    doc.seekMainDocument();
    QList<QPair<QString, QByteArray>> parts;
    for (const QString& name : doc.parts().keys()) parts << qMakePair(name, doc.partData(name));
    return parts;
}

// What a report does with a template: the page header and footer, every bookmark filled, the table laid
// out, the document saved as `out`. The message of the refusal, or empty when the report was written.
QString ReportFailure(const QString& templ, const QString& out)
{
    try {
        DocxDocument doc;
        doc.open(templ);
        doc.seekHeader();
        doc.typeText(QStringLiteral("Header one\r\nHeader two"));
        doc.seekFooter();
        doc.typeText(QStringLiteral("Printed:\t"));
        doc.insertField(DocxDocument::Field::Page);
        doc.seekMainDocument();
        for (const QString& name : doc.bookmarkNames())
            if (doc.goToBookmark(name)) doc.typeText(name);
        doc.fitTableOf(QStringLiteral("bkc11"));
        doc.saveAs(out);
        return {};
    } catch (const PlatformError& e) {
        return e.text();
    }
}

// The root's start tag of a part, from its bytes ("<w:hdr xmlns:w=...>").
QByteArray RootStartTag(const QByteArray& part)
{
    qsizetype from = 0;
    while ((from = part.indexOf('<', from)) >= 0 && (part.mid(from, 2) == "<?" || part.mid(from, 2) == "<!")) ++from;
    return part.mid(from, part.indexOf('>', from) - from + 1);
}
QByteArray RootEndTag(const QByteArray& part)
{
    const QByteArray start = RootStartTag(part);
    const qsizetype nameEnd = start.indexOf(' ') > 0 ? start.indexOf(' ') : start.size() - 1;
    return "</" + start.mid(1, nameEnd - 1) + ">";
}

// Runs the report over a template of `parts` and checks it ends within a second of CPU time and 100 MB.
QString TimedReportFailure(const TempDir& dir, const char* name, const QList<QPair<QString, QByteArray>>& parts)
{
    const QString templ = dir.file(QLatin1String(name) + QStringLiteral(".docx"));
    const QString out = dir.file(QLatin1String(name) + QStringLiteral("-report.docx"));
    EXPECT_TRUE(WriteZipArchive(templ, parts));
    const PeakMemoryGrowth memory;
    ThreadCpuTimer took;   // the report's cost, whatever else the machine runs
    took.start();
    const QString failure = ReportFailure(templ, out);
    EXPECT_LT(took.elapsed(), ScaledMs(1000));
    if (memory.bytes() >= 0) {
        EXPECT_LT(memory.bytes(), qint64(100) << 20);
    }
    EXPECT_EQ(QFileInfo::exists(out), failure.isEmpty()) << failure.toStdString();
    return failure;
}
} // namespace

// An element whose prefix no one declared, ahead of tens or hundreds of thousands of nested elements, in
// any part a report reads: refused with a message naming the part, at once; nothing is written.
TEST(DocxTemplate, APartTheCheckCannotReadIsRefusedWhateverFollows)
{
    TempDir dir;
    const QList<QPair<QString, QByteArray>> base = ReportTemplateParts();
    ASSERT_EQ(TimedReportFailure(dir, "ordinary", base), QString());
    const QString parts[] = {QStringLiteral("word/document.xml"), QStringLiteral("word/header1.xml"),
                             QStringLiteral("word/_rels/document.xml.rels"), QStringLiteral("[Content_Types].xml"),
                             QStringLiteral("word/styles.xml")};
    const struct {
        const char* name;
        QByteArray inner;   // after the root's start tag
        const char* failure;
    } kinds[] = {
        {"undeclared_then_20000", "<zz:x/>" + QByteArray("<w:p>").repeated(20000) + QByteArray("</w:p>").repeated(20000),
         "The document part %1 is not valid XML (line 1: Namespace prefix 'zz' not declared)."},
        {"undeclared_then_200000", "<zz:x/>" + QByteArray("<w:p>").repeated(200000) + QByteArray("</w:p>").repeated(200000),
         "The document part %1 is not valid XML (line 1: Namespace prefix 'zz' not declared)."},
        // Each level declares its prefix anew: the declarations around an element count before its depth.
        {"declared_then_20000", "<zz:x xmlns:zz=\"urn:zz\"/>" + QByteArray("<zz:p xmlns:zz=\"urn:zz\">").repeated(20000)
                                    + QByteArray("</zz:p>").repeated(20000),
         "The document part %1 declares more than 128 namespaces around one element and is not read."},
        {"declared_once_then_20000", "<zz:x xmlns:zz=\"urn:zz\">" + QByteArray("<zz:p>").repeated(20000)
                                         + QByteArray("</zz:p>").repeated(20000) + "</zz:x>",
         "The document part %1 nests its elements more than 256 levels deep and is not read."},
    };
    for (const QString& part : parts)
        for (const auto& kind : kinds) {
            const std::string trace = part.toStdString() + " " + kind.name;
            SCOPED_TRACE(trace);
            QList<QPair<QString, QByteArray>> hostile = base;
            bool found = false;
            for (auto& [name, bytes] : hostile)
                if (name == part) {
                    found = true;
                    const QByteArray start = RootStartTag(bytes);
                    // One line: the line the message names is the first.
                    bytes = start + kind.inner + RootEndTag(bytes);
                }
            ASSERT_TRUE(found);
            EXPECT_EQ(TimedReportFailure(dir, kind.name, hostile).toStdString(),
                      QString::fromLatin1(kind.failure).arg(part).toStdString());
        }
}

// The pass that keeps typed blanks reads each part once: a comment of a megabyte and more of unclosed
// "<w:t " or "<w:instrText " (each of which a pattern reading to the next ">" followed to the part's end)
// passes within a second, and the report keeps it and the template's blanks.
TEST(DocxTemplate, TheBlankKeepingPassTakesTimeInProportionToThePart)
{
    TempDir dir;
    const QList<QPair<QString, QByteArray>> base = ReportTemplateParts();
    const struct {
        const char* name;
        const char* part;
        QByteArray comment;
    } cases[] = {
        {"document_w_t", "word/document.xml", QByteArray("<w:t ").repeated(250000)},
        {"document_instrText", "word/document.xml", QByteArray("<w:instrText\t").repeated(100000)},
        {"header_w_t", "word/header1.xml", QByteArray("<w:t ").repeated(250000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPair<QString, QByteArray>> parts = base;
        for (auto& [name, bytes] : parts)
            if (name == QLatin1String(c.part)) {
                const QByteArray start = RootStartTag(bytes);
                bytes.replace(start, start + "<!-- " + c.comment + " --><w:p><w:r><w:t> </w:t></w:r></w:p>");
            }
        ASSERT_EQ(TimedReportFailure(dir, c.name, parts), QString());
        DocxDocument report;
        report.open(dir.file(QLatin1String(c.name) + QStringLiteral("-report.docx")));
        const QByteArray written = report.partData(QLatin1String(c.part));
        EXPECT_TRUE(written.contains("<!-- " + c.comment + " -->"));
        EXPECT_TRUE(written.contains("<w:t> </w:t>"));
    }
}

// A part named as a place outside the package, or a name given twice (as the format compares them,
// without regard to case), or one the archive writer would write otherwise (cut at a NUL: a second
// "word/document.xml" or "[Content_Types].xml", or ".."), a control character in it, a name of hundreds of
// characters: the template is refused with a message, and no report is written from it.
TEST(DocxTemplate, PartNamesOutsideThePackageOrGivenTwiceAreRefused)
{
    TempDir dir;
    const QList<QPair<QString, QByteArray>> base = ReportTemplateParts();
    const QString outside = QStringLiteral("The document %1 is not read: one of its parts is named \"%2\", which is no name of a "
                                           "part inside a document (a \"..\" or \"\\\" in it, a drive or a leading \"/\").");
    const QString twice = QStringLiteral("The document %1 is not read: it holds two parts named \"%2\".");
    const QString control = QStringLiteral("The document %1 is not read: one of its parts is named \"%2\", which holds a control "
                                           "character.");
    const QString tooLong = QStringLiteral("The document %1 is not read: one of its parts has a name %2 bytes long (\"%3...\"), "
                                           "and 255 is the most a name takes.");
    const QString longName = QStringLiteral("word/media/") + QString(244, QLatin1Char('a'));
    const struct {
        const char* file;
        QString part;
        QString failure;   // empty: the template is read
        QString shown;     // the name as the message shows it, when not as it is
    } cases[] = {
        {"up", QStringLiteral("../../x"), outside, {}},
        {"up_inside", QStringLiteral("word/../../x.xml"), outside, {}},
        {"absolute", QStringLiteral("/abs/x"), outside, {}},
        {"backslash_absolute", QStringLiteral("\\abs\\x"), outside, {}},
        {"drive", QStringLiteral("C:\\x"), outside, {}},
        {"drive_slash", QStringLiteral("C:/x"), outside, {}},
        {"backslash", QStringLiteral("word\\media\\x.png"), outside, {}},
        {"dot", QStringLiteral("word/./x.xml"), outside, {}},
        {"empty_folder", QStringLiteral("word//x.xml"), outside, {}},
        {"twice", QStringLiteral("word/styles.xml"), twice, {}},
        {"twice_other_case", QStringLiteral("Word/Styles.XML"), twice, {}},
        {"nul_main_part", QStringLiteral("word/document.xml\0"), control, QStringLiteral("word/document.xml\\x00")},
        {"nul_content_types", QStringLiteral("[Content_Types].xml\0.bin"), control, QStringLiteral("[Content_Types].xml\\x00.bin")},
        {"nul_dots", QStringLiteral("..\0/x"), control, QStringLiteral("..\\x00/x")},
        {"control", QStringLiteral("word/\x01x.xml"), control, QStringLiteral("word/\\x01x.xml")},
        {"delete", QStringLiteral("word/x\x7f.xml"), control, QStringLiteral("word/x\\x7f.xml")},
        {"line_feed", QStringLiteral("word/x\n.xml"), control, QStringLiteral("word/x\\x0a.xml")},
        {"too_long", longName + QLatin1Char('a'), tooLong.arg(QStringLiteral("%1"), QStringLiteral("256")), longName.left(40)},
        {"thousands_long", longName + QString(3000, QLatin1Char('a')), tooLong.arg(QStringLiteral("%1"), QStringLiteral("3255")),
         longName.left(40)},
        {"as_long_as_allowed", longName, QString(), {}},
        {"folder_entry", QStringLiteral("word/media/"), QString(), {}},
        {"ordinary", QStringLiteral("word/media/image1.png"), QString(), {}},
        {"dots_in_a_name", QStringLiteral("word/media/a..b.png"), QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QList<QPair<QString, QByteArray>> parts = base;
        parts << qMakePair(c.part, QByteArray(c.part.endsWith(QLatin1Char('/')) ? "" : "x"));
        const QString templ = dir.file(QLatin1String(c.file) + QStringLiteral(".docx"));
        const QString out = dir.file(QLatin1String(c.file) + QStringLiteral("-report.docx"));
        ASSERT_TRUE(WriteZipArchive(templ, parts));
        const QString expected = c.failure.isEmpty() ? QString() : c.failure.arg(templ, c.shown.isEmpty() ? c.part : c.shown);
        EXPECT_EQ(ReportFailure(templ, out).toStdString(), expected.toStdString());
        EXPECT_EQ(QFileInfo::exists(out), expected.isEmpty());
    }
}

namespace {
// `text` after the root's start tag of `part` (its first paragraph, in the document).
void InsertAtStart(QList<QPair<QString, QByteArray>>& parts, const QString& part, const QByteArray& text)
{
    for (auto& [name, bytes] : parts)
        if (name == part) {
            const QByteArray start = RootStartTag(bytes);
            const QByteArray body = part == QLatin1String("word/document.xml") ? QByteArrayLiteral("<w:body>") : QByteArray();
            bytes.replace(start + body, start + body + text);
        }
}

// The names of a saved document's parts that another of its parts bears too (without regard to case).
QStringList PartsOfOneName(const QString& path)
{
    QuaZip zip(path);
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
    QStringList seen, twice;
    for (const QString& name : zip.getFileNameList()) {
        if (seen.contains(name.toLower())) twice << name;
        seen << name.toLower();
    }
    return twice;
}
} // namespace

// An element of tens of thousands of attributes or namespace declarations (the XML reader compares each
// with every one before it), or namespaces declared around an element by the hundred: refused at once with
// a message naming the part. An element of as many attributes as allowed opens; attributes in comments and
// CDATA sections, and values holding ">" and "/", are not miscounted.
TEST(DocxTemplate, ElementsOfManyAttributesOrNamespacesAreRefusedAtOnce)
{
    TempDir dir;
    const QList<QPair<QString, QByteArray>> base = ReportTemplateParts();
    auto attributes = [](int count, const char* pattern) {
        QByteArray list;
        for (int i = 0; i < count; ++i) list += QByteArray(pattern).replace("%", QByteArray::number(i));
        return list;
    };
    auto run = [](const QByteArray& tagAttributes) { return "<w:p><w:r><w:t" + tagAttributes + ">many</w:t></w:r></w:p>"; };
    const QString many = QStringLiteral("The document part %1 has an element of more than 128 attributes and is not read.");
    const QString declared = QStringLiteral("The document part %1 declares more than 128 namespaces around one element and is not "
                                            "read.");
    const struct {
        const char* name;
        const char* part;
        QByteArray text;   // after the root's start tag
        QString failure;   // empty: the report is written
    } cases[] = {
        {"attributes_80000", "word/document.xml", run(attributes(80000, " a%=\"\"")), many},
        {"attributes_160000", "word/document.xml", run(attributes(160000, " a%=''")), many},
        {"header_attributes_80000", "word/header1.xml", run(attributes(80000, " a%=\"\"")), many},
        {"styles_attributes_80000", "word/styles.xml", "<w:style" + attributes(80000, " a%=\"\"") + "/>", many},
        {"namespaces_80000", "word/document.xml", run(attributes(80000, " xmlns:n%=\"urn:n%\"")), declared},
        {"namespaces_around", "word/document.xml",
         "<w:p" + attributes(100, " xmlns:m%=\"urn:m%\"") + "><w:r" + attributes(100, " xmlns:r%=\"urn:r%\"")
             + "><w:t>many</w:t></w:r></w:p>",
         declared},
        {"namespaces_side_by_side", "word/document.xml",
         "<w:p" + attributes(100, " xmlns:m%=\"urn:m%\"") + "/><w:p" + attributes(100, " xmlns:r%=\"urn:r%\"") + "><w:r/></w:p>",
         QString()},
        {"one_too_many", "word/document.xml", run(attributes(129, " a%=\"\"")), many},
        {"as_many_as_allowed", "word/document.xml", run(attributes(128, " a%=\"x\"")), QString()},
        {"values_of_markup", "word/document.xml", run(attributes(128, "\ta%\r\n=\n'>/\"'")), QString()},
        {"values_of_markup_one_too_many", "word/document.xml", run(attributes(129, " a%=\"/>'\"")), many},
        {"commented", "word/document.xml",
         "<!-- <w:t" + attributes(5000, " a%=''") + "> --><w:p><w:r><w:t><![CDATA[<w:t" + attributes(5000, " a%=''")
             + ">]]></w:t></w:r></w:p><?pi <w:t" + attributes(5000, " a%=''") + "> ?>",
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPair<QString, QByteArray>> parts = base;
        InsertAtStart(parts, QLatin1String(c.part), c.text);
        const QString failure = TimedReportFailure(dir, c.name, parts);
        EXPECT_EQ(failure.toStdString(), (c.failure.isEmpty() ? QString() : c.failure.arg(QLatin1String(c.part))).toStdString());
    }
}
// A part in another character set than UTF-8 (declared, or told by a byte-order mark or its first bytes)
// keeps its text: the report writes it in UTF-8 under a declaration that says so. A part whose declaration
// and bytes disagree, in a set that is not read, or with bytes that are no text in its set, is refused
// with a message naming the part.
TEST(DocxTemplate, PartsInOtherCharacterSetsKeepTheirTextOrAreRefused)
{
    TempDir dir;
    const QList<QPair<QString, QByteArray>> base = ReportTemplateParts();
    const QString text = QStringLiteral("caf\u00e9 \u00b5");
    const QString more = text + QStringLiteral(" \u20ac \u6f22 \U0001F50C");
    const QString mismatch = QStringLiteral("The document part %1 declares the character set \"%2\" but is written in %3 and is not read.");
    const QString noText = QStringLiteral("The document part %1 holds bytes that are no text in %2, its character set, and is not read.");
    const struct {
        const char* name;
        const char* part;
        const char* declared;   // the declaration's encoding (none: no encoding declared)
        const char* written;    // the set the part is written in
        bool mark;              // with a byte-order mark
        QString text;
        QString failure;        // empty: the report keeps the text; %1 the part
        QByteArray from, to;    // then changed in the written bytes (no `from`: `to` added at the end)
    } cases[] = {
        {"latin1", "word/document.xml", "ISO-8859-1", "ISO-8859-1", false, text, {}, {}, {}},
        {"latin1_header", "word/header1.xml", "iso-8859-1", "ISO-8859-1", false, text, {}, {}, {}},
        {"windows1252", "word/document.xml", "windows-1252", "windows-1252", false, text + QStringLiteral(" \u20ac"), {}, {}, {}},
        {"utf16le_mark", "word/document.xml", "UTF-16", "UTF-16LE", true, more, {}, {}, {}},
        {"utf16be_mark_header", "word/header1.xml", "UTF-16", "UTF-16BE", true, more, {}, {}, {}},
        {"utf16le_no_mark", "word/document.xml", "UTF-16", "UTF-16LE", false, more, {}, {}, {}},
        {"utf16le_undeclared", "word/document.xml", nullptr, "UTF-16LE", true, more, {}, {}, {}},
        {"utf8_mark", "word/document.xml", "UTF-8", "UTF-8", true, more, {}, {}, {}},
        {"utf8_undeclared", "word/document.xml", nullptr, "UTF-8", false, more, {}, {}, {}},
        {"mark_against_declaration", "word/document.xml", "ISO-8859-1", "UTF-16LE", true, text,
         mismatch.arg(QStringLiteral("%1"), QStringLiteral("ISO-8859-1"), QStringLiteral("UTF-16LE")), {}, {}},
        {"utf8_mark_against_declaration", "word/document.xml", "ISO-8859-1", "UTF-8", true, text,
         mismatch.arg(QStringLiteral("%1"), QStringLiteral("ISO-8859-1"), QStringLiteral("UTF-8")), {}, {}},
        {"utf16_declared_in_single_bytes", "word/document.xml", "UTF-16", "ISO-8859-1", false, text,
         mismatch.arg(QStringLiteral("%1"), QStringLiteral("UTF-16"), QStringLiteral("another")), {}, {}},
        {"unknown_set", "word/header1.xml", "x-no-such-set", "UTF-8", false, text,
         QStringLiteral("The document part %1 is written in the character set \"x-no-such-set\", which is not read."), {}, {}},
        {"latin1_under_utf8", "word/document.xml", "UTF-8", "ISO-8859-1", false, text, noText.arg(QStringLiteral("%1"), QStringLiteral("UTF-8")), {}, {}},
        {"latin1_undeclared", "word/document.xml", nullptr, "ISO-8859-1", false, text, noText.arg(QStringLiteral("%1"), QStringLiteral("UTF-8")), {}, {}},
        {"utf16_odd_byte", "word/document.xml", "UTF-16", "UTF-16LE", true, text, noText.arg(QStringLiteral("%1"), QStringLiteral("UTF-16LE")),
         {}, QByteArray(1, '\0')},
        {"utf16_half_a_pair", "word/header1.xml", "UTF-16", "UTF-16LE", true, text, noText.arg(QStringLiteral("%1"), QStringLiteral("UTF-16LE")),
         QByteArray("\xb5\0", 2), QByteArray("\0\xd8", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPair<QString, QByteArray>> parts = base;
        for (auto& [name, bytes] : parts)
            if (name == QLatin1String(c.part)) {
                QString xml = QString::fromUtf8(bytes);
                const QString declaration = xml.left(xml.indexOf(QLatin1String("?>")) + 2);
                xml.replace(declaration, c.declared ? QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" standalone=\"yes\"?>")
                                                          .arg(QLatin1String(c.declared))
                                                    : QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>"));
                const QString start = QString::fromUtf8(RootStartTag(bytes)) + (name == QLatin1String("word/document.xml") ? QStringLiteral("<w:body>") : QString());
                xml.replace(start, start + QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(c.text));
                QStringEncoder encoder(c.written, c.mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
                ASSERT_TRUE(encoder.isValid());
                bytes = encoder(xml);
                if (c.from.isEmpty()) {
                    bytes += c.to;
                } else {
                    ASSERT_EQ(bytes.count(c.from), 1);
                    bytes.replace(c.from, c.to);
                }
            }
        const QString failure = TimedReportFailure(dir, c.name, parts);
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(failure.toStdString(), c.failure.arg(QLatin1String(c.part)).toStdString());
            continue;
        }
        ASSERT_EQ(failure.toStdString(), "");
        // The report's part is UTF-8 and says so, and holds the text (with the report's own in the header).
        DocxDocument report;
        report.open(dir.file(QLatin1String(c.name) + QStringLiteral("-report.docx")));
        const QByteArray written = report.parts().value(QLatin1String(c.part));
        const QByteArray declaration = written.left(written.indexOf("?>"));
        EXPECT_TRUE(declaration.startsWith("<?xml ")) << declaration.toStdString();
        EXPECT_TRUE(!declaration.contains("encoding") || declaration.contains("encoding='UTF-8'")) << declaration.toStdString();
        EXPECT_TRUE(written.contains("<w:t>" + c.text.toUtf8() + "</w:t>"));
        EXPECT_EQ(written.contains("Header one"), QLatin1String(c.part) == QLatin1String("word/header1.xml"));
    }
}

// A page header or footer of the template names, through its relationship, a header or footer part: one
// naming the document's own part, a relationships part, the content types, a part of the other kind or
// outside the package, or no relationship at all, makes the report refused, with nothing written into that
// part. A header named in another spelling, or from the package's root, is the header. A part of the
// template that differs from the footer the report makes only in case does not make two parts of one name.
TEST(DocxTemplate, APageHeaderOrFooterIsAHeaderOrFooterPart)
{
    TempDir dir;
    const QList<QPair<QString, QByteArray>> base = ReportTemplateParts();
    const QString noPart = QStringLiteral("The page header of the document refers to \"%1\", which is no page header part of the document.");
    const QString notHeader = QStringLiteral("The page header of the document refers to the part %1, which is no page header.");
    const QByteArray headerType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
    const struct {
        const char* name;
        QByteArray from, to;     // in the document's relationships or in the document
        QString failure;         // empty: the report is written, its header in word/header1.xml
        const char* extraPart;   // a further part of the template
    } cases[] = {
        {"main_part", "Target=\"header1.xml\"", "Target=\"document.xml\"", notHeader.arg(QStringLiteral("word/document.xml")), nullptr},
        {"relationships", "Target=\"header1.xml\"", "Target=\"_rels/document.xml.rels\"",
         notHeader.arg(QStringLiteral("word/_rels/document.xml.rels")), nullptr},
        {"content_types", "Target=\"header1.xml\"", "Target=\"../[Content_Types].xml\"",
         notHeader.arg(QStringLiteral("[Content_Types].xml")), nullptr},
        {"styles", "Target=\"header1.xml\"", "Target=\"/word/styles.xml\"", notHeader.arg(QStringLiteral("word/styles.xml")), nullptr},
        {"footer_as_header", "Target=\"header1.xml\"", "Target=\"footer1.xml\"", notHeader.arg(QStringLiteral("word/footer1.xml")),
         "word/footer1.xml"},
        {"out_of_the_package", "Target=\"header1.xml\"", "Target=\"../../header1.xml\"", noPart.arg(QStringLiteral("../../header1.xml")),
         nullptr},
        {"external", "Target=\"header1.xml\"", "Target=\"header1.xml\" TargetMode=\"External\"", noPart.arg(QStringLiteral("header1.xml")),
         nullptr},
        {"other_type", headerType + "\"", headerType.chopped(6) + "footer\"", noPart.arg(QStringLiteral("header1.xml")), nullptr},
        // The section's reference names a relationship the document has not.
        {"no_relationship", "r:id=\"rId2\"", "r:id=\"rIdGone\"", noPart.arg(QStringLiteral("rIdGone")), nullptr},
        {"from_the_root", "Target=\"header1.xml\"", "Target=\"/word/./header1.xml\"", QString(), nullptr},
        {"other_spelling", "Target=\"header1.xml\"", "Target=\"Header1.XML\"", QString(), nullptr},
        {"footer_of_another_case", {}, {}, QString(), "Word/Footer1.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPair<QString, QByteArray>> parts = base;
        if (!c.from.isEmpty()) {
            bool changed = false;
            for (auto& [name, bytes] : parts)
                if ((name == QLatin1String("word/_rels/document.xml.rels") || name == QLatin1String("word/document.xml"))
                    && bytes.contains(c.from)) {
                    bytes.replace(c.from, c.to);
                    changed = true;
                }
            ASSERT_TRUE(changed);
        }
        if (c.extraPart)
            parts << qMakePair(QString::fromLatin1(c.extraPart),
                               QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:ftr xmlns:w=\"urn:w\"><w:p/></w:ftr>"));
        const QString failure = TimedReportFailure(dir, c.name, parts);
        EXPECT_EQ(failure.toStdString(), c.failure.toStdString());
        if (!failure.isEmpty()) continue;
        const QString out = dir.file(QLatin1String(c.name) + QStringLiteral("-report.docx"));
        EXPECT_EQ(PartsOfOneName(out), QStringList());
        DocxDocument report;
        report.open(out);
        EXPECT_TRUE(report.parts().value(QStringLiteral("word/header1.xml")).contains("Header one"));
        EXPECT_FALSE(report.parts().value(QStringLiteral("word/document.xml")).contains("Header one"));
    }
}

TEST(SafeFile, AScratchFileReplacesALinkAndLeavesItsTargetAlone)
{
    TempDir dir;
    const QString target = dir.file(QStringLiteral("precious.txt")), link = dir.file(QStringLiteral("lastsave.$$$"));
    ASSERT_TRUE(WriteText(target, QStringLiteral("keep me")));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(WriteFileAtomically(link, "scratch", nullptr, true));
    EXPECT_EQ(ReadText(target), QStringLiteral("keep me"));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadBytes(link), QByteArray("scratch"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);   // no temporary left
}

// A document saved where a link stands (one planted after the name was chosen) replaces the link and
// leaves alone the file it names, or the place it would create one.
TEST(SafeFile, ADocumentReplacesALinkAtItsName)
{
    TempDir dir;
    const QString reports = dir.file(QStringLiteral("Reports")), victim = dir.file(QStringLiteral("victim"));
    ASSERT_TRUE(QDir().mkpath(reports) && QDir().mkpath(victim));
    ASSERT_TRUE(WriteText(QDir(victim).filePath(QStringLiteral("kept.docx")), QStringLiteral("keep me")));
    const QString dangling = QDir(reports).filePath(QStringLiteral("a.docx")), existing = QDir(reports).filePath(QStringLiteral("b.docx"));
    ASSERT_TRUE(QFile::link(QStringLiteral("../victim/planted.docx"), dangling));
    ASSERT_TRUE(QFile::link(QStringLiteral("../victim/kept.docx"), existing));
    for (const QString& path : {dangling, existing}) {
        DocxDocument doc;
        doc.createNew();
        doc.typeText(QStringLiteral("report"));
        doc.saveAs(path);
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(OpenFailure(path), QString());
    }
    EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("kept.docx")});
    EXPECT_EQ(ReadText(QDir(victim).filePath(QStringLiteral("kept.docx"))), QStringLiteral("keep me"));
}

TEST(TextEditor, TheFileIsTheEditorsArgumentNeverACommand)
{
    const QString path = QStringLiteral("/tmp/a b;c.txt");
    struct Case {
        QString exec;
        QStringList command;
    };
    const Case cases[] = {
        {QStringLiteral("gedit %U"), {QStringLiteral("gedit"), path}},
        {QStringLiteral("kate -b %f --x"), {QStringLiteral("kate"), QStringLiteral("-b"), path, QStringLiteral("--x")}},
        {QStringLiteral("\"/opt/my editor/ed\" %i %F"), {QStringLiteral("/opt/my editor/ed"), path}},
        {QStringLiteral("mousepad"), {QStringLiteral("mousepad"), path}},
        {QString(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(EditorCommandLine(c.exec, path), c.command) << c.exec.toStdString();
}
