#include "common/readablereport.h"

#include "common/reportcheck.h"
#include "core/globals.h"
#include "platform/documents/docx.h"
#include "platform/documents/printer.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// The text of an element's runs (w:t), tabs as blanks.
QString RunText(const QDomElement& e)
{
    QString text;
    const QDomNodeList runs = e.elementsByTagName(QStringLiteral("w:t"));
    for (int i = 0; i < runs.size(); ++i) text += runs.at(i).toElement().text();
    return text;
}

QString StyleOf(const QDomElement& paragraph)
{
    return paragraph.firstChildElement(QStringLiteral("w:pPr")).firstChildElement(QStringLiteral("w:pStyle")).attribute(QStringLiteral("w:val"));
}

QString Unescaped(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// A bookmark's text as BookmarkText gives it, a paragraph that ends inside it ending a line (a text typed
// with a line break fills two paragraphs).
QString BookmarkParagraphs(const QByteArray& body, const QString& name)
{
    QByteArray marked = body;
    marked.replace("</w:p>", "<w:t>\n</w:t></w:p>");
    return BookmarkText(marked, name);
}

} // namespace

QStringList FilledBookmarkTexts(const QString& docxPath)
{
    DocxDocument doc;
    doc.open(docxPath);
    const QByteArray body = doc.partData(QStringLiteral("word/document.xml"));
    QStringList out;
    for (const QString& name : doc.bookmarkNames()) {
        const QString text = Unescaped(BookmarkParagraphs(body, name));
        if (text != QLatin1String("<no bookmark>") && !text.trimmed().isEmpty()) out << text;
    }
    return out;
}

void ExpectTablesHeadedAndFilled(const QString& docxPath)
{
    DocxDocument doc;
    doc.open(docxPath);
    QDomDocument xml;
    ASSERT_TRUE(xml.setContent(doc.partData(QStringLiteral("word/document.xml"))));
    const QDomElement body = xml.documentElement().firstChildElement(QStringLiteral("w:body"));
    int table = 0;
    for (QDomElement e = body.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() != QLatin1String("w:tbl")) continue;
        ++table;
        const QDomElement firstRow = e.firstChildElement(QStringLiteral("w:tr"));
        const QString what = QStringLiteral("table %1 (\"%2\")").arg(table).arg(RunText(firstRow).left(60));
        // Its heading: a heading paragraph between the table above (or the start) and this one.
        bool headed = false;
        for (QDomElement above = e.previousSiblingElement(); !above.isNull() && above.tagName() != QLatin1String("w:tbl") && !headed;
             above = above.previousSiblingElement())
            headed = StyleOf(above) == QLatin1String("Heading1") && !RunText(above).trimmed().isEmpty();
        EXPECT_TRUE(headed) << what.toStdString() << " has no heading above it";
        EXPECT_FALSE(RunText(firstRow).trimmed().isEmpty()) << what.toStdString() << " has no column titles";
        int row = 0;
        QList<int> empty;
        for (QDomElement tr = firstRow; !tr.isNull(); tr = tr.nextSiblingElement(QStringLiteral("w:tr"))) {
            ++row;
            const bool picture = !tr.elementsByTagName(QStringLiteral("w:drawing")).isEmpty();
            if (!picture && RunText(tr).trimmed().isEmpty()) empty << row;
        }
        EXPECT_TRUE(empty.isEmpty()) << what.toStdString() << ": " << empty.size() << " of its " << row
                                     << " rows are empty, the first is row " << empty.value(0);
    }
}

