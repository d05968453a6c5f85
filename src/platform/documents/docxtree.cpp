// The XML parts as trees: reading a part (checked and bounded), the main part's bookmark index kept by the
// edits that go through MainTree, and the rows a report repeats.
#include "platform/documents/docxtree.h"

#include "platform/documents/docxtemplate.h"
#include "platform/system/platformerror.h"

#include <algorithm>
#include <optional>

#include <QStringDecoder>
#include <QXmlStreamReader>

namespace docx {

void Fail(const QString& text) { throw PlatformError(kDocumentError, text); }

namespace {
[[noreturn]] void FailNotXml(const QString& part, qint64 line, const QString& message)
{
    Fail(QStringLiteral("The document part %1 is not valid XML (line %2: %3).").arg(part).arg(line).arg(message));
}

// The encoding declaration of a part's XML declaration: the match's group 1 or 2 is the name.
QRegularExpressionMatch EncodingDeclaration(QStringView text)
{
    static const QRegularExpression re(QStringLiteral(
        "\\A<\\?xml\\s+version\\s*=\\s*(?:\"[^\"]*\"|'[^']*')\\s+encoding\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"));
    return re.match(text);
}
QString DeclaredName(const QRegularExpressionMatch& m)
{
    return !m.hasMatch() ? QString() : m.hasCaptured(1) ? m.captured(1) : m.captured(2);
}

// The bytes of a character of a set: 2 or 4 for UTF-16 and UTF-32, 1 for the others.
int CharacterWidth(std::optional<QStringConverter::Encoding> e)
{
    if (!e) return 1;
    switch (*e) {
    case QStringConverter::Utf16: case QStringConverter::Utf16LE: case QStringConverter::Utf16BE: return 2;
    case QStringConverter::Utf32: case QStringConverter::Utf32LE: case QStringConverter::Utf32BE: return 4;
    default: return 1;
    }
}

// The text of a part, read in the character set it is written in, as the XML reader reads it: a byte-order
// mark, or "<" in two or four bytes (UTF-16 or UTF-32), decides; else the character set its XML declaration
// names; else UTF-8. A part declaring one set and written in another, or holding bytes that are no text in
// its set, is refused: its text could only come out changed. The text's declaration then names UTF-8, the
// set the part is written back in.
QString ReadPartText(const QByteArray& data, const QString& part)
{
    const std::optional<QStringConverter::Encoding> detected = QStringConverter::encodingForData(data, u'<');
    QString name;
    if (detected) {
        name = QString::fromLatin1(QStringConverter::nameForEncoding(*detected));
    } else {
        // The declaration stands at the start, in single bytes.
        const QByteArrayView start = QByteArrayView(data).first(std::min<qsizetype>(data.size(), 4096));
        name = DeclaredName(EncodingDeclaration(QString::fromLatin1(start)));
        if (name.isEmpty()) name = QStringLiteral("UTF-8");
        if (CharacterWidth(QStringConverter::encodingForName(name.toLatin1().constData())) != 1)
            Fail(QStringLiteral("The document part %1 declares the character set \"%2\" but is written in another and is not read.")
                     .arg(part, name));
    }
    QStringDecoder decoder = detected ? QStringDecoder(*detected, QStringConverter::Flag::Stateless)
                                      : QStringDecoder(name.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        Fail(QStringLiteral("The document part %1 is written in the character set \"%2\", which is not read.").arg(part, name));
    QString text = decoder.decode(data);
    // Decoders of two or four bytes a character pass an odd byte at the end and a lone half of a pair.
    const bool wide = CharacterWidth(detected) > 1;
    if (decoder.hasError() || (wide && (data.size() % CharacterWidth(detected) != 0 || !QStringView(text).isValidUtf16())))
        Fail(QStringLiteral("The document part %1 holds bytes that are no text in %2, its character set, and is not read.").arg(part, name));
    if (!text.isEmpty() && text.front() == QChar(0xFEFF)) text.remove(0, 1);
    const QRegularExpressionMatch declaration = EncodingDeclaration(text);
    const QString declared = DeclaredName(declaration);
    if (declared.isEmpty()) return text;
    const std::optional<QStringConverter::Encoding> named = QStringConverter::encodingForName(declared.toLatin1().constData());
    if (detected ? CharacterWidth(named) != CharacterWidth(detected) || (*detected == QStringConverter::Utf8 && named != detected)
                 : declared != name || CharacterWidth(named) != 1)
        Fail(QStringLiteral("The document part %1 declares the character set \"%2\" but is written in %3 and is not read.")
                 .arg(part, declared, detected ? name : QStringLiteral("another")));
    const int group = declaration.hasCaptured(1) ? 1 : 2;
    text.replace(declaration.capturedStart(group), declaration.capturedLength(group), QStringLiteral("UTF-8"));
    return text;
}

// Bounds of the markup of a part, far above a word processor's: the root element of a document declares
// some forty namespaces, and no element carries more than a few dozen attributes. The XML reader compares
// each attribute of an element with the ones before it, and looks a prefix up through every namespace
// declared around it: an element of tens of thousands of attributes takes it minutes.
constexpr int kMaxAttributes = 128;
constexpr int kMaxNamespacesInScope = 128;

// A text element holding white space alone: its text, which the tree drops and the reader puts back, and
// the note of it the reader keeps meanwhile.
constexpr qint64 kTreeBlankBytes = 400;

} // namespace

// Counts, in one pass before the XML reader sees the part, the attributes of each element (namespace
// declarations included) and the namespace declarations in scope, and reckons the memory the part's tree
// takes from its elements, attributes, texts (those that hold more than white space, and those of white
// space alone in a text element; the tree drops the other blank ones) and characters. The markup is read
// as the reader reads it: comments, CDATA sections and processing instructions hold no tags, and a quoted
// value may hold a ">". A document type ends the count, and so does an element nested too deep: the shape
// check refuses the part there, or at a fault before. Where a part is not well-formed the count may go
// otherwise than the reader, but the reader stops at that fault.
qint64 CheckMarkupCounts(QStringView text, const QString& part)
{
    std::vector<int> scope;   // the declarations of each open element
    int inScope = 0;
    const qsizetype n = text.size();
    qint64 elements = 0, attributed = 0, attributes = 0, others = 0, blanks = 0;
    auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    // Past the text `end` after `from`, or n when the part ends first.
    auto skipTo = [&](qsizetype from, QLatin1StringView end) {
        const qsizetype at = text.indexOf(end, from);
        return at < 0 ? n : at + end.size();
    };
    auto reckoned = [&] {
        return elements * kTreeElementBytes + attributed * kTreeAttributeTableBytes + attributes * kTreeAttributeBytes
               + others * kTreeTextBytes + blanks * kTreeBlankBytes + qint64(n) * kTreeCharacterBytes;
    };
    qsizetype textFrom = 0;   // where the text after the markup before starts
    bool inText = false;      // the markup before is the start tag of a text element
    // The text up to `to`: one that holds more than white space, or white space in a text element.
    auto countText = [&](qsizetype to) {
        for (qsizetype c = textFrom; c < to; ++c)
            if (!isSpace(text[c])) {
                ++others;
                return;
            }
        if (inText && to > textFrom) ++blanks;
    };
    for (qsizetype i = text.indexOf(u'<'); i >= 0 && i < n; textFrom = i, i = text.indexOf(u'<', i)) {
        countText(i);
        inText = false;
        const QStringView rest = text.sliced(i);
        if (rest.startsWith(QLatin1String("<!--"))) { ++others, i = skipTo(i + 4, QLatin1StringView("-->")); continue; }
        if (rest.startsWith(QLatin1String("<![CDATA["))) { ++others, i = skipTo(i + 9, QLatin1StringView("]]>")); continue; }
        if (rest.startsWith(QLatin1String("<?"))) { ++others, i = skipTo(i + 2, QLatin1StringView("?>")); continue; }
        if (rest.startsWith(QLatin1String("<!"))) return reckoned();   // a document type, or not well-formed
        if (rest.startsWith(QLatin1String("</"))) {
            if (!scope.empty()) inScope -= scope.back(), scope.pop_back();
            i = skipTo(i + 2, QLatin1StringView(">"));
            continue;
        }
        // A start tag: its name, then its attributes up to ">" or "/>".
        ++i;
        ++elements;
        int names = 0, declarations = 0;
        bool closed = false, empty = false, textElement = false;
        while (i < n && !closed) {
            const QChar c = text[i];
            if (c == u'<') break;
            if (c == u'>') {
                closed = true;
            } else if (c == u'"' || c == u'\'') {
                const qsizetype end = text.indexOf(c, i + 1);
                i = end < 0 ? n : end;
            } else if (c == u'/') {
                empty = true;
            } else if (!isSpace(c) && c != u'=') {
                const qsizetype from = i;
                while (i < n && !isSpace(text[i]) && !QStringView(u"=/<>\"'").contains(text[i])) ++i;
                const QStringView name = text.sliced(from, i - from);
                if (names == 0) textElement = name == QLatin1String("w:t") || name == QLatin1String("w:instrText");
                if (++names > kMaxAttributes + 1)   // the element's name, then its attributes
                    Fail(QStringLiteral("The document part %1 has an element of more than %2 attributes and is not read.")
                             .arg(part).arg(kMaxAttributes));
                if (names > 1 && (name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:")))
                    && inScope + ++declarations > kMaxNamespacesInScope)
                    Fail(QStringLiteral("The document part %1 declares more than %2 namespaces around one element and is not read.")
                             .arg(part).arg(kMaxNamespacesInScope));
                continue;
            }
            ++i;
        }
        if (names > 1) ++attributed, attributes += names - 1;
        if (closed && !empty) {
            if (scope.size() >= size_t(kMaxElementDepth)) return reckoned();
            scope.push_back(declarations), inScope += declarations;
            inText = textElement;
        }
    }
    countText(n);
    return reckoned();
}

namespace {
// A text element ("w:t", "w:instrText") that holds only white space, such as a typed single blank: Qt
// 6.4's DOM drops such a text, and it is put back into the tree after the parse. The text elements of a
// kind are counted in document order, as the tree lists them.
struct BlankText {
    bool instruction = false;   // a "w:instrText", else a "w:t"
    qsizetype index = 0;        // among the elements of its kind
    QString text;
};

// A document part never declares a document type (one that does may define entities that expand without
// end), and nests its elements a few dozen levels deep (building the tree of one nested hundreds of
// thousands deep takes minutes, and writing it out again recurses once per level). Both are checked as
// the part is read, whatever its encoding, before the tree is built; the reader stops at the first
// element too deep or the document type. The check reads the part as a word processor does, by the rules
// of XML with namespaces (a prefix used must be declared), and whatever it cannot read is refused here:
// every part that passes is well-formed, so the tree's parser after it (which keeps the prefixes in the
// names) reads the very elements the check counted. On the way it finds the text elements whose content
// is white space alone (no element, comment or CDATA section in it), which the tree drops.
std::vector<BlankText> CheckXmlShape(const QByteArray& xml, const QString& part)
{
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(true);
    int depth = 0;
    qsizetype texts = 0, instructions = 0;
    std::vector<BlankText> blanks;
    std::optional<BlankText> open;   // the text element just started, while it holds white space alone
    auto blank = [](QStringView t) {
        return std::all_of(t.begin(), t.end(), [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            Fail(QStringLiteral("The document part %1 declares a document type and is not read.").arg(part));
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxElementDepth)
                Fail(QStringLiteral("The document part %1 nests its elements more than %2 levels deep and is not read.")
                         .arg(part).arg(kMaxElementDepth));
            open.reset();
            if (reader.qualifiedName() == QLatin1String("w:t")) open = BlankText{false, texts++, {}};
            else if (reader.qualifiedName() == QLatin1String("w:instrText")) open = BlankText{true, instructions++, {}};
            break;
        case QXmlStreamReader::Characters:
            if (open && !reader.isCDATA() && blank(reader.text())) open->text += reader.text();
            else open.reset();
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (open && !open->text.isEmpty()) blanks.push_back(std::move(*open));
            open.reset();
            break;
        default:
            open.reset();
            break;
        }
    }
    if (reader.hasError()) FailNotXml(part, reader.lineNumber(), reader.errorString());
    return blanks;
}

// The blank texts the tree dropped, put back: the tree's text elements are walked in document order, as
// the check found them.
void RestoreBlankTexts(QDomDocument& doc, const std::vector<BlankText>& blanks)
{
    qsizetype texts = 0, instructions = 0;
    size_t next = 0;   // the blank text to put back next
    for (QDomNode n = doc.documentElement(); !n.isNull() && next < blanks.size();) {
        if (n.isElement()) {
            const QString tag = n.nodeName();
            const bool text = tag == QLatin1String("w:t"), instruction = tag == QLatin1String("w:instrText");
            if (text || instruction) {
                const qsizetype index = text ? texts++ : instructions++;
                const BlankText& b = blanks[next];
                if (b.instruction == instruction && b.index == index) {
                    if (!n.hasChildNodes()) n.appendChild(doc.createTextNode(b.text));
                    ++next;
                }
            }
        }
        if (n.hasChildNodes()) {
            n = n.firstChild();
            continue;
        }
        while (!n.isNull() && n.nextSibling().isNull()) n = n.parentNode();
        if (!n.isNull()) n = n.nextSibling();
    }
}

} // namespace

// Every XML part the document edits goes through here, and takes its share of the document's memory
// (`memory`, counted up when the part is read). `scan`, when given, reads the part's text first.
QDomDocument ParseXml(const QByteArray& data, const QString& part, qint64& memory, const std::function<void(QStringView)>& scan)
{
    if (data.size() > DocxDocument::kMaxMarkupBytes)
        Fail(QStringLiteral("The document part %1 is larger than %2 MB, far larger than a template's parts, and is not read.")
                 .arg(part).arg(DocxDocument::kMaxMarkupBytes / kMb));
    QString text = ReadPartText(data, part);
    const qint64 tree = CheckMarkupCounts(text, part);
    if (memory + tree > DocxDocument::kMaxMemoryBytes)
        Fail(QStringLiteral("The document part %1 holds more than a template may: with the rest of the document it would take "
                            "more than %2 MB of memory to fill in, and it is not read.")
                 .arg(part).arg(DocxDocument::kMaxMemoryBytes / kMb));
    if (scan) scan(text);
    const QByteArray xml = text.toUtf8();
    text = QString();
    const std::vector<BlankText> blanks = CheckXmlShape(xml, part);
    QDomDocument doc;
    QString message;
    int line = 0;
    if (!doc.setContent(xml, false, &message, &line)) FailNotXml(part, line, message);
    RestoreBlankTexts(doc, blanks);
    memory += tree;
    return doc;
}



// The memory a node of a tree takes with all it holds, reckoned as CheckMarkupCounts reckons markup.
qint64 TreeMemoryOf(const QDomNode& root)
{
    qint64 bytes = 0;
    for (QDomNode n = root; !n.isNull();) {
        if (n.isElement()) {
            const int attributes = n.attributes().count();
            bytes += kTreeElementBytes + (attributes > 0 ? kTreeAttributeTableBytes + attributes * kTreeAttributeBytes : 0);
        } else {
            bytes += kTreeTextBytes + kTreeCharacterBytes * n.nodeValue().size();
        }
        // The next node in document order inside `root`.
        if (n.hasChildNodes()) {
            n = n.firstChild();
            continue;
        }
        while (n != root && n.nextSibling().isNull()) n = n.parentNode();
        n = n == root ? QDomNode() : n.nextSibling();
    }
    return bytes;
}

// ---- Looking around in a tree.

QList<QDomElement> ChildElements(const QDomElement& parent, const QString& tag)
{
    QList<QDomElement> list;
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag)) list << e;
    return list;
}

QDomElement Ancestor(const QDomNode& node, const QString& tag)
{
    for (QDomNode n = node.parentNode(); !n.isNull(); n = n.parentNode())
        if (n.toElement().tagName() == tag) return n.toElement();
    return {};
}

bool Contains(const QDomNode& outer, const QDomNode& inner)
{
    for (QDomNode n = inner; !n.isNull(); n = n.parentNode())
        if (n == outer) return true;
    return false;
}

bool InDocument(const QDomNode& node)
{
    QDomNode n = node;
    while (!n.parentNode().isNull()) n = n.parentNode();
    return n.isDocument();
}

bool HoldsParagraphs(const QString& tag)
{
    static const QStringList tags = {QStringLiteral("w:body"), QStringLiteral("w:tc"), QStringLiteral("w:sdtContent"),
                                     QStringLiteral("w:customXml"), QStringLiteral("w:txbxContent"),
                                     QStringLiteral("w:hdr"), QStringLiteral("w:ftr")};
    return tags.contains(tag);
}

QDomElement EnclosingParagraph(const QDomNode& node)
{
    for (QDomNode n = node.parentNode(); !n.isNull(); n = n.parentNode()) {
        const QString tag = n.toElement().tagName();
        if (tag == QLatin1String("w:p")) return n.toElement();
        if (tag == QLatin1String("w:body") || tag == QLatin1String("w:tc") || tag == QLatin1String("w:txbxContent")) break;
    }
    return {};
}

// A table has at most 63 columns: a larger number is not believed.
int CellSpan(const QDomElement& tc)
{
    const int span = tc.firstChildElement(QStringLiteral("w:tcPr")).firstChildElement(QStringLiteral("w:gridSpan"))
                         .attribute(QStringLiteral("w:val")).toInt();
    return std::clamp(span, 1, 63);
}

int GridBefore(const QDomElement& tr)
{
    return std::clamp(tr.firstChildElement(QStringLiteral("w:trPr")).firstChildElement(QStringLiteral("w:gridBefore"))
                          .attribute(QStringLiteral("w:val")).toInt(),
                      0, 63);
}

int GridColumnOf(const QDomElement& tc)
{
    const QDomElement tr = tc.parentNode().toElement();
    int g = GridBefore(tr);
    for (const QDomElement& cell : ChildElements(tr, QStringLiteral("w:tc"))) {
        if (cell == tc) return g;
        g += CellSpan(cell);
    }
    return -1;
}

// ---- Rows a report repeats.

QString RowRun::name(int index, int slot) const
{
    return ExpandBookmarkPattern(pattern, firstRow + index, marks[size_t(slot)].column);
}

int RowRun::slotOf(const QDomElement& start) const
{
    for (size_t s = 0; s < marks.size(); ++s)
        if (marks[s].start == start) return int(s);
    return -1;
}

bool RowRun::slotStands(int slot) const { return Contains(row, marks[size_t(slot)].start); }

// ---- The main part.

QDomNode MainTree::insertBefore(QDomNode parent, const QDomNode& node, const QDomNode& before)
{
    // A node of the tree moved to another place keeps its bookmarks in the index.
    const bool fresh = !InDocument(node);
    const QDomNode placed = before.isNull() ? parent.appendChild(node) : parent.insertBefore(node, before);
    if (fresh && parent.ownerDocument() == doc && InDocument(parent)) added(placed);
    return placed;
}

QDomNode MainTree::insertAfter(QDomNode parent, const QDomNode& node, const QDomNode& after)
{
    const bool fresh = !InDocument(node);
    const QDomNode placed = parent.insertAfter(node, after);
    if (fresh && parent.ownerDocument() == doc && InDocument(parent)) added(placed);
    return placed;
}

void MainTree::remove(const QDomNode& node)
{
    QDomNode parent = node.parentNode();
    if (parent.isNull()) return;
    const bool inTree = parent.ownerDocument() == doc && InDocument(node);
    parent.removeChild(node);
    if (inTree) removed(node);
}

MainTree::Bookmark MainTree::bookmark(const QString& name)
{
    Bookmark b = find(name);
    if ((!b.start.isNull() && !InDocument(b.start)) || (!b.end.isNull() && !InDocument(b.end))) {
        indexed = false;
        b = find(name);
    }
    if (!b.start.isNull()) return b;
    const RowMark m = findInRuns(name);
    if (m.isNull()) return b;
    ++work.nodesVisited;
    const RowSlot& slot = m.run->marks[size_t(m.slot)];
    b.start = slot.start;
    b.end = slot.end;
    b.endAfterStart = slot.place == RowSlot::Place::Replacing;
    b.row = m;
    return b;
}

RowMark MainTree::findInRuns(const QString& name)
{
    for (RowRun* run : liveRuns()) {
        const QRegularExpressionMatch m = run->names.match(name);
        if (!m.hasMatch()) continue;
        const int index = m.captured(QStringLiteral("r")).toInt() - run->firstRow;
        const int column = m.captured(QStringLiteral("c")).toInt();
        if (index < run->from || index >= run->to || run->removed(index)) continue;
        for (size_t s = 0; s < run->marks.size(); ++s)
            if (run->marks[s].column == column && run->slotStands(int(s))
                && run->name(index, int(s)).compare(name, Qt::CaseInsensitive) == 0)
                return {run, index, int(s)};
    }
    return {};
}

QStringList MainTree::bookmarkNames(const QDomNode& root)
{
    QStringList names;
    for (QDomNode n = root; !n.isNull();) {
        bool skip = false;
        if (n.isElement()) {
            const QDomElement e = n.toElement();
            if (e.tagName() == QLatin1String("w:bookmarkStart")) {
                names << e.attribute(QStringLiteral("w:name"));
            } else if (RowRun* run = e.tagName() == QLatin1String("w:tr") ? runOf(e) : nullptr) {
                for (int i = run->from; i < run->to; ++i)
                    if (!run->removed(i))
                        for (int s = 0; s < int(run->marks.size()); ++s)
                            if (run->slotStands(s)) names << run->name(i, s);
                skip = true;
            }
        }
        if (!skip && n.hasChildNodes()) {
            n = n.firstChild();
            continue;
        }
        while (n != root && n.nextSibling().isNull()) n = n.parentNode();
        n = n == root ? QDomNode() : n.nextSibling();
    }
    return names;
}

RowRun* MainTree::runOf(const QDomElement& tr)
{
    for (const auto& run : runs)
        if (run->row == tr) return InDocument(tr) ? run.get() : nullptr;
    return nullptr;
}

RowRun* MainTree::addRun(std::unique_ptr<RowRun> run)
{
    // Runs whose rows left the document go first.
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const auto& r) { return !InDocument(r->row); }), runs.end());
    runs.push_back(std::move(run));
    return runs.back().get();
}

