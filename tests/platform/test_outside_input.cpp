// Files and numbers from outside the program that do not fit: refused or limited, never undefined; the
// document writer's bookmarks inside containers a word processor adds; picture exports.
#include "platform/system/checkednumber.h"
#include "platform/documents/docx.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "common/reportcheck.h"
#include "common/testutil.h"

#include <QDir>
#include <QHeaderView>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {
// The document body of a new document with `paragraphs` (XML of the body's content) in place of its
// first paragraph, written to `path` as a word processor would have saved it.
void WriteDocumentWithBody(const QString& path, const QString& paragraphs)
{
    DocxDocument doc;
    doc.createNew();
    QMap<QString, QByteArray> parts = doc.parts();
    QString body = QString::fromUtf8(parts.value(QStringLiteral("word/document.xml")));
    body.replace(QStringLiteral("<w:body><w:p/>"), QStringLiteral("<w:body>") + paragraphs);
    parts[QStringLiteral("word/document.xml")] = body.toUtf8();
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        QuaZipFile f(&zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key())));
        f.write(it.value());
        f.close();
    }
    zip.close();
}

// Whether a paragraph stands inside a paragraph anywhere in the part (invalid).
bool HasNestedParagraph(const QByteArray& xml)
{
    QXmlStreamReader r(xml);
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.qualifiedName() == QLatin1String("w:p") && depth++ > 0) return true;
        if (r.isEndElement() && r.qualifiedName() == QLatin1String("w:p")) --depth;
    }
    return false;
}
} // namespace

TEST(CheckedNumber, OutOfRangeValuesAreLimitedToTheType)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double value; int asInt; int16_t asShort; long long asLong; uint8_t asByte; } cases[] = {
        {2.5, 2, 2, 2, 2},
        {3.5, 4, 4, 4, 4},
        {-2.5, -2, -2, -2, 0},
        {1e16, INT32_MAX, INT16_MAX, 10000000000000000LL, 255},
        {-1e16, INT32_MIN, INT16_MIN, -10000000000000000LL, 0},
        {1e300, INT32_MAX, INT16_MAX, INT64_MAX, 255},
        {9.3e18, INT32_MAX, INT16_MAX, INT64_MAX, 255},   // beyond the 64-bit range
        {inf, INT32_MAX, INT16_MAX, INT64_MAX, 255},
        {-inf, INT32_MIN, INT16_MIN, INT64_MIN, 0},
        {nan, 0, 0, 0, 0},
        {2147483647.4, INT32_MAX, INT16_MAX, 2147483647LL, 255},
        {2147483648.0, INT32_MAX, INT16_MAX, 2147483648LL, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClampToInteger<int>(c.value), c.asInt) << c.value;
        EXPECT_EQ(ClampToInteger<int16_t>(c.value), c.asShort) << c.value;
        EXPECT_EQ(ClampToInteger<long long>(c.value), c.asLong) << c.value;
        EXPECT_EQ(ClampToInteger<uint8_t>(c.value), c.asByte) << c.value;
    }
    EXPECT_EQ(ClampToInteger<int>(2.5, Rounding::HalfAwayFromZero), 3);
    EXPECT_EQ(ClampToInteger<int>(-2.7, Rounding::TowardZero), -2);
}

