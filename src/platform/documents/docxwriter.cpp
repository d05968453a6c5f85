// Writing a tree out, as Qt's DOM writes it unindented (in time proportional to what it writes: the DOM's
// own escapes each character by replacing it in place, which takes seconds for a text of a megabyte of
// "&"), in chunks, with the rows a report repeats expanded.
#include "platform/documents/docxwriter.h"

#include "platform/documents/docxtree.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace docx {

void AppendEscaped(QByteArray& out, QStringView s, bool attribute)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        const char* ref = nullptr;
        if (c == u'<') ref = "&lt;";
        else if (c == u'&') ref = "&amp;";
        else if (c == u'>' && i >= 2 && s[i - 1] == u']' && s[i - 2] == u']') ref = "&gt;";
        else if (c == u'\r') ref = "&#xd;";
        else if (attribute && c == u'"') ref = "&quot;";
        else if (attribute && c == u'\t') ref = "&#x9;";
        else if (attribute && c == u'\n') ref = "&#xa;";
        if (!ref) continue;
        out += s.sliced(from, i - from).toUtf8();
        out += ref;
        from = i + 1;
    }
    out += s.sliced(from).toUtf8();
}

namespace {

// An element's attributes in the order of their names: Qt's DOM keeps them in a hash, whose order follows
// the hash seed and the history of the element, so two trees of the same markup would otherwise be written
// with their attributes in different orders.
std::vector<QDomNode> OrderedAttributes(const QDomNode& n)
{
    const QDomNamedNodeMap map = n.attributes();
    std::vector<QDomNode> ordered;
    ordered.reserve(size_t(map.count()));
    for (int i = 0; i < map.count(); ++i) ordered.push_back(map.item(i));
    std::sort(ordered.begin(), ordered.end(),
              [](const QDomNode& a, const QDomNode& b) { return a.nodeName() < b.nodeName(); });
    return ordered;
}

// A repeated row as markup: fixed bytes, and what each row puts between them (its bookmarks' ids and names,
// and its texts).
struct RowStep {
    enum class Kind { Bytes, Mark, Typed } kind = Kind::Bytes;
    QByteArray bytes;   // Bytes: the markup; Mark: what follows the attributes ("/>" or ">")
    int slot = -1;      // Mark, Typed
    QByteArray tag;     // Mark: the element's name
    // Mark: the attributes in order: the name and, for a fixed value, the escaped value; `which` 1 for the
    // id, 2 for the bookmark's name (the row's own), 0 for a fixed value.
    struct Attribute {
        QByteArray name, value;
        int which = 0;
    };
    std::vector<Attribute> attributes;
};

class TreeWriter {
public:
    TreeWriter(MainTree* rows, const std::function<void(const QByteArray&)>& write, qsizetype chunk)
        : mRows(rows), mWrite(write), mChunk(chunk)
    {
    }

    void document(const QDomDocument& doc)
    {
        // A part without a declaration gets one, as the tree writes a declaration it has read (a report read
        // again is written the same).
        const QDomNode first = doc.firstChild();
        if (!(first.isProcessingInstruction() && first.nodeName() == QLatin1String("xml")))
            mOut += "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n";
        for (QDomNode n = first; !n.isNull(); n = n.nextSibling()) node(n);
        if (!mOut.isEmpty()) mWrite(mOut);
        mOut.clear();
    }

private:
    void spill()
    {
        if (mOut.size() < mChunk) return;
        mWrite(mOut);
        mOut.truncate(0);
    }

    void node(const QDomNode& n)
    {
        // A comment or processing instruction ends its line, but for a comment before a text.
        switch (n.nodeType()) {
        case QDomNode::ElementNode: {
            if (mRows && n.nodeName() == QLatin1String("w:tr"))
                if (RowRun* run = mRows->runOf(n.toElement())) {
                    rows(*run);
                    return;
                }
            element(mOut, n, [this](const QDomNode& c) { node(c); });
            spill();
            break;
        }
        default:
            leaf(mOut, n);
            break;
        }
    }

    // An element: its tag with its attributes, what `child` writes of each of its children, its end tag.
    template <typename Child>
    static void element(QByteArray& out, const QDomNode& n, Child child)
    {
        const QByteArray name = n.nodeName().toUtf8();
        out += '<';
        out += name;
        attributes(out, n);
        if (!n.hasChildNodes()) {
            out += "/>";
            return;
        }
        out += '>';
        for (QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling()) child(c);
        out += "</";
        out += name;
        out += '>';
    }

    static void attributes(QByteArray& out, const QDomNode& n)
    {
        for (const QDomNode& a : OrderedAttributes(n)) {
            out += ' ';
            out += a.nodeName().toUtf8();
            out += "=\"";
            AppendEscaped(out, a.nodeValue(), true);
            out += '"';
        }
    }

    // Every node but an element.
    static void leaf(QByteArray& out, const QDomNode& n)
    {
        const QDomNode next = n.nextSibling();
        const bool textNext = next.isText() || next.isCDATASection();
        switch (n.nodeType()) {
        case QDomNode::TextNode:
            AppendEscaped(out, n.nodeValue(), false);
            break;
        case QDomNode::CDATASectionNode:
            out += "<![CDATA[";
            out += n.nodeValue().toUtf8();
            out += "]]>";
            break;
        case QDomNode::CommentNode:
            out += "<!--";
            out += n.nodeValue().toUtf8();
            if (n.nodeValue().endsWith(u'-')) out += ' ';
            out += "-->";
            if (!textNext) out += '\n';
            break;
        case QDomNode::ProcessingInstructionNode:
            out += "<?";
            out += n.nodeName().toUtf8();
            out += ' ';
            out += n.nodeValue().toUtf8();
            out += "?>\n";
            break;
        case QDomNode::EntityReferenceNode:
            out += '&';
            out += n.nodeName().toUtf8();
            out += ';';
            break;
        default:
            // A document has no other nodes: its type is refused, and so are entities and notations with it.
            break;
        }
    }

