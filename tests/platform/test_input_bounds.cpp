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

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
        EXPECT_LT(took.elapsed(), 1000);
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
