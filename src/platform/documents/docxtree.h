#pragma once
// The XML parts of a word-processing document as trees (the document writer's own, behind DocxDocument).
// This file owns:
// - reading a part into a tree: its character set, the bounds of its markup against hostile templates (no
//   document type, elements nested and attributed as word processors do, the memory its tree takes reckoned
//   before it is built) and the blank texts Qt's DOM drops, put back;
// - the main part's tree with its bookmark index, which keeps itself true: every node of content the
//   document puts into the tree or takes out of it (paragraphs, runs, tables, rows, cells, bookmarks) goes
//   through MainTree, which tells the index (the properties elements it adds hold no bookmarks);
// - the table rows a report repeats (RowRun): one row stands in the tree for all of them, with what each
//   of them has typed into its bookmarks; the writer expands them as the part is written.
#include "platform/documents/docx.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <vector>

namespace docx {

inline const QString kNsW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
inline const QString kNsR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
inline const QString kNsWp = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
inline const QString kNsA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
inline const QString kNsPic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
inline const QString kMainPart = QStringLiteral("word/document.xml");
inline const QString kContentTypes = QStringLiteral("[Content_Types].xml");
constexpr qint64 kMb = 1 << 20;
// Word processors nest a document's elements a few dozen levels (tables in tables, content controls).
constexpr int kMaxElementDepth = 256;

// What a part's tree takes, in bytes, as Qt's DOM builds it: each element, and for one with attributes the
// table of its attributes (a table of 48 entries from its first attribute on, whatever their number), each
// attribute, each text, comment, CDATA section or processing instruction, and each character (once in the
// tree; the part's text while it is read is counted with it).
constexpr qint64 kTreeElementBytes = 300;
constexpr qint64 kTreeAttributeTableBytes = 1700;
constexpr qint64 kTreeAttributeBytes = 500;
constexpr qint64 kTreeTextBytes = 250;
constexpr qint64 kTreeCharacterBytes = 4;

[[noreturn]] void Fail(const QString& text);

// The memory the tree of a part's markup takes, reckoned before the tree is built; throws on markup the
// reader refuses before that (an element of too many attributes or namespaces).
qint64 CheckMarkupCounts(QStringView text, const QString& part);
// A part read into a tree, checked and bounded (see DocxDocument's bounds); adds what it takes to `memory`.
// `scan`, when given, reads the part's text first.
QDomDocument ParseXml(const QByteArray& data, const QString& part, qint64& memory, const std::function<void(QStringView)>& scan = {});
// The memory a node of a tree takes with all it holds, reckoned as CheckMarkupCounts reckons markup.
qint64 TreeMemoryOf(const QDomNode& root);

// ---- Looking around in a tree.

// The elements of a tag in a document or below an element, in document order.
template <typename Node>
QList<QDomElement> Elements(const Node& node, const QString& tag)
{
    QList<QDomElement> list;
    const QDomNodeList nodes = node.elementsByTagName(tag);
    for (int i = 0; i < nodes.size(); ++i) list << nodes.at(i).toElement();
    return list;
}
// The child elements of a tag (the rows of a table, not those of tables inside its cells; a row's cells).
QList<QDomElement> ChildElements(const QDomElement& parent, const QString& tag);
QDomElement Ancestor(const QDomNode& node, const QString& tag);
bool Contains(const QDomNode& outer, const QDomNode& inner);
bool InDocument(const QDomNode& node);
// Elements that hold paragraphs: a bookmark found directly in one of them stands between paragraphs.
bool HoldsParagraphs(const QString& tag);
// The paragraph that holds `node`, through hyperlinks, content controls and the like; null when the node
// stands between paragraphs.
QDomElement EnclosingParagraph(const QDomNode& node);
// A cell's span in grid columns, the grid columns a row leaves empty before its first cell, and the first
// grid column of a cell in its row.
int CellSpan(const QDomElement& tc);
int GridBefore(const QDomElement& tr);
int GridColumnOf(const QDomElement& tc);

// ---- Rows a report repeats.

// A bookmark of the repeated rows: its start and end in the row that stands for them, the column its name
// gives, and where a text typed at it goes.
struct RowSlot {
    QDomElement start, end;
    int column = 0;
    enum class Place {
        Replacing,   // between its start and its end (what stood there is replaced)
        After,       // right after its start (its end stands elsewhere)
        Paragraph,   // it stands between paragraphs: typing goes into the next one (the row is made real first)
        Nowhere,     // no text can stand there
    } place = Place::Nowhere;
};

// What the rows of a repeat have typed into their bookmarks (index * stride + slot; a null text: nothing),
// and which of them left the table. Shared by the runs one repeat is split into.
struct RowTexts {
    int stride = 0;
    std::vector<QString> texts;
    std::vector<bool> removed;
};

// Table rows a report adds below a row of the table, as copies of it with their bookmarks (`marks`, the
// slots of each row) named by a pattern ("S{rr}{cc}": DocxDocument::repeatTableRow): the row that stands for them in the tree (`row`, the
// first one's cells and formatting; its bookmarks are not in the index) and, apart from the tree, what each
// row typed. Row `index` (from `from` to `to` - 1) is the table's row `firstRow + index`, its bookmark of
// slot s is named by the pattern and has the id firstId + index * stride + s.
struct RowRun {
    QDomElement row;
    std::vector<RowSlot> marks;
    std::shared_ptr<RowTexts> data;
    int from = 0, to = 0;
    int firstRow = 0;
    int firstId = 0;
    QString pattern;
    QRegularExpression names;
    // The size (half points) the table's fitting gave every typed run, 0 none.
    int runSize = 0;

