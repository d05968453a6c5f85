#pragma once
// Checks of written reports shared by the tests: document packages read back as a reader would, and
// printed PDF files read back with pdftotext.
#include <QByteArray>
#include <QString>

class DocxDocument;

// The bytes of a file (empty when it cannot be read).
QByteArray FileBytes(const QString& path);
// The plain text of a word-processing part: paragraphs joined by "\n", tabs as "\t".
QString PartText(const QByteArray& xml);
// The text typed into a bookmark of a saved document's part (its runs' texts joined); "<no bookmark>"
// when the part has no such bookmark.
QString BookmarkText(const QByteArray& xml, const QString& name);
// Checks a saved package as a reader would: every XML part parses, every relationship points at a
// part that exists, every part has a content type, and every r:id / r:embed in a part is declared.
void ExpectValidPackage(const DocxDocument& doc);
// The text of a PDF file as pdftotext gives it, layout kept (empty when it cannot be read).
QString PdfText(const QString& path);
// The number of pages of a PDF file (0 when it cannot be read).
int PdfPageCount(const QString& path);
