// Office Open XML word-processing documents: the package is read into memory, its XML parts are
// edited as DOM trees, and the whole package is written anew on save.
#include "platform/docx.h"

#include "platform/inputfile.h"
#include "platform/platformerror.h"
#include "platform/safefile.h"

#include <algorithm>

#include <QBuffer>
#include <QSet>
#include <QDomDocument>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <quazip/unzip.h>
#include <quazip/zip.h>

namespace {
const QString kNsW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kNsR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kNsWp = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
const QString kNsA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString kNsPic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
const QString kRelBase = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
const QString kMainPart = QStringLiteral("word/document.xml");
const QString kContentTypes = QStringLiteral("[Content_Types].xml");
constexpr qint64 kMaxPartSize = DocxDocument::kMaxPartBytes;
constexpr qint64 kMaxTotalSize = DocxDocument::kMaxPackageBytes;
constexpr int kMaxParts = DocxDocument::kMaxParts;
constexpr qint64 kMb = 1 << 20;
// Word processors nest a document's elements a few dozen levels (tables in tables, content controls).
constexpr int kMaxElementDepth = 256;
// Bookmark and picture ids of a template at or above this are not counted on from: a report adds far
// fewer than the ids left below the largest number.
constexpr qint64 kLargestCountedId = 0x7fffffff - (1 << 24);
constexpr double kEmuPerTwip = 635.0;
constexpr double kTextWidthTwips = 9360; // 6.5 inch: Letter with 1 inch margins

[[noreturn]] void Fail(const QString& text) { throw PlatformError(kDocumentError, text); }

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

// What a part's tree takes, in bytes, as Qt's DOM builds it: each element, and for one with attributes the
// table of its attributes (a table of 48 entries from its first attribute on, whatever their number), each
// attribute, each text, comment, CDATA section or processing instruction, and each character (once in the
// tree; the part's text while it is read is counted with it).
constexpr qint64 kTreeElementBytes = 300;
constexpr qint64 kTreeAttributeTableBytes = 1700;
constexpr qint64 kTreeAttributeBytes = 500;
constexpr qint64 kTreeTextBytes = 250;
constexpr qint64 kTreeCharacterBytes = 4;
// A text element holding white space alone: its text, which the tree drops and the reader puts back, and
// the note of it the reader keeps meanwhile.
constexpr qint64 kTreeBlankBytes = 400;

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

// Every XML part the document edits goes through here, and takes its share of the document's memory
// (`memory`, counted up when the part is read). `scan`, when given, reads the part's text first.
QDomDocument ParseXml(const QByteArray& data, const QString& part, qint64& memory,
                      const std::function<void(QStringView)>& scan = {})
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

// ---- Writing a tree out, as Qt's DOM writes it unindented (in time proportional to what it writes:
// the DOM's own escapes each character by replacing it in place, which takes seconds for a text of a
// megabyte of "&").

// `s` in UTF-8 with the characters markup may not hold as they are written as references: "<" and "&",
// ">" after "]]"; in a text CR, in an attribute's value also the quote, tab and line ends.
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

void AppendNode(QByteArray& out, const QDomNode& node)
{
    // A comment or processing instruction ends its line, but for a comment before a text.
    const QDomNode next = node.nextSibling();
    const bool textNext = next.isText() || next.isCDATASection();
    switch (node.nodeType()) {
    case QDomNode::ElementNode: {
        const QString name = node.nodeName();
        out += '<';
        out += name.toUtf8();
        const QDomNamedNodeMap attributes = node.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomNode a = attributes.item(i);
            out += ' ';
            out += a.nodeName().toUtf8();
            out += "=\"";
            AppendEscaped(out, a.nodeValue(), true);
            out += '"';
        }
        if (!node.hasChildNodes()) {
            out += "/>";
            break;
        }
        out += '>';
        for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling()) AppendNode(out, c);
        out += "</";
        out += name.toUtf8();
        out += '>';
        break;
    }
    case QDomNode::TextNode:
        AppendEscaped(out, node.nodeValue(), false);
        break;
    case QDomNode::CDATASectionNode:
        out += "<![CDATA[";
        out += node.nodeValue().toUtf8();
        out += "]]>";
        break;
    case QDomNode::CommentNode:
        out += "<!--";
        out += node.nodeValue().toUtf8();
        if (node.nodeValue().endsWith(u'-')) out += ' ';
        out += "-->";
        if (!textNext) out += '\n';
        break;
    case QDomNode::ProcessingInstructionNode:
        out += "<?";
        out += node.nodeName().toUtf8();
        out += ' ';
        out += node.nodeValue().toUtf8();
        out += "?>\n";
        break;
    case QDomNode::EntityReferenceNode:
        out += '&';
        out += node.nodeName().toUtf8();
        out += ';';
        break;
    default:
        // A document has no other nodes: its type is refused, and so are entities and notations with it.
        break;
    }
}

QByteArray Serialize(const QDomDocument& doc)
{
    QByteArray xml;
    for (QDomNode n = doc.firstChild(); !n.isNull(); n = n.nextSibling()) AppendNode(xml, n);
    // A part without a declaration gets one, as the tree writes a declaration it has read (a report read
    // again is written the same).
    if (!xml.startsWith("<?xml ")) xml.prepend("<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n");
    return xml;
}

QByteArray EmptyContentTypes()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "</Types>");
}

QByteArray EmptyPackageRels()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
        "</Relationships>");
}

QByteArray EmptyDocumentRels()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "</Relationships>");
}

QByteArray EmptyDocument()
{
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"%1\" xmlns:r=\"%2\" xmlns:wp=\"%3\" xmlns:a=\"%4\" xmlns:pic=\"%5\">"
        "<w:body><w:p/>"
        "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
        "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>"
        "</w:sectPr></w:body></w:document>")
        .arg(kNsW, kNsR, kNsWp, kNsA, kNsPic).toUtf8();
}

QByteArray EmptyStyles()
{
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:styles xmlns:w=\"%1\">"
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
        "<w:sz w:val=\"20\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:jc w:val=\"center\"/><w:spacing w:after=\"240\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:keepNext/><w:spacing w:before=\"240\" w:after=\"120\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"24\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Field\"><w:name w:val=\"Field\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"2880\"/></w:tabs><w:ind w:left=\"2880\" w:hanging=\"2880\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:keepNext/><w:spacing w:before=\"120\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"TableText\"><w:name w:val=\"Table Text\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr><w:rPr><w:sz w:val=\"16\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"TableHead\"><w:name w:val=\"Table Heading\"/><w:basedOn w:val=\"TableText\"/>"
        "<w:pPr><w:keepNext/></w:pPr><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:tblPr><w:tblBorders>"
        "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/><w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
        "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/><w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
        "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/><w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
        "</w:tblBorders></w:tblPr></w:style>"
        "</w:styles>").arg(kNsW).toUtf8();
}

// The elements of a tag in a document or below an element, in document order.
template <typename Node>
QList<QDomElement> Elements(const Node& node, const QString& tag)
{
    QList<QDomElement> list;
    const QDomNodeList nodes = node.elementsByTagName(tag);
    for (int i = 0; i < nodes.size(); ++i) list << nodes.at(i).toElement();
    return list;
}

// A name a part may have in a package: a path inside it, "/" between its folders. Never one that a copy
// of the package (a report written from a template) would carry to the place of another file: a "." or
// ".." folder, a leading "/", a drive, a backslash or an empty folder name. A name ending in "/" is a
// folder entry some archivers add.
bool IsPartName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter()) return false;
    const QStringList folders = name.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QString& f = folders.at(i);
        if (f == QLatin1String(".") || f == QLatin1String("..") || (f.isEmpty() && i + 1 < folders.size())) return false;
    }
    return true;
}

// Names of parts are short ("word/media/image12.png"); one of thousands of bytes is no template's.
constexpr int kMaxPartNameLength = 255;

// The characters of code page 437's bytes 0x80 to 0xFF: the character set of a name the archive does not
// mark as UTF-8 (its first half is ASCII).
constexpr char16_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// A part's name from the bytes of its archive header: UTF-8 where the archive marks it so (general purpose
// bit 11), else code page 437, as archives are written. Nothing when the bytes are no UTF-8 text though
// marked so.
std::optional<QString> DecodePartName(const QByteArray& bytes, bool utf8)
{
    if (utf8) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString name = decoder.decode(bytes);
        if (decoder.hasError()) return std::nullopt;
        return name;
    }
    QString name(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        name[i] = QChar(b < 0x80 ? char16_t(b) : kCodePage437High[b - 0x80]);
    }
    return name;
}

// The bytes of a name as a message shows them: ASCII as it is, every other byte as "\xNN".
QString ShownBytes(const QByteArray& bytes)
{
    QString shown;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        shown += b >= 0x20 && b < 0x7f ? QString(QChar(b)) : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return shown;
}

// What is wrong with a part name as the archive writer writes it (UTF-8, whole), or empty when nothing is:
// a length past the bound (`bytes`, the length in the archive), a control character.
QString PartNameWriteProblem(const QString& name, qint64 bytes)
{
    if (bytes > kMaxPartNameLength)
        return QStringLiteral("one of its parts has a name %1 bytes long (\"%2...\"), and %3 is the most a name takes")
            .arg(bytes).arg(name.left(40)).arg(kMaxPartNameLength);
    QString shown;
    bool control = false;
    for (const QChar c : name) {
        control = control || c.category() == QChar::Other_Control;
        shown += c.category() == QChar::Other_Control ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')) : QString(c);
    }
    if (control) return QStringLiteral("one of its parts is named \"%1\", which holds a control character").arg(shown);
    return {};
}

