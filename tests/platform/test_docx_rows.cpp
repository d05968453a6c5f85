// The rows a report repeats: held once with what each types, they write byte for byte what rows copied
// one by one into the tree write, whatever is done to them (typed into, in bold or over lines, removed,
// narrowed, fitted, copied), their bookmarks are found as the tree's are, and the part they stand in is
// written out in chunks.
#include "platform/documents/docx.h"
#include "platform/documents/docxtemplate.h"
#include "platform/documents/docxwriter.h"
#include "common/reportcheck.h"
#include "common/testutil.h"

#include <QDomDocument>
#include <QXmlStreamReader>
#include <functional>
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

// A table of a title row and two rows of six columns, the first column numbered, between paragraphs.
const char* kRowsTemplate = R"(heading Steps
table 6 3 from=0 header=S00{cc} titles=Step cell=S{rr}{cc} style=TableText headstyle=TableHead
line {After}
)";

QString Cell(int r, int c) { return ExpandBookmarkPattern(QStringLiteral("S{rr}{cc}"), r, c); }

// Rows 3 to `last` added below row 2, one by one as copies of the row above (`repeat` false) or repeated.
void AddRows(DocxDocument& doc, int last, bool repeat)
{
    if (repeat) {
        ASSERT_TRUE(doc.repeatTableRow(Cell(2, 1), QStringLiteral("S{rr}{cc}"), 2, last - 2));
        return;
    }
    const QRegularExpression names = BookmarkPatternExpression(QStringLiteral("S{rr}{cc}"));
    for (int r = 3; r <= last; ++r)
        ASSERT_TRUE(doc.copyTableRow(Cell(r - 1, 1), [&](const QString& name) {
            const auto m = names.match(name);
            if (!m.hasMatch() || m.captured(QStringLiteral("r")).toInt() != r - 1) return QString();
            return Cell(r, m.captured(QStringLiteral("c")).toInt());
        }));
}

// Types `text` at a bookmark the document has.
void Type(DocxDocument& doc, const QString& bookmark, const QString& text)
{
    ASSERT_TRUE(doc.goToBookmark(bookmark)) << qPrintable(bookmark);
    doc.typeText(text);
}

// Every cell of rows 1 to `last` typed, the texts of the markup's every escape among them.
void TypeEveryCell(DocxDocument& doc, int last)
{
    const QStringList odd{QStringLiteral("a<b&c>d"), QStringLiteral("x]]>y"), QStringLiteral(" lead"), QStringLiteral("two  blanks"),
                          QStringLiteral("tab\there"), QStringLiteral("ctl\x01\x02") + QChar(0xFFFE), QString(), QStringLiteral(" "),
                          QStringLiteral("\"quoted\" 'too'"), QStringLiteral("\t"), QStringLiteral("end ")};
    for (int r = 1; r <= last; ++r) {
        Type(doc, Cell(r, 0), QString::number(r));
        for (int c = 1; c <= 5; ++c)
            Type(doc, Cell(r, c), (r * 5 + c) % 4 == 0 ? odd[(r + c) % odd.size()] : QStringLiteral("%1.%2").arg(r).arg(c));
    }
}

struct RowsCase {
    const char* name;
    int last;   // the table's last row
    std::function<void(DocxDocument&)> edit;
};

