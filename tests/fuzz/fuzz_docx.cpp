// Document templates (".docx"), which a word processor may have saved in any shape.
#include "fuzzsupport.h"
#include "platform/docx.h"
#include "platform/platformerror.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".docx"));
    try {
        DocxDocument doc;
        doc.open(path);
        for (const QString& name : doc.bookmarkNames())
            if (doc.goToBookmark(name)) doc.typeText(QStringLiteral("text\r\nline"));
        // The reports' table layout, on whatever tables the document holds.
        const QStringList names = doc.bookmarkNames();
        for (qsizetype i = 0; i < names.size() && i < 8; ++i) {
            doc.copyTableRow(names[i], [](const QString& n) { return n + QStringLiteral("x"); });
            doc.fitTableOf(names[i]);
            if (i % 3 == 1) doc.removeTableColumnOf(names[i]);
            if (i % 5 == 4) doc.replaceTableOf(names[i], QStringLiteral("gone"));
        }
        doc.seekFooter();
        doc.typeText(QStringLiteral("a\tb\t"));
        doc.insertField(DocxDocument::Field::Page);
        static QTemporaryDir out;
        doc.saveAs(out.filePath(QStringLiteral("out.docx")));
    } catch (const PlatformError&) {
        // refused with a message: what the program does with a damaged document
    }
    return 0;
}