// The relationships part of a part: word/document.xml -> word/_rels/document.xml.rels.
QString RelsPartOf(const QString& part)
{
    const int slash = int(part.lastIndexOf(QLatin1Char('/')));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QString FolderOf(const QString& part)
{
    const int slash = int(part.lastIndexOf(QLatin1Char('/')));
    return part.left(slash + 1);
}

// The name the package holds a part under (compared without regard to case, as the format compares
// part names), else `name`.
QString HeldName(const QMap<QString, QByteArray>& parts, const QString& name)
{
    if (parts.contains(name)) return name;
    for (auto it = parts.keyBegin(); it != parts.keyEnd(); ++it)
        if (it->compare(name, Qt::CaseInsensitive) == 0) return *it;
    return name;
}

// Whether the package holds a part of this name or of one the format takes for it.
bool HoldsPart(const QMap<QString, QByteArray>& parts, const QString& name) { return parts.contains(HeldName(parts, name)); }

// The part a relationship of `source` names by `target`: read from the source's folder ("." and ".."
// folders resolved), from the package's root when it starts with "/". Empty when it leads out of the package.
QString TargetPart(const QString& source, const QString& target)
{
    QStringList path = target.startsWith(QLatin1Char('/')) ? QStringList() : FolderOf(source).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& f : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (f == QLatin1String("..")) {
            if (path.isEmpty()) return {};
            path.removeLast();
        } else if (f != QLatin1String(".")) {
            path << f;
        }
    }
    return path.join(QLatin1Char('/'));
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
} // namespace

struct DocxDocument::State {
    QMap<QString, QDomDocument> xml; // parsed parts being edited
    QString story = kMainPart;      // the part typing goes to
    QDomElement para;                // insertion point: paragraph ...
    QDomElement container;           // ... the element in it that holds the runs (the paragraph itself, a
                                     // hyperlink, a content control's content) ...
    QDomNode before;                 // ... and the node typed text goes before (null: container end)
    int nextId = 1000;               // bookmark and drawing ids
    qint64 memory = 0;               // what the parts and the trees take (see kMaxMemoryBytes)
    qint64 rowsAdded = 0;            // what the table rows copied take (see kMaxFilledBytes)
    QHash<QString, bool> templatePacking;   // the template's parts: true where it held them uncompressed
    std::optional<QDomDocument> styles;   // the styles, read once for the tables' layout
    DocxDocument::Work work;

    // What a change of a tree adds to the document's memory, refused past its bound: a template small
    // enough to read may still hold what a report would multiply (formatting copied with every text
    // typed, cells given their widths).
    void grow(qint64 bytes)
    {
        if (memory + bytes > DocxDocument::kMaxMemoryBytes)
            Fail(QStringLiteral("Filling in the document would take more than %1 MB of memory: its template holds more than a "
                                "report needs.")
                     .arg(DocxDocument::kMaxMemoryBytes / kMb));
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
            Fail(QStringLiteral("Filling in the document would take more than %1 MB of memory with the table rows added to it.")
                     .arg(DocxDocument::kMaxFilledBytes / kMb));
    }
    // A copy of a tree's node with all it holds, its memory reckoned.
    QDomNode clone(const QDomNode& node)
    {
        grow(TreeMemoryOf(node));
        return node.cloneNode(true);
    }

    // The main part's bookmarks: their starts by name (lower case, the first of a name in the document) and
    // their ends by id (the first of an id), each with its place in the document's order when it was found.
    // No edit moves what it keeps before or after another, so a start and its end keep their order. The
    // index is built once, in one walk through the document, and kept right as bookmarks come (added) and
    // go with what holds them (removed). It is built anew at the next look-up where that cannot tell which of
    // two bookmarks of one name comes first, and where an element found has left the document (by a change
    // that did not say so). A name the index has not is not in the document.
    struct Bookmark {
        QDomElement start, end;
        bool endAfterStart = false;   // the end stands after the start (both found)
    };
    Bookmark bookmark(const QString& name)
    {
        Bookmark b = find(name);
        if ((!b.start.isNull() && !InDocument(b.start)) || (!b.end.isNull() && !InDocument(b.end))) {
            indexed = false;
            b = find(name);
        }
        return b;
    }
    QDomElement bookmarkStart(const QString& name) { return bookmark(name).start; }
    // Bookmarks in `root` (and below) that have come into the document.
    void added(const QDomNode& root)
    {
        if (!indexed) return;
        visitMarks(root, [this](const QDomElement& e, bool start) {
            QHash<QString, Mark>& table = start ? starts : ends;
            const QString key = keyOf(e, start);
            // One of a name or id the index holds already: which of them comes first is found anew.
            if (table.contains(key)) indexed = false;
            else table.insert(key, {e, nextOrder++});
            return indexed;
        });
    }
    // Bookmarks in `root` (and below) that have left the document with it.
    void removed(const QDomNode& root)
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
        });
    }

private:
    struct Mark {
        QDomElement element;
        qint64 order = 0;
    };
    static bool InDocument(const QDomNode& node)
    {
        QDomNode n = node;
        while (!n.parentNode().isNull()) n = n.parentNode();
        return n.isDocument();
    }
    static QString keyOf(const QDomElement& e, bool start)
    {
        return start ? e.attribute(QStringLiteral("w:name")).toLower() : e.attribute(QStringLiteral("w:id"));
    }
    // Calls `f` with each bookmark start and end in `root` and below, in document order, while it answers true.
    template <typename F>
    void visitMarks(const QDomNode& root, F f)
    {
        for (QDomNode n = root; !n.isNull();) {
            ++work.nodesVisited;
            if (n.isElement()) {
                const QString tag = n.nodeName();
                const bool start = tag == QLatin1String("w:bookmarkStart");
                if ((start || tag == QLatin1String("w:bookmarkEnd")) && !f(n.toElement(), start)) return;
            }
            if (n.hasChildNodes()) {
                n = n.firstChild();
                continue;
            }
            while (n != root && n.nextSibling().isNull()) n = n.parentNode();
            n = n == root ? QDomNode() : n.nextSibling();
        }
    }
    Bookmark find(const QString& name)
    {
        indexBookmarks();
        const auto s = starts.constFind(name.toLower());
        if (s == starts.cend()) return {};
        const auto e = ends.constFind(s->element.attribute(QStringLiteral("w:id")));
        if (e == ends.cend()) return {s->element, {}, false};
        return {s->element, e->element, e->order > s->order};
    }
    void indexBookmarks()
    {
        if (indexed) return;
        ++work.bookmarkIndexBuilds;
        starts.clear();
        ends.clear();
        sharedNames.clear();
        sharedIds.clear();
        nextOrder = 0;
        visitMarks(xml.value(kMainPart).documentElement(), [this](const QDomElement& e, bool start) {
            QHash<QString, Mark>& table = start ? starts : ends;
            const QString key = keyOf(e, start);
            if (table.contains(key)) (start ? sharedNames : sharedIds).insert(key);
            else table.insert(key, {e, nextOrder++});
            return true;
        });
        indexed = true;
    }
    QHash<QString, Mark> starts, ends;
    QSet<QString> sharedNames, sharedIds;   // names and ids of more than one bookmark
    qint64 nextOrder = 0;
    bool indexed = false;
};

DocxDocument::DocxDocument() = default;
DocxDocument::~DocxDocument() = default;

qint64 DocxDocument::treeMemory(QStringView xml) { return CheckMarkupCounts(xml, QStringLiteral("given")); }

bool DocxDocument::isOpen() const { return d != nullptr; }

void DocxDocument::requireOpen() const
{
    if (!d) Fail(QStringLiteral("No document is open."));
}

QByteArray DocxDocument::partData(const QString& name) const
{
    if (d && d->xml.contains(name)) return Serialize(d->xml.value(name));
    return mParts.value(name);
}

void DocxDocument::createNew()
{
    close();
    mParts.clear();
    mParts.insert(kContentTypes, EmptyContentTypes());
    mParts.insert(QStringLiteral("_rels/.rels"), EmptyPackageRels());
    mParts.insert(QStringLiteral("word/_rels/document.xml.rels"), EmptyDocumentRels());
    mParts.insert(kMainPart, EmptyDocument());
    mParts.insert(QStringLiteral("word/styles.xml"), EmptyStyles());
    d = std::make_unique<State>();
    for (const QByteArray& data : std::as_const(mParts)) d->memory += 2 * data.size();
    d->xml.insert(kMainPart, ParseXml(mParts.value(kMainPart), kMainPart, d->memory));
    seekMainDocument();
}

