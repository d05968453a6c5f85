#pragma once
// Fitting a table of a document to its texts (the document writer's own, behind DocxDocument::fitTableOf).
// This file owns the widths of a table's columns reckoned from its texts (a text of up to
// DocxDocument::kWholeTextLength characters whole on one line, a longer one broken between words only),
// the smaller text where the columns cannot get that much (by paragraph styles made for it, or run by run
// in a document without styles), and the table's and its cells' widths set. The rows a report repeats
// count with the texts typed into them and take the widths and sizes of the row that stands for them.
#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <functional>

namespace docx {

class MainTree;

// What a change adds to a tree, reckoned as it is made: the document refuses it past its bound.
using TreeGrowth = std::function<void(qint64 bytes)>;

// The width of a text in twips at a point size, drawn in the wider of the usual sans-serif faces (so a
// word processor's own face and the one an office suite substitutes both fit).
double TextTwips(const QString& text, double points, bool bold);

// Fits the columns of `tbl`, a table of the main part, across `available` twips. `styles` is the document's
// styles part (a null document where it has none); `stylesChanged` is set when styles were added to it.
// False when the table has no grid.
bool FitTable(MainTree& tree, QDomElement tbl, QDomDocument& styles, double available, const TreeGrowth& grow,
              bool& stylesChanged);

} // namespace docx
