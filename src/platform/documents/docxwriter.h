#pragma once
// Writing a document's XML parts out (the document writer's own, behind DocxDocument). This file owns the
// markup a tree becomes: byte for byte what Qt's DOM writes unindented (the same escapes: "<" and "&", ">"
// after "]]", CR as a character reference, and in an attribute's value also the quote, tab and line feed),
// a part without an XML declaration given the single-quoted one, in time proportional to what it writes;
// and the rows a report repeats (RowRun), expanded as they are written. The markup goes out in chunks of
// a bounded size, so that a part is never held whole.
#include <QByteArray>
#include <QDomDocument>
#include <QStringView>
#include <functional>

namespace docx {

class MainTree;

// `s` in UTF-8, escaped as markup holds it (in a text, or in an attribute's value).
void AppendEscaped(QByteArray& out, QStringView s, bool attribute);

// Writes `doc` out, with the rows `rows` repeats expanded (null: none), handing the markup to `write` in
// chunks of about `chunk` bytes.
void WriteTree(const QDomDocument& doc, MainTree* rows, const std::function<void(const QByteArray&)>& write,
               qsizetype chunk = 1 << 20);
// The same, whole (for the parts the document edits that stay small, and for tests).
QByteArray Serialize(const QDomDocument& doc, MainTree* rows = nullptr);

} // namespace docx
