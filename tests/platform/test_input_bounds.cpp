// Files from outside the program that would hang it or take its memory: a FIFO where a file should be,
// a file far larger than its format, a grid declaring millions of cells, a document template that
// unpacks to gigabytes or declares entities; and the scratch file a planted link would redirect.
#include "common/testutil.h"
#include "platform/docx.h"
#include "platform/grid.h"
#include "platform/inifile.h"
#include "platform/inputfile.h"
#include "platform/platformerror.h"
#include "platform/safefile.h"
#include "platform/texteditor.h"
#include "common/timescale.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <sys/stat.h>
#include <zlib.h>

namespace {
QString MakeFifo(const TempDir& dir)
{
    const QString path = dir.file(QStringLiteral("fifo"));
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
}

// A package of `parts` (name -> bytes), written with compression.
void WriteZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts)
{
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const auto& [name, bytes] : parts) {
        QuaZipFile f(&zip);
        // The fastest compression: the large parts are zeros.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, 1));
        f.write(bytes);
        f.close();
    }
    zip.close();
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

TEST(GridFile, AFifoIsNoGridFile)
{
    TempDir dir;
    Grid g;
    QString error;
    EXPECT_FALSE(g.loadFile(MakeFifo(dir), &error));
    EXPECT_EQ(error, QStringLiteral("The file is not a grid file."));
}

TEST(DocxTemplate, HostileTemplatesAreRefusedWithAMessage)
{
    TempDir dir;
    QList<QPair<QString, QByteArray>> entity = DocumentParts();
    for (auto& [name, bytes] : entity)
        if (name == QLatin1String("word/document.xml"))
            bytes.replace("?>", "?><!DOCTYPE w:document [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>");
    WriteZip(dir.file(QStringLiteral("entity.docx")), entity);

    QList<QPair<QString, QByteArray>> many = DocumentParts();
    for (int i = 0; i < 1001; ++i) many << qMakePair(QStringLiteral("media/%1.bin").arg(i), QByteArray("x"));
    WriteZip(dir.file(QStringLiteral("many.docx")), many);

    QList<QPair<QString, QByteArray>> huge = DocumentParts();
    huge << qMakePair(QStringLiteral("media/zeros.bin"), QByteArray(33 << 20, '\0'));
    WriteZip(dir.file(QStringLiteral("huge_part.docx")), huge);

    QList<QPair<QString, QByteArray>> total = DocumentParts();
    for (int i = 0; i < 3; ++i) total << qMakePair(QStringLiteral("media/%1.bin").arg(i), QByteArray(22 << 20, '\0'));
    WriteZip(dir.file(QStringLiteral("huge_total.docx")), total);

    EXPECT_EQ(OpenFailure(dir.file(QStringLiteral("entity.docx"))),
              QStringLiteral("The document part word/document.xml declares a document type and is not read."));
    for (const char* name : {"many.docx", "huge_part.docx", "huge_total.docx"}) {
        const QString path = dir.file(QString::fromLatin1(name));
        EXPECT_EQ(OpenFailure(path), QStringLiteral("The document %1 could not be read.").arg(path)) << name;
    }
    const QString fifo = MakeFifo(dir);
    EXPECT_EQ(OpenFailure(fifo), QStringLiteral("The document %1 could not be opened.").arg(fifo));

    WriteZip(dir.file(QStringLiteral("plain.docx")), DocumentParts());
    EXPECT_EQ(OpenFailure(dir.file(QStringLiteral("plain.docx"))), QString());
}

namespace {
// A memory figure of the process in bytes ("VmRSS:" now, "VmHWM:" the most since PeakMemoryReset()); 0
// where the system does not say.
qint64 StatusBytes(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}
void PeakMemoryReset()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}
} // namespace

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
        WriteZip(path, parts);
        const qint64 before = StatusBytes("VmRSS:");
        PeakMemoryReset();
        QElapsedTimer took;
        took.start();
        const QString failure = OpenFailure(path);
        if (c.failure == anyRefusal) EXPECT_FALSE(failure.isEmpty());
        else EXPECT_EQ(failure.toStdString(), c.failure.toStdString());
        EXPECT_LT(took.elapsed(), ScaledMs(1000));
        if (before > 0 && StatusBytes("VmHWM:") > 0) {
            EXPECT_LT(StatusBytes("VmHWM:") - before, qint64(100) << 20);
        }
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