    // ---- Repeated rows.

    // The standing row as steps: its markup, cut where a row's own ids, names and texts go.
    static std::vector<RowStep> compile(const RowRun& run)
    {
        std::vector<RowStep> steps;
        QByteArray bytes;
        auto cut = [&] {
            if (!bytes.isEmpty()) steps.push_back({RowStep::Kind::Bytes, bytes, -1, {}, {}});
            bytes.clear();
        };
        auto typed = [&](int slot) {
            cut();
            steps.push_back({RowStep::Kind::Typed, {}, slot, {}, {}});
        };
        std::function<void(const QDomNode&)> walk = [&](const QDomNode& n) {
            if (!n.isElement()) {
                leaf(bytes, n);
                return;
            }
            const QDomElement e = n.toElement();
            int startOf = -1, endOf = -1;
            for (size_t s = 0; s < run.marks.size(); ++s) {
                if (run.marks[s].start == e) startOf = int(s);
                if (run.marks[s].end == e) endOf = int(s);
            }
            const int slot = startOf >= 0 ? startOf : endOf;
            if (slot < 0) {
                element(bytes, e, walk);
                return;
            }
            const RowSlot::Place place = run.marks[size_t(slot)].place;
            if (endOf >= 0 && startOf < 0 && place == RowSlot::Place::Replacing) typed(slot);
            cut();
            RowStep mark{RowStep::Kind::Mark, {}, slot, e.nodeName().toUtf8(), {}};
            for (const QDomNode& a : OrderedAttributes(e)) {
                RowStep::Attribute attribute{a.nodeName().toUtf8(), {}, 0};
                if (a.nodeName() == QLatin1String("w:id")) attribute.which = 1;
                else if (startOf >= 0 && a.nodeName() == QLatin1String("w:name")) attribute.which = 2;
                else AppendEscaped(attribute.value, a.nodeValue(), true);
                mark.attributes.push_back(attribute);
            }
            mark.bytes = e.hasChildNodes() ? QByteArrayLiteral(">") : QByteArrayLiteral("/>");
            steps.push_back(mark);
            if (e.hasChildNodes()) {
                for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling()) walk(c);
                bytes += "</";
                bytes += e.nodeName().toUtf8();
                bytes += '>';
            }
            if (startOf >= 0 && place == RowSlot::Place::After) typed(slot);
        };
        walk(run.row);
        cut();
        return steps;
    }

    // What typing `text` at a bookmark of a row adds: a run for each piece between tabs, a run of a tab for
    // each tab, as DocxDocument::typeText types a text of one line.
    static void typedRuns(QByteArray& out, const QString& text, const QByteArray& runProperties)
    {
        qsizetype from = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != u'\t') continue;
            if (from > 0) {
                out += "<w:r>";
                out += runProperties;
                out += "<w:tab/></w:r>";
            }
            const QStringView piece = QStringView(text).sliced(from, i - from);
            from = i + 1;
            if (piece.isEmpty()) continue;
            // A reader folds white space unless told to keep it.
            auto foldable = [](QChar c) { return c == u' ' || c == u'\n' || c == u'\r'; };
            const bool keep = foldable(piece.front()) || foldable(piece.back()) || piece.contains(QLatin1String("  "));
            out += "<w:r>";
            out += runProperties;
            out += keep ? "<w:t xml:space=\"preserve\">" : "<w:t>";
            AppendEscaped(out, piece, false);
            out += "</w:t></w:r>";
        }
    }

    void rows(RowRun& run)
    {
        const std::vector<RowStep> steps = compile(run);
        const QByteArray runProperties =
            run.runSize > 0 ? QStringLiteral("<w:rPr><w:sz w:val=\"%1\"/><w:szCs w:val=\"%1\"/></w:rPr>").arg(run.runSize).toUtf8()
                            : QByteArray();
        for (int index = run.from; index < run.to; ++index) {
            if (run.removed(index)) continue;
            for (const RowStep& step : steps) {
                switch (step.kind) {
                case RowStep::Kind::Bytes:
                    mOut += step.bytes;
                    break;
                case RowStep::Kind::Typed:
                    typedRuns(mOut, run.text(index, step.slot), runProperties);
                    break;
                case RowStep::Kind::Mark:
                    mOut += '<';
                    mOut += step.tag;
                    for (const RowStep::Attribute& a : step.attributes) {
                        mOut += ' ';
                        mOut += a.name;
                        mOut += "=\"";
                        if (a.which == 1) mOut += QByteArray::number(run.id(index, step.slot));
                        else if (a.which == 2) AppendEscaped(mOut, run.name(index, step.slot), true);
                        else mOut += a.value;
                        mOut += '"';
                    }
                    mOut += step.bytes;
                    break;
                }
            }
            spill();
        }
    }

    MainTree* mRows;
    const std::function<void(const QByteArray&)>& mWrite;
    const qsizetype mChunk;
    QByteArray mOut;
};

} // namespace

void WriteTree(const QDomDocument& doc, MainTree* rows, const std::function<void(const QByteArray&)>& write, qsizetype chunk)
{
    TreeWriter(rows, write, chunk).document(doc);
}

QByteArray Serialize(const QDomDocument& doc, MainTree* rows)
{
    QByteArray xml;
    WriteTree(doc, rows, [&xml](const QByteArray& chunk) { xml += chunk; }, std::numeric_limits<qsizetype>::max());
    return xml;
}

} // namespace docx