TEST(CheckedNumber, AWholeNumberInRangeOrNothing)
{
    EXPECT_EQ(IntegerIfInRange<uint8_t>(0), uint8_t(0));
    EXPECT_EQ(IntegerIfInRange<uint8_t>(255), uint8_t(255));
    for (double v : {256.0, -1.0, 1e10, 2.5, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(IntegerIfInRange<uint8_t>(v).has_value()) << v;
    EXPECT_EQ(IntegerIfInRange<int>(-2147483648.0), INT32_MIN);
    EXPECT_FALSE(IntegerIfInRange<int>(2147483648.0).has_value());
}

TEST(GridFile, HugeCountsAreRefusedAndChangeNothing)
{
    const char* files[] = {
        R"({"format":"KQZT grid","version":1,"dataOnly":false,"rows":2147483647,"cols":0,"cells":[]})",
        R"({"format":"KQZT grid","version":1,"dataOnly":false,"rows":0,"cols":2147483647,"cells":[]})",
        R"({"format":"KQZT grid","version":1,"dataOnly":false,"rows":100001,"cols":1,"cells":[]})",
        R"({"format":"KQZT grid","version":1,"dataOnly":false,"rows":1,"cols":1001,"cells":[]})",
        R"({"format":"KQZT grid","version":1,"dataOnly":true,"rows":2147483647,"cols":2147483647,"cells":[]})",
    };
    for (const char* data : files) {
        Grid g;
        g.setMaxCols(3);
        g.setMaxRows(4);
        g.setText(2, 2, QStringLiteral("kept"));
        QString error;
        EXPECT_FALSE(g.fromFileData(QByteArray(data), &error)) << data;
        EXPECT_EQ(error, QStringLiteral("The grid file has an invalid size.")) << data;
        EXPECT_EQ(g.maxRows(), 4);
        EXPECT_EQ(g.maxCols(), 3);
        EXPECT_EQ(g.text(2, 2), QStringLiteral("kept"));
    }
}

TEST(GridFile, HugeSizesInAFileAreLimited)
{
    const QByteArray data = R"({"format":"KQZT grid","version":1,"dataOnly":false,"rows":2,"cols":2,
        "rowHeaderWidth":1e300,"colWidths":[{"c":1,"w":1e308},{"c":2,"w":-1e308}],
        "rowHeights":[{"r":1,"h":1e300},{"r":2,"h":-5}],"cells":[]})";
    Grid g;
    ASSERT_TRUE(g.fromFileData(data));
    EXPECT_GT(g.colWidth(1), 0);
    EXPECT_LT(g.colWidth(1), 20000);
    EXPECT_GE(g.colWidth(2), 0);
    EXPECT_GT(g.rowHeightPoints(1), 0);
    EXPECT_LT(g.rowHeightPoints(1), 20000);
}

TEST(GridFile, AGridNeverShownSavesItsRealRowHeaderWidth)
{
    Grid g;
    g.setMaxCols(2);
    g.setMaxRows(3);
    const QByteArray data = g.toFileData(false);
    const QRegularExpression re(QStringLiteral("\"rowHeaderWidth\": *([-0-9.e]+)"));
    const auto m = re.match(QString::fromUtf8(data));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_GT(m.captured(1).toDouble(), 0);
    Grid back;
    ASSERT_TRUE(back.fromFileData(data));
    EXPECT_NEAR(back.colWidth(0), g.colWidth(0), 0.5);
    back.resize(300, 200);
    back.show();
    EXPECT_GT(back.verticalHeader()->width(), 6);
}

TEST(GraphExport, PicturesReplaceTheOldFileWholeAndTheSvgDeclaresItsResolution)
{
    TempDir dir;
    Graph g;
    g.setSubsets(1);
    g.setPoints(3);
    g.setData(QList<float>{1, 4, 9});
    g.redraw();
    const QString svg = dir.file(QStringLiteral("graph.svg"));
    const QString png = dir.file(QStringLiteral("graph.png"));
    for (const QString& path : {svg, png}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old picture, longer than nothing");
    }
    const QSize size(960, 480);
    ASSERT_TRUE(g.saveSvg(svg, size));
    ASSERT_TRUE(g.savePng(png, size));
    EXPECT_TRUE(FileBytes(png).startsWith("\x89PNG"));
    const QString text = QString::fromUtf8(FileBytes(svg));
    // 960 pixels drawn at the graph's resolution are 960 / dpi inches wide.
    const QRegularExpression width(QStringLiteral("<svg[^>]*width=\"([0-9.]+)mm\""));
    const auto m = width.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.left(400).toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), 960.0 / g.logicalDpiX() * 25.4, 1.0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);   // no temporaries left behind
    // A picture that cannot be written leaves the old file as it was.
    EXPECT_FALSE(g.saveSvg(dir.file(QStringLiteral("missing/graph.svg")), size));
}

