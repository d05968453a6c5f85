#pragma once
// Document writer for the document reports: fills a .docx template (Office Open XML) at its bookmarks
// and saves the result under a new name. No word processor is involved; the template file is only
// read. The operations are those of the reports: open a template or create an empty document, go to a
// bookmark (names compare without regard to case), type text (CR LF starts a paragraph, TAB a tab),
// insert a picture in line, write the page header and footer with page-number and page-count fields,
// save as, close.
//
// Failures to read or write a document throw PlatformError (kDocumentError); a missing bookmark is
// not a failure: goToBookmark() answers false and the caller decides.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>

class QDomDocument;
class QDomElement;
class QImage;
namespace docx {
struct BookmarkFound;
struct RowRun;
}

// How a table built into a document looks: the paragraph style of its cells and of its first row, and
// whether the first row is a header row repeated at the top of each page the table runs over. (No row
// of a built table breaks over two pages.)
struct DocxTableLook {
    QString cellStyle, headStyle;
    bool headerRow = false;
    // The table stays on one page, with the heading kept with it: every row is kept with the next.
    bool keepTogether = false;
};

class DocxDocument {
public:
    DocxDocument();
    ~DocxDocument();
    DocxDocument(const DocxDocument&) = delete;
    DocxDocument& operator=(const DocxDocument&) = delete;

    // What a template may hold. Templates hold a few parts of some kilobytes and perhaps pictures (the
    // largest XML part shipped is half a megabyte); these bounds are far above any, and keep a hostile file
    // (a small archive unpacking to gigabytes, a part of millions of elements) from taking the window's
    // time and the machine's memory:
    // - a part and the archive, unpacked (the archive's file too), and the number of its parts;
    static constexpr qint64 kMaxPartBytes = 32 << 20;
    static constexpr qint64 kMaxPackageBytes = 48 << 20;
    static constexpr int kMaxParts = 1000;
    // - an XML part the document reads into a tree to edit (the document, its page header and footer,
    //   relationships, content types, styles);
    static constexpr qint64 kMaxMarkupBytes = 4 << 20;
    // - the memory the template takes to fill in: its parts, the trees of the parts it edits as treeMemory()
    //   reckons them (a tree takes some 70 bytes for each byte of a word processor's markup), and what
    //   filling it in multiplies of them (formatting copied with every text typed, cells given their widths).
    static constexpr qint64 kMaxMemoryBytes = 112 << 20;
    // The memory a document being filled in may take in all: the template's, and the table rows a report
    // adds (copyTableRow, repeatTableRow) with what is typed into them; the reports hold the program's
    // memory while they are filled in to it too.
    static constexpr qint64 kMaxFilledBytes = 300 << 20;
    // The memory the tree of an XML part takes, reckoned from its markup before the tree is built (its
    // elements, attributes, texts and characters). Throws PlatformError on markup the reader refuses
    // before that (an element of too many attributes or namespaces).
    static qint64 treeMemory(QStringView xml);

    // A new, empty document (one empty paragraph, Letter page, 1 inch margins).
    void createNew();
    // Opens a document; the file itself is never changed.
    void open(const QString& path);
    bool isOpen() const;
    QString path() const { return mPath; }

    // Where typing goes: the document body (at a bookmark or its end), or the page header / footer of
    // the document's section (created when the document has none).
    void seekMainDocument();
    void seekHeader();
    void seekFooter();

    // Moves the insertion point into the bookmark (its content, if any, is replaced by what is typed
    // next). Returns false, and leaves the insertion point, when the document has no such bookmark.
    bool goToBookmark(const QString& name);
    QStringList bookmarkNames() const;
    bool hasBookmark(const QString& name) const;
    // Removes the table row that holds the bookmark (with its other bookmarks). False when the document
    // has no such bookmark or it stands in no table row.
    bool removeTableRowOf(const QString& bookmark);
    // Removes every table row of the body that holds bookmarks none of which holds text (blanks do not
    // count) or a picture: the rows a report left unfilled. Rows without bookmarks stay; a table left
    // without rows goes as a whole. Returns the number of rows removed.
    int removeUnfilledTableRows();