void MainTree::dropRun(RowRun* run)
{
    runs.erase(std::remove_if(runs.begin(), runs.end(), [run](const auto& r) { return r.get() == run; }), runs.end());
}

std::vector<RowRun*> MainTree::liveRuns()
{
    std::vector<RowRun*> live;
    for (const auto& run : runs)
        if (InDocument(run->row)) live.push_back(run.get());
    return live;
}

bool MainTree::isStandingRow(const QDomNode& node) const
{
    if (runs.empty() || node.nodeName() != QLatin1String("w:tr")) return false;
    for (const auto& run : runs)
        if (run->row == node) return true;
    return false;
}

QString MainTree::keyOf(const QDomElement& e, bool start)
{
    return start ? e.attribute(QStringLiteral("w:name")).toLower() : e.attribute(QStringLiteral("w:id"));
}

// Calls `f` with each bookmark start and end in `root` and below, in document order, while it answers true.
// The bookmarks of a repeated rows' standing row are not the tree's: they are passed over. The walks over
// what an edit puts in or takes out cost what the edit does, and are not `counted` in the work.
template <typename F>
void MainTree::visitMarks(const QDomNode& root, F f, bool counted)
{
    for (QDomNode n = root; !n.isNull();) {
        if (counted) ++work.nodesVisited;
        bool skip = false;
        if (n.isElement()) {
            const QString tag = n.nodeName();
            const bool start = tag == QLatin1String("w:bookmarkStart");
            if ((start || tag == QLatin1String("w:bookmarkEnd")) && !f(n.toElement(), start)) return;
            skip = isStandingRow(n);
        }
        if (!skip && n.hasChildNodes()) {
            n = n.firstChild();
            continue;
        }
        while (n != root && n.nextSibling().isNull()) n = n.parentNode();
        n = n == root ? QDomNode() : n.nextSibling();
    }
}