const RowsCase kRowsCases[] = {
    {"every cell typed, the table fitted", 40,
     [](DocxDocument& doc) {
         TypeEveryCell(doc, 40);
         ASSERT_TRUE(doc.fitTableOf(Cell(7, 2)));
     }},
    {"bold, lines and texts typed twice make rows the tree's", 30,
     [](DocxDocument& doc) {
         TypeEveryCell(doc, 30);
         Type(doc, Cell(5, 2), QStringLiteral("first\r\nsecond"));
         doc.setBold(true);
         Type(doc, Cell(6, 3), QStringLiteral("bold"));
         doc.setBold(false);
         Type(doc, Cell(7, 4), QStringLiteral("once"));
         doc.typeText(QStringLiteral(" and again"));
         ASSERT_TRUE(doc.goToBookmark(Cell(8, 1)));
         doc.addBookmark(QStringLiteral("Added"));
         doc.insertField(DocxDocument::Field::Page);
         Type(doc, Cell(9, 5), QStringLiteral("typed\tover"));
         ASSERT_TRUE(doc.replaceParagraphOf(Cell(10, 3), QStringLiteral("replaced")));
         Type(doc, Cell(11, 1), QStringLiteral("retyped"));
         Type(doc, Cell(11, 1), QStringLiteral("last word"));
         ASSERT_TRUE(doc.fitTableOf(Cell(12, 2)));
         Type(doc, QStringLiteral("Added"), QStringLiteral("in the added bookmark"));
     }},
    {"rows and columns leave, rows are copied", 24,
     [](DocxDocument& doc) {
         for (int r = 1; r <= 24; ++r)
             if (r % 3 != 0) Type(doc, Cell(r, 2), QStringLiteral("kept %1").arg(r));
         ASSERT_TRUE(doc.removeTableRowOf(Cell(5, 1)));
         EXPECT_FALSE(doc.hasBookmark(Cell(5, 2)));
         ASSERT_TRUE(doc.removeTableColumnOf(Cell(14, 4)));
         EXPECT_FALSE(doc.hasBookmark(Cell(14, 4)));
         ASSERT_TRUE(doc.goToBookmark(Cell(21, 1)));   // the insertion point in a row that leaves
         EXPECT_EQ(doc.removeUnfilledTableRows(), 9);   // the title row, and every third row but row 5's gone
         doc.typeText(QStringLiteral("at the end"));
         ASSERT_TRUE(doc.copyTableRow(Cell(10, 2), [](const QString& name) { return name + QStringLiteral("x"); }));
         Type(doc, Cell(10, 2) + QStringLiteral("x"), QStringLiteral("in the copy"));
         ASSERT_TRUE(doc.fitTableOf(Cell(1, 2)));
     }},
    {"a wide table's text made smaller", 20,
     [](DocxDocument& doc) {
         for (int r = 1; r <= 20; ++r)
             for (int c = 1; c <= 5; ++c) Type(doc, Cell(r, c), QStringLiteral("WWWWWWWWWW-%1").arg(r * c));
         ASSERT_TRUE(doc.fitTableOf(Cell(3, 3)));
         ASSERT_TRUE(doc.fitTableOf(Cell(3, 3)));
     }},
    {"the table gives way", 12,
     [](DocxDocument& doc) {
         Type(doc, Cell(9, 1), QStringLiteral("gone"));
         ASSERT_TRUE(doc.replaceTableOf(Cell(9, 2), QStringLiteral("No steps.")));
         EXPECT_FALSE(doc.hasBookmark(Cell(9, 1)));
         EXPECT_FALSE(doc.goToBookmark(Cell(3, 1)));
     }},
};

// The document a case makes from the template, with the rows added one way or the other.
void MakeRows(DocxDocument& doc, const RowsCase& c, bool repeat, const QString& templatePath)
{
    if (templatePath.isEmpty()) BuildDocxTemplate(QString::fromLatin1(kRowsTemplate), doc);
    else doc.open(templatePath);
    AddRows(doc, c.last, repeat);
    c.edit(doc);
}

// The template without its styles part (the fitting then gives every run its size).
QString TemplateWithoutStyles(const TempDir& dir)
{
    DocxDocument doc;
    BuildDocxTemplate(QString::fromLatin1(kRowsTemplate), doc);
    const QString path = dir.file(QStringLiteral("nostyles.docx"));
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate)) return {};
    for (const QString& name : doc.parts().keys()) {
        if (name == QLatin1String("word/styles.xml")) continue;
        QByteArray data = doc.partData(name);
        if (name == QLatin1String("word/_rels/document.xml.rels")) data.replace("styles.xml", "nothing.xml");
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name))) return {};
        f.write(data);
        f.close();
    }
    zip.close();
    return path;
}

// A part of a saved package as the archive holds it.
QByteArray SavedPart(const QString& path, const QString& part)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(part)) return {};
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

} // namespace

