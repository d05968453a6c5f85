// Office Open XML word-processing documents: the document as the reports use it. The package is read into
// memory (docxpackage), the XML parts it edits are trees (docxtree), the rows a report repeats are held once
// and expanded as the parts are written (docxwriter), tables are fitted to their texts (docxfit); the
// package is written anew on save, each part streamed into the archive.
#include "platform/documents/docx.h"

#include "platform/documents/docxfit.h"
#include "platform/documents/docxpackage.h"
#include "platform/documents/docxtemplate.h"
#include "platform/documents/docxtree.h"
#include "platform/documents/docxwriter.h"
#include "platform/system/platformerror.h"
#include "platform/system/safefile.h"

#include <algorithm>
#include <utility>

#include <QBuffer>
#include <QFileDevice>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <zlib.h>

namespace {
const QString kRelBase = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
// Bookmark and picture ids of a template at or above this are not counted on from: a report adds far
// fewer than the ids left below the largest number.
constexpr qint64 kLargestCountedId = 0x7fffffff - (1 << 24);
constexpr double kEmuPerTwip = 635.0;
constexpr double kTextWidthTwips = 9360; // 6.5 inch: Letter with 1 inch margins
// What a repeated row takes for each of its bookmarks beside its text (the text's handle), and for itself.
constexpr qint64 kRepeatedSlotBytes = qint64(sizeof(QString));
constexpr qint64 kRepeatedRowBytes = 8;
} // namespace

struct DocxDocument::State {
    QMap<QString, QDomDocument> xml; // parsed parts being edited
    docx::MainTree tree;             // the main part's (the same tree as xml's), its index and repeated rows
    QString story = docx::kMainPart; // the part typing goes to
    QDomElement para;                // insertion point: paragraph ...
    QDomElement container;           // ... the element in it that holds the runs (the paragraph itself, a
                                     // hyperlink, a content control's content) ...
    QDomNode before;                 // ... and the node typed text goes before (null: container end)
    docx::RowMark rowCursor;         // or a bookmark of a repeated row (the others then null)
    int nextId = 1000;               // bookmark and drawing ids
    qint64 memory = 0;               // what the parts and the trees take (see kMaxMemoryBytes)
    qint64 rowsAdded = 0;            // what the table rows copied or repeated take (see kMaxFilledBytes)
    QHash<QString, bool> templatePacking;   // the template's parts: true where it held them uncompressed
    std::optional<QDomDocument> styles;   // the styles, read once for the tables' layout

    // What a change of a tree adds to the document's memory, refused past its bound: a template small
    // enough to read may still hold what a report would multiply (formatting copied with every text
    // typed, cells given their widths).
    void grow(qint64 bytes)
    {
        if (memory + bytes > DocxDocument::kMaxMemoryBytes)
            docx::Fail(QStringLiteral("Filling in the document would take more than %1 MB of memory: its template holds more than a "
                                      "report needs.")
                           .arg(DocxDocument::kMaxMemoryBytes / docx::kMb));
        checkFilled(bytes);
        memory += bytes;
    }
    // What the rows a report adds take count with the document as filled in, not with its template.
    void addRows(qint64 bytes)
    {
        checkFilled(bytes);
        rowsAdded += bytes;
    }
    void checkFilled(qint64 bytes) const
    {
        if (memory + rowsAdded + bytes > DocxDocument::kMaxFilledBytes)
            docx::Fail(QStringLiteral("Filling in the document would take more than %1 MB of memory with the table rows added to it.")
                           .arg(DocxDocument::kMaxFilledBytes / docx::kMb));
    }
    // A copy of a tree's node with all it holds, its memory reckoned.
    QDomNode clone(const QDomNode& node)
    {
        grow(docx::TreeMemoryOf(node));
        return node.cloneNode(true);
    }
    void setCursor(const QDomElement& paragraph, const QDomElement& holder, const QDomNode& next)
    {
        para = paragraph;
        container = holder;
        before = next;
        rowCursor = {};
    }
    // Whether the insertion point stands in `node` (or below).
    bool cursorWithin(const QDomNode& node) const
    {
        if (!rowCursor.isNull()) return docx::Contains(node, rowCursor.run->marks[size_t(rowCursor.slot)].start);
        return !para.isNull() && docx::Contains(node, para);
    }
};

// A repeated row made a row of the tree: the row, and its bookmarks' starts and ends by slot, with the node
// that followed each start before anything was typed again into it.
struct DocxDocument::RealRow {
    QDomElement row;
    std::vector<QDomElement> starts, ends;
    std::vector<QDomNode> afterStarts;
};

DocxDocument::DocxDocument() = default;
DocxDocument::~DocxDocument() = default;

qint64 DocxDocument::treeMemory(QStringView xml) { return docx::CheckMarkupCounts(xml, QStringLiteral("given")); }

bool DocxDocument::isOpen() const { return d != nullptr; }

void DocxDocument::requireOpen() const
{
    if (!d) docx::Fail(QStringLiteral("No document is open."));
}

QByteArray DocxDocument::partData(const QString& name) const
{
    if (d && d->xml.contains(name)) return docx::Serialize(d->xml.value(name), name == docx::kMainPart ? &d->tree : nullptr);
    return mParts.value(name);
}

void DocxDocument::createNew()
{
    close();
    mParts.clear();
    mParts.insert(docx::kContentTypes, docx::EmptyContentTypes());
    mParts.insert(QStringLiteral("_rels/.rels"), docx::EmptyPackageRels());
    mParts.insert(QStringLiteral("word/_rels/document.xml.rels"), docx::EmptyDocumentRels());
    mParts.insert(docx::kMainPart, docx::EmptyDocument());
    mParts.insert(QStringLiteral("word/styles.xml"), docx::EmptyStyles());
    d = std::make_unique<State>();
    for (const QByteArray& data : std::as_const(mParts)) d->memory += 2 * data.size();
    d->xml.insert(docx::kMainPart, docx::ParseXml(mParts.value(docx::kMainPart), docx::kMainPart, d->memory));
    d->tree.doc = d->xml[docx::kMainPart];
    seekMainDocument();
}

void DocxDocument::open(const QString& path)
{
    close();
    QHash<QString, bool> packing;
    QMap<QString, QByteArray> parts = docx::ReadPackage(path, packing);
    mParts = parts;
    parts.clear();
    d = std::make_unique<State>();
    d->templatePacking = packing;
    // The parts are held twice at most: unpacked, and packed as the archive was read.
    for (const QByteArray& data : std::as_const(mParts)) d->memory += 2 * data.size();
    // Ids above every id in use, so added bookmarks and pictures never collide.
    // An id too large to count on from (the counter would overflow) cannot meet one of ours and is passed over.
    auto scanIds = [this](QStringView text) {
        static const QRegularExpression ids(QStringLiteral("(?:w:id|\\bid)=\"(\\d+)\""));
        auto it = ids.globalMatch(text);
        while (it.hasNext()) {
            bool ok = false;
            const qint64 id = it.next().capturedView(1).toLongLong(&ok);
            if (ok && id < kLargestCountedId) d->nextId = std::max(d->nextId, int(id) + 1);
        }
    };
    d->xml.insert(docx::kMainPart, docx::ParseXml(mParts.value(docx::kMainPart), docx::kMainPart, d->memory, scanIds));
    d->tree.doc = d->xml[docx::kMainPart];
    mPath = path;
    seekMainDocument();
}

void DocxDocument::close()
{
    d.reset();
    mParts.clear();
    mPath.clear();
    mBold = false;
}

void DocxDocument::seekMainDocument()
{
    requireOpen();
    QDomDocument& doc = d->xml[docx::kMainPart];
    QDomElement body = doc.documentElement().firstChildElement(QStringLiteral("w:body"));
    if (body.isNull()) docx::Fail(QStringLiteral("The document has no body."));
    QDomElement last;
    for (QDomElement e = body.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.tagName() == QLatin1String("w:p")) last = e;
    if (last.isNull()) {
        last = doc.createElement(QStringLiteral("w:p"));
        d->tree.insertBefore(body, last, body.lastChildElement(QStringLiteral("w:sectPr")));
    }
    d->story = docx::kMainPart;
    d->setCursor(last, last, QDomNode());
}