void ExpectReadablePages(const RenderedDocument& rendered, const QStringList& values, const QStringList& furniture)
{
    ASSERT_TRUE(rendered.ok()) << rendered.error.toStdString();
    // Zero-width spaces are break opportunities the report gave a path: they print as nothing.
    const QChar zeroWidth(0x200B);
    QStringList lines;
    for (const QString& page : rendered.pages) lines += QString(page).remove(zeroWidth).split(QLatin1Char('\n'));
    const auto onOneLine = [&lines](const QString& piece) {
        for (const QString& line : lines)
            if (line.contains(piece)) return true;
        return false;
    };
    for (const QString& value : values) {
        const QString v = value.simplified();
        if (v.isEmpty()) continue;
        if (v.size() <= 8) {
            EXPECT_TRUE(onOneLine(v)) << "\"" << v.toStdString() << "\" does not stand whole on one line";
            continue;
        }
        // A word with a break opportunity in it (a path) may break there, between its pieces.
        for (const QString& spaced : v.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            for (const QString& word : spaced.split(zeroWidth, Qt::SkipEmptyParts))
                EXPECT_TRUE(onOneLine(word)) << "\"" << word.toStdString() << "\" of \"" << v.left(80).toStdString()
                                             << "\" breaks inside the word";
    }
    for (int p = 0; p < rendered.pages.size(); ++p) {
        bool content = false;
        for (const QString& line : rendered.pages[p].split(QLatin1Char('\n'))) {
            const QString t = line.trimmed();
            if (t.isEmpty()) continue;
            bool isFurniture = false;
            for (const QString& f : furniture)
                if (!f.trimmed().isEmpty() && t.contains(f.trimmed())) isFurniture = true;
            if (!isFurniture) content = true;
        }
        EXPECT_TRUE(content) << "page " << p + 1 << " of " << rendered.pages.size() << " holds nothing but its header and footer";
    }
}

namespace {

// A rendered report checked, kept in $KQZT_RENDER_KEEP when that is set, and its page count said.
void NoteRenderedReport(const RenderedDocument& r, const QString& family)
{
    EXPECT_TRUE(r.ok()) << family.toStdString() << ": " << r.error.toStdString();
    const QString keep = qEnvironmentVariable("KQZT_RENDER_KEEP");
    if (!keep.isEmpty() && r.ok()) {
        QDir().mkpath(keep);
        const QString target = QDir(keep).filePath(family + QStringLiteral(".pdf"));
        QFile::remove(target);
        QFile::copy(r.pdf, target);
    }
    std::cout << "[ render   ] " << family.toStdString() << ": " << r.pages.size() << " pages" << std::endl;
}

} // namespace

RenderedDocument RenderReportForTest(const QString& path, const QString& family, int timeoutMs)
{
    RenderedDocument r = RenderDocument(path, QFileInfo(path).absolutePath() + QStringLiteral("/rendered"), timeoutMs);
    NoteRenderedReport(r, family);
    return r;
}

QList<RenderedDocument> RenderReportsForTest(const QStringList& paths, const QStringList& families)
{
    const QString folder = paths.isEmpty() ? QString() : QFileInfo(paths.first()).absolutePath() + QStringLiteral("/rendered");
    const QList<RenderedDocument> rendered = RenderDocuments(paths, folder);
    for (qsizetype i = 0; i < rendered.size(); ++i)
        NoteRenderedReport(rendered[i], families.value(i, QFileInfo(paths[i]).completeBaseName()));
    return rendered;
}

void ExpectWordsWithinPage(const RenderedDocument& rendered, double marginPt)
{
    ASSERT_TRUE(rendered.ok()) << rendered.error.toStdString();
    QString error;
    const QList<PdfWord> words = PdfWords(rendered.pdf, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_FALSE(words.isEmpty()) << rendered.pdf.toStdString() << " holds no word";
    int outside = 0;
    for (const PdfWord& w : words) {
        if (w.xMin >= marginPt && w.xMax <= w.pageWidth - marginPt) continue;
        if (++outside <= 5)
            ADD_FAILURE() << "\"" << w.text.toStdString() << "\" on page " << w.page + 1 << " stands at " << w.xMin << " to " << w.xMax
                          << " pt of a page " << w.pageWidth << " pt wide";
    }
    EXPECT_EQ(outside, 0) << "words past the side margins of " << rendered.pdf.toStdString();
}

void SetReportIdentityForTest(const QString& serial, const QString& reportFolder)
{
    gAppVersion = QStringLiteral("1.2.3");
    gManufacturer = QStringLiteral("Korvanth");
    gModelName = QStringLiteral("KQ45-3");
    gSerialNumber = serial;
    gReportHeader = {QStringLiteral("Lab A, EMC hall"), QStringLiteral("Bench 3")};
    gReportFolder = reportFolder;
    gFileNamePrompt = NameAutomatic;
}

QStringList ReportFurnitureForTest() { return {gReportHeader[0], gReportHeader[1], QStringLiteral("Printed:")}; }

RenderedDocument ExpectReadableDocumentIn(const QString& folder, const QString& family, QString* docx)
{
    const QStringList written = QDir(folder).entryList({QStringLiteral("*.docx")}, QDir::Files);
    EXPECT_EQ(written.size(), 1) << family.toStdString() << ": " << written.join(QStringLiteral(", ")).toStdString();
    if (written.isEmpty()) return {};
    const QString path = QDir(folder).filePath(written[0]);
    if (docx) *docx = path;
    const RenderedDocument document = RenderReportForTest(path, family + QStringLiteral("-document"));
    ExpectReadablePages(document, FilledBookmarkTexts(path), ReportFurnitureForTest());
    ExpectTablesHeadedAndFilled(path);
    // The footer numbers every page as a page of the whole.
    for (int k = 1; k <= document.pages.size(); ++k)
        EXPECT_TRUE(document.pages[k - 1].contains(QStringLiteral("Page %1 of %2").arg(k).arg(document.pages.size())))
            << family.toStdString() << ": page " << k << " has no \"Page " << k << " of " << document.pages.size() << "\"";
    return document;
}

RenderedDocument ExpectReadablePrintedReport(const QString& family)
{
    const QStringList printed = PrintedPdfFiles();
    EXPECT_EQ(printed.size(), 1) << family.toStdString() << ": one report, one job";
    if (printed.isEmpty()) return {};
    const RenderedDocument pages = RenderReportForTest(printed.last(), family + QStringLiteral("-printed"));
    ExpectReadablePages(pages, {}, ReportFurnitureForTest());
    ExpectEveryWordWithinThePage(printed.last(), family + QStringLiteral("-printed"));
    return pages;
}

void ExpectEveryWordWithinThePage(const QString& pdf, const QString& family)
{
    QString error;
    const QList<PdfWord> words = PdfWords(pdf, &error);
    ASSERT_FALSE(words.isEmpty()) << family.toStdString() << ": " << error.toStdString();
    constexpr double kSlack = 0.5;   // points
    for (const PdfWord& w : words)
        EXPECT_TRUE(w.xMin >= -kSlack && w.xMax <= w.pageWidth + kSlack && w.yMin >= -kSlack && w.yMax <= w.pageHeight + kSlack)
            << family.toStdString() << ", page " << w.page + 1 << ": \"" << w.text.toStdString() << "\" runs past the page ("
            << w.xMin << ".." << w.xMax << " of " << w.pageWidth << ")";
}

int DocumentPictureCount(const QString& docxPath)
{
    DocxDocument doc;
    doc.open(docxPath);
    return int(doc.partData(QStringLiteral("word/document.xml")).count("<w:drawing"));
}

void ExpectNothingMeasuredSaidSo(const RenderedDocument& rendered, const QStringList& absent, const QString& family)
{
    ASSERT_TRUE(rendered.ok()) << family.toStdString() << ": " << rendered.error.toStdString();
    const QString text = rendered.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Not measured"))) << family.toStdString() << " does not say what was not measured";
    static const QRegularExpression verdict(QStringLiteral("\\b(PASS|FAIL|Pass|Fail)\\b|OK,|TOO HIGH"));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.contains(QStringLiteral("Not measured"))) continue;
        EXPECT_FALSE(line.contains(verdict)) << family.toStdString() << ": a verdict beside what was not measured: \""
                                             << line.simplified().toStdString() << "\"";
    }
    for (const QString& a : absent)
        EXPECT_FALSE(text.contains(a)) << family.toStdString() << " shows \"" << a.toStdString() << "\" of nothing measured";
}

