#pragma once
// The package of a word-processing document (the document writer's own, behind DocxDocument). This file
// owns the archive: a template's parts read from it and checked against hostile files (names that lead out
// of the package or are no text, two parts of one name, sizes, checksums, packing methods, the bounds of
// DocxDocument), the names of parts and their relationships parts, the parts of an empty document, and the
// archive written anew part by part, each part streamed into it as it is written.
#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace docx {

// A template's parts as its archive holds them, checked. `packing` receives each part's name, and true where
// the archive holds it uncompressed or hardly compressed (by less than a tenth).
QMap<QString, QByteArray> ReadPackage(const QString& path, QHash<QString, bool>& packing);

// A part of the archive being written: its name, and how it is packed (method 0 stored, else deflated, at
// `level`).
struct PackagePart {
    QString name;
    int method = 0, level = 0;
};
// Writes an archive of `parts` (in that order) to `device`: `write(part, out)` writes each part's bytes into
// `out`, as many times as it likes. False when the archive could not be written.
bool WritePackage(QIODevice& device, const QList<PackagePart>& parts, const std::function<bool(const PackagePart&, QIODevice& out)>& write);

// The relationships part of a part (word/document.xml -> word/_rels/document.xml.rels) and a part's folder.
QString RelsPartOf(const QString& part);
QString FolderOf(const QString& part);
// The name the package holds a part under (compared without regard to case, as the format compares part
// names), else `name`; and whether it holds a part of this name or of one the format takes for it.
QString HeldName(const QMap<QString, QByteArray>& parts, const QString& name);
bool HoldsPart(const QMap<QString, QByteArray>& parts, const QString& name);
// The part a relationship of `source` names by `target`, empty when it leads out of the package.
QString TargetPart(const QString& source, const QString& target);

// The parts of an empty document.
QByteArray EmptyContentTypes();
QByteArray EmptyPackageRels();
QByteArray EmptyDocumentRels();
QByteArray EmptyDocument();
QByteArray EmptyStyles();

} // namespace docx