namespace {
// A template's parts as its archive holds them, checked: names, sizes and checksums. `packing` receives each
// part's name, and true where the archive holds it uncompressed or hardly compressed (by less than a tenth):
// such a part is written so again, as compressing it anew would only take time.
QMap<QString, QByteArray> ReadPackage(const QString& path, QHash<QString, bool>& packing)
{
    InputFileFault fault = InputFileFault::None;
    QString why;
    // Only a regular file (a FIFO would block the opening), read whole: the archive reader reads a damaged
    // archive's headers a few bytes at a time, which from memory costs nothing and from the file a system
    // call each.
    const std::optional<QByteArray> file = ReadInputFile(path, kMaxTotalSize, &fault, &why);
    if (fault == InputFileFault::TooLarge)
        Fail(QStringLiteral("The document %1 could not be read: it is larger than %2 MB, far larger than a template.")
                 .arg(path).arg(kMaxTotalSize / kMb));
    if (!file) Fail(QStringLiteral("The document %1 could not be opened: %2.").arg(path, why));
    auto unread = [&](const QString& reason) { Fail(QStringLiteral("The document %1 could not be read: %2.").arg(path, reason)); };
    QBuffer device;
    device.setData(*file);
    QuaZip zip(&device);
    if (!zip.open(QuaZip::mdUnzip)) unread(QStringLiteral("it is not a zip archive, as word-processing documents are"));
    if (zip.getEntriesCount() > kMaxParts) unread(QStringLiteral("it holds more than %1 parts").arg(kMaxParts));
    QMap<QString, QByteArray> parts;
    QSet<QString> names;   // without regard to case, as the package format compares part names
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (parts.size() >= kMaxParts) unread(QStringLiteral("it holds more than %1 parts").arg(kMaxParts));
        unz_file_info64 entry;
        if (unzGetCurrentFileInfo64(zip.getUnzFile(), &entry, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            unread(QStringLiteral("its archive directory is damaged"));
        // The name from its bytes, in the character set the archive gives it.
        QByteArray bytes(qsizetype(entry.size_filename), '\0');
        if (unzGetCurrentFileInfo64(zip.getUnzFile(), &entry, bytes.data(), uLong(bytes.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
            unread(QStringLiteral("its archive directory is damaged"));
        const std::optional<QString> decoded = DecodePartName(bytes, (entry.flag & UNZ_ENCODING_UTF8) != 0);
        if (!decoded)
            Fail(QStringLiteral("The document %1 is not read: one of its parts has a name that is no UTF-8 text, though the "
                                "archive says it is (\"%2\").")
                     .arg(path, ShownBytes(bytes)));
        const QString& name = *decoded;
        // Every part is written again into each report made from the template: a part's name must not
        // lead out of the package, and one name means one part, as the name is written.
        const QString problem = PartNameWriteProblem(name, bytes.size());
        if (!problem.isEmpty()) Fail(QStringLiteral("The document %1 is not read: %2.").arg(path, problem));
        if (!IsPartName(name))
            Fail(QStringLiteral("The document %1 is not read: one of its parts is named \"%2\", which is no name of a part "
                                "inside a document (a \"..\" or \"\\\" in it, a drive or a leading \"/\").")
                     .arg(path, name));
        if (names.contains(name.toLower()))
            Fail(QStringLiteral("The document %1 is not read: it holds two parts named \"%2\".").arg(path, name));
        names.insert(name.toLower());
        // The archive's directory gives the size and checksum (word processors leave those of the part's own
        // header at 0): what is unpacked must match both.
        const qint64 size = qint64(entry.uncompressed_size);
        if (size > kMaxPartSize) unread(QStringLiteral("its part %1 unpacks to more than %2 MB").arg(name).arg(kMaxPartSize / kMb));
        if (total + size > kMaxTotalSize) unread(QStringLiteral("its parts unpack to more than %1 MB in all").arg(kMaxTotalSize / kMb));
        if (entry.flag & 1) unread(QStringLiteral("its part %1 is encrypted").arg(name));
        if (entry.compression_method != 0 && entry.compression_method != Z_DEFLATED)
            unread(QStringLiteral("its part %1 is packed by a method that is not read (%2)").arg(name).arg(entry.compression_method));
        QuaZipFile part(&zip);
        if (!part.open(QIODevice::ReadOnly))
            unread(QStringLiteral("its part %1 is damaged (its header does not match the archive's directory)").arg(name));
        QByteArray data(size, Qt::Uninitialized);
        qint64 got = 0;
        while (got < size) {
            const qint64 n = part.read(data.data() + got, size - got);
            if (n <= 0) break;
            got += n;
        }
        // Closing checks the checksum of all that was unpacked (the reader unpacks no more than the size).
        part.close();
        if (got != size || part.getZipError() != UNZ_OK)
            unread(QStringLiteral("its part %1 is damaged (what it unpacks to does not match the size and checksum the archive "
                                  "gives)").arg(name));
        total += size;
        packing.insert(name, entry.compression_method == 0 || qint64(entry.compressed_size) * 10 >= size * 9);
        parts.insert(name, data);
    }
    zip.close();
    if (!parts.contains(kMainPart) || !parts.contains(kContentTypes))
        Fail(QStringLiteral("The file %1 is not a word-processing document.").arg(path));
    return parts;
}
} // namespace

void DocxDocument::open(const QString& path)
{
    close();
    QHash<QString, bool> packing;
    QMap<QString, QByteArray> parts = ReadPackage(path, packing);
    mParts = parts;
    parts.clear();
    d = std::make_unique<State>();
    d->templatePacking = packing;
    // The parts are held twice at most: unpacked, and packed as the archive was read or is written.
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
    d->xml.insert(kMainPart, ParseXml(mParts.value(kMainPart), kMainPart, d->memory, scanIds));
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
    QDomDocument& doc = d->xml[kMainPart];
    QDomElement body = doc.documentElement().firstChildElement(QStringLiteral("w:body"));
    if (body.isNull()) Fail(QStringLiteral("The document has no body."));
    QDomElement last;
    for (QDomElement e = body.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.tagName() == QLatin1String("w:p")) last = e;
    if (last.isNull()) {
        last = doc.createElement(QStringLiteral("w:p"));
        const QDomElement sect = body.lastChildElement(QStringLiteral("w:sectPr"));
        if (sect.isNull()) body.appendChild(last);
        else body.insertBefore(last, sect);
    }
    d->story = kMainPart;
    d->para = last;
    d->container = last;
    d->before = QDomNode();
}

namespace {
QDomDocument& RelsDoc(QMap<QString, QDomDocument>& xml, QMap<QString, QByteArray>& parts, const QString& part, qint64& memory)
{
    const QString rels = HeldName(parts, RelsPartOf(part));
    if (!xml.contains(rels)) {
        QByteArray data = parts.value(rels);
        if (data.isEmpty())
            data = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";
        xml.insert(rels, ParseXml(data, rels, memory));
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
    QDomDocument& doc = d->xml[kMainPart];
    QDomElement body = doc.documentElement().firstChildElement(QStringLiteral("w:body"));
    QDomElement sect = body.lastChildElement(QStringLiteral("w:sectPr"));
    if (sect.isNull()) sect = body.appendChild(doc.createElement(QStringLiteral("w:sectPr"))).toElement();
    const QString kind = header ? QStringLiteral("header") : QStringLiteral("footer");
    const QString refTag = header ? QStringLiteral("w:headerReference") : QStringLiteral("w:footerReference");
    const QString story = header ? QStringLiteral("page header") : QStringLiteral("page footer");
    QString part, id;
    QDomDocument& rels = RelsDoc(d->xml, mParts, kMainPart, d->memory);
    // The section's own page header (footer): its relationship names a part of the package, and the part
    // is a page header, never another part the text would then be written into.
    for (QDomElement e = sect.firstChildElement(refTag); !e.isNull(); e = e.nextSiblingElement(refTag))
        if (e.attribute(QStringLiteral("w:type"), QStringLiteral("default")) == QLatin1String("default")) {
            id = e.attribute(QStringLiteral("r:id"));
            const QDomElement rel = Relationship(rels, id);
            const QString target = rel.attribute(QStringLiteral("Target"));
            part = TargetPart(kMainPart, target);
            if (rel.isNull() || part.isEmpty() || !rel.attribute(QStringLiteral("Type")).endsWith(QLatin1Char('/') + kind)
                || rel.attribute(QStringLiteral("TargetMode")).compare(QLatin1String("External"), Qt::CaseInsensitive) == 0)
                Fail(QStringLiteral("The %1 of the document refers to \"%2\", which is no %1 part of the document.")
                         .arg(story, rel.isNull() ? id : target));
            part = HeldName(mParts, part);
        }
    if (part.isEmpty()) {
        int n = 1;
        while (HoldsPart(mParts, QStringLiteral("word/%1%2.xml").arg(kind).arg(n))) ++n;
        part = QStringLiteral("word/%1%2.xml").arg(kind).arg(n);
        mParts.insert(part, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                           "<w:%6 xmlns:w=\"%1\" xmlns:r=\"%2\" xmlns:wp=\"%3\" xmlns:a=\"%4\" xmlns:pic=\"%5\"><w:p/></w:%6>")
                                .arg(kNsW, kNsR, kNsWp, kNsA, kNsPic, header ? QStringLiteral("hdr") : QStringLiteral("ftr"))
                                .toUtf8());
        id = AddRelationship(rels, kind, part.mid(FolderOf(kMainPart).size()));
        EnsureNamespace(doc.documentElement(), QStringLiteral("r"), kNsR);
        QDomElement o = contentTypes().createElement(QStringLiteral("Override"));
        o.setAttribute(QStringLiteral("PartName"), QLatin1Char('/') + part);
        o.setAttribute(QStringLiteral("ContentType"),
                       QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.%1+xml").arg(kind));
        contentTypes().documentElement().appendChild(o);
    }
    if (!d->xml.contains(part)) {
        if (!mParts.contains(part)) Fail(QStringLiteral("The document lacks its part %1.").arg(part));
        d->xml.insert(part, ParseXml(mParts.value(part), part, d->memory));
    }
    QDomElement root = d->xml[part].documentElement();
    if (root.tagName() != (header ? QLatin1String("w:hdr") : QLatin1String("w:ftr")))
        Fail(QStringLiteral("The %1 of the document refers to the part %2, which is no %1.").arg(story, part));
    // Every section shows it: a section of its own without one would show none.
    for (const QDomElement& e : Elements(doc, QStringLiteral("w:sectPr"))) AddPageStoryReference(doc, e, refTag, id);
    QDomElement last = root.lastChildElement(QStringLiteral("w:p"));
    if (last.isNull()) last = root.appendChild(d->xml[part].createElement(QStringLiteral("w:p"))).toElement();
    if (last.firstChildElement(QStringLiteral("w:pPr")).firstChildElement(QStringLiteral("w:tabs")).isNull())
        AddPageStoryTabs(d->xml[part], last, TextWidthTwips(doc));
    d->story = part;
    d->para = last;
    d->container = last;
    d->before = QDomNode();
}

QDomDocument& DocxDocument::contentTypes()
{
    if (!d->xml.contains(kContentTypes)) d->xml.insert(kContentTypes, ParseXml(mParts.value(kContentTypes), kContentTypes, d->memory));
    return d->xml[kContentTypes];
}

QStringList DocxDocument::bookmarkNames() const
{
    requireOpen();
    QStringList names;
    for (const QDomElement& e : Elements(d->xml.value(kMainPart), QStringLiteral("w:bookmarkStart")))
        names << e.attribute(QStringLiteral("w:name"));
    return names;
}

bool DocxDocument::hasBookmark(const QString& name) const
{
    requireOpen();
    return !d->bookmarkStart(name).isNull();
}

DocxDocument::Work DocxDocument::work() const { return d ? d->work : Work{}; }

qint64 DocxDocument::memoryUse() const { return d ? d->memory + d->rowsAdded : 0; }

namespace {
// Elements that hold paragraphs: a bookmark found directly in one of them stands between paragraphs.
bool HoldsParagraphs(const QString& tag)
{
    static const QStringList tags = {QStringLiteral("w:body"), QStringLiteral("w:tc"), QStringLiteral("w:sdtContent"),
                                     QStringLiteral("w:customXml"), QStringLiteral("w:txbxContent"),
                                     QStringLiteral("w:hdr"), QStringLiteral("w:ftr")};
    return tags.contains(tag);
}

// The paragraph that holds `node`, through hyperlinks, content controls and the like; null when the node
// stands between paragraphs.
QDomElement EnclosingParagraph(const QDomNode& node)
{
    for (QDomNode n = node.parentNode(); !n.isNull(); n = n.parentNode()) {
        const QString tag = n.toElement().tagName();
        if (tag == QLatin1String("w:p")) return n.toElement();
        if (tag == QLatin1String("w:body") || tag == QLatin1String("w:tc") || tag == QLatin1String("w:txbxContent")) break;
    }
    return {};
}
} // namespace

bool DocxDocument::goToBookmark(const QString& name)
{
    requireOpen();
    QDomDocument& doc = d->xml[kMainPart];
    const State::Bookmark mark = d->bookmark(name);
    const QDomElement& start = mark.start;
    if (start.isNull()) return false;
    QDomElement container = start.parentNode().toElement();
    const QDomElement para = EnclosingParagraph(start);
    if (!para.isNull()) {
        // Within a paragraph, directly or inside a hyperlink or content control: the text goes in there.
        d->story = kMainPart;
        d->para = para;
        d->container = container;
        if (mark.endAfterStart && mark.end.parentNode() == start.parentNode()) {
            // The bookmark's content (what stands between its start and its end) is replaced by what is typed.
            for (QDomNode n = start.nextSibling(); !n.isNull() && n != mark.end;) {
                ++d->work.nodesVisited;
                const QDomNode next = n.nextSibling();
                if (n.toElement().tagName() == QLatin1String("w:r")) d->container.removeChild(n);
                n = next;
            }
            d->before = mark.end;
            return true;
        }
        d->before = start.nextSibling();
        return true;
    }
    // A bookmark between paragraphs: typing goes into the next paragraph's start. Where no paragraph may
    // stand (between table rows or cells) there is no place to type.
    if (!HoldsParagraphs(container.tagName())) return false;
    QDomElement next = start.nextSiblingElement(QStringLiteral("w:p"));
    if (next.isNull()) {
        next = doc.createElement(QStringLiteral("w:p"));
        container.insertAfter(next, start);
    }
    d->story = kMainPart;
    d->para = next;
    d->container = next;
    QDomNode first = next.firstChild();
    if (!first.isNull() && first.toElement().tagName() == QLatin1String("w:pPr")) first = first.nextSibling();
    d->before = first;
    return true;
}

bool DocxDocument::removeTableRowOf(const QString& bookmark)
{
    requireOpen();
    const QDomElement e = d->bookmarkStart(bookmark);
    for (QDomNode n = e.parentNode(); !n.isNull(); n = n.parentNode()) {
        if (n.toElement().tagName() != QLatin1String("w:tr")) continue;
        bool cursorInRow = false;
        for (QDomNode p = d->para; !p.isNull() && !cursorInRow; p = p.parentNode()) cursorInRow = p == n;
        n.parentNode().removeChild(n);
        d->removed(n);
        // The insertion point never stays in a removed row: it goes to the end of the body.
        if (cursorInRow) seekMainDocument();
        return true;
    }
    return false;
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
} // namespace

int DocxDocument::removeUnfilledTableRows()
{
    requireOpen();
    QDomDocument& doc = d->xml[kMainPart];
    int removed = 0;
    bool cursorRemoved = false;
    for (const QDomElement& row : Elements(doc, QStringLiteral("w:tr"))) {
        if (row.elementsByTagName(QStringLiteral("w:bookmarkStart")).isEmpty()) continue;
        bool holds = false;
        if (BookmarkHoldsContent(row, holds)) continue;
        for (QDomNode p = d->para; !p.isNull() && !cursorRemoved; p = p.parentNode()) cursorRemoved = p == row;
        QDomNode table = row.parentNode();
        table.removeChild(row);
        d->removed(row);
        ++removed;
        if (table.toElement().firstChildElement(QStringLiteral("w:tr")).isNull()) {
            table.parentNode().removeChild(table);
            d->removed(table);
        }
    }
    // The insertion point never stays in a removed row: it goes to the end of the body.
    if (cursorRemoved && d->story == kMainPart) seekMainDocument();
    return removed;
}

namespace {
void InsertAtCursor(QDomElement& para, const QDomNode& before, const QDomNode& node)
{
    if (before.isNull()) para.appendChild(node);
    else para.insertBefore(node, before);
}

// The formatting of the run before the insertion point, for the text typed there.
QDomElement PreviousRunProperties(const QDomElement& para, const QDomNode& before)
{
    QDomNode n = before.isNull() ? para.lastChild() : before.previousSibling();
    for (; !n.isNull(); n = n.previousSibling())
        if (n.toElement().tagName() == QLatin1String("w:r"))
            return n.firstChildElement(QStringLiteral("w:rPr"));
    return {};
}
} // namespace

void DocxDocument::typeText(const QString& text)
{
    requireOpen();
    QDomDocument& doc = d->xml[d->story];
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Characters XML cannot hold (control characters other than tab and line ends) are left out.
    normalized.removeIf([](QChar ch) {
        return (ch.unicode() < 0x20 && ch != QLatin1Char('\t') && ch != QLatin1Char('\n')) || ch.unicode() == 0xFFFE ||
               ch.unicode() == 0xFFFF;
    });
    const QStringList paragraphs = normalized.split(QLatin1Char('\n'));
    for (int pi = 0; pi < paragraphs.size(); ++pi) {
        if (pi > 0 && d->container != d->para) {
            // Inside a hyperlink or content control no paragraph may start: the line breaks instead.
            QDomElement run = doc.createElement(QStringLiteral("w:r"));
            run.appendChild(doc.createElement(QStringLiteral("w:br")));
            InsertAtCursor(d->container, d->before, run);
        } else if (pi > 0) {
            // A new paragraph with the same paragraph properties; what followed the insertion point moves along.
            QDomElement next = doc.createElement(QStringLiteral("w:p"));
            const QDomElement pPr = d->para.firstChildElement(QStringLiteral("w:pPr"));
            if (!pPr.isNull()) next.appendChild(d->clone(pPr));
            d->para.parentNode().insertAfter(next, d->para);
            QDomNode n = d->before;
            QDomNode firstMoved;
            while (!n.isNull()) {
                const QDomNode following = n.nextSibling();
                next.appendChild(n);
                if (firstMoved.isNull()) firstMoved = n;
                n = following;
            }
            d->para = next;
            d->container = next;
            d->before = firstMoved;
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
                InsertAtCursor(d->container, d->before, run);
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
            InsertAtCursor(d->container, d->before, run);
        }
    }
}

void DocxDocument::insertField(Field field)
{
    requireOpen();
    QDomDocument& doc = d->xml[d->story];
    QDomElement fld = doc.createElement(QStringLiteral("w:fldSimple"));
    fld.setAttribute(QStringLiteral("w:instr"), field == Field::Page ? QStringLiteral(" PAGE ") : QStringLiteral(" NUMPAGES "));
    QDomElement run = doc.createElement(QStringLiteral("w:r"));
    QDomElement t = doc.createElement(QStringLiteral("w:t"));
    t.appendChild(doc.createTextNode(QStringLiteral("1")));
    run.appendChild(t);
    fld.appendChild(run);
    InsertAtCursor(d->container, d->before, fld);
}

void DocxDocument::insertPicture(const QImage& image, double widthTwips, double heightTwips)
{
    requireOpen();
    if (image.isNull()) Fail(QStringLiteral("The picture is empty."));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) Fail(QStringLiteral("The picture could not be stored."));
    int n = 1;
    while (HoldsPart(mParts, QStringLiteral("word/media/image%1.png").arg(n))) ++n;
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
    EnsureNamespace(root, QStringLiteral("r"), kNsR);
    EnsureNamespace(root, QStringLiteral("wp"), kNsWp);
    EnsureNamespace(root, QStringLiteral("a"), kNsA);
    EnsureNamespace(root, QStringLiteral("pic"), kNsPic);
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
                                .arg(kNsW, kNsR, kNsWp, kNsA, kNsPic, xml);
    if (!fragment.setContent(wrapped, false)) Fail(QStringLiteral("The picture could not be placed."));
    InsertAtCursor(d->container, d->before, doc.importNode(fragment.documentElement().firstChild(), true));
}

void DocxDocument::addBookmark(const QString& name)
{
    requireOpen();
    QDomDocument& doc = d->xml[d->story];
    const QString id = QString::number(d->nextId++);
    QDomElement start = doc.createElement(QStringLiteral("w:bookmarkStart"));
    start.setAttribute(QStringLiteral("w:id"), id);
    start.setAttribute(QStringLiteral("w:name"), name);
    QDomElement end = doc.createElement(QStringLiteral("w:bookmarkEnd"));
    end.setAttribute(QStringLiteral("w:id"), id);
    InsertAtCursor(d->container, d->before, start);
    InsertAtCursor(d->container, d->before, end);
    d->added(start);
    d->added(end);
}

void DocxDocument::setParagraphStyle(const QString& styleId)
{
    requireOpen();
    QDomDocument& doc = d->xml[d->story];
    QDomElement pPr = d->para.firstChildElement(QStringLiteral("w:pPr"));
    if (pPr.isNull()) pPr = d->para.insertBefore(doc.createElement(QStringLiteral("w:pPr")), d->para.firstChild()).toElement();
    QDomElement style = pPr.firstChildElement(QStringLiteral("w:pStyle"));
    if (style.isNull()) style = pPr.insertBefore(doc.createElement(QStringLiteral("w:pStyle")), pPr.firstChild()).toElement();
    style.setAttribute(QStringLiteral("w:val"), styleId);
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
            d->para = tc.appendChild(doc.createElement(QStringLiteral("w:p"))).toElement();
            d->container = d->para;
            d->before = QDomNode();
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
    savedPara.parentNode().insertAfter(tbl, savedPara);
    QDomElement after = doc.createElement(QStringLiteral("w:p"));
    tbl.parentNode().insertAfter(after, tbl);
    d->para = after;
    d->container = after;
    d->before = QDomNode();
}

void DocxDocument::startSection(bool landscape)
{
    requireOpen();
    if (d->story != kMainPart) Fail(QStringLiteral("A section ends only in the document body."));
    QDomDocument& doc = d->xml[kMainPart];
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
    d->para.parentNode().insertAfter(next, d->para);
    d->para = next;
    d->container = next;
    d->before = QDomNode();
}

// ---- Tables a report lays out.

namespace {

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

// The rows of a table (not those of tables inside its cells) and the cells of a row.
QList<QDomElement> ChildElements(const QDomElement& parent, const QString& tag)
{
    QList<QDomElement> list;
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag)) list << e;
    return list;
}

// A cell's span in grid columns (a table has at most 63 columns: a larger number is not believed).
int CellSpan(const QDomElement& tc)
{
    const int span = tc.firstChildElement(QStringLiteral("w:tcPr")).firstChildElement(QStringLiteral("w:gridSpan"))
                         .attribute(QStringLiteral("w:val")).toInt();
    return std::clamp(span, 1, 63);
}

// The grid columns a row leaves empty before its first cell.
int GridBefore(const QDomElement& tr)
{
    return std::clamp(tr.firstChildElement(QStringLiteral("w:trPr")).firstChildElement(QStringLiteral("w:gridBefore"))
                          .attribute(QStringLiteral("w:val")).toInt(),
                      0, 63);
}

// The first grid column of a cell in its row.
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

// What a change adds to a tree, reckoned as it is made: the document refuses it past its bound.
using TreeGrowth = std::function<void(qint64 bytes)>;

QDomElement NewElement(QDomDocument& doc, const QString& tag, const TreeGrowth& grow)
{
    grow(kTreeElementBytes);
    return doc.createElement(tag);
}

template <typename Value>
void SetAttributeReckoned(QDomElement e, const QString& name, const Value& value, const TreeGrowth& grow)
{
    if (!e.hasAttribute(name)) grow(kTreeAttributeBytes + (e.attributes().isEmpty() ? kTreeAttributeTableBytes : 0));
    e.setAttribute(name, value);
}

// A child of a properties element, created where missing at its place in the order the format gives.
QDomElement PropertyChild(QDomDocument& doc, QDomElement props, const QString& tag, const QStringList& order, const TreeGrowth& grow)
{
    QDomElement e = props.firstChildElement(tag);
    if (!e.isNull()) return e;
    e = NewElement(doc, tag, grow);
    const qsizetype rank = order.indexOf(tag);
    for (QDomElement c = props.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (order.indexOf(c.tagName()) > rank) return props.insertBefore(e, c).toElement();
    return props.appendChild(e).toElement();
}

const QStringList kTablePropertyOrder{"w:tblStyle", "w:tblpPr", "w:tblOverlap", "w:bidiVisual", "w:tblStyleRowBandSize",
                                      "w:tblStyleColBandSize", "w:tblW", "w:jc", "w:tblCellSpacing", "w:tblInd",
                                      "w:tblBorders", "w:shd", "w:tblLayout", "w:tblCellMar", "w:tblLook"};
const QStringList kCellPropertyOrder{"w:cnfStyle", "w:tcW", "w:gridSpan", "w:hMerge", "w:vMerge", "w:tcBorders", "w:shd",
                                     "w:noWrap", "w:tcMar", "w:textDirection", "w:tcFitText", "w:vAlign", "w:hideMark"};
const QStringList kRunPropertyOrder{"w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps", "w:smallCaps",
                                    "w:strike", "w:dstrike", "w:outline", "w:shadow", "w:emboss", "w:imprint",
                                    "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden", "w:color", "w:spacing",
                                    "w:w", "w:kern", "w:position", "w:sz", "w:szCs"};

// The font of a paragraph's text as its style and the document's defaults give it.
struct CellFont {
    double points = 10;
    bool bold = false;
};

bool OnOff(const QDomElement& e)
{
    if (e.isNull()) return false;
    const QString v = e.attribute(QStringLiteral("w:val"), QStringLiteral("1"));
    return v != QLatin1String("0") && v != QLatin1String("false") && v != QLatin1String("off");
}

// The fonts of a document's paragraph styles by their ids, each style found once (of two styles of one id
// the last counts) and each font reckoned once.
class StyleFontTable {
public:
    explicit StyleFontTable(const QDomDocument& styles)
    {
        const QDomElement root = styles.documentElement();
        mDefaults = root.firstChildElement(QStringLiteral("w:docDefaults")).firstChildElement(QStringLiteral("w:rPrDefault"))
                        .firstChildElement(QStringLiteral("w:rPr"));
        for (QDomElement e = root.firstChildElement(QStringLiteral("w:style")); !e.isNull(); e = e.nextSiblingElement(QStringLiteral("w:style")))
            mStyles.insert(e.attribute(QStringLiteral("w:styleId")), e);
    }

    CellFont of(const QString& styleId)
    {
        const auto known = mFonts.constFind(styleId);
        if (known != mFonts.cend()) return *known;
        CellFont f;
        bool sized = false, bolded = false;
        QString id = styleId;
        for (int depth = 0; depth < 10 && !id.isEmpty(); ++depth) {
            const QDomElement style = mStyles.value(id);
            if (style.isNull()) break;
            const QDomElement rPr = style.firstChildElement(QStringLiteral("w:rPr"));
            const QDomElement sz = rPr.firstChildElement(QStringLiteral("w:sz"));
            if (!sized && !sz.isNull()) {
                f.points = sz.attribute(QStringLiteral("w:val")).toDouble() / 2;
                sized = true;
            }
            if (!bolded && !rPr.firstChildElement(QStringLiteral("w:b")).isNull()) {
                f.bold = OnOff(rPr.firstChildElement(QStringLiteral("w:b")));
                bolded = true;
            }
            id = style.firstChildElement(QStringLiteral("w:basedOn")).attribute(QStringLiteral("w:val"));
        }
        if (!sized && !mDefaults.firstChildElement(QStringLiteral("w:sz")).isNull())
            f.points = mDefaults.firstChildElement(QStringLiteral("w:sz")).attribute(QStringLiteral("w:val")).toDouble() / 2;
        if (f.points < 1) f.points = 10;
        mFonts.insert(styleId, f);
        return f;
    }

private:
    QHash<QString, QDomElement> mStyles;
    QDomElement mDefaults;
    QHash<QString, CellFont> mFonts;
};

// The width of a text in twips at a point size, drawn in the wider of the usual sans-serif faces
// (so a word-processor's own face and the one an office suite substitutes both fit).
double TextTwips(const QString& text, double points, bool bold)
{
    double em = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        double w = 0.70;
        if (c >= '0' && c <= '9') w = 0.64;
        else if (c == ' ' || c == '.' || c == ',' || c == ':' || c == ';' || c == '\'' || c == '!' || c == '|') w = 0.33;
        else if (c == '-' || c == '(' || c == ')' || c == '/' || c == '[' || c == ']') w = 0.40;
        else if (c == '_') w = 0.55;
        else if (c == 'I' || c == 'J' || c == 'i' || c == 'j' || c == 'l') w = 0.30;
        else if (c == 'M' || c == 'W' || c == 'm' || c == 'w' || c == '%' || c == '@') w = 1.00;
        else if (c == 'f' || c == 't' || c == 'r') w = 0.42;
        else if (c >= 'a' && c <= 'z') w = 0.63;
        else if (c >= 'A' && c <= 'Z') w = 0.74;
        em += w;
    }
    return em * points * 20 * (bold ? 1.08 : 1.0);
}

// What a column needs: the narrowest it may be and the width of its longest text on one line.
struct ColumnNeed {
    double least = 0, whole = 0;
};

ColumnNeed TextNeed(const QString& text, double points, bool bold)
{
    const QString t = text.simplified();
    ColumnNeed n;
    n.whole = TextTwips(t, points, bold);
    if (t.size() <= DocxDocument::kWholeTextLength) {
        n.least = n.whole;
    } else {
        for (const QString& word : t.split(QLatin1Char(' '), Qt::SkipEmptyParts)) n.least = std::max(n.least, TextTwips(word, points, bold));
    }
    return n;
}

// The texts of a cell's paragraphs, each with the font its first run or its style gives.
QList<std::pair<QString, CellFont>> CellTexts(const QDomElement& tc, StyleFontTable& styles)
{
    QList<std::pair<QString, CellFont>> out;
    for (const QDomElement& p : ChildElements(tc, QStringLiteral("w:p"))) {
        CellFont f = styles.of(p.firstChildElement(QStringLiteral("w:pPr")).firstChildElement(QStringLiteral("w:pStyle"))
                                           .attribute(QStringLiteral("w:val"), QStringLiteral("Normal")));
        QString text;
        bool first = true;
        for (const QDomElement& r : Elements(p, QStringLiteral("w:r"))) {
            const QDomElement rPr = r.firstChildElement(QStringLiteral("w:rPr"));
            if (first && !rPr.isNull()) {
                if (!rPr.firstChildElement(QStringLiteral("w:sz")).isNull())
                    f.points = std::max(1.0, rPr.firstChildElement(QStringLiteral("w:sz")).attribute(QStringLiteral("w:val")).toDouble() / 2);
                if (!rPr.firstChildElement(QStringLiteral("w:b")).isNull()) f.bold = OnOff(rPr.firstChildElement(QStringLiteral("w:b")));
            }
            first = false;
            for (QDomElement c = r.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                if (c.tagName() == QLatin1String("w:t")) text += c.text();
                else if (c.tagName() == QLatin1String("w:tab")) text += QLatin1Char(' ');
            }
        }
        out.append({text, f});
    }
    return out;
}

// Sets the size of every run of a table, and of its paragraph marks.
void SetTableTextSize(QDomDocument& doc, const QDomElement& tbl, double points, const TreeGrowth& grow)
{
    const int half = qRound(points * 2);
    auto size = [&](QDomElement rPr) {
        for (const char* tag : {"w:sz", "w:szCs"})
            SetAttributeReckoned(PropertyChild(doc, rPr, QLatin1String(tag), kRunPropertyOrder, grow), QStringLiteral("w:val"), half, grow);
    };
    for (QDomElement r : Elements(tbl, QStringLiteral("w:r"))) {
        QDomElement rPr = r.firstChildElement(QStringLiteral("w:rPr"));
        if (rPr.isNull()) rPr = r.insertBefore(NewElement(doc, QStringLiteral("w:rPr"), grow), r.firstChild()).toElement();
        size(rPr);
    }
    for (QDomElement p : Elements(tbl, QStringLiteral("w:p"))) {
        QDomElement pPr = p.firstChildElement(QStringLiteral("w:pPr"));
        if (pPr.isNull()) pPr = p.insertBefore(NewElement(doc, QStringLiteral("w:pPr"), grow), p.firstChild()).toElement();
        QDomElement rPr = pPr.firstChildElement(QStringLiteral("w:rPr"));
        if (rPr.isNull()) {
            // The mark's properties stand after the others but before a section's.
            const QDomElement sect = pPr.firstChildElement(QStringLiteral("w:sectPr"));
            rPr = (sect.isNull() ? pPr.appendChild(NewElement(doc, QStringLiteral("w:rPr"), grow))
                                 : pPr.insertBefore(NewElement(doc, QStringLiteral("w:rPr"), grow), sect))
                      .toElement();
        }
        size(rPr);
    }
}

// Sets the size of a table's text by paragraph styles: each paragraph style the table's paragraphs have (the
// document's default where they name none) gets a style based on it in `styles` with the text at that size,
// which the paragraphs take; only runs and paragraph marks of a size of their own, or of a character style,
// are given the size themselves. What a table holds is not multiplied: a long table grows by its paragraphs
// that name no style at most.
void SetTableTextSizeByStyles(QDomDocument& doc, QDomDocument& styles, const QDomElement& tbl, double points, const TreeGrowth& grow)
{
    const int half = qRound(points * 2);
    QDomElement root = styles.documentElement();
    QHash<QString, QDomElement> known;   // the styles by id
    QString defaultId = QStringLiteral("Normal");
    bool defaultFound = false;
    for (QDomElement e = root.firstChildElement(QStringLiteral("w:style")); !e.isNull(); e = e.nextSiblingElement(QStringLiteral("w:style"))) {
        const QString id = e.attribute(QStringLiteral("w:styleId"));
        known.insert(id, e);
        const QString isDefault = e.attribute(QStringLiteral("w:default"));
        if (!defaultFound && e.attribute(QStringLiteral("w:type")) == QLatin1String("paragraph")
            && (isDefault == QLatin1String("1") || isDefault == QLatin1String("true"))) {
            defaultId = id;
            defaultFound = true;
        }
    }
    const QString sizeText = QString::number(half);
    QHash<QString, QString> fitted;   // a style's id -> that of its style at the size
    auto fittedStyle = [&](const QString& base) {
        const auto found = fitted.constFind(base);
        if (found != fitted.cend()) return *found;
        // A style made by an earlier fitting at this size is taken again; another of the name is passed over.
        QString id = base + QStringLiteral("Fit") + sizeText;
        for (int n = 2;; ++n) {
            const QDomElement style = known.value(id);
            if (style.isNull()) break;
            if (style.firstChildElement(QStringLiteral("w:basedOn")).attribute(QStringLiteral("w:val")) == base
                && style.firstChildElement(QStringLiteral("w:rPr")).firstChildElement(QStringLiteral("w:sz")).attribute(QStringLiteral("w:val")) == sizeText) {
                fitted.insert(base, id);
                return id;
            }
            id = base + QStringLiteral("Fit") + sizeText + QLatin1Char('_') + QString::number(n);
        }
        const QString baseName = known.value(base).firstChildElement(QStringLiteral("w:name")).attribute(QStringLiteral("w:val"), base);
        QDomElement style = NewElement(styles, QStringLiteral("w:style"), grow);
        SetAttributeReckoned(style, QStringLiteral("w:type"), QStringLiteral("paragraph"), grow);
        SetAttributeReckoned(style, QStringLiteral("w:customStyle"), QStringLiteral("1"), grow);
        SetAttributeReckoned(style, QStringLiteral("w:styleId"), id, grow);
        auto child = [&](QDomElement parent, const QString& tag, const QString& value) {
            QDomElement e = parent.appendChild(NewElement(styles, tag, grow)).toElement();
            SetAttributeReckoned(e, QStringLiteral("w:val"), value, grow);
        };
        child(style, QStringLiteral("w:name"), QStringLiteral("%1 %2 pt").arg(baseName, QString::number(half / 2.0)));
        child(style, QStringLiteral("w:basedOn"), base);
        QDomElement rPr = style.appendChild(NewElement(styles, QStringLiteral("w:rPr"), grow)).toElement();
        child(rPr, QStringLiteral("w:sz"), sizeText);
        child(rPr, QStringLiteral("w:szCs"), sizeText);
        root.appendChild(style);
        known.insert(id, style);
        fitted.insert(base, id);
        return id;
    };
    // A run or paragraph mark of a size of its own keeps none but this one.
    auto resize = [&](const QDomElement& rPr, bool always) {
        for (const char* tag : {"w:sz", "w:szCs"}) {
            QDomElement e = rPr.firstChildElement(QLatin1String(tag));
            if (e.isNull() && !always) continue;
            if (e.isNull()) e = PropertyChild(doc, rPr, QLatin1String(tag), kRunPropertyOrder, grow);
            SetAttributeReckoned(e, QStringLiteral("w:val"), half, grow);
        }
    };
    for (QDomElement p : Elements(tbl, QStringLiteral("w:p"))) {
        QDomElement pPr = p.firstChildElement(QStringLiteral("w:pPr"));
        if (pPr.isNull()) pPr = p.insertBefore(NewElement(doc, QStringLiteral("w:pPr"), grow), p.firstChild()).toElement();
        QDomElement pStyle = pPr.firstChildElement(QStringLiteral("w:pStyle"));
        if (pStyle.isNull()) pStyle = pPr.insertBefore(NewElement(doc, QStringLiteral("w:pStyle"), grow), pPr.firstChild()).toElement();
        const QString base = pStyle.attribute(QStringLiteral("w:val"));
        SetAttributeReckoned(pStyle, QStringLiteral("w:val"), fittedStyle(base.isEmpty() ? defaultId : base), grow);
        resize(pPr.firstChildElement(QStringLiteral("w:rPr")), false);
    }
    for (const QDomElement& r : Elements(tbl, QStringLiteral("w:r"))) {
        const QDomElement rPr = r.firstChildElement(QStringLiteral("w:rPr"));
        if (!rPr.isNull()) resize(rPr, !rPr.firstChildElement(QStringLiteral("w:rStyle")).isNull());
    }
}

} // namespace

bool DocxDocument::copyTableRow(const QString& bookmark, const std::function<QString(const QString&)>& rename)
{
    requireOpen();
    QDomDocument& doc = d->xml[kMainPart];
    const QDomElement tr = Ancestor(d->bookmarkStart(bookmark), QStringLiteral("w:tr"));
    if (tr.isNull()) return false;
    d->addRows(TreeMemoryOf(tr));
    QDomElement copy = tr.cloneNode(true).toElement();
    // A copied header row is a row like the others.
    QDomElement trPr = copy.firstChildElement(QStringLiteral("w:trPr"));
    if (!trPr.isNull()) trPr.removeChild(trPr.firstChildElement(QStringLiteral("w:tblHeader")));
    for (QDomElement r : Elements(copy, QStringLiteral("w:r"))) r.parentNode().removeChild(r);
    for (QDomElement f : Elements(copy, QStringLiteral("w:fldSimple"))) f.parentNode().removeChild(f);
    QMap<QString, QString> ids;
    for (QDomElement start : Elements(copy, QStringLiteral("w:bookmarkStart"))) {
        const QString name = rename(start.attribute(QStringLiteral("w:name")));
        if (name.isEmpty()) {
            start.parentNode().removeChild(start);   // its end goes below, as one without a start
            continue;
        }
        const QString id = QString::number(d->nextId++);
        ids.insert(start.attribute(QStringLiteral("w:id")), id);
        start.setAttribute(QStringLiteral("w:id"), id);
        start.setAttribute(QStringLiteral("w:name"), name);
    }
    QSet<QString> ended;
    for (QDomElement end : Elements(copy, QStringLiteral("w:bookmarkEnd"))) {
        const QString id = ids.value(end.attribute(QStringLiteral("w:id")));
        if (id.isEmpty()) {
            end.parentNode().removeChild(end);   // the end of a bookmark that starts outside the row
            continue;
        }
        end.setAttribute(QStringLiteral("w:id"), id);
        ended.insert(id);
    }
    for (const QDomElement& start : Elements(copy, QStringLiteral("w:bookmarkStart"))) {
        if (ended.contains(start.attribute(QStringLiteral("w:id")))) continue;
        // A bookmark that ended outside the row ends where it starts in the copy.
        QDomElement end = doc.createElement(QStringLiteral("w:bookmarkEnd"));
        end.setAttribute(QStringLiteral("w:id"), start.attribute(QStringLiteral("w:id")));
        start.parentNode().insertAfter(end, start);
    }
    tr.parentNode().insertAfter(copy, tr);
    d->added(copy);
    return true;
}

qint64 DocxDocument::tableRowCopyMemory(const QString& bookmark, int characters) const
{
    requireOpen();
    const QDomElement tr = Ancestor(d->bookmarkStart(bookmark), QStringLiteral("w:tr"));
    if (tr.isNull()) return 0;
    // A text typed: a run of a text element and the text.
    const qint64 typed = 2 * kTreeElementBytes + kTreeTextBytes + kTreeCharacterBytes * std::max(0, characters);
    return TreeMemoryOf(tr) + tr.elementsByTagName(QStringLiteral("w:bookmarkStart")).size() * typed;
}

bool DocxDocument::removeTableColumnOf(const QString& bookmark)
{
    requireOpen();
    const QDomElement tc = Ancestor(d->bookmarkStart(bookmark), QStringLiteral("w:tc"));
    if (tc.isNull()) return false;
    const int g = GridColumnOf(tc);
    QDomElement tbl = Ancestor(tc, QStringLiteral("w:tbl"));
    if (g < 0 || tbl.isNull()) return false;
    bool cursorGone = false;
    for (QDomElement tr : ChildElements(tbl, QStringLiteral("w:tr"))) {
        int at = GridBefore(tr);
        for (QDomElement cell : ChildElements(tr, QStringLiteral("w:tc"))) {
            const int span = CellSpan(cell);
            if (g >= at && g < at + span) {
                if (span > 1) {
                    QDomElement tcPr = cell.firstChildElement(QStringLiteral("w:tcPr"));
                    QDomElement gridSpan = tcPr.firstChildElement(QStringLiteral("w:gridSpan"));
                    if (span == 2) tcPr.removeChild(gridSpan);
                    else gridSpan.setAttribute(QStringLiteral("w:val"), span - 1);
                } else {
                    cursorGone = cursorGone || Contains(cell, d->para);
                    tr.removeChild(cell);
                    d->removed(cell);
                }
                break;
            }
            at += span;
        }
        if (tr.firstChildElement(QStringLiteral("w:tc")).isNull()) {
            cursorGone = cursorGone || Contains(tr, d->para);
            tbl.removeChild(tr);
            d->removed(tr);
        }
    }
    QDomElement grid = tbl.firstChildElement(QStringLiteral("w:tblGrid"));
    const QList<QDomElement> cols = ChildElements(grid, QStringLiteral("w:gridCol"));
    if (g < cols.size()) grid.removeChild(cols[g]);
    if (tbl.firstChildElement(QStringLiteral("w:tr")).isNull()) {
        cursorGone = cursorGone || Contains(tbl, d->para);
        tbl.parentNode().removeChild(tbl);
        d->removed(tbl);
    }
    if (cursorGone) seekMainDocument();
    return true;
}

QStringList DocxDocument::tableBookmarks(const QString& bookmark) const
{
    requireOpen();
    const QDomElement tbl = Ancestor(d->bookmarkStart(bookmark), QStringLiteral("w:tbl"));
    QStringList names;
    if (tbl.isNull()) return names;
    for (const QDomElement& e : Elements(tbl, QStringLiteral("w:bookmarkStart"))) names << e.attribute(QStringLiteral("w:name"));
    return names;
}

bool DocxDocument::replaceTableOf(const QString& bookmark, const QString& text)
{
    requireOpen();
    const QDomElement tbl = Ancestor(d->bookmarkStart(bookmark), QStringLiteral("w:tbl"));
    if (tbl.isNull()) return false;
    replaceElement(tbl, d->xml[kMainPart].createElement(QStringLiteral("w:p")), text);
    return true;
}

bool DocxDocument::insertParagraphAfterTableOf(const QString& bookmark, const QString& text)
{
    requireOpen();
    const QDomElement tbl = Ancestor(d->bookmarkStart(bookmark), QStringLiteral("w:tbl"));
    if (tbl.isNull()) return false;
    QDomDocument& doc = d->xml[kMainPart];
    QDomElement p = doc.createElement(QStringLiteral("w:p"));
    // A little space between the table and the line.
    QDomElement pPr = doc.createElement(QStringLiteral("w:pPr"));
    QDomElement spacing = doc.createElement(QStringLiteral("w:spacing"));
    spacing.setAttribute(QStringLiteral("w:before"), QStringLiteral("120"));
    pPr.appendChild(spacing);
    p.appendChild(pPr);
    tbl.parentNode().insertAfter(p, tbl);
    d->story = kMainPart;
    d->para = p;
    d->container = p;
    d->before = QDomNode();
    typeText(text);
    return true;
}

bool DocxDocument::replaceParagraphOf(const QString& bookmark, const QString& text)
{
    requireOpen();
    const QDomElement old = Ancestor(d->bookmarkStart(bookmark), QStringLiteral("w:p"));
    if (old.isNull()) return false;
    QDomNode parent = old.parentNode();
    if (text.isEmpty() && parent.toElement().tagName() != QLatin1String("w:tc")) {
        parent.removeChild(old);
        d->removed(old);
        seekMainDocument();
        return true;
    }
    QDomElement p = d->xml[kMainPart].createElement(QStringLiteral("w:p"));
    const QDomElement pPr = old.firstChildElement(QStringLiteral("w:pPr"));
    if (!pPr.isNull()) p.appendChild(d->clone(pPr));
    replaceElement(old, p, text);
    return true;
}

void DocxDocument::replaceElement(const QDomElement& old, const QDomElement& paragraph, const QString& text)
{
    old.parentNode().insertBefore(paragraph, old);
    QDomNode parent = old.parentNode();
    parent.removeChild(old);
    d->removed(old);
    d->story = kMainPart;
    d->para = paragraph;
    d->container = paragraph;
    d->before = QDomNode();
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
    const QList<QDomElement> part = BodyPart(d->bookmarkStart(bookmark));
    if (part.isEmpty()) return false;
    QDomNode body = part.first().parentNode();
    const QDomElement heading = part.first().previousSiblingElement();
    const QDomElement after = part.last().nextSiblingElement();
    bool cursorGone = false;
    for (const QDomElement& e : part) {
        cursorGone = cursorGone || Contains(e, d->para);
        body.removeChild(e);
        d->removed(e);
    }
    // A heading left over nothing: another heading, the end of its section or the end of the body follows.
    const bool sectionEnds = HoldsSectionBreak(after) && after.elementsByTagName(QStringLiteral("w:t")).isEmpty();
    if (IsHeadingParagraph(heading) && !HoldsSectionBreak(heading)
        && (after.isNull() || after.tagName() == QLatin1String("w:sectPr") || IsHeadingParagraph(after) || sectionEnds)) {
        cursorGone = cursorGone || Contains(heading, d->para);
        body.removeChild(heading);
        d->removed(heading);
    }
    if (cursorGone) seekMainDocument();
    return true;
}

bool DocxDocument::replaceBodyPartOf(const QString& bookmark, const QString& text, const QString& heading)
{
    requireOpen();
    QDomDocument& doc = d->xml[kMainPart];
    const QList<QDomElement> part = BodyPart(d->bookmarkStart(bookmark));
    if (part.isEmpty()) return false;
    QDomNode body = part.first().parentNode();
    QDomElement above = part.first().previousSiblingElement();
    QDomElement p = doc.createElement(QStringLiteral("w:p"));
    body.insertBefore(p, part.first());
    for (const QDomElement& e : part) {
        body.removeChild(e);
        d->removed(e);
    }
    d->story = kMainPart;
    if (!heading.isEmpty() && IsHeadingParagraph(above) && !HoldsSectionBreak(above)) {
        // The heading's runs give way to the new text in the formatting of its first run.
        const QDomElement firstRun = above.firstChildElement(QStringLiteral("w:r"));
        const QDomElement rPr = firstRun.firstChildElement(QStringLiteral("w:rPr"));
        const QDomElement look = rPr.isNull() ? QDomElement() : d->clone(rPr).toElement();
        for (QDomElement e = above.firstChildElement(); !e.isNull();) {
            const QDomElement next = e.nextSiblingElement();
            if (e.tagName() != QLatin1String("w:pPr")) {
                above.removeChild(e);
                d->removed(e);
            }
            e = next;
        }
        QDomElement run = doc.createElement(QStringLiteral("w:r"));
        if (!look.isNull()) run.appendChild(look);
        above.appendChild(run);
        d->para = above;
        d->container = above;
        d->before = QDomNode();
        typeText(heading);
    }
    d->para = p;
    d->container = p;
    d->before = QDomNode();
    typeText(text);
    return true;
}

bool DocxDocument::fitTableOf(const QString& bookmark)
{
    requireOpen();
    QDomDocument& doc = d->xml[kMainPart];
    QDomElement tbl = Ancestor(d->bookmarkStart(bookmark), QStringLiteral("w:tbl"));
    if (tbl.isNull()) return false;
    // The page width of the table's section: the first section break after it, else the last section.
    QDomElement top = tbl;
    while (!Ancestor(top, QStringLiteral("w:tbl")).isNull()) top = Ancestor(top, QStringLiteral("w:tbl"));
    QDomElement sect;
    for (QDomElement e = top.nextSiblingElement(); !e.isNull() && sect.isNull(); e = e.nextSiblingElement())
        if (e.tagName() == QLatin1String("w:p"))
            sect = e.firstChildElement(QStringLiteral("w:pPr")).firstChildElement(QStringLiteral("w:sectPr"));
    if (sect.isNull()) sect = doc.documentElement().firstChildElement(QStringLiteral("w:body")).lastChildElement(QStringLiteral("w:sectPr"));
    const double available = SectionTextWidthTwips(sect);
    const TreeGrowth grow = [this](qint64 bytes) { d->grow(bytes); };
    constexpr double kCellMargin = 57;   // 1 mm either side of a cell's text
    constexpr double kSlack = 1.06;      // room for rounding and kerning

    if (!d->styles) {
        const QString part = HeldName(mParts, QStringLiteral("word/styles.xml"));
        d->styles = mParts.contains(part) ? ParseXml(mParts.value(part), part, d->memory) : QDomDocument();
    }
    StyleFontTable styles(*d->styles);
    QDomElement grid = tbl.firstChildElement(QStringLiteral("w:tblGrid"));
    const int cols = int(ChildElements(grid, QStringLiteral("w:gridCol")).size());
    if (cols < 1) return false;
    auto needs = [&] {
        std::vector<ColumnNeed> need(static_cast<size_t>(cols));
        struct Spanning {
            int column, span;
            ColumnNeed need;
        };
        std::vector<Spanning> spanning;
        for (const QDomElement& tr : ChildElements(tbl, QStringLiteral("w:tr"))) {
            int next = GridBefore(tr);   // the grid column of the cell
            for (const QDomElement& tc : ChildElements(tr, QStringLiteral("w:tc"))) {
                const int g = next, span = CellSpan(tc);
                next += span;
                if (g >= cols) continue;
                ColumnNeed n;
                for (const auto& [text, font] : CellTexts(tc, styles)) {
                    const ColumnNeed t = TextNeed(text, font.points, font.bold);
                    n.least = std::max(n.least, t.least);
                    n.whole = std::max(n.whole, t.whole);
                }
                n.least = n.least * kSlack + 2 * kCellMargin;
                n.whole = n.whole * kSlack + 2 * kCellMargin;
                if (span > 1) {
                    spanning.push_back({g, span, n});
                    continue;
                }
                need[size_t(g)].least = std::max(need[size_t(g)].least, n.least);
                need[size_t(g)].whole = std::max(need[size_t(g)].whole, n.whole);
            }
        }
        // A spanning cell's text is shared out over its columns: the last one takes what they lack.
        for (const auto& [g, span, n] : spanning) {
            const int last = std::min(cols, g + span) - 1;
            double least = 0, whole = 0;
            for (int c = g; c <= last; ++c) least += need[size_t(c)].least, whole += need[size_t(c)].whole;
            need[size_t(last)].least += std::max(0.0, n.least - least);
            need[size_t(last)].whole += std::max(0.0, n.whole - whole);
        }
        for (ColumnNeed& n : need) n.least = std::max(n.least, 2 * kCellMargin + 120), n.whole = std::max(n.whole, n.least);
        return need;
    };
    std::vector<ColumnNeed> need = needs();
    double least = 0;
    for (const ColumnNeed& n : need) least += n.least;
    if (least > available) {
        // The text gets smaller until the columns fit (6 pt at the least).
        double points = 0;
        for (const QDomElement& tc : Elements(tbl, QStringLiteral("w:tc")))
            for (const auto& [text, font] : CellTexts(tc, styles)) points = std::max(points, font.points);
        if (points <= 0) points = 10;
        const double scale = std::max(6.0 / points, (available - 2 * kCellMargin * cols) / (least - 2 * kCellMargin * cols));
        const double size = std::floor(points * scale * 2) / 2;
        if (d->styles->isNull()) {
            SetTableTextSize(doc, tbl, size, grow);
        } else {
            // The styles part is written again with the styles added.
            d->xml.insert(HeldName(mParts, QStringLiteral("word/styles.xml")), *d->styles);
            SetTableTextSizeByStyles(doc, *d->styles, tbl, size, grow);
            styles = StyleFontTable(*d->styles);
        }
        need = needs();
        least = 0;
        for (const ColumnNeed& n : need) least += n.least;
    }
    double whole = 0;
    for (const ColumnNeed& n : need) whole += n.whole;
    // Every column gets what it needs at least; then, as far as the room goes, the columns whose texts
    // need the least more stand on one line; what is left goes to the others by what they lack, or,
    // when all stand whole, to all by their widths.
    std::vector<double> w(static_cast<size_t>(cols));
    if (least >= available) {
        for (int c = 0; c < cols; ++c) w[size_t(c)] = need[size_t(c)].least * available / least;
    } else if (whole <= available) {
        for (int c = 0; c < cols; ++c) w[size_t(c)] = need[size_t(c)].whole * available / whole;
    } else {
        double room = available - least;
        std::vector<int> order(static_cast<size_t>(cols));
        for (int c = 0; c < cols; ++c) order[size_t(c)] = c;
        auto lacks = [&](int c) { return need[size_t(c)].whole - need[size_t(c)].least; };
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lacks(a) < lacks(b); });
        for (int c = 0; c < cols; ++c) w[size_t(c)] = need[size_t(c)].least;
        double lacking = 0;
        for (int c : order) {
            if (lacks(c) <= room) {
                w[size_t(c)] += lacks(c);
                room -= lacks(c);
            } else {
                lacking += lacks(c);
            }
        }
        for (int c = 0; c < cols; ++c)
            if (w[size_t(c)] < need[size_t(c)].whole && lacking > 0) w[size_t(c)] += room * lacks(c) / lacking;
    }
    std::vector<int> width(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) width[size_t(c)] = int(std::floor(w[size_t(c)]));
    // The table's properties: fixed columns of these widths, narrow cell margins.
    QDomElement tblPr = tbl.firstChildElement(QStringLiteral("w:tblPr"));
    if (tblPr.isNull()) tblPr = tbl.insertBefore(NewElement(doc, QStringLiteral("w:tblPr"), grow), tbl.firstChild()).toElement();
    int total = 0;
    for (int w : width) total += w;
    QDomElement tblW = PropertyChild(doc, tblPr, QStringLiteral("w:tblW"), kTablePropertyOrder, grow);
    SetAttributeReckoned(tblW, QStringLiteral("w:w"), total, grow);
    SetAttributeReckoned(tblW, QStringLiteral("w:type"), QStringLiteral("dxa"), grow);
    SetAttributeReckoned(PropertyChild(doc, tblPr, QStringLiteral("w:tblLayout"), kTablePropertyOrder, grow), QStringLiteral("w:type"),
                         QStringLiteral("fixed"), grow);
    // The cell margins: top, left, bottom, right in the order the format lists them (a template's top
    // and bottom kept).
    QDomElement mar = PropertyChild(doc, tblPr, QStringLiteral("w:tblCellMar"), kTablePropertyOrder, grow);
    const QDomElement topMargin = mar.firstChildElement(QStringLiteral("w:top"));
    const QDomElement bottomMargin = mar.firstChildElement(QStringLiteral("w:bottom"));
    while (!mar.firstChild().isNull()) mar.removeChild(mar.firstChild());
    auto side = [&](const char* tag) {
        QDomElement e = mar.appendChild(NewElement(doc, QLatin1String(tag), grow)).toElement();
        SetAttributeReckoned(e, QStringLiteral("w:w"), qRound(kCellMargin), grow);
        SetAttributeReckoned(e, QStringLiteral("w:type"), QStringLiteral("dxa"), grow);
    };
    if (!topMargin.isNull()) mar.appendChild(topMargin);
    side("w:left");
    if (!bottomMargin.isNull()) mar.appendChild(bottomMargin);
    side("w:right");
    QList<QDomElement> gridCols = ChildElements(grid, QStringLiteral("w:gridCol"));
    for (int c = 0; c < cols; ++c) SetAttributeReckoned(gridCols[c], QStringLiteral("w:w"), width[size_t(c)], grow);
    for (const QDomElement& tr : ChildElements(tbl, QStringLiteral("w:tr"))) {
        int next = GridBefore(tr);
        for (QDomElement tc : ChildElements(tr, QStringLiteral("w:tc"))) {
            const int g = next, span = CellSpan(tc);
            next += span;
            int w = 0;
            for (int c = std::max(0, g); c < std::min(cols, g + span); ++c) w += width[size_t(c)];
            QDomElement tcPr = tc.firstChildElement(QStringLiteral("w:tcPr"));
            if (tcPr.isNull()) tcPr = tc.insertBefore(NewElement(doc, QStringLiteral("w:tcPr"), grow), tc.firstChild()).toElement();
            QDomElement tcW = PropertyChild(doc, tcPr, QStringLiteral("w:tcW"), kCellPropertyOrder, grow);
            SetAttributeReckoned(tcW, QStringLiteral("w:w"), w, grow);
            SetAttributeReckoned(tcW, QStringLiteral("w:type"), QStringLiteral("dxa"), grow);
        }
    }
    return true;
}

void DocxDocument::flushParts()
{
    for (auto it = d->xml.cbegin(); it != d->xml.cend(); ++it) mParts.insert(it.key(), Serialize(it.value()));
}

void DocxDocument::saveAs(const QString& path)
{
    requireOpen();
    flushParts();
    QByteArray data;
    {
        QBuffer buffer(&data);
        QuaZip zip(&buffer);
        if (!zip.open(QuaZip::mdCreate)) Fail(QStringLiteral("The document could not be written."));
        // The content types come first, as readers that stream the package expect.
        QStringList names = mParts.keys();
        names.removeAll(kContentTypes);
        names.prepend(kContentTypes);
        for (const QString& name : names) {
            QuaZipFile file(&zip);
            QuaZipNewInfo info(name);
            info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
            // A name beyond ASCII is written in UTF-8 and marked so (general purpose bit 11); ASCII is the same
            // in every character set. (The archive writer sets the mark only for a whole archive.)
            const bool utf8 = std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() >= 0x80; });
            zip.setUtf8Enabled(utf8);
            if (utf8) zipSetFlags(zip.getZipFile(), ZIP_ENCODING_UTF8);
            else zipClearFlags(zip.getZipFile(), ZIP_ENCODING_UTF8);
            // What the document edits or adds is compressed as usual; the template's other parts as the
            // template held them: uncompressed, or compressed at the fastest level (a template may hold
            // tens of megabytes, which the usual level takes seconds over).
            const auto held = d->xml.contains(name) ? d->templatePacking.cend() : d->templatePacking.constFind(name);
            const int method = held != d->templatePacking.cend() && *held ? 0 : Z_DEFLATED;
            const int level = held != d->templatePacking.cend() ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION;
            if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, method, level) || file.write(mParts.value(name)) != mParts.value(name).size())
                Fail(QStringLiteral("The document could not be written."));
            file.close();
            if (file.getZipError() != 0) Fail(QStringLiteral("The document could not be written."));
        }
        zip.close();
        if (zip.getZipError() != 0) Fail(QStringLiteral("The document could not be written."));
    }
    QString error;
    // A document is a new file of the program's, in a folder others may write: a link standing at its name
    // is replaced, never written through.
    if (!WriteFileAtomically(path, data, &error, true))
        Fail(QStringLiteral("The document %1 could not be saved: %2").arg(path, error));
}