namespace {
QDomDocument& RelsDoc(QMap<QString, QDomDocument>& xml, QMap<QString, QByteArray>& parts, const QString& part, qint64& memory)
{
    const QString rels = docx::HeldName(parts, docx::RelsPartOf(part));
    if (!xml.contains(rels)) {
        QByteArray data = parts.value(rels);
        if (data.isEmpty())
            data = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";
        xml.insert(rels, docx::ParseXml(data, rels, memory));
    }
    return xml[rels];
}

QString AddRelationship(QDomDocument& rels, const QString& type, const QString& target)
{
    QSet<QString> used;
    QDomElement root = rels.documentElement();
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        used.insert(e.attribute(QStringLiteral("Id")));
    int n = 1;
    while (used.contains(QStringLiteral("rId%1").arg(n))) ++n;
    const QString id = QStringLiteral("rId%1").arg(n);
    QDomElement rel = rels.createElement(QStringLiteral("Relationship"));
    rel.setAttribute(QStringLiteral("Id"), id);
    rel.setAttribute(QStringLiteral("Type"), kRelBase + type);
    rel.setAttribute(QStringLiteral("Target"), target);
    root.appendChild(rel);
    return id;
}

QDomElement Relationship(const QDomDocument& rels, const QString& id)
{
    for (QDomElement e = rels.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.attribute(QStringLiteral("Id")) == id) return e;
    return {};
}

void EnsureNamespace(QDomElement root, const QString& prefix, const QString& uri)
{
    const QString attr = QStringLiteral("xmlns:") + prefix;
    if (!root.hasAttribute(attr)) root.setAttribute(attr, uri);
}

// The width between the margins of a section, in twips (Letter with 1 inch margins when the section
// does not say).
double SectionTextWidthTwips(const QDomElement& sect)
{
    const QDomElement size = sect.firstChildElement(QStringLiteral("w:pgSz"));
    const QDomElement margins = sect.firstChildElement(QStringLiteral("w:pgMar"));
    bool okW = false, okL = false, okR = false;
    const double w = size.attribute(QStringLiteral("w:w")).toDouble(&okW);
    const double l = margins.attribute(QStringLiteral("w:left")).toDouble(&okL);
    const double r = margins.attribute(QStringLiteral("w:right")).toDouble(&okR);
    if (!okW || !okL || !okR || w - l - r < 1440) return kTextWidthTwips;
    return w - l - r;
}

// The same for the document's last section.
double TextWidthTwips(const QDomDocument& doc)
{
    return SectionTextWidthTwips(
        doc.documentElement().firstChildElement(QStringLiteral("w:body")).lastChildElement(QStringLiteral("w:sectPr")));
}

// A page header or footer reference of the default kind in a section's properties, where it has none:
// references stand first, headers before footers.
void AddPageStoryReference(QDomDocument& doc, QDomElement sect, const QString& refTag, const QString& id)
{
    for (QDomElement e = sect.firstChildElement(refTag); !e.isNull(); e = e.nextSiblingElement(refTag))
        if (e.attribute(QStringLiteral("w:type"), QStringLiteral("default")) == QLatin1String("default")) return;
    QDomElement ref = doc.createElement(refTag);
    ref.setAttribute(QStringLiteral("w:type"), QStringLiteral("default"));
    ref.setAttribute(QStringLiteral("r:id"), id);
    QDomElement after;
    for (QDomElement e = sect.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.tagName() == QLatin1String("w:headerReference") ||
            (e.tagName() == QLatin1String("w:footerReference") && refTag == QLatin1String("w:footerReference")))
            after = e;
    if (after.isNull()) sect.insertBefore(ref, sect.firstChild());
    else sect.insertAfter(ref, after);
}

// The tab stops of a page header or footer paragraph: centre and right edge of the text, so that
// "text TAB text TAB text" stands left, centred and right, each apart from the others.
void AddPageStoryTabs(QDomDocument& doc, QDomElement para, double textWidth)
{
    QDomElement pPr = para.firstChildElement(QStringLiteral("w:pPr"));
    if (pPr.isNull()) pPr = para.insertBefore(doc.createElement(QStringLiteral("w:pPr")), para.firstChild()).toElement();
    QDomElement tabs = doc.createElement(QStringLiteral("w:tabs"));
    const std::pair<const char*, double> stops[] = {{"center", textWidth / 2}, {"right", textWidth}};
    for (const auto& [kind, pos] : stops) {
        QDomElement tab = doc.createElement(QStringLiteral("w:tab"));
        tab.setAttribute(QStringLiteral("w:val"), QLatin1String(kind));
        tab.setAttribute(QStringLiteral("w:pos"), qRound(pos));
        tabs.appendChild(tab);
    }
    // The paragraph style stands first among the paragraph properties.
    const QDomElement style = pPr.firstChildElement(QStringLiteral("w:pStyle"));
    if (style.isNull()) pPr.insertBefore(tabs, pPr.firstChild());
    else pPr.insertAfter(tabs, style);
}
} // namespace

void DocxDocument::seekHeader() { seekPageStory(true); }
void DocxDocument::seekFooter() { seekPageStory(false); }

void DocxDocument::seekPageStory(bool header)
{
    requireOpen();
    QDomDocument& doc = d->xml[docx::kMainPart];
    QDomElement body = doc.documentElement().firstChildElement(QStringLiteral("w:body"));
    QDomElement sect = body.lastChildElement(QStringLiteral("w:sectPr"));
    if (sect.isNull()) sect = d->tree.append(body, doc.createElement(QStringLiteral("w:sectPr"))).toElement();
    const QString kind = header ? QStringLiteral("header") : QStringLiteral("footer");
    const QString refTag = header ? QStringLiteral("w:headerReference") : QStringLiteral("w:footerReference");
    const QString story = header ? QStringLiteral("page header") : QStringLiteral("page footer");
    QString part, id;
    QDomDocument& rels = RelsDoc(d->xml, mParts, docx::kMainPart, d->memory);
    // The section's own page header (footer): its relationship names a part of the package, and the part
    // is a page header, never another part the text would then be written into.
    for (QDomElement e = sect.firstChildElement(refTag); !e.isNull(); e = e.nextSiblingElement(refTag))
        if (e.attribute(QStringLiteral("w:type"), QStringLiteral("default")) == QLatin1String("default")) {
            id = e.attribute(QStringLiteral("r:id"));
            const QDomElement rel = Relationship(rels, id);
            const QString target = rel.attribute(QStringLiteral("Target"));
            part = docx::TargetPart(docx::kMainPart, target);
            if (rel.isNull() || part.isEmpty() || !rel.attribute(QStringLiteral("Type")).endsWith(QLatin1Char('/') + kind)
                || rel.attribute(QStringLiteral("TargetMode")).compare(QLatin1String("External"), Qt::CaseInsensitive) == 0)
                docx::Fail(QStringLiteral("The %1 of the document refers to \"%2\", which is no %1 part of the document.")
                               .arg(story, rel.isNull() ? id : target));
            part = docx::HeldName(mParts, part);
        }
    if (part.isEmpty()) {
        int n = 1;
        while (docx::HoldsPart(mParts, QStringLiteral("word/%1%2.xml").arg(kind).arg(n))) ++n;
        part = QStringLiteral("word/%1%2.xml").arg(kind).arg(n);
        mParts.insert(part, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                           "<w:%6 xmlns:w=\"%1\" xmlns:r=\"%2\" xmlns:wp=\"%3\" xmlns:a=\"%4\" xmlns:pic=\"%5\"><w:p/></w:%6>")
                                .arg(docx::kNsW, docx::kNsR, docx::kNsWp, docx::kNsA, docx::kNsPic,
                                     header ? QStringLiteral("hdr") : QStringLiteral("ftr"))
                                .toUtf8());
        id = AddRelationship(rels, kind, part.mid(docx::FolderOf(docx::kMainPart).size()));
        EnsureNamespace(doc.documentElement(), QStringLiteral("r"), docx::kNsR);
        QDomElement o = contentTypes().createElement(QStringLiteral("Override"));
        o.setAttribute(QStringLiteral("PartName"), QLatin1Char('/') + part);
        o.setAttribute(QStringLiteral("ContentType"),
                       QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.%1+xml").arg(kind));
        contentTypes().documentElement().appendChild(o);
    }
    if (!d->xml.contains(part)) {
        if (!mParts.contains(part)) docx::Fail(QStringLiteral("The document lacks its part %1.").arg(part));
        d->xml.insert(part, docx::ParseXml(mParts.value(part), part, d->memory));
    }
    QDomElement root = d->xml[part].documentElement();
    if (root.tagName() != (header ? QLatin1String("w:hdr") : QLatin1String("w:ftr")))
        docx::Fail(QStringLiteral("The %1 of the document refers to the part %2, which is no %1.").arg(story, part));
    // Every section shows it: a section of its own without one would show none.
    for (const QDomElement& e : docx::Elements(doc, QStringLiteral("w:sectPr"))) AddPageStoryReference(doc, e, refTag, id);
    QDomElement last = root.lastChildElement(QStringLiteral("w:p"));
    if (last.isNull()) last = d->tree.append(root, d->xml[part].createElement(QStringLiteral("w:p"))).toElement();
    if (last.firstChildElement(QStringLiteral("w:pPr")).firstChildElement(QStringLiteral("w:tabs")).isNull())
        AddPageStoryTabs(d->xml[part], last, TextWidthTwips(doc));
    d->story = part;
    d->setCursor(last, last, QDomNode());
}

QDomDocument& DocxDocument::contentTypes()
{
    if (!d->xml.contains(docx::kContentTypes))
        d->xml.insert(docx::kContentTypes, docx::ParseXml(mParts.value(docx::kContentTypes), docx::kContentTypes, d->memory));
    return d->xml[docx::kContentTypes];
}

QStringList DocxDocument::bookmarkNames() const
{
    requireOpen();
    return d->tree.bookmarkNames(d->tree.doc.documentElement());
}

bool DocxDocument::hasBookmark(const QString& name) const
{
    requireOpen();
    return !d->tree.bookmarkStart(name).isNull();
}

DocxDocument::Work DocxDocument::work() const { return d ? d->tree.work : Work{}; }

qint64 DocxDocument::memoryUse() const { return d ? d->memory + d->rowsAdded : 0; }