TEST(DocxBookmarks, TextGoesIntoContentControlsAndHyperlinksOfASavedTemplate)
{
    TempDir dir;
    const QString templ = dir.file(QStringLiteral("controls.docx"));
    WriteDocumentWithBody(templ, QStringLiteral(
        // an inline content control holding the bookmark and its placeholder text
        "<w:p><w:r><w:t>Tested by: </w:t></w:r><w:sdt><w:sdtPr><w:alias w:val=\"Tester\"/></w:sdtPr><w:sdtContent>"
        "<w:bookmarkStart w:id=\"1\" w:name=\"BkTester\"/><w:r><w:t>Click here</w:t></w:r><w:bookmarkEnd w:id=\"1\"/>"
        "</w:sdtContent></w:sdt></w:p>"
        // a hyperlink around the bookmark
        "<w:p><w:hyperlink w:anchor=\"x\"><w:bookmarkStart w:id=\"2\" w:name=\"BkLink\"/><w:r><w:t>old</w:t></w:r>"
        "<w:bookmarkEnd w:id=\"2\"/></w:hyperlink></w:p>"
        // a block content control with the bookmark before its paragraph
        "<w:sdt><w:sdtContent><w:bookmarkStart w:id=\"3\" w:name=\"BkBlock\"/><w:p><w:r><w:t>Result: </w:t></w:r></w:p>"
        "<w:bookmarkEnd w:id=\"3\"/></w:sdtContent></w:sdt>"
        // a bookmark between table rows: no place for text
        "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr><w:bookmarkStart w:id=\"4\" w:name=\"BkRow\"/>"
        "<w:tr><w:tc><w:p/></w:tc></w:tr><w:bookmarkEnd w:id=\"4\"/></w:tbl><w:p/>"));
    DocxDocument doc;
    doc.open(templ);
    ASSERT_TRUE(doc.goToBookmark(QStringLiteral("bktester")));
    doc.typeText(QStringLiteral("J. Smith\r\nLab 4"));
    ASSERT_TRUE(doc.goToBookmark(QStringLiteral("BkLink")));
    doc.typeText(QStringLiteral("new"));
    ASSERT_TRUE(doc.goToBookmark(QStringLiteral("BkBlock")));
    doc.typeText(QStringLiteral("PASS "));
    EXPECT_FALSE(doc.goToBookmark(QStringLiteral("BkRow")));
    const QString out = dir.file(QStringLiteral("filled.docx"));
    doc.saveAs(out);

    DocxDocument back;
    back.open(out);
    const QByteArray body = back.partData(QStringLiteral("word/document.xml"));
    EXPECT_FALSE(HasNestedParagraph(body)) << body.toStdString();
    const QString text = PartText(body);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Tested by: J. Smith\nLab 4\nnew\nPASS Result: \n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Click here")));
    EXPECT_FALSE(text.contains(QStringLiteral("old")));
}

TEST(DocxFooter, PageFieldsStandApartFromTheDateOnTabStops)
{
    DocxDocument doc;
    doc.createNew();
    doc.seekFooter();
    doc.typeText(QStringLiteral("Printed:\t12-01-2026 10:11:12\t"));
    doc.insertField(DocxDocument::Field::Page);
    doc.typeText(QStringLiteral(" of "));
    doc.insertField(DocxDocument::Field::NumPages);
    const QString xml = QString::fromUtf8(doc.partData(QStringLiteral("word/footer1.xml")));
    // A centre stop for the date and a right stop at the text's edge (6.5 inch) for the page numbers,
    // both far beyond the "Printed:" label and the date.
    auto hasStop = [&](const char* kind, int pos) {
        const QString a = QStringLiteral("w:val=\"%1\"").arg(QLatin1String(kind)), b = QStringLiteral("w:pos=\"%1\"").arg(pos);
        return xml.contains(QStringLiteral("<w:tab %1 %2/>").arg(a, b)) || xml.contains(QStringLiteral("<w:tab %1 %2/>").arg(b, a));
    };
    EXPECT_TRUE(hasStop("center", 4680)) << xml.toStdString();
    EXPECT_TRUE(hasStop("right", 9360)) << xml.toStdString();
    EXPECT_LT(xml.indexOf(QStringLiteral("w:tabs")), xml.indexOf(QStringLiteral("Printed:")));
}