// The index holds the main part's bookmarks: their starts by name (lower case, the first of a name in the
// document) and their ends by id (the first of an id), each with its place in the document's order when it
// was found. No edit moves what it keeps before or after another, so a start and its end keep their order.
// The index is built once, in one walk through the document, and kept right as bookmarks come and go with
// what holds them (the edits above). It is built anew at the next look-up where that cannot tell which of
// two bookmarks of one name comes first, and where an element found has left the document.
MainTree::Bookmark MainTree::find(const QString& name)
{
    indexBookmarks();
    const auto s = starts.constFind(name.toLower());
    if (s == starts.cend()) return {};
    const auto e = ends.constFind(s->element.attribute(QStringLiteral("w:id")));
    if (e == ends.cend()) return {s->element, {}, false, {}};
    return {s->element, e->element, e->order > s->order, {}};
}

void MainTree::indexBookmarks()
{
    if (indexed) return;
    ++work.bookmarkIndexBuilds;
    starts.clear();
    ends.clear();
    sharedNames.clear();
    sharedIds.clear();
    nextOrder = 0;
    visitMarks(doc.documentElement(), [this](const QDomElement& e, bool start) {
        QHash<QString, Mark>& table = start ? starts : ends;
        const QString key = keyOf(e, start);
        if (table.contains(key)) (start ? sharedNames : sharedIds).insert(key);
        else table.insert(key, {e, nextOrder++});
        return true;
    }, true);
    indexed = true;
}

void MainTree::added(const QDomNode& root)
{
    if (!indexed) return;
    visitMarks(root, [this](const QDomElement& e, bool start) {
        QHash<QString, Mark>& table = start ? starts : ends;
        const QString key = keyOf(e, start);
        // One of a name or id the index holds already: which of them comes first is found anew.
        if (table.contains(key)) indexed = false;
        else table.insert(key, {e, nextOrder++});
        return indexed;
    }, false);
}

void MainTree::removed(const QDomNode& root)
{
    if (!indexed) return;
    visitMarks(root, [this](const QDomElement& e, bool start) {
        QHash<QString, Mark>& table = start ? starts : ends;
        const QString key = keyOf(e, start);
        const auto it = table.find(key);
        if (it == table.end() || it->element != e) return true;
        // Another of that name or id may stand further on: it is found anew.
        if ((start ? sharedNames : sharedIds).contains(key)) indexed = false;
        else table.erase(it);
        return indexed;
    }, false);
}

} // namespace docx