bool DocxDocument::goToBookmark(const QString& name)
{
    requireOpen();
    QDomDocument& doc = d->xml[docx::kMainPart];
    const docx::MainTree::Bookmark mark = d->tree.bookmark(name);
    const QDomElement& start = mark.start;
    if (start.isNull()) return false;
    if (!mark.row.isNull()) {
        // A bookmark of a repeated row: typing goes to the row's text for it (what it held is replaced), or,
        // where the bookmark stands between paragraphs, into the row made one of the tree.
        docx::RowRun& run = *mark.row.run;
        switch (run.marks[size_t(mark.row.slot)].place) {
        case docx::RowSlot::Place::Nowhere:
            return false;
        case docx::RowSlot::Place::Paragraph:
            realizeRow(run, mark.row.index);
            return goToBookmark(name);
        case docx::RowSlot::Place::Replacing:
            run.text(mark.row.index, mark.row.slot) = QString();
            break;
        case docx::RowSlot::Place::After:
            break;
        }
        d->story = docx::kMainPart;
        d->setCursor({}, {}, {});
        d->rowCursor = mark.row;
        return true;
    }
    QDomElement container = start.parentNode().toElement();
    const QDomElement para = docx::EnclosingParagraph(start);
    if (!para.isNull()) {
        // Within a paragraph, directly or inside a hyperlink or content control: the text goes in there.
        d->story = docx::kMainPart;
        if (mark.endAfterStart && mark.end.parentNode() == start.parentNode()) {
            // The bookmark's content (what stands between its start and its end) is replaced by what is typed.
            for (QDomNode n = start.nextSibling(); !n.isNull() && n != mark.end;) {
                ++d->tree.work.nodesVisited;
                const QDomNode next = n.nextSibling();
                if (n.toElement().tagName() == QLatin1String("w:r")) d->tree.remove(n);
                n = next;
            }
            d->setCursor(para, container, mark.end);
            return true;
        }
        d->setCursor(para, container, start.nextSibling());
        return true;
    }
    // A bookmark between paragraphs: typing goes into the next paragraph's start. Where no paragraph may
    // stand (between table rows or cells) there is no place to type.
    if (!docx::HoldsParagraphs(container.tagName())) return false;
    QDomElement next = start.nextSiblingElement(QStringLiteral("w:p"));
    if (next.isNull()) {
        next = doc.createElement(QStringLiteral("w:p"));
        d->tree.insertAfter(container, next, start);
    }
    d->story = docx::kMainPart;
    QDomNode first = next.firstChild();
    if (!first.isNull() && first.toElement().tagName() == QLatin1String("w:pPr")) first = first.nextSibling();
    d->setCursor(next, next, first);
    return true;
}

bool DocxDocument::removeTableRowOf(const QString& bookmark)
{
    requireOpen();
    const docx::MainTree::Bookmark mark = d->tree.bookmark(bookmark);
    if (!mark.row.isNull()) {
        removeRepeatedRow(*mark.row.run, mark.row.index);
        return true;
    }
    for (QDomNode n = mark.start.parentNode(); !n.isNull(); n = n.parentNode()) {
        if (n.toElement().tagName() != QLatin1String("w:tr")) continue;
        const bool cursorInRow = d->cursorWithin(n);
        d->tree.remove(n);
        // The insertion point never stays in a removed row: it goes to the end of the body.
        if (cursorInRow) seekMainDocument();
        return true;
    }
    return false;
}

void DocxDocument::removeRepeatedRow(docx::RowRun& run, int index)
{
    run.data->removed[size_t(index)] = true;
    bool cursorGone = d->rowCursor.run == &run && d->rowCursor.index == index;
    bool any = false;
    for (int i = run.from; i < run.to && !any; ++i) any = !run.removed(i);
    // A run whose rows have all gone leaves no row standing for them.
    if (!any) {
        cursorGone = cursorGone || d->rowCursor.run == &run;
        d->tree.remove(run.row);
        d->tree.dropRun(&run);
    }
    // The insertion point never stays in a removed row: it goes to the end of the body.
    if (cursorGone) seekMainDocument();
}

namespace {
// Whether a bookmark in the children of `parent` (or deeper) holds text other than blanks, or a picture: a
// child between a bookmark's start and its end (or the end of the parent, where the end stands elsewhere)
// that holds a text or picture. `holds` tells whether anything below `parent` does. Each node is visited
// once, however many bookmarks stand side by side.
bool BookmarkHoldsContent(const QDomNode& parent, bool& holds)
{
    holds = false;
    QSet<QString> open;   // the bookmarks started among the children and not ended yet
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("w:bookmarkStart")) {
            open.insert(e.attribute(QStringLiteral("w:id")));
            continue;
        }
        if (tag == QLatin1String("w:bookmarkEnd")) {
            open.remove(e.attribute(QStringLiteral("w:id")));
            continue;
        }
        bool below = false;
        if (BookmarkHoldsContent(e, below)) return true;
        if (below && !open.isEmpty()) return true;
        holds = holds || below || tag == QLatin1String("w:drawing")
                || (tag == QLatin1String("w:t") && !e.text().trimmed().isEmpty());
    }
    return false;
}

// Whether a repeated row's bookmarks hold text other than blanks (its standing row holds nothing else).
bool RepeatedRowHoldsText(const docx::RowRun& run, int index)
{
    for (int s = 0; s < int(run.marks.size()); ++s) {
        const QString& text = run.text(index, s);
        if (run.slotStands(s) && std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); })) return true;
    }
    return false;
}
} // namespace

int DocxDocument::removeUnfilledTableRows()
{
    requireOpen();
    QDomDocument& doc = d->xml[docx::kMainPart];
    int removed = 0;
    bool cursorRemoved = false;
    for (const QDomElement& row : docx::Elements(doc, QStringLiteral("w:tr"))) {
        if (row.elementsByTagName(QStringLiteral("w:bookmarkStart")).isEmpty()) continue;
        QDomNode table = row.parentNode();
        if (docx::RowRun* run = d->tree.runOf(row)) {
            for (int i = run->from; i < run->to; ++i) {
                if (run->removed(i) || RepeatedRowHoldsText(*run, i)) continue;
                cursorRemoved = cursorRemoved || (d->rowCursor.run == run && d->rowCursor.index == i);
                run->data->removed[size_t(i)] = true;
                ++removed;
            }
            bool any = false;
            for (int i = run->from; i < run->to && !any; ++i) any = !run->removed(i);
            if (any) continue;
            cursorRemoved = cursorRemoved || d->rowCursor.run == run;
            d->tree.remove(row);
            d->tree.dropRun(run);
        } else {
            bool holds = false;
            if (BookmarkHoldsContent(row, holds)) continue;
            cursorRemoved = cursorRemoved || d->cursorWithin(row);
            d->tree.remove(row);
            ++removed;
        }
        if (table.toElement().firstChildElement(QStringLiteral("w:tr")).isNull()) d->tree.remove(table);
    }
    // The insertion point never stays in a removed row: it goes to the end of the body.
    if (cursorRemoved && d->story == docx::kMainPart) seekMainDocument();
    return removed;
}

namespace {
// The formatting of the run before the insertion point, for the text typed there.
QDomElement PreviousRunProperties(const QDomElement& para, const QDomNode& before)
{
    QDomNode n = before.isNull() ? para.lastChild() : before.previousSibling();
    for (; !n.isNull(); n = n.previousSibling())
        if (n.toElement().tagName() == QLatin1String("w:r"))
            return n.firstChildElement(QStringLiteral("w:rPr"));
    return {};
}

// A text as it is typed: CR LF and CR as LF, and the characters XML cannot hold (control characters
// other than tab and line ends) left out.
QString TypedText(const QString& text)
{
    QString normalized = text;
    if (normalized.contains(QLatin1Char('\r')))
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalized.removeIf([](QChar ch) {
        return (ch.unicode() < 0x20 && ch != QLatin1Char('\t') && ch != QLatin1Char('\n')) || ch.unicode() == 0xFFFE ||
               ch.unicode() == 0xFFFF;
    });
    return normalized;
}
} // namespace

void DocxDocument::typeText(const QString& text)
{
    requireOpen();
    const QString normalized = TypedText(text);
    if (!d->rowCursor.isNull()) {
        // A text of one line, in no bold, the first at a bookmark of a repeated row: the row's text for it.
        docx::RowRun& run = *d->rowCursor.run;
        QString& held = run.text(d->rowCursor.index, d->rowCursor.slot);
        if (!mBold && run.runSize == 0 && held.isEmpty() && !normalized.contains(QLatin1Char('\n'))) {
            if (!normalized.isEmpty()) held = normalized;
            return;
        }
        realizeCursor();
    }
    typeInTree(normalized);
}