    void typeText(const QString& text);
    enum class Field { Page, NumPages };
    void insertField(Field field);
    // A PNG picture in line with the text, at its size at 96 dpi (or the size given in twips), scaled
    // down to the text width when it is wider.
    void insertPicture(const QImage& image, double widthTwips = 0, double heightTwips = 0);

    // For building templates: a bookmark at the insertion point, the style of the present paragraph
    // ("Title", "Heading1", "Normal", "Field": a label and its value at a tab stop, "Caption": a label
    // kept with what follows, "TableText", "TableHead"), bold text, and a table whose cells hold bookmarks
    // and texts.
    void addBookmark(const QString& name);
    void setParagraphStyle(const QString& styleId);
    // A "Field" paragraph's value column at `twips` from the text's left edge in place of the style's own
    // (its tab stop, and the indent of the value's further lines), and a second value's at `second` (0:
    // none); 0 takes the paragraph's own columns off, so it follows its style again. kFieldColumnTwips:
    // the style's.
    static constexpr int kFieldColumnTwips = 2880;
    void setParagraphValueColumn(int twips, int second = 0);
    void setBold(bool bold) { mBold = bold; }
    void insertTable(int rows, int cols, const std::function<QString(int row, int col)>& bookmarkOf,
                     const std::function<QString(int row, int col)>& textOf = {}, const DocxTableLook& look = {});
    // A table written cell by cell: `fill(row, cell)` runs with the insertion point in that cell. Row r
    // has `cellsOf(r)` cells (all `cols` when not given); a row of fewer cells spans its last cell over
    // the rest of the columns.
    void insertTableCells(int rows, int cols, const std::function<void(int row, int cell)>& fill,
                          const DocxTableLook& look = {}, const std::function<int(int row)>& cellsOf = {});
    // A section ends here: what follows stands on pages of its own orientation (Letter, portrait with
    // 1 inch side margins or landscape with 0.75 inch). Every section shows the same page header and footer.
    void startSection(bool landscape);