    QString name(int index, int slot) const;
    int id(int index, int slot) const { return firstId + index * data->stride + slot; }
    const QString& text(int index, int slot) const { return data->texts[size_t(index) * size_t(data->stride) + size_t(slot)]; }
    QString& text(int index, int slot) { return data->texts[size_t(index) * size_t(data->stride) + size_t(slot)]; }
    bool removed(int index) const { return data->removed[size_t(index)]; }
    // The slot whose start is `start` in the standing row, or -1.
    int slotOf(const QDomElement& start) const;
    // Whether the slot still stands in the row (a column removed takes its bookmarks along).
    bool slotStands(int slot) const;
};

// A bookmark of a repeated row: the run, the row's index and its slot.
struct RowMark {
    RowRun* run = nullptr;
    int index = -1, slot = -1;
    bool isNull() const { return run == nullptr; }
};

// ---- The main part.

// A bookmark of the main part as found.
struct BookmarkFound {
    QDomElement start, end;
    bool endAfterStart = false;   // the end stands after the start (both found)
    RowMark row;                  // a repeated row's: `start` and `end` are its slot's in the standing row
};

// The main part's tree. Its bookmarks are found by name (without regard to case, the first of a name in the
// document) in an index built in one walk and kept right by the edits below, which every node put into the
// tree or taken out of it goes through; a bookmark of a repeated row is found by its pattern. A name both of
// a bookmark in the tree and of a repeated row is the tree's.
class MainTree {
public:
    QDomDocument doc;
    DocxDocument::Work work;
    std::vector<std::unique_ptr<RowRun>> runs;

    // Structural edits of any tree of the document (those of the main part's tree are told to the index).
    // `before` null: at the end; `after` null: at the start.
    QDomNode insertBefore(QDomNode parent, const QDomNode& node, const QDomNode& before);
    QDomNode insertAfter(QDomNode parent, const QDomNode& node, const QDomNode& after);
    QDomNode append(QDomNode parent, const QDomNode& node) { return insertBefore(parent, node, QDomNode()); }
    void remove(const QDomNode& node);

    using Bookmark = BookmarkFound;
    Bookmark bookmark(const QString& name);
    // The start of a bookmark, a repeated row's that of its slot in the standing row (for what a table does
    // as a whole).
    QDomElement bookmarkStart(const QString& name) { return bookmark(name).start; }
    // The names of the bookmarks in `root` and below, in document order, those of repeated rows too.
    QStringList bookmarkNames(const QDomNode& root);

    // The run whose standing row is `tr`, or null; runs whose row left the document are forgotten first.
    RowRun* runOf(const QDomElement& tr);
    // A new run (its row not yet in the tree); the document owns it.
    RowRun* addRun(std::unique_ptr<RowRun> run);
    void dropRun(RowRun* run);
    // Each run still in the document.
    std::vector<RowRun*> liveRuns();

private:
    struct Mark {
        QDomElement element;
        qint64 order = 0;
    };
    void added(const QDomNode& root);
    void removed(const QDomNode& root);
    void indexBookmarks();
    Bookmark find(const QString& name);
    RowMark findInRuns(const QString& name);
    bool isStandingRow(const QDomNode& node) const;
    template <typename F>
    void visitMarks(const QDomNode& root, F f, bool counted);
    static QString keyOf(const QDomElement& e, bool start);

    QHash<QString, Mark> starts, ends;
    QSet<QString> sharedNames, sharedIds;   // names and ids of more than one bookmark
    qint64 nextOrder = 0;
    bool indexed = false;
};

} // namespace docx