void DocxDocument::typeInTree(const QString& normalized)
{
    QDomDocument& doc = d->xml[d->story];
    const QStringList paragraphs = normalized.split(QLatin1Char('\n'));
    for (int pi = 0; pi < paragraphs.size(); ++pi) {
        if (pi > 0 && d->container != d->para) {
            // Inside a hyperlink or content control no paragraph may start: the line breaks instead.
            QDomElement run = doc.createElement(QStringLiteral("w:r"));
            run.appendChild(doc.createElement(QStringLiteral("w:br")));
            d->tree.insertBefore(d->container, run, d->before);
        } else if (pi > 0) {
            // A new paragraph with the same paragraph properties; what followed the insertion point moves along.
            QDomElement next = doc.createElement(QStringLiteral("w:p"));
            const QDomElement pPr = d->para.firstChildElement(QStringLiteral("w:pPr"));
            if (!pPr.isNull()) next.appendChild(d->clone(pPr));
            d->tree.insertAfter(d->para.parentNode(), next, d->para);
            QDomNode n = d->before;
            QDomNode firstMoved;
            while (!n.isNull()) {
                const QDomNode following = n.nextSibling();
                d->tree.append(next, n);
                if (firstMoved.isNull()) firstMoved = n;
                n = following;
            }
            d->setCursor(next, next, firstMoved);
        }
        const QStringList pieces = paragraphs[pi].split(QLatin1Char('\t'));
        for (int ti = 0; ti < pieces.size(); ++ti) {
            const QDomElement rPrBefore = PreviousRunProperties(d->container, d->before);
            auto makeRun = [&]() {
                QDomElement run = doc.createElement(QStringLiteral("w:r"));
                if (!rPrBefore.isNull()) run.appendChild(d->clone(rPrBefore));
                QDomElement rPr = run.firstChildElement(QStringLiteral("w:rPr"));
                if (mBold) {
                    if (rPr.isNull()) rPr = run.appendChild(doc.createElement(QStringLiteral("w:rPr"))).toElement();
                    if (rPr.firstChildElement(QStringLiteral("w:b")).isNull())
                        rPr.insertBefore(doc.createElement(QStringLiteral("w:b")), QDomNode());
                }
                return run;
            };
            if (ti > 0) {
                QDomElement run = makeRun();
                run.appendChild(doc.createElement(QStringLiteral("w:tab")));
                d->tree.insertBefore(d->container, run, d->before);
            }
            if (pieces[ti].isEmpty()) continue;
            QDomElement run = makeRun();
            QDomElement t = doc.createElement(QStringLiteral("w:t"));
            // A reader folds white space unless told to keep it: mark the text where it has some a fold
            // would change (a blank at either end, two side by side, a line break).
            const QString& piece = pieces[ti];
            auto foldable = [](QChar c) { return c == u' ' || c == u'\n' || c == u'\r'; };
            if (foldable(piece.front()) || foldable(piece.back()) || piece.contains(QLatin1String("  ")) ||
                piece.contains(u'\n') || piece.contains(u'\r'))
                t.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            t.appendChild(doc.createTextNode(piece));
            run.appendChild(t);
            d->tree.insertBefore(d->container, run, d->before);
        }
    }
}

void DocxDocument::insertField(Field field)
{
    requireOpen();
    realizeCursor();
    QDomDocument& doc = d->xml[d->story];
    QDomElement fld = doc.createElement(QStringLiteral("w:fldSimple"));
    fld.setAttribute(QStringLiteral("w:instr"), field == Field::Page ? QStringLiteral(" PAGE ") : QStringLiteral(" NUMPAGES "));
    QDomElement run = doc.createElement(QStringLiteral("w:r"));
    QDomElement t = doc.createElement(QStringLiteral("w:t"));
    t.appendChild(doc.createTextNode(QStringLiteral("1")));
    run.appendChild(t);
    fld.appendChild(run);
    d->tree.insertBefore(d->container, fld, d->before);
}

