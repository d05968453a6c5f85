// Document templates (".docx"), which a word processor may have saved in any shape.
//
// An input is either a whole template (a zip archive: it starts with "PK") or the text of a template's
// main part, which the target packs, uncompressed, with the other parts of a new document. Byte changes to
// a packed part mostly break its compression before they reach the XML reader; in the second form every
// change lands in the XML itself.
#include "fuzzsupport.h"
#include "platform/documents/docx.h"
#include "platform/system/platformerror.h"

#include <cstdlib>

#include <QBuffer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {
// A template whose main part is `document`: the parts of a new document around it, stored as they are.
QByteArray PackedTemplate(const QByteArray& document)
{
    DocxDocument fresh;
    fresh.createNew();
    QByteArray zipped;
    QBuffer buffer(&zipped);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate)) return {};
    const QMap<QString, QByteArray>& parts = fresh.parts();
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key()), nullptr, 0, 0, 0)) return {};
        file.write(it.key() == QLatin1String("word/document.xml") ? document : it.value());
        file.close();
    }
    zip.close();
    return zipped;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::Bytes(data, size);
    const QString path = fuzz::WriteInputFile(input.startsWith("PK") ? input : PackedTemplate(input), QStringLiteral(".docx"));
    try {
        DocxDocument doc;
        doc.open(path);
        // The page header and footer, as every report writes them first.
        doc.seekHeader();
        doc.typeText(QStringLiteral("Header one"));
        doc.typeText(QStringLiteral("\r\nHeader two"));
        doc.seekFooter();
        doc.typeText(QStringLiteral("Printed:\t01/02/2027 10:11:12\t"));
        doc.insertField(DocxDocument::Field::Page);
        doc.typeText(QStringLiteral(" of "));
        doc.insertField(DocxDocument::Field::NumPages);
        doc.seekMainDocument();
        for (const QString& name : doc.bookmarkNames())
            if (doc.goToBookmark(name)) doc.typeText(QStringLiteral("text\r\nline"));
        // The long tables of the reports: rows repeated below the row of a bookmark named by row and column
        // ("S0102"), typed into (a text of two lines, a bold one and an empty one among them), one of them
        // removed, the table fitted; the rows are streamed out as the document is saved.
        const QStringList names = doc.bookmarkNames();
        static const QRegularExpression rowCell(QStringLiteral("^(.*?)(\\d\\d)(\\d\\d)$"));
        int repeats = 0;
        QStringList repeatedTables;   // by the prefix of their bookmarks: each table once
        for (const QString& name : names) {
            const QRegularExpressionMatch m = rowCell.match(name);
            if (!m.hasMatch() || repeats >= 2 || repeatedTables.contains(m.captured(1))) continue;
            const QString prefix = m.captured(1);
            repeatedTables << prefix;
            const int row = m.captured(2).toInt();
            const int count = 3 + repeats;
            if (!doc.repeatTableRow(name, prefix + QStringLiteral("{rr}{cc}"), row, count)) continue;
            ++repeats;
            const auto cellName = [&](int r, int c) { return prefix + QString::asprintf("%02d%02d", r, c); };
            for (int r = row + 1; r <= row + count; ++r)
                for (int c = 1; c <= 3; ++c) {
                    if (!doc.goToBookmark(cellName(r, c))) continue;
                    if (r == row + 2) continue;   // a row left unfilled
                    doc.setBold(c == 3 && r == row + 1);
                    doc.typeText(c == 2 && r == row + 3 ? QStringLiteral("two\r\nlines") : QStringLiteral("%1.%2").arg(r).arg(c));
                    doc.setBold(false);
                }
            doc.removeTableRowOf(cellName(row + count, 1));
            doc.fitTableOf(name);
        }
        // The reports' table layout, on whatever tables the document holds.
        for (qsizetype i = 0; i < names.size() && i < 8; ++i) {
            doc.copyTableRow(names[i], [](const QString& n) { return n + QStringLiteral("x"); });
            doc.fitTableOf(names[i]);
            if (i % 3 == 1) doc.removeTableColumnOf(names[i]);
            if (i % 5 == 4) doc.replaceTableOf(names[i], QStringLiteral("gone"));
        }
        // The edits of a report's body: a note below a table, parts of the body removed or replaced (with
        // their captions, and the heading above when nothing else stands under it), a paragraph replaced,
        // and the table rows left unfilled removed.
        for (qsizetype i = 0; i < names.size() && i < 12; ++i) {
            switch (i % 6) {
            case 0: doc.insertParagraphAfterTableOf(names[i], QStringLiteral("note\r\nbelow")); break;
            case 2: doc.removeBodyPartOf(names[i]); break;
            case 3: doc.replaceBodyPartOf(names[i], QStringLiteral("not measured"), i % 4 == 3 ? QStringLiteral("Heading") : QString()); break;
            case 5: doc.replaceParagraphOf(names[i], i % 4 == 1 ? QString() : QStringLiteral("replaced")); break;
            default: break;
            }
        }
        doc.removeUnfilledTableRows();
        doc.seekFooter();
        doc.typeText(QStringLiteral("a\tb\t"));
        doc.insertField(DocxDocument::Field::Page);
        static QTemporaryDir out;
        doc.saveAs(out.filePath(QStringLiteral("out.docx")));
        // The saved document holds no two parts of one name (as the format compares them, without regard
        // to case): a reader would take either; and no name leads out of the package.
        QuaZip saved(out.filePath(QStringLiteral("out.docx")));
        if (!saved.open(QuaZip::mdUnzip)) abort();
        QSet<QString> written;
        for (bool more = saved.goToFirstFile(); more; more = saved.goToNextFile()) {
            const QString name = saved.getCurrentFileName().toLower();
            const QStringList folders = name.split(QLatin1Char('/'));
            if (written.contains(name) || name.startsWith(QLatin1Char('/')) || folders.contains(QStringLiteral(".."))
                || folders.contains(QStringLiteral(".")))
                abort();
            written.insert(name);
        }
        // The report reads back as it was written: its main part comes out of the reader and the writer as it
        // went in (a text, a blank, an escape or a private-use character changed on the way shows here), and
        // what the writer wrote is well-formed (a report may be refused for a bound its filling crossed, such
        // as the depth of a text typed at the deepest level, but never as no XML).
        try {
            DocxDocument back;
            back.open(out.filePath(QStringLiteral("out.docx")));
            if (back.partData(QStringLiteral("word/document.xml")) != back.parts().value(QStringLiteral("word/document.xml"))) abort();
        } catch (const PlatformError& e) {
            if (e.text().contains(QStringLiteral("not valid XML"))) abort();
        }
    } catch (const PlatformError&) {
        // refused with a message: what the program does with a damaged document
    }
    return 0;
}