TEST(DocxRepeatedRows, WriteWhatRowsCopiedIntoTheTreeWrite)
{
    TempDir dir;
    const QString noStyles = TemplateWithoutStyles(dir);
    ASSERT_FALSE(noStyles.isEmpty());
    for (const QString& templatePath : {QString(), noStyles})
        for (const RowsCase& c : kRowsCases) {
            SCOPED_TRACE(std::string(c.name) + (templatePath.isEmpty() ? "" : ", no styles"));
            DocxDocument copied, repeated;
            MakeRows(copied, c, false, templatePath);
            MakeRows(repeated, c, true, templatePath);
            const QByteArray expected = copied.partData(QStringLiteral("word/document.xml"));
            ASSERT_EQ(repeated.partData(QStringLiteral("word/document.xml")).toStdString(), expected.toStdString());
            EXPECT_EQ(repeated.partData(QStringLiteral("word/styles.xml")), copied.partData(QStringLiteral("word/styles.xml")));
            EXPECT_EQ(repeated.bookmarkNames(), copied.bookmarkNames());
            EXPECT_EQ(repeated.tableBookmarks(QStringLiteral("S0000")), copied.tableBookmarks(QStringLiteral("S0000")));
            // Saved, the archive holds the same.
            const QString path = dir.file(QStringLiteral("repeated.docx"));
            repeated.saveAs(path);
            EXPECT_EQ(SavedPart(path, QStringLiteral("word/document.xml")), expected);
            // Anything typed after them goes where it went.
            for (DocxDocument* doc : {&copied, &repeated}) {
                ASSERT_TRUE(doc->goToBookmark(QStringLiteral("After")));
                doc->typeText(QStringLiteral("below"));
            }
            EXPECT_EQ(repeated.partData(QStringLiteral("word/document.xml")), copied.partData(QStringLiteral("word/document.xml")));
        }
}

// Thousands of rows repeated take a few bytes each beside their texts; their bookmarks are found from the
// first to the last, each look-up costing the same; the part is written in chunks of a bounded size, which
// together are the part.
TEST(DocxRepeatedRows, AreHeldOnceFoundEachAndWrittenInChunks)
{
    constexpr int kRows = 5000;
    DocxDocument doc;
    BuildDocxTemplate(QString::fromLatin1(kRowsTemplate), doc);
    const qint64 before = doc.memoryUse();
    EXPECT_GT(doc.tableRowRepeatMemory(Cell(2, 1), kRows), 0);
    EXPECT_EQ(doc.tableRowRepeatMemory(QStringLiteral("After"), kRows), 0);   // in no table row
    EXPECT_FALSE(doc.repeatTableRow(QStringLiteral("After"), QStringLiteral("S{rr}{cc}"), 2, kRows));
    EXPECT_FALSE(doc.repeatTableRow(Cell(2, 1), QStringLiteral("T{rr}{cc}"), 2, kRows));   // no bookmark of the pattern
    ASSERT_TRUE(doc.repeatTableRow(Cell(2, 1), QStringLiteral("S{rr}{cc}"), 2, kRows));
    EXPECT_LT(doc.memoryUse() - before, qint64(kRows) * 6 * 64);
    const qint64 visited = doc.work().nodesVisited;
    for (int r = 1; r <= kRows + 2; ++r) Type(doc, Cell(r, 5), QStringLiteral("row %1").arg(r));
    EXPECT_LT(doc.work().nodesVisited - visited, qint64(kRows) * 4);
    EXPECT_EQ(doc.work().bookmarkIndexBuilds, 1);
    EXPECT_FALSE(doc.hasBookmark(Cell(kRows + 3, 5)));
    EXPECT_FALSE(doc.hasBookmark(QStringLiteral("S000301")));   // the row's name, written otherwise
    EXPECT_TRUE(doc.hasBookmark(QStringLiteral("s500205")));
    EXPECT_EQ(doc.bookmarkNames().size(), (kRows + 3) * 6 + 1);

    QDomDocument dom;
    ASSERT_TRUE(dom.setContent(doc.partData(QStringLiteral("word/document.xml"))));
    QByteArray whole;
    qsizetype largest = 0;
    int chunks = 0;
    docx::WriteTree(dom, nullptr, [&](const QByteArray& chunk) {
        whole += chunk;
        largest = std::max(largest, chunk.size());
        ++chunks;
    }, 64 << 10);
    EXPECT_EQ(whole, doc.partData(QStringLiteral("word/document.xml")));
    EXPECT_GT(chunks, 10);
    EXPECT_LT(largest, (64 << 10) + 4096);

    TempDir dir;
    const QString path = dir.file(QStringLiteral("rows.docx"));
    doc.saveAs(path);
    const QByteArray xml = SavedPart(path, QStringLiteral("word/document.xml"));
    EXPECT_EQ(BookmarkText(xml, Cell(1, 5)), QStringLiteral("row 1"));
    EXPECT_EQ(BookmarkText(xml, Cell(kRows + 2, 5)), QStringLiteral("row %1").arg(kRows + 2));
    QXmlStreamReader reader(xml);
    int marks = 0;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.qualifiedName() == QLatin1String("w:bookmarkStart")) ++marks;
    EXPECT_FALSE(reader.hasError());
    EXPECT_EQ(marks, (kRows + 3) * 6 + 1);
}