void DocxDocument::insertPicture(const QImage& image, double widthTwips, double heightTwips)
{
    requireOpen();
    realizeCursor();
    if (image.isNull()) docx::Fail(QStringLiteral("The picture is empty."));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) docx::Fail(QStringLiteral("The picture could not be stored."));
    int n = 1;
    while (docx::HoldsPart(mParts, QStringLiteral("word/media/image%1.png").arg(n))) ++n;
    const QString media = QStringLiteral("word/media/image%1.png").arg(n);
    mParts.insert(media, png);
    // The picture's part is named relative to the folder of the story that shows it.
    const QString id = AddRelationship(RelsDoc(d->xml, mParts, d->story, d->memory), QStringLiteral("image"),
                                       QStringLiteral("media/image%1.png").arg(n));
    QDomDocument& types = contentTypes();
    bool hasPng = false;
    for (QDomElement e = types.documentElement().firstChildElement(QStringLiteral("Default")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Default")))
        hasPng = hasPng || e.attribute(QStringLiteral("Extension")).compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    if (!hasPng) {
        QDomElement def = types.createElement(QStringLiteral("Default"));
        def.setAttribute(QStringLiteral("Extension"), QStringLiteral("png"));
        def.setAttribute(QStringLiteral("ContentType"), QStringLiteral("image/png"));
        types.documentElement().insertBefore(def, types.documentElement().firstChild());
    }

    double w = widthTwips > 0 ? widthTwips : image.width() * 15.0;
    double h = heightTwips > 0 ? heightTwips : image.height() * 15.0;
    if (w > kTextWidthTwips) {
        h = h * kTextWidthTwips / w;
        w = kTextWidthTwips;
    }
    const qint64 cx = qRound64(w * kEmuPerTwip), cy = qRound64(h * kEmuPerTwip);
    const int docPrId = d->nextId++;
    QDomDocument& doc = d->xml[d->story];
    QDomElement root = doc.documentElement();
    EnsureNamespace(root, QStringLiteral("r"), docx::kNsR);
    EnsureNamespace(root, QStringLiteral("wp"), docx::kNsWp);
    EnsureNamespace(root, QStringLiteral("a"), docx::kNsA);
    EnsureNamespace(root, QStringLiteral("pic"), docx::kNsPic);
    const QString xml = QStringLiteral(
        "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
        "<wp:extent cx=\"%1\" cy=\"%2\"/><wp:docPr id=\"%3\" name=\"Picture %3\"/>"
        "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"%3\" name=\"image%4.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
        "<pic:blipFill><a:blip r:embed=\"%5\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
        "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%1\" cy=\"%2\"/></a:xfrm>"
        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
        "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>")
        .arg(cx).arg(cy).arg(docPrId).arg(n).arg(id);
    // Parsed inside a wrapper that declares the prefixes, then moved into the story.
    QDomDocument fragment;
    const QString wrapped = QStringLiteral("<x xmlns:w=\"%1\" xmlns:r=\"%2\" xmlns:wp=\"%3\" xmlns:a=\"%4\" xmlns:pic=\"%5\">%6</x>")
                                .arg(docx::kNsW, docx::kNsR, docx::kNsWp, docx::kNsA, docx::kNsPic, xml);
    if (!fragment.setContent(wrapped, false)) docx::Fail(QStringLiteral("The picture could not be placed."));
    d->tree.insertBefore(d->container, doc.importNode(fragment.documentElement().firstChild(), true), d->before);
}

void DocxDocument::addBookmark(const QString& name)
{
    requireOpen();
    realizeCursor();
    QDomDocument& doc = d->xml[d->story];
    const QString id = QString::number(d->nextId++);
    QDomElement start = doc.createElement(QStringLiteral("w:bookmarkStart"));
    start.setAttribute(QStringLiteral("w:id"), id);
    start.setAttribute(QStringLiteral("w:name"), name);
    QDomElement end = doc.createElement(QStringLiteral("w:bookmarkEnd"));
    end.setAttribute(QStringLiteral("w:id"), id);
    d->tree.insertBefore(d->container, start, d->before);
    d->tree.insertBefore(d->container, end, d->before);
}

void DocxDocument::setParagraphStyle(const QString& styleId)
{
    requireOpen();
    realizeCursor();
    QDomDocument& doc = d->xml[d->story];
    QDomElement pPr = d->para.firstChildElement(QStringLiteral("w:pPr"));
    if (pPr.isNull()) pPr = d->para.insertBefore(doc.createElement(QStringLiteral("w:pPr")), d->para.firstChild()).toElement();
    QDomElement style = pPr.firstChildElement(QStringLiteral("w:pStyle"));
    if (style.isNull()) style = pPr.insertBefore(doc.createElement(QStringLiteral("w:pStyle")), pPr.firstChild()).toElement();
    style.setAttribute(QStringLiteral("w:val"), styleId);
}

void DocxDocument::setParagraphValueColumn(int twips, int second)
{
    requireOpen();
    realizeCursor();
    QDomDocument& doc = d->xml[d->story];
    QDomElement pPr = d->para.firstChildElement(QStringLiteral("w:pPr"));
    if (pPr.isNull()) {
        if (twips <= 0) return;
        pPr = d->para.insertBefore(doc.createElement(QStringLiteral("w:pPr")), d->para.firstChild()).toElement();
    }
    // A new paragraph takes the properties of the one before it: what that one had of its own goes.
    for (const char* tag : {"w:tabs", "w:ind"})
        for (QDomElement e = pPr.firstChildElement(QLatin1String(tag)); !e.isNull(); e = pPr.firstChildElement(QLatin1String(tag)))
            pPr.removeChild(e);
    if (twips <= 0) return;
    // The style's stop cleared where it is not the column, the paragraph's own set; the tab stops stand
    // before the spacing and the indent after it, as the properties' order has them.
    QDomElement tabs = doc.createElement(QStringLiteral("w:tabs"));
    QList<std::pair<const char*, int>> stops;
    if (twips != kFieldColumnTwips) stops.append({"clear", kFieldColumnTwips});
    stops.append({"left", twips});
    if (second > twips) stops.append({"left", second});
    for (const auto& [kind, pos] : stops) {
        QDomElement tab = doc.createElement(QStringLiteral("w:tab"));
        tab.setAttribute(QStringLiteral("w:val"), QLatin1String(kind));
        tab.setAttribute(QStringLiteral("w:pos"), pos);
        tabs.appendChild(tab);
    }
    QDomElement ind = doc.createElement(QStringLiteral("w:ind"));
    ind.setAttribute(QStringLiteral("w:left"), twips);
    ind.setAttribute(QStringLiteral("w:hanging"), twips);
    QDomNode after;   // the last of the properties that stand before the tab stops
    for (QDomNode n = pPr.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QString tag = n.nodeName();
        if (tag == QLatin1String("w:pStyle") || tag == QLatin1String("w:keepNext") || tag == QLatin1String("w:keepLines")
            || tag == QLatin1String("w:pageBreakBefore"))
            after = n;
    }
    if (after.isNull()) pPr.insertBefore(tabs, pPr.firstChild());
    else pPr.insertAfter(tabs, after);
    const QDomElement spacing = pPr.firstChildElement(QStringLiteral("w:spacing"));
    pPr.insertAfter(ind, spacing.isNull() ? QDomNode(tabs) : QDomNode(spacing));
}

void DocxDocument::insertTable(int rows, int cols, const std::function<QString(int, int)>& bookmarkOf,
                               const std::function<QString(int, int)>& textOf, const DocxTableLook& look)
{
    insertTableCells(
        rows, cols,
        [&](int r, int c) {
            if (textOf) typeText(textOf(r, c));
            const QString bookmark = bookmarkOf ? bookmarkOf(r, c) : QString();
            if (!bookmark.isEmpty()) addBookmark(bookmark);
        },
        look);
}

void DocxDocument::insertTableCells(int rows, int cols, const std::function<void(int, int)>& fill, const DocxTableLook& look,
                                    const std::function<int(int)>& cellsOf)
{
    requireOpen();
    realizeCursor();
    if (rows < 1 || cols < 1) return;
    QDomDocument& doc = d->xml[d->story];
    QDomElement tbl = doc.createElement(QStringLiteral("w:tbl"));
    QDomElement tblPr = tbl.appendChild(doc.createElement(QStringLiteral("w:tblPr"))).toElement();
    tblPr.appendChild(doc.createElement(QStringLiteral("w:tblStyle"))).toElement().setAttribute(QStringLiteral("w:val"), QStringLiteral("TableGrid"));
    QDomElement tblW = tblPr.appendChild(doc.createElement(QStringLiteral("w:tblW"))).toElement();
    tblW.setAttribute(QStringLiteral("w:w"), QStringLiteral("5000"));
    tblW.setAttribute(QStringLiteral("w:type"), QStringLiteral("pct"));
    QDomElement grid = tbl.appendChild(doc.createElement(QStringLiteral("w:tblGrid"))).toElement();
    const int colWidth = int(kTextWidthTwips / cols);
    for (int c = 0; c < cols; ++c)
        grid.appendChild(doc.createElement(QStringLiteral("w:gridCol"))).toElement().setAttribute(QStringLiteral("w:w"), colWidth);
    const QDomElement savedPara = d->para;
    for (int r = 0; r < rows; ++r) {
        QDomElement tr = tbl.appendChild(doc.createElement(QStringLiteral("w:tr"))).toElement();
        // A row never breaks over two pages.
        QDomElement trPr = tr.appendChild(doc.createElement(QStringLiteral("w:trPr"))).toElement();
        trPr.appendChild(doc.createElement(QStringLiteral("w:cantSplit")));
        if (r == 0 && look.headerRow) trPr.appendChild(doc.createElement(QStringLiteral("w:tblHeader")));
        const int cells = std::clamp(cellsOf ? cellsOf(r) : cols, 1, cols);
        for (int c = 0; c < cells; ++c) {
            const int span = c == cells - 1 ? cols - c : 1;
            QDomElement tc = tr.appendChild(doc.createElement(QStringLiteral("w:tc"))).toElement();
            QDomElement tcPr = tc.appendChild(doc.createElement(QStringLiteral("w:tcPr"))).toElement();
            QDomElement tcW = tcPr.appendChild(doc.createElement(QStringLiteral("w:tcW"))).toElement();
            tcW.setAttribute(QStringLiteral("w:w"), colWidth * span);
            tcW.setAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
            if (span > 1)
                tcPr.appendChild(doc.createElement(QStringLiteral("w:gridSpan"))).toElement().setAttribute(QStringLiteral("w:val"), span);
            const QDomElement p = tc.appendChild(doc.createElement(QStringLiteral("w:p"))).toElement();
            d->setCursor(p, p, QDomNode());
            const QString style = r == 0 && !look.headStyle.isEmpty() ? look.headStyle : look.cellStyle;
            if (!style.isEmpty()) setParagraphStyle(style);
            if (look.keepTogether && r < rows - 1) {
                // Kept with the next row: the pStyle (when there is one) stands first in the properties.
                QDomElement pPr = d->para.firstChildElement(QStringLiteral("w:pPr"));
                if (pPr.isNull()) pPr = d->para.insertBefore(doc.createElement(QStringLiteral("w:pPr")), d->para.firstChild()).toElement();
                const QDomElement pStyle = pPr.firstChildElement(QStringLiteral("w:pStyle"));
                if (pStyle.isNull()) pPr.insertBefore(doc.createElement(QStringLiteral("w:keepNext")), pPr.firstChild());
                else pPr.insertAfter(doc.createElement(QStringLiteral("w:keepNext")), pStyle);
            }
            if (fill) fill(r, c);
        }
    }
    // The table goes after the present paragraph, followed by an empty paragraph for what comes next.
    d->tree.insertAfter(savedPara.parentNode(), tbl, savedPara);
    QDomElement after = doc.createElement(QStringLiteral("w:p"));
    d->tree.insertAfter(tbl.parentNode(), after, tbl);
    d->setCursor(after, after, QDomNode());
}

void DocxDocument::startSection(bool landscape)
{
    requireOpen();
    realizeCursor();
    if (d->story != docx::kMainPart) docx::Fail(QStringLiteral("A section ends only in the document body."));
    QDomDocument& doc = d->xml[docx::kMainPart];
    QDomElement body = doc.documentElement().firstChildElement(QStringLiteral("w:body"));
    QDomElement last = body.lastChildElement(QStringLiteral("w:sectPr"));
    if (last.isNull()) last = body.appendChild(doc.createElement(QStringLiteral("w:sectPr"))).toElement();
    // The present paragraph ends the section that was and carries its properties (last in its own).
    QDomElement pPr = d->para.firstChildElement(QStringLiteral("w:pPr"));
    if (pPr.isNull()) pPr = d->para.insertBefore(doc.createElement(QStringLiteral("w:pPr")), d->para.firstChild()).toElement();
    pPr.appendChild(d->clone(last));
    // The page of what follows: Letter turned as asked.
    QDomElement size = last.firstChildElement(QStringLiteral("w:pgSz"));
    if (size.isNull()) {
        QDomElement before = last.firstChildElement(QStringLiteral("w:pgMar"));
        size = last.insertBefore(doc.createElement(QStringLiteral("w:pgSz")), before).toElement();
    }
    bool okW = false, okH = false;
    double w = size.attribute(QStringLiteral("w:w")).toDouble(&okW), h = size.attribute(QStringLiteral("w:h")).toDouble(&okH);
    if (!okW || !okH || w <= 0 || h <= 0) w = 12240, h = 15840;
    size.setAttribute(QStringLiteral("w:w"), qRound(landscape ? std::max(w, h) : std::min(w, h)));
    size.setAttribute(QStringLiteral("w:h"), qRound(landscape ? std::min(w, h) : std::max(w, h)));
    if (landscape) size.setAttribute(QStringLiteral("w:orient"), QStringLiteral("landscape"));
    else size.removeAttribute(QStringLiteral("w:orient"));
    // A landscape page is for wide tables: 0.75 inch at either side (a portrait page 1 inch).
    QDomElement margins = last.firstChildElement(QStringLiteral("w:pgMar"));
    if (margins.isNull()) margins = last.insertAfter(doc.createElement(QStringLiteral("w:pgMar")), size).toElement();
    for (const char* side : {"w:left", "w:right"}) margins.setAttribute(QLatin1String(side), landscape ? 1080 : 1440);
    QDomElement next = doc.createElement(QStringLiteral("w:p"));
    d->tree.insertAfter(d->para.parentNode(), next, d->para);
    d->setCursor(next, next, QDomNode());
}


// ---- Tables a report lays out.

namespace {

// A copy of a table row as a report adds it below: its cells keep their formatting but not their texts
// (runs and simple fields), a header row's mark goes, and its bookmarks take the names `rename` gives them
// (an empty name: the copy has not that bookmark) and new ids counted on from `nextId`. `kept` receives the
// starts of the bookmarks kept, in document order.
QDomElement RowCopy(QDomDocument& doc, const QDomElement& tr, const std::function<QString(const QString&)>& rename, int& nextId,
                    QList<QDomElement>& kept)
{
    QDomElement copy = tr.cloneNode(true).toElement();
    // A copied header row is a row like the others.
    QDomElement trPr = copy.firstChildElement(QStringLiteral("w:trPr"));
    if (!trPr.isNull()) trPr.removeChild(trPr.firstChildElement(QStringLiteral("w:tblHeader")));
    for (QDomElement r : docx::Elements(copy, QStringLiteral("w:r"))) r.parentNode().removeChild(r);
    for (QDomElement f : docx::Elements(copy, QStringLiteral("w:fldSimple"))) f.parentNode().removeChild(f);
    QMap<QString, QString> ids;
    for (QDomElement start : docx::Elements(copy, QStringLiteral("w:bookmarkStart"))) {
        const QString name = rename(start.attribute(QStringLiteral("w:name")));
        if (name.isEmpty()) {
            start.parentNode().removeChild(start);   // its end goes below, as one without a start
            continue;
        }
        const QString id = QString::number(nextId++);
        ids.insert(start.attribute(QStringLiteral("w:id")), id);
        start.setAttribute(QStringLiteral("w:id"), id);
        start.setAttribute(QStringLiteral("w:name"), name);
        kept << start;
    }
    QSet<QString> ended;
    for (QDomElement end : docx::Elements(copy, QStringLiteral("w:bookmarkEnd"))) {
        const QString id = ids.value(end.attribute(QStringLiteral("w:id")));
        if (id.isEmpty()) {
            end.parentNode().removeChild(end);   // the end of a bookmark that starts outside the row
            continue;
        }
        end.setAttribute(QStringLiteral("w:id"), id);
        ended.insert(id);
    }
    for (const QDomElement& start : std::as_const(kept)) {
        if (ended.contains(start.attribute(QStringLiteral("w:id")))) continue;
        // A bookmark that ended outside the row ends where it starts in the copy.
        QDomElement end = doc.createElement(QStringLiteral("w:bookmarkEnd"));
        end.setAttribute(QStringLiteral("w:id"), start.attribute(QStringLiteral("w:id")));
        start.parentNode().insertAfter(end, start);
    }
    return copy;
}

// The node of `copy` (a deep copy of `original`) that stands where `node` stands in `original`.
QDomNode Counterpart(const QDomNode& original, const QDomNode& copy, const QDomNode& node)
{
    QList<int> path;
    for (QDomNode n = node; !n.isNull() && n != original; n = n.parentNode()) {
        int i = 0;
        for (QDomNode p = n.previousSibling(); !p.isNull(); p = p.previousSibling()) ++i;
        path.prepend(i);
    }
    QDomNode m = copy;
    for (int i : std::as_const(path)) {
        m = m.firstChild();
        while (i-- > 0) m = m.nextSibling();
    }
    return m;
}

// Where a text typed at a bookmark of a repeated row goes, as goToBookmark finds it.
docx::RowSlot::Place SlotPlace(const QDomElement& start, const QDomElement& end)
{
    if (docx::EnclosingParagraph(start).isNull())
        return docx::HoldsParagraphs(start.parentNode().toElement().tagName()) ? docx::RowSlot::Place::Paragraph
                                                                              : docx::RowSlot::Place::Nowhere;
    if (!end.isNull() && end.parentNode() == start.parentNode())
        for (QDomNode n = start.nextSibling(); !n.isNull(); n = n.nextSibling())
            if (n == end) return docx::RowSlot::Place::Replacing;
    return docx::RowSlot::Place::After;
}

// Whether the texts of a row's bookmarks stand apart: no bookmark's start or end stands inside a bookmark
// whose content typing replaces (typing there would take the other's text with it).
bool SlotsStandApart(const std::vector<docx::RowSlot>& marks)
{
    for (const docx::RowSlot& a : marks) {
        if (a.place != docx::RowSlot::Place::Replacing) continue;
        for (QDomNode n = a.start.nextSibling(); !n.isNull() && n != a.end; n = n.nextSibling())
            for (const docx::RowSlot& b : marks)
                if (n == b.start || n == b.end) return false;
    }
    return true;
}
} // namespace

bool DocxDocument::copyTableRow(const QString& bookmark, const std::function<QString(const QString&)>& rename)
{
    requireOpen();
    QDomDocument& doc = d->xml[docx::kMainPart];
    const docx::MainTree::Bookmark mark = bookmarkInTree(bookmark);
    const QDomElement tr = docx::Ancestor(mark.start, QStringLiteral("w:tr"));
    if (tr.isNull()) return false;
    d->addRows(docx::TreeMemoryOf(tr));
    QList<QDomElement> kept;
    const QDomElement copy = RowCopy(doc, tr, rename, d->nextId, kept);
    d->tree.insertAfter(tr.parentNode(), copy, tr);
    return true;
}

qint64 DocxDocument::tableRowCopyMemory(const QString& bookmark, int characters) const
{
    requireOpen();
    const QDomElement tr = docx::Ancestor(d->tree.bookmarkStart(bookmark), QStringLiteral("w:tr"));
    if (tr.isNull()) return 0;
    // A text typed: a run of a text element and the text.
    const qint64 typed = 2 * docx::kTreeElementBytes + docx::kTreeTextBytes + docx::kTreeCharacterBytes * std::max(0, characters);
    return docx::TreeMemoryOf(tr) + tr.elementsByTagName(QStringLiteral("w:bookmarkStart")).size() * typed;
}

qint64 DocxDocument::tableRowRepeatMemory(const QString& bookmark, int count) const
{
    requireOpen();
    const QDomElement tr = docx::Ancestor(d->tree.bookmarkStart(bookmark), QStringLiteral("w:tr"));
    if (tr.isNull() || count < 1) return 0;
    const qint64 bookmarks = tr.elementsByTagName(QStringLiteral("w:bookmarkStart")).size();
    return docx::TreeMemoryOf(tr) + qint64(count) * (bookmarks * kRepeatedSlotBytes + kRepeatedRowBytes);
}

bool DocxDocument::repeatTableRow(const QString& bookmark, const QString& pattern, int row, int count)
{
    requireOpen();
    if (count < 1) return false;
    QDomDocument& doc = d->xml[docx::kMainPart];
    const docx::MainTree::Bookmark mark = bookmarkInTree(bookmark);
    const QDomElement tr = docx::Ancestor(mark.start, QStringLiteral("w:tr"));
    if (tr.isNull()) return false;
    const QRegularExpression names = BookmarkPatternExpression(pattern);
    // The copy of row `from` names the bookmarks of that row for the row below it.
    auto renameBelow = [&](int from) {
        return [&names, &pattern, from](const QString& name) {
            const QRegularExpressionMatch m = names.match(name);
            if (!m.hasMatch() || m.captured(QStringLiteral("r")).toInt() != from) return QString();
            return ExpandBookmarkPattern(pattern, from + 1, m.captured(QStringLiteral("c")).toInt());
        };
    };
    int ids = d->nextId;
    QList<QDomElement> kept;
    const QDomElement copy = RowCopy(doc, tr, renameBelow(row), ids, kept);
    if (kept.isEmpty()) return false;
    auto run = std::make_unique<docx::RowRun>();
    for (const QDomElement& start : std::as_const(kept)) {
        docx::RowSlot slot;
        slot.start = start;
        for (const QDomElement& end : docx::Elements(copy, QStringLiteral("w:bookmarkEnd")))
            if (end.attribute(QStringLiteral("w:id")) == start.attribute(QStringLiteral("w:id"))) {
                slot.end = end;
                break;
            }
        slot.column = names.match(start.attribute(QStringLiteral("w:name"))).captured(QStringLiteral("c")).toInt();
        slot.place = SlotPlace(slot.start, slot.end);
        run->marks.push_back(slot);
    }
    run->pattern = pattern;
    run->names = names;
    run->firstRow = row + 1;
    run->firstId = d->nextId;
    run->data = std::make_shared<docx::RowTexts>();
    run->data->stride = int(kept.size());
    run->from = 0;
    run->to = count;
    // Each row's names read back as its own (a pattern whose numbers run into each other would not).
    bool namesReadBack = true;
    for (int s = 0; s < int(run->marks.size()); ++s)
        for (const int index : {0, count - 1}) {
            const QRegularExpressionMatch m = names.match(ExpandBookmarkPattern(pattern, run->firstRow + index, run->marks[size_t(s)].column));
            namesReadBack = namesReadBack && m.captured(QStringLiteral("r")).toInt() == run->firstRow + index
                            && m.captured(QStringLiteral("c")).toInt() == run->marks[size_t(s)].column;
        }
    if (!namesReadBack || !SlotsStandApart(run->marks)) {
        // Rows held as the tree's own, each a copy of the one above it.
        QDomElement above = tr;
        for (int r = row; r < row + count; ++r) {
            d->addRows(docx::TreeMemoryOf(above));
            QList<QDomElement> named;
            const QDomElement below = RowCopy(doc, above, renameBelow(r), d->nextId, named);
            d->tree.insertAfter(above.parentNode(), below, above);
            above = below;
        }
        return true;
    }
    d->addRows(tableRowRepeatMemory(bookmark, count));
    d->nextId = run->firstId + count * run->data->stride;
    run->data->texts.resize(size_t(count) * size_t(run->data->stride));
    run->data->removed.assign(size_t(count), false);
    run->row = copy;
    docx::RowRun* added = d->tree.addRun(std::move(run));
    d->tree.insertAfter(tr.parentNode(), added->row, tr);
    return true;
}

DocxDocument::RealRow DocxDocument::realizeRow(docx::RowRun& run, int index)
{
    // The insertion point stays where it is (in the row made real where it stood in it).
    const QString story = d->story;
    const QDomElement para = d->para, container = d->container;
    const QDomNode before = d->before;
    const docx::RowMark cursor = d->rowCursor;
    RealRow real;
    real.row = run.row.cloneNode(true).toElement();
    d->addRows(docx::TreeMemoryOf(real.row));
    const size_t marks = run.marks.size();
    real.starts.resize(marks);
    real.ends.resize(marks);
    real.afterStarts.resize(marks);
    for (size_t s = 0; s < marks; ++s) {
        if (!run.slotStands(int(s))) continue;
        const docx::RowSlot& slot = run.marks[s];
        QDomElement start = Counterpart(run.row, real.row, slot.start).toElement();
        QDomElement end = !slot.end.isNull() && docx::Contains(run.row, slot.end) ? Counterpart(run.row, real.row, slot.end).toElement()
                                                                                 : QDomElement();
        const QString id = QString::number(run.id(index, int(s)));
        start.setAttribute(QStringLiteral("w:id"), id);
        start.setAttribute(QStringLiteral("w:name"), run.name(index, int(s)));
        if (!end.isNull()) end.setAttribute(QStringLiteral("w:id"), id);
        real.starts[s] = start;
        real.ends[s] = end;
        real.afterStarts[s] = start.nextSibling();
    }
    // The rows below it stay repeated, standing in a row of their own below it.
    docx::RowRun* below = nullptr;
    if (index + 1 < run.to) {
        auto rest = std::make_unique<docx::RowRun>(run);
        rest->row = run.row.cloneNode(true).toElement();
        for (size_t s = 0; s < marks; ++s) {
            if (!run.slotStands(int(s))) continue;
            rest->marks[s].start = Counterpart(run.row, rest->row, run.marks[s].start).toElement();
            if (!run.marks[s].end.isNull() && docx::Contains(run.row, run.marks[s].end))
                rest->marks[s].end = Counterpart(run.row, rest->row, run.marks[s].end).toElement();
        }
        rest->from = index + 1;
        below = d->tree.addRun(std::move(rest));
    }
    QDomNode table = run.row.parentNode();
    d->tree.insertAfter(table, real.row, run.row);
    if (below) {
        below->to = run.to;
        d->tree.insertAfter(table, below->row, real.row);
    }
    run.to = index;
    // What the row typed, typed again into it.
    const bool bold = mBold;
    mBold = false;
    for (size_t s = 0; s < marks; ++s) {
        const QString text = run.text(index, int(s));
        const docx::RowSlot::Place place = run.marks[s].place;
        if (real.starts[s].isNull() || text.isEmpty()
            || (place != docx::RowSlot::Place::Replacing && place != docx::RowSlot::Place::After))
            continue;
        d->story = docx::kMainPart;
        d->setCursor(docx::EnclosingParagraph(real.starts[s]), real.starts[s].parentNode().toElement(),
                     place == docx::RowSlot::Place::Replacing ? QDomNode(real.ends[s]) : real.afterStarts[s]);
        typeInTree(text);
    }
    mBold = bold;
    // The size the fitting gave the runs of the table.
    if (run.runSize > 0) {
        QDomDocument& doc = d->xml[docx::kMainPart];
        for (QDomElement r : docx::Elements(real.row, QStringLiteral("w:r"))) {
            QDomElement rPr = doc.createElement(QStringLiteral("w:rPr"));
            for (const char* tag : {"w:sz", "w:szCs"})
                rPr.appendChild(doc.createElement(QLatin1String(tag))).toElement().setAttribute(QStringLiteral("w:val"), run.runSize);
            r.insertBefore(rPr, r.firstChild());
        }
    }
    d->story = story;
    d->setCursor(para, container, before);
    if (cursor.run == &run && cursor.index == index) {
        const QDomElement& start = real.starts[size_t(cursor.slot)];
        d->setCursor(docx::EnclosingParagraph(start), start.parentNode().toElement(),
                     run.marks[size_t(cursor.slot)].place == docx::RowSlot::Place::Replacing ? QDomNode(real.ends[size_t(cursor.slot)])
                                                                                         : real.afterStarts[size_t(cursor.slot)]);
    } else if (!cursor.isNull()) {
        d->rowCursor = cursor;
        if (cursor.run == &run && cursor.index > index) d->rowCursor.run = below;
    }
    if (run.from >= run.to) {
        d->tree.remove(run.row);
        d->tree.dropRun(&run);
    }
    return real;
}

docx::BookmarkFound DocxDocument::bookmarkInTree(const QString& name)
{
    const docx::MainTree::Bookmark mark = d->tree.bookmark(name);
    if (mark.row.isNull()) return mark;
    realizeRow(*mark.row.run, mark.row.index);
    return d->tree.bookmark(name);
}

void DocxDocument::realizeCursor()
{
    if (!d->rowCursor.isNull()) realizeRow(*d->rowCursor.run, d->rowCursor.index);
}

bool DocxDocument::removeTableColumnOf(const QString& bookmark)
{
    requireOpen();
    const QDomElement tc = docx::Ancestor(d->tree.bookmarkStart(bookmark), QStringLiteral("w:tc"));
    if (tc.isNull()) return false;
    const int g = docx::GridColumnOf(tc);
    QDomElement tbl = docx::Ancestor(tc, QStringLiteral("w:tbl"));
    if (g < 0 || tbl.isNull()) return false;
    bool cursorGone = false;
    for (QDomElement tr : docx::ChildElements(tbl, QStringLiteral("w:tr"))) {
        int at = docx::GridBefore(tr);
        for (QDomElement cell : docx::ChildElements(tr, QStringLiteral("w:tc"))) {
            const int span = docx::CellSpan(cell);
            if (g >= at && g < at + span) {
                if (span > 1) {
                    QDomElement tcPr = cell.firstChildElement(QStringLiteral("w:tcPr"));
                    QDomElement gridSpan = tcPr.firstChildElement(QStringLiteral("w:gridSpan"));
                    if (span == 2) tcPr.removeChild(gridSpan);
                    else gridSpan.setAttribute(QStringLiteral("w:val"), span - 1);
                } else {
                    cursorGone = cursorGone || d->cursorWithin(cell);
                    d->tree.remove(cell);
                }
                break;
            }
            at += span;
        }
        if (tr.firstChildElement(QStringLiteral("w:tc")).isNull()) {
            cursorGone = cursorGone || d->cursorWithin(tr);
            d->tree.remove(tr);
        }
    }
    QDomElement grid = tbl.firstChildElement(QStringLiteral("w:tblGrid"));
    const QList<QDomElement> cols = docx::ChildElements(grid, QStringLiteral("w:gridCol"));
    if (g < cols.size()) grid.removeChild(cols[g]);
    if (tbl.firstChildElement(QStringLiteral("w:tr")).isNull()) {
        cursorGone = cursorGone || d->cursorWithin(tbl);
        d->tree.remove(tbl);
    }
    if (cursorGone) seekMainDocument();
    return true;
}

QStringList DocxDocument::tableBookmarks(const QString& bookmark) const
{
    requireOpen();
    const QDomElement tbl = docx::Ancestor(d->tree.bookmarkStart(bookmark), QStringLiteral("w:tbl"));
    if (tbl.isNull()) return {};
    return d->tree.bookmarkNames(tbl);
}

bool DocxDocument::replaceTableOf(const QString& bookmark, const QString& text)
{
    requireOpen();
    const QDomElement tbl = docx::Ancestor(d->tree.bookmarkStart(bookmark), QStringLiteral("w:tbl"));
    if (tbl.isNull()) return false;
    replaceElement(tbl, d->xml[docx::kMainPart].createElement(QStringLiteral("w:p")), text);
    return true;
}

bool DocxDocument::insertParagraphAfterTableOf(const QString& bookmark, const QString& text)
{
    requireOpen();
    const QDomElement tbl = docx::Ancestor(d->tree.bookmarkStart(bookmark), QStringLiteral("w:tbl"));
    if (tbl.isNull()) return false;
    QDomDocument& doc = d->xml[docx::kMainPart];
    QDomElement p = doc.createElement(QStringLiteral("w:p"));
    // A little space between the table and the line.
    QDomElement pPr = doc.createElement(QStringLiteral("w:pPr"));
    QDomElement spacing = doc.createElement(QStringLiteral("w:spacing"));
    spacing.setAttribute(QStringLiteral("w:before"), QStringLiteral("120"));
    pPr.appendChild(spacing);
    p.appendChild(pPr);
    d->tree.insertAfter(tbl.parentNode(), p, tbl);
    d->story = docx::kMainPart;
    d->setCursor(p, p, QDomNode());
    typeText(text);
    return true;
}

bool DocxDocument::replaceParagraphOf(const QString& bookmark, const QString& text)
{
    requireOpen();
    const docx::MainTree::Bookmark mark = bookmarkInTree(bookmark);
    const QDomElement old = docx::Ancestor(mark.start, QStringLiteral("w:p"));
    if (old.isNull()) return false;
    QDomNode parent = old.parentNode();
    if (text.isEmpty() && parent.toElement().tagName() != QLatin1String("w:tc")) {
        d->tree.remove(old);
        seekMainDocument();
        return true;
    }
    QDomElement p = d->xml[docx::kMainPart].createElement(QStringLiteral("w:p"));
    const QDomElement pPr = old.firstChildElement(QStringLiteral("w:pPr"));
    if (!pPr.isNull()) p.appendChild(d->clone(pPr));
    replaceElement(old, p, text);
    return true;
}

void DocxDocument::replaceElement(const QDomElement& old, const QDomElement& paragraph, const QString& text)
{
    d->tree.insertBefore(old.parentNode(), paragraph, old);
    d->tree.remove(old);
    d->story = docx::kMainPart;
    d->setCursor(paragraph, paragraph, QDomNode());
    typeText(text);
}

namespace {
bool IsParagraphOfStyle(const QDomElement& e, const QString& prefix)
{
    if (e.tagName() != QLatin1String("w:p")) return false;
    const QString style = e.firstChildElement(QStringLiteral("w:pPr")).firstChildElement(QStringLiteral("w:pStyle")).attribute(QStringLiteral("w:val"));
    return style.startsWith(prefix);
}
bool IsHeadingParagraph(const QDomElement& e) { return IsParagraphOfStyle(e, QStringLiteral("Heading")); }
bool HoldsSectionBreak(const QDomElement& e)
{
    return e.tagName() == QLatin1String("w:p") && !e.firstChildElement(QStringLiteral("w:pPr")).firstChildElement(QStringLiteral("w:sectPr")).isNull();
}
// A paragraph that only leads in to what follows it: a caption, or a paragraph without text, bookmark,
// picture or section break.
bool IsLeadIn(const QDomElement& e)
{
    if (e.tagName() != QLatin1String("w:p") || HoldsSectionBreak(e)) return false;
    if (IsParagraphOfStyle(e, QStringLiteral("Caption"))) return true;
    if (!e.elementsByTagName(QStringLiteral("w:bookmarkStart")).isEmpty() || !e.elementsByTagName(QStringLiteral("w:drawing")).isEmpty())
        return false;
    const QDomNodeList texts = e.elementsByTagName(QStringLiteral("w:t"));
    for (int i = 0; i < texts.size(); ++i)
        if (!texts.at(i).toElement().text().trimmed().isEmpty()) return false;
    return true;
}
// The body part of a bookmark, topmost first: its lead-ins, then its paragraph or table. Empty when the
// bookmark has no part of its own.
QList<QDomElement> BodyPart(const QDomElement& start)
{
    if (start.isNull()) return {};
    QDomElement e = start;
    while (!e.isNull() && e.parentNode().toElement().tagName() != QLatin1String("w:body")) e = e.parentNode().toElement();
    if (e.isNull() || (e.tagName() != QLatin1String("w:p") && e.tagName() != QLatin1String("w:tbl")) || HoldsSectionBreak(e)) return {};
    if (e.tagName() == QLatin1String("w:p") && e.elementsByTagName(QStringLiteral("w:bookmarkStart")).size() > 1) return {};
    QList<QDomElement> part{e};
    for (QDomElement above = e.previousSiblingElement(); !above.isNull() && IsLeadIn(above); above = above.previousSiblingElement())
        part.prepend(above);
    return part;
}
} // namespace

bool DocxDocument::removeBodyPartOf(const QString& bookmark)
{
    requireOpen();
    const QList<QDomElement> part = BodyPart(d->tree.bookmarkStart(bookmark));
    if (part.isEmpty()) return false;
    QDomNode body = part.first().parentNode();
    const QDomElement heading = part.first().previousSiblingElement();
    const QDomElement after = part.last().nextSiblingElement();
    bool cursorGone = false;
    for (const QDomElement& e : part) {
        cursorGone = cursorGone || d->cursorWithin(e);
        d->tree.remove(e);
    }
    // A heading left over nothing: another heading, the end of its section or the end of the body follows.
    const bool sectionEnds = HoldsSectionBreak(after) && after.elementsByTagName(QStringLiteral("w:t")).isEmpty();
    if (IsHeadingParagraph(heading) && !HoldsSectionBreak(heading)
        && (after.isNull() || after.tagName() == QLatin1String("w:sectPr") || IsHeadingParagraph(after) || sectionEnds)) {
        cursorGone = cursorGone || d->cursorWithin(heading);
        d->tree.remove(heading);
    }
    if (cursorGone) seekMainDocument();
    return true;
}

bool DocxDocument::replaceBodyPartOf(const QString& bookmark, const QString& text, const QString& heading)
{
    requireOpen();
    QDomDocument& doc = d->xml[docx::kMainPart];
    const QList<QDomElement> part = BodyPart(d->tree.bookmarkStart(bookmark));
    if (part.isEmpty()) return false;
    QDomNode body = part.first().parentNode();
    QDomElement above = part.first().previousSiblingElement();
    QDomElement p = doc.createElement(QStringLiteral("w:p"));
    d->tree.insertBefore(body, p, part.first());
    for (const QDomElement& e : part) {
        d->tree.remove(e);
    }
    d->story = docx::kMainPart;
    if (!heading.isEmpty() && IsHeadingParagraph(above) && !HoldsSectionBreak(above)) {
        // The heading's runs give way to the new text in the formatting of its first run.
        const QDomElement firstRun = above.firstChildElement(QStringLiteral("w:r"));
        const QDomElement rPr = firstRun.firstChildElement(QStringLiteral("w:rPr"));
        const QDomElement look = rPr.isNull() ? QDomElement() : d->clone(rPr).toElement();
        for (QDomElement e = above.firstChildElement(); !e.isNull();) {
            const QDomElement next = e.nextSiblingElement();
            if (e.tagName() != QLatin1String("w:pPr")) {
                d->tree.remove(e);
            }
            e = next;
        }
        QDomElement run = doc.createElement(QStringLiteral("w:r"));
        if (!look.isNull()) run.appendChild(look);
        d->tree.append(above, run);
        d->setCursor(above, above, QDomNode());
        typeText(heading);
    }
    d->setCursor(p, p, QDomNode());
    typeText(text);
    return true;
}


bool DocxDocument::fitTableOf(const QString& bookmark)
{
    requireOpen();
    QDomDocument& doc = d->xml[docx::kMainPart];
    QDomElement tbl = docx::Ancestor(d->tree.bookmarkStart(bookmark), QStringLiteral("w:tbl"));
    if (tbl.isNull()) return false;
    // The page width of the table's section: the first section break after it, else the last section.
    QDomElement top = tbl;
    while (!docx::Ancestor(top, QStringLiteral("w:tbl")).isNull()) top = docx::Ancestor(top, QStringLiteral("w:tbl"));
    QDomElement sect;
    for (QDomElement e = top.nextSiblingElement(); !e.isNull() && sect.isNull(); e = e.nextSiblingElement())
        if (e.tagName() == QLatin1String("w:p"))
            sect = e.firstChildElement(QStringLiteral("w:pPr")).firstChildElement(QStringLiteral("w:sectPr"));
    if (sect.isNull()) sect = doc.documentElement().firstChildElement(QStringLiteral("w:body")).lastChildElement(QStringLiteral("w:sectPr"));
    const double available = SectionTextWidthTwips(sect);
    if (!d->styles) {
        const QString part = docx::HeldName(mParts, QStringLiteral("word/styles.xml"));
        d->styles = mParts.contains(part) ? docx::ParseXml(mParts.value(part), part, d->memory) : QDomDocument();
    }
    bool stylesChanged = false;
    const bool fitted = docx::FitTable(d->tree, tbl, *d->styles, available, [this](qint64 bytes) { d->grow(bytes); }, stylesChanged);
    // The styles part is written again with the styles added.
    if (stylesChanged) d->xml.insert(docx::HeldName(mParts, QStringLiteral("word/styles.xml")), *d->styles);
    return fitted;
}

void DocxDocument::saveAs(const QString& path)
{
    requireOpen();
    // Every part, those the document edits and adds as it writes them; the content types first, as readers
    // that stream the package expect.
    QStringList names = mParts.keys();
    for (auto it = d->xml.cbegin(); it != d->xml.cend(); ++it)
        if (!mParts.contains(it.key())) names << it.key();
    std::sort(names.begin(), names.end());
    names.removeAll(docx::kContentTypes);
    names.prepend(docx::kContentTypes);
    QList<docx::PackagePart> parts;
    for (const QString& name : std::as_const(names)) {
        // What the document edits or adds is compressed as usual; the template's other parts as the
        // template held them: uncompressed, or compressed at the fastest level (a template may hold
        // tens of megabytes, which the usual level takes seconds over).
        const auto held = d->xml.contains(name) ? d->templatePacking.cend() : d->templatePacking.constFind(name);
        const int method = held != d->templatePacking.cend() && *held ? 0 : Z_DEFLATED;
        const int level = held != d->templatePacking.cend() ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION;
        parts.append({name, method, level});
    }
    bool packed = true, deviceFailed = false;
    auto writePart = [this](const docx::PackagePart& part, QIODevice& out) {
        const auto edited = d->xml.constFind(part.name);
        if (edited == d->xml.cend()) return out.write(mParts.value(part.name)) == mParts.value(part.name).size();
        bool written = true;
        docx::WriteTree(*edited, part.name == docx::kMainPart ? &d->tree : nullptr,
                        [&](const QByteArray& chunk) { written = written && out.write(chunk) == chunk.size(); });
        return written;
    };
    QString error;
    // A document is a new file of the program's, in a folder others may write: a link standing at its name
    // is replaced, never written through.
    const bool saved = WriteFileAtomically(
        path,
        [&](QIODevice& out) {
            packed = docx::WritePackage(out, parts, writePart);
            const auto* file = qobject_cast<QFileDevice*>(&out);
            deviceFailed = file && file->error() != QFileDevice::NoError;
            return packed;
        },
        &error, true);
    if (!saved) {
        if (!packed && !deviceFailed) docx::Fail(QStringLiteral("The document could not be written."));
        docx::Fail(QStringLiteral("The document %1 could not be saved: %2").arg(path, error));
    }
    // The parts as saved (parts()); the main part only where it holds no repeated rows, which would take it
    // whole into memory.
    for (auto it = d->xml.cbegin(); it != d->xml.cend(); ++it)
        if (it.key() != docx::kMainPart || d->tree.liveRuns().empty()) mParts.insert(it.key(), docx::Serialize(it.value()));
}