void ExpectPartlyMeasuredSaidSo(const RenderedDocument& rendered, const QStringList& shown, const QStringList& unread,
                                const QString& family)
{
    ASSERT_TRUE(rendered.ok()) << family.toStdString() << ": " << rendered.error.toStdString();
    QString text = rendered.text().simplified();
    // A printed page's ligatures read as their letters.
    text.replace(QChar(0xFB00), QStringLiteral("ff")).replace(QChar(0xFB01), QStringLiteral("fi")).replace(QChar(0xFB02), QStringLiteral("fl"));
    text.replace(QChar(0xFB03), QStringLiteral("ffi")).replace(QChar(0xFB04), QStringLiteral("ffl"));
    for (const QString& s : shown)
        EXPECT_TRUE(text.contains(s)) << family.toStdString() << " does not show \"" << s.toStdString() << "\"";
    for (const QString& u : unread) {
        EXPECT_TRUE(text.contains(u)) << family.toStdString() << " does not say \"" << u.toStdString() << "\"";
        text.remove(u);
    }
    const qsizetype at = text.indexOf(QStringLiteral("Not measured"));
    EXPECT_LT(at, 0) << family.toStdString() << " says \"Not measured\" of something else: \""
                     << text.mid(std::max<qsizetype>(0, at - 60), 140).toStdString() << "\"";
}

int ExpectLinesWithinMargins(const QString& pdf, const QString& family)
{
    QString error;
    const QList<PdfWord> words = PdfWords(pdf, &error);
    EXPECT_TRUE(error.isEmpty()) << family.toStdString() << ": " << error.toStdString();
    QMap<int, double> left;
    for (const PdfWord& word : words) left[word.page] = left.contains(word.page) ? std::min(left[word.page], word.xMin) : word.xMin;
    static const QRegularExpression rule(QStringLiteral("^(=|-){40,}$"));
    int rules = 0;
    for (const PdfWord& word : words) {
        const bool isRule = rule.match(word.text).hasMatch();
        rules += isRule ? 1 : 0;
        EXPECT_LE(word.xMax, word.pageWidth - (isRule ? left[word.page] - 1 : 35.5))
            << family.toStdString() << ", page " << word.page + 1 << ": \"" << word.text.left(20).toStdString()
            << "\" runs into the right margin";
    }
    return rules;
}