    // ---- Tables a report lays out as it fills them (a table is named by a bookmark in one of its cells).
    // A copy of the table row that holds `bookmark` inserted right below it: its cells keep their
    // formatting but not their texts, and its bookmarks take the names `rename` gives them (an empty
    // name: the copy has not that bookmark).
    // Throws PlatformError when the document would take more than kMaxFilledBytes with it.
    bool copyTableRow(const QString& bookmark, const std::function<QString(const QString& name)>& rename);
    // What a copy of the table row that holds `bookmark` adds to the document's memory, with a text of
    // `characters` typed at each of its bookmarks; 0 when the bookmark stands in no table row.
    qint64 tableRowCopyMemory(const QString& bookmark, int characters) const;
    // The rows `row` + 1 to `row` + `count` of a table whose bookmarks are named by `pattern` ({r}/{rr} the row,
    // {c}/{cc} the column, as BuildDocxTemplate names them) inserted right below the table row that holds
    // `bookmark` (row `row`): each as copyTableRow would copy the row above it, with the bookmarks of row `row`
    // named for its own row (the others left out). The rows are held once, with what is typed into each, and
    // written out one by one as the document is saved: their bookmarks are found, gone to, typed into,
    // removed with their rows and fitted as those of the tree's own rows are. (A text of more than one line,
    // in bold, or anything else put there makes that one row a row of the tree.) A name both of a repeated
    // row and of a bookmark elsewhere is found where the bookmark stands. False when the bookmark stands in
    // no table row or the row holds no bookmark of row `row`. Throws PlatformError when the document would
    // take more than kMaxFilledBytes with them.
    bool repeatTableRow(const QString& bookmark, const QString& pattern, int row, int count);
    // What repeating the row that holds `bookmark` `count` times adds to the document's memory (the texts
    // typed into the rows apart); 0 when the bookmark stands in no table row.
    qint64 tableRowRepeatMemory(const QString& bookmark, int count) const;
    // The memory the document takes now, as it reckons it (its parts, their trees and what was added).
    qint64 memoryUse() const;
    // Removes the table column of the cell that holds `bookmark`; a cell spanning it gets narrower.
    bool removeTableColumnOf(const QString& bookmark);
    // The bookmarks in the table that holds `bookmark` (empty when it stands in no table).
    QStringList tableBookmarks(const QString& bookmark) const;
    // The table that holds `bookmark` gives way to a paragraph with `text`.
    bool replaceTableOf(const QString& bookmark, const QString& text);
    // A paragraph with `text` right below the table that holds `bookmark`. False when it stands in no table.
    bool insertParagraphAfterTableOf(const QString& bookmark, const QString& text);
    // A part of the body is the paragraph or table that holds `bookmark` with the captions and empty
    // paragraphs right above it. Removing it takes the heading above it too when nothing else stands under
    // that heading any more. Replacing it leaves a paragraph with `text` under the heading, whose text
    // becomes `heading` when that is given. False (and nothing changes) when the bookmark is missing, its
    // paragraph holds other bookmarks or a section break, or it stands in no paragraph or table of the body.
    bool removeBodyPartOf(const QString& bookmark);
    bool replaceBodyPartOf(const QString& bookmark, const QString& text, const QString& heading = {});
    // The paragraph that holds `bookmark` gives way to one of the same style with `text`; an empty text
    // removes it (a table cell keeps an empty paragraph). False when the document has no such bookmark.
    bool replaceParagraphOf(const QString& bookmark, const QString& text);
    // Column widths from the texts of the table that holds `bookmark`, across the width of its page:
    // a text of up to kWholeTextLength characters stands whole on one line, a longer one breaks only
    // between words. Where the columns cannot get that much, the table's text gets smaller (to 6 pt at
    // least): its paragraphs take styles of that size based on their own, added to the document's styles,
    // so that a long table's cells take no more memory for it. False when the bookmark stands in no table.
    bool fitTableOf(const QString& bookmark);
    static constexpr int kWholeTextLength = 10;

    // Writes the document (atomically; an existing file is replaced, and so is a link of that name: the
    // file it names is left alone), each part streamed into the archive as it is written.
    void saveAs(const QString& path);
    void close();

    // What the document's look-ups and edits have cost so far, counted where the cost grows with the
    // document: for tests that check it grows with the work asked and no faster.
    struct Work {
        qint64 bookmarkIndexBuilds = 0;   // the bookmark index built (a walk through the whole document)
        qint64 nodesVisited = 0;          // nodes passed by those walks and by the walks over a bookmark's content
    };
    Work work() const;

    // The package parts, for tests and tools: part name -> content, as read or made and as last saved (a
    // main part holding repeated rows as read: partData() writes it out as it is now).
    const QMap<QString, QByteArray>& parts() const { return mParts; }
    QByteArray partData(const QString& name) const;

private:
    struct State;
    std::unique_ptr<State> d;
    QMap<QString, QByteArray> mParts;
    QString mPath;
    bool mBold = false;
    struct RealRow;
    void requireOpen() const;
    void seekPageStory(bool header);
    // Types a text (CR LF and control characters already dealt with) at the insertion point in the tree.
    void typeInTree(const QString& normalized);
    // Row `index` of repeated rows made a row of the tree, with what it typed; the rows below it stay
    // repeated below it. The insertion point stays where it stood.
    RealRow realizeRow(docx::RowRun& run, int index);
    // A bookmark as found in the tree (one of a repeated row: that row made a row of the tree first).
    docx::BookmarkFound bookmarkInTree(const QString& name);
    // The insertion point in a repeated row: that row made a row of the tree, the insertion point in it.
    void realizeCursor();
    void removeRepeatedRow(docx::RowRun& run, int index);
    // `old` (a table or a paragraph of the body) gives way to `paragraph`, where `text` is typed.
    void replaceElement(const QDomElement& old, const QDomElement& paragraph, const QString& text);
    QDomDocument& contentTypes();
};
