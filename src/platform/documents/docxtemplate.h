#pragma once
// Document templates from a plain-text description: their fixed headings and texts and the bookmarks
// the reports fill. Used by the build-time template generator (tools/) and by tests.
//
// One instruction per line; blank lines and lines starting with "#" are ignored:
//   file <name>                      the template's file name (default: the list's name with ".docx")
//   line <text with {Bookmark}s>     a paragraph of fixed text with bookmarks where the braces stand
//   title <text with {Bookmark}s>    a centred title paragraph
//   heading <text with {Bookmark}s>  a heading paragraph
//   bold <text with {Bookmark}s>     a paragraph in bold (what the reader must not miss)
//   field <label>TAB<{Bookmark}s>    a label and its value, the values of such lines in one column (two
//                                    inches in, or further where the widest label needs it); a "line"
//                                    or "bold" paragraph whose text holds a TAB is such a field
//   caption <text with {Bookmark}s>  a label kept on the page of what follows it (a picture, a table)
//   table <cols> <rows> header=<pattern> titles=<a>|<b>.. cell=<pattern> numbered=<title>
//                                    a table: its first row holds the header bookmarks ({c} is the
//                                    column 1..cols) and the titles ("_" stands for a blank), the other
//                                    rows the cell bookmarks ({r} the row 1..rows-1, {c} the column;
//                                    {rr} and {cc} the same with two digits, {r+N} the row plus N;
//                                    cell=<a>|<b>.. gives each column its own pattern); numbered= puts a
//                                    first column before them, titled so, holding the row numbers; each
//                                    part is optional. Options: from=<n> numbers the columns from n (0
//                                    or 1), style=<id> and headstyle=<id> give the paragraph style of the
//                                    cells and of the first row, which then repeats at the top of each page;
//                                    the word keep holds the table on one page with what stands above it
//   grid <cols> style=<id> headstyle=<id>   a table given row by row, up to "end":
//     head <cell>|<cell>..           a header row (repeats at the top of each page)
//     cells <cell>|<cell>..          a row; each cell a text with {Bookmark}s; a row of fewer cells
//                                    than columns spans its last cell over the rest
//   end
//   section landscape|portrait       what follows stands on pages of that orientation
#include <QRegularExpression>
#include <QString>

class DocxDocument;

// Fills a new document from the description. Throws PlatformError(kDocumentError) naming the line of
// an instruction it does not understand.
void BuildDocxTemplate(const QString& description, DocxDocument& doc);

// The file name a description asks for ("file" instruction), or `fallback`.
QString TemplateFileName(const QString& description, const QString& fallback);

// A bookmark pattern of a table's cells ({r}/{rr} the row, {r+N} the row plus N, {c}/{cc} the column)
// for one cell, and the expression that reads row and column (the groups "r" and "c") back from a name
// (without regard to case; a pattern without {r+N}).
QString ExpandBookmarkPattern(const QString& pattern, int row, int col);
QRegularExpression BookmarkPatternExpression(const QString& pattern);
