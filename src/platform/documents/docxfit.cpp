// Fitting a table's columns to its texts across its page.
#include "platform/documents/docxfit.h"

#include "platform/documents/docx.h"
#include "platform/documents/docxtree.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace docx {

namespace {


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

} // namespace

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
        else if (c == 'f' || c == 't' || c == 'r') w = 0.42;
        else if (c >= 'a' && c <= 'z') w = 0.63;
        else if (c >= 'A' && c <= 'Z') w = 0.74;
        em += w;
    }
    return em * points * 20 * (bold ? 1.08 : 1.0);
}

namespace {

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

// The repeated rows standing in a table (not in tables inside its cells).
std::vector<RowRun*> RunsOf(MainTree& tree, const QDomElement& tbl)
{
    std::vector<RowRun*> runs;
    for (RowRun* run : tree.liveRuns())
        if (run->row.parentNode() == tbl) runs.push_back(run);
    return runs;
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
void SetTableTextSize(MainTree& tree, QDomDocument& doc, const QDomElement& tbl, double points, const TreeGrowth& grow)
{
    const int half = qRound(points * 2);
    for (RowRun* run : RunsOf(tree, tbl)) run->runSize = half;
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
void SetTableTextSizeByStyles(MainTree& tree, QDomDocument& doc, QDomDocument& styles, const QDomElement& tbl, double points,
                              const TreeGrowth& grow)
{
    const int half = qRound(points * 2);
    // The typed runs of repeated rows have a size of their own only where an earlier fitting gave them one.
    for (RowRun* run : RunsOf(tree, tbl))
        if (run->runSize > 0) run->runSize = half;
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


// The paragraphs of a repeated row's cell: each with the font its style gives and the bookmarks whose texts
// it holds.
struct RowParagraph {
    CellFont font;
    std::vector<int> marks;
};
using RowCell = std::vector<RowParagraph>;

std::vector<RowCell> RowCells(const RowRun& run, StyleFontTable& styles)
{
    std::vector<RowCell> cells;
    for (const QDomElement& tc : ChildElements(run.row, QStringLiteral("w:tc"))) {
        RowCell cell;
        for (const QDomElement& p : ChildElements(tc, QStringLiteral("w:p"))) {
            RowParagraph paragraph;
            paragraph.font = styles.of(p.firstChildElement(QStringLiteral("w:pPr")).firstChildElement(QStringLiteral("w:pStyle"))
                                           .attribute(QStringLiteral("w:val"), QStringLiteral("Normal")));
            for (int s = 0; s < int(run.marks.size()); ++s) {
                const RowSlot& slot = run.marks[size_t(s)];
                if ((slot.place == RowSlot::Place::Replacing || slot.place == RowSlot::Place::After) && run.slotStands(s)
                    && EnclosingParagraph(slot.start) == p)
                    paragraph.marks.push_back(s);
            }
            cell.push_back(paragraph);
        }
        cells.push_back(cell);
    }
    return cells;
}

// The texts of a repeated row's cell as CellTexts reads them from a row of the tree: its typed runs' texts
// (a tab as a blank) in the font of the paragraph, or of its first run where the fitting gave the runs a size.
QList<std::pair<QString, CellFont>> RowCellTexts(const RowRun& run, const RowCell& cell, int index)
{
    QList<std::pair<QString, CellFont>> out;
    for (const RowParagraph& p : cell) {
        QString text;
        for (int s : p.marks) text += run.text(index, s);
        CellFont font = p.font;
        if (!text.isEmpty() && run.runSize > 0) font.points = std::max(1.0, run.runSize / 2.0);
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        out.append({text, font});
    }
    return out;
}

} // namespace

namespace {

// The columns' widths in `available` twips from what they need (`least` and `whole`, the sums of their
// least and whole needs).
std::vector<double> ShareTableColumns(const std::vector<ColumnNeed>& need, double least, double whole, double available)
{
    // Every column gets what it needs at least; then, as far as the room goes, the columns whose texts
    // need the least more stand on one line; what is left goes to the others by what they lack, or,
    // when all stand whole, to all by their widths.
    const int cols = int(need.size());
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
    return w;
}

// Writes the widths into the table: its properties (fixed columns, narrow cell margins of `cellMargin`),
// its grid and every cell.
void WriteTableColumns(QDomDocument& doc, QDomElement tbl, QDomElement grid, const std::vector<int>& width, double cellMargin,
                       const TreeGrowth& grow)
{
    // The table's properties: fixed columns of these widths, narrow cell margins.
    const int cols = int(width.size());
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
        SetAttributeReckoned(e, QStringLiteral("w:w"), qRound(cellMargin), grow);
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
}

} // namespace

bool FitTable(MainTree& tree, QDomElement tbl, QDomDocument& stylesPart, double available, const TreeGrowth& grow,
              bool& stylesChanged)
{
    QDomDocument& doc = tree.doc;
    constexpr double kCellMargin = 57;   // 1 mm either side of a cell's text
    constexpr double kSlack = 1.06;      // room for rounding and kerning
    StyleFontTable styles(stylesPart);
    QDomElement grid = tbl.firstChildElement(QStringLiteral("w:tblGrid"));
    const int cols = int(ChildElements(grid, QStringLiteral("w:gridCol")).size());
    if (cols < 1) return false;
    // The texts of the rows a report repeats are many and alike: what each needs is reckoned once.
    QHash<QString, ColumnNeed> known;
    auto textNeed = [&](const QString& text, const CellFont& font) {
        if (text.size() > 64) return TextNeed(text, font.points, font.bold);
        const QString key = text + QChar(0xFFFF) + QString::number(font.points) + (font.bold ? u'b' : u'n');
        const auto found = known.constFind(key);
        if (found != known.cend()) return *found;
        return *known.insert(key, TextNeed(text, font.points, font.bold));
    };
    auto needs = [&] {
        std::vector<ColumnNeed> need(static_cast<size_t>(cols));
        struct Spanning {
            int column, span;
            ColumnNeed need;
        };
        std::vector<Spanning> spanning;
        auto cellNeed = [&](int g, int span, const QList<std::pair<QString, CellFont>>& texts) {
            if (g >= cols) return;
            ColumnNeed n;
            for (const auto& [text, font] : texts) {
                const ColumnNeed t = textNeed(text, font);
                n.least = std::max(n.least, t.least);
                n.whole = std::max(n.whole, t.whole);
            }
            n.least = n.least * kSlack + 2 * kCellMargin;
            n.whole = n.whole * kSlack + 2 * kCellMargin;
            if (span > 1) {
                spanning.push_back({g, span, n});
                return;
            }
            need[size_t(g)].least = std::max(need[size_t(g)].least, n.least);
            need[size_t(g)].whole = std::max(need[size_t(g)].whole, n.whole);
        };
        for (const QDomElement& tr : ChildElements(tbl, QStringLiteral("w:tr"))) {
            const QList<QDomElement> tcs = ChildElements(tr, QStringLiteral("w:tc"));
            if (RowRun* run = tree.runOf(tr)) {
                const std::vector<RowCell> cells = RowCells(*run, styles);
                for (int index = run->from; index < run->to; ++index) {
                    if (run->removed(index)) continue;
                    int next = GridBefore(tr);
                    for (qsizetype c = 0; c < tcs.size(); ++c) {
                        const int g = next, span = CellSpan(tcs[c]);
                        next += span;
                        cellNeed(g, span, RowCellTexts(*run, cells[size_t(c)], index));
                    }
                }
                continue;
            }
            int next = GridBefore(tr);   // the grid column of the cell
            for (const QDomElement& tc : tcs) {
                const int g = next, span = CellSpan(tc);
                next += span;
                cellNeed(g, span, CellTexts(tc, styles));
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
        for (RowRun* run : RunsOf(tree, tbl))
            if (run->runSize > 0) points = std::max(points, std::max(1.0, run->runSize / 2.0));
        if (points <= 0) points = 10;
        const double scale = std::max(6.0 / points, (available - 2 * kCellMargin * cols) / (least - 2 * kCellMargin * cols));
        const double size = std::floor(points * scale * 2) / 2;
        if (stylesPart.isNull()) {
            SetTableTextSize(tree, doc, tbl, size, grow);
        } else {
            stylesChanged = true;
            SetTableTextSizeByStyles(tree, doc, stylesPart, tbl, size, grow);
            styles = StyleFontTable(stylesPart);
        }
        need = needs();
        least = 0;
        for (const ColumnNeed& n : need) least += n.least;
    }
    double whole = 0;
    for (const ColumnNeed& n : need) whole += n.whole;
    const std::vector<double> w = ShareTableColumns(need, least, whole, available);
    std::vector<int> width(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) width[size_t(c)] = int(std::floor(w[size_t(c)]));
    WriteTableColumns(doc, tbl, grid, width, kCellMargin, grow);
    return true;
}

} // namespace docx
