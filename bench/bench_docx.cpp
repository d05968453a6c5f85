// Document templates in the shapes that cost the template reader most: a part of one long text, of many
// elements, of elements of many attributes, nested as deep as allowed, of many texts, blank texts or
// character references, of many bookmarks, table rows or cells of one row, of bookmarks that never end
// side by side, of bookmarks whose ends stand before their starts ahead of many elements, of a run's
// formatting that each text typed copies, a styles part of many styles, and a template of many entries or
// of one large picture. Each shape at 1 MB, at the largest the reader
// takes ("bound") and a little beyond it, read and used as a report uses a template (page header and
// footer, bookmarks filled, a table fitted, unfilled rows removed, saved) in a process of its own: its CPU
// time for that, and its peak resident size (the process's own of some 18 MB included).
//
//   bench_docx [SHAPE...]               the table on standard output (Markdown)
//   bench_docx --old-bound [SHAPE...]   with a part of 31 MB too (within the bound of a part before)
//   bench_docx --reader PROGRAM         the reading done by PROGRAM --read FILE OUT (another build's bench_docx)
//   bench_docx --seconds N              a reading stopped after N seconds of CPU (120)
//   bench_docx --template FILE          FILE read as the shapes are (again for more files)
//   bench_docx --read FILE OUT          (the child) reads FILE as a report does and writes OUT
//
// Not a google-benchmark program: each template is read once, in a fresh process, so that its peak memory
// is its own. With BENCH_DOCX_PHASES set, the child prints its peak memory and CPU after each step.
#include "platform/documents/docx.h"
#include "platform/system/platformerror.h"

#include "benchchild.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <functional>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The peak resident size so far, in MB, and the CPU so far, for the phases a child reports with BENCH_DOCX_PHASES set.
void Phase(const char* name)
{
    if (qEnvironmentVariableIsEmpty("BENCH_DOCX_PHASES")) return;
    QFile status(QStringLiteral("/proc/self/status"));
    double hwm = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) hwm = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::fprintf(stderr, "  %-10s peak %7.1f MB, CPU %6.2f s\n", name, hwm, BenchCpuSeconds(u));
}

// ---- The child: one template read as a report reads it.

// What a report does with a template: empty when it wrote `out`, else the refusal.
QString Report(const QString& path, const QString& out)
{
    try {
        DocxDocument doc;
        Phase("start");
        doc.open(path);
        Phase("open");
        doc.seekHeader();
        doc.typeText(QStringLiteral("Header one\r\nHeader two"));
        doc.seekFooter();
        doc.typeText(QStringLiteral("Printed:\t01/02/2027 10:11:12\t"));
        doc.insertField(DocxDocument::Field::Page);
        doc.typeText(QStringLiteral(" of "));
        doc.insertField(DocxDocument::Field::NumPages);
        doc.seekMainDocument();
        Phase("header");
        const QStringList names = doc.bookmarkNames();
        // A report fills the bookmarks it knows: a few hundred at most.
        for (qsizetype i = 0; i < names.size() && i < 300; ++i)
            if (doc.goToBookmark(names[i])) doc.typeText(QStringLiteral("value %1").arg(i));
        Phase("bookmarks");
        if (!names.isEmpty()) doc.fitTableOf(names.first());
        Phase("fit");
        doc.removeUnfilledTableRows();
        Phase("rows");
        doc.saveAs(out);
        Phase("saved");
        return {};
    } catch (const PlatformError& e) {
        return e.text();
    }
}

int ReadAsAReport(const QString& path, const QString& out)
{
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const QString refusal = Report(path, out);
    getrusage(RUSAGE_SELF, &after);
    const double cpu = BenchCpuSeconds(after) - BenchCpuSeconds(before);
    std::printf("%.3f %s\n", cpu, (refusal.isEmpty() ? QStringLiteral("written") : QStringLiteral("refused: ") + refusal).toUtf8().constData());
    return 0;
}

// ---- The shapes.
const QByteArray kNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

QByteArray Repeated(qint64 count, const std::function<QByteArray(qint64)>& unit)
{
    QByteArray text;
    for (qint64 i = 0; i < count; ++i) text += unit(i);
    return text;
}

QByteArray Document(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document " + kNs + "><w:body>" + body
           + "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
             "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
}

QByteArray Cell(qint64 i)
{
    return "<w:tc><w:p><w:pPr><w:pStyle w:val=\"TableText\"/></w:pPr><w:bookmarkStart w:id=\"" + QByteArray::number(i)
           + "\" w:name=\"c" + QByteArray::number(i) + "\"/><w:bookmarkEnd w:id=\"" + QByteArray::number(i) + "\"/></w:p></w:tc>";
}

QByteArray Table(const QByteArray& rows, int cols)
{
    QByteArray grid;
    for (int c = 0; c < cols; ++c) grid += "<w:gridCol w:w=\"2000\"/>";
    return "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr><w:tblGrid>" + grid + "</w:tblGrid>" + rows + "</w:tbl><w:p/>";
}

QByteArray Rows(qint64 count)
{
    return Repeated(count, [](qint64 r) {
        QByteArray row = "<w:tr>";
        for (int c = 0; c < 4; ++c) row += Cell(r * 4 + c);
        return row + "</w:tr>";
    });
}

QByteArray RandomBytes(qint64 size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

struct Template {
    QMap<QString, QByteArray> parts;   // over the parts of a new document
    QSet<QString> stored;              // written without compression
    QString filled;                    // the part the shape fills (empty: the archive itself)
};

const QString kMain = QStringLiteral("word/document.xml");
const QString kStyles = QStringLiteral("word/styles.xml");
constexpr int kEntries = 990;

// A template of the shape with `n` of its units: characters of a text, elements, elements of 127
// attributes, nests 254 deep, texts between elements, blank texts, character references, bookmarks, table
// rows of four cells, cells of one row, bookmarks without an end in a row, empty elements after 2,400
// bookmarks whose ends stand before their starts, properties of a run's formatting,
// styles; bytes of pictures in many entries or in one.
Template Shape(const QString& name, qint64 n)
{
    DocxDocument fresh;
    fresh.createNew();
    Template t{fresh.parts(), {}, kMain};
    QByteArray& main = t.parts[kMain];
    auto runs = [&](const QByteArray& inner) { return "<w:p><w:r>" + inner + "</w:r></w:p>"; };
    if (name == QLatin1String("text")) {
        main = Document(runs("<w:t>" + QByteArray(n, 'a') + "</w:t>"));
    } else if (name == QLatin1String("elements")) {
        main = Document("<w:p>" + QByteArray("<w:r/>").repeated(n) + "</w:p>");
    } else if (name == QLatin1String("attributes")) {
        QByteArray element = "<w:r";
        for (int a = 0; a < 127; ++a) element += " a" + QByteArray::number(a) + "=\"\"";
        main = Document("<w:p>" + (element + "/>").repeated(n) + "</w:p>");
    } else if (name == QLatin1String("nesting")) {
        // As deep as the reader takes (256 levels with the document and its body), again and again.
        main = Document((QByteArray("<w:p>").repeated(254) + QByteArray("</w:p>").repeated(254)).repeated(n));
    } else if (name == QLatin1String("texts")) {
        main = Document("<w:p>" + QByteArray("<w:r/>a").repeated(n) + "</w:p>");
    } else if (name == QLatin1String("blanks")) {
        main = Document(runs(QByteArray("<w:t> </w:t>").repeated(n)));
    } else if (name == QLatin1String("references")) {
        main = Document(runs("<w:t>" + QByteArray("&amp;").repeated(n) + "</w:t>"));
    } else if (name == QLatin1String("bookmarks")) {
        main = Document("<w:p>" + Repeated(n, [](qint64 i) {
                            const QByteArray id = QByteArray::number(i);
                            return "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"b" + id + "\"/><w:bookmarkEnd w:id=\"" + id + "\"/>";
                        }) + "</w:p>");
    } else if (name == QLatin1String("rows")) {
        main = Document(Table(Rows(n), 4));
    } else if (name == QLatin1String("cells")) {
        main = Document(Table("<w:tr>" + Repeated(n, Cell) + "</w:tr>", 4));
    } else if (name == QLatin1String("unended")) {
        // Bookmarks that never end, side by side in a table row, ahead of as many runs; the bookmarks the report
        // types into stand before the table.
        main = Document(Repeated(300, [](qint64 i) {
                            const QByteArray id = QByteArray::number(100000000 + i);
                            return "<w:p><w:bookmarkStart w:id=\"" + id + "\" w:name=\"a" + id + "\"/><w:bookmarkEnd w:id=\"" + id + "\"/></w:p>";
                        }) + Table("<w:tr><w:tc><w:p>" + Repeated(n, [](qint64 i) {
                                  return "<w:bookmarkStart w:id=\"" + QByteArray::number(i) + "\" w:name=\"u" + QByteArray::number(i) + "\"/>";
                              }) + QByteArray("<w:r/>").repeated(n) + "</w:p></w:tc></w:tr>", 1));
    } else if (name == QLatin1String("endsfirst")) {
        // One paragraph of 2,400 bookmark ends, then their starts, then as many empty elements as the units.
        auto marks = [](const QByteArray& tag, bool named) {
            return Repeated(2400, [&](qint64 i) {
                const QByteArray id = QByteArray::number(i);
                return "<w:" + tag + " w:id=\"" + id + "\"" + (named ? " w:name=\"e" + id + "\"" : QByteArray()) + "/>";
            });
        };
        main = Document("<w:p>" + marks("bookmarkEnd", false) + marks("bookmarkStart", true) + QByteArray("<w:r/>").repeated(n) + "</w:p>");
    } else if (name == QLatin1String("formatting")) {
        // A run's formatting of many properties, ahead of the bookmarks a report types into: each text typed
        // copies it.
        main = Document("<w:p><w:r><w:rPr>" + QByteArray("<w:b/>").repeated(n) + "</w:rPr><w:t>x</w:t></w:r>"
                        + Repeated(300, [](qint64 i) {
                              const QByteArray id = QByteArray::number(i);
                              return "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"f" + id + "\"/><w:bookmarkEnd w:id=\"" + id + "\"/>";
                          }) + "</w:p>");
    } else if (name == QLatin1String("styles")) {
        // Styles the fitted table's cells name, ahead of the one they use.
        t.filled = kStyles;
        t.parts[kStyles].replace("<w:docDefaults>", Repeated(n, [](qint64 i) {
                                     return "<w:style w:type=\"paragraph\" w:styleId=\"s" + QByteArray::number(i)
                                            + "\"><w:name w:val=\"s" + QByteArray::number(i) + "\"/></w:style>";
                                 }) + "<w:docDefaults>");
        main = Document(Table(Rows(50), 4));
    } else if (name == QLatin1String("entries")) {
        // As many entries as a template may hold, of pictures that do not compress.
        t.filled.clear();
        for (int i = 0; i < kEntries; ++i) {
            const QString part = QStringLiteral("word/media/image%1.png").arg(i + 1);
            t.parts.insert(part, RandomBytes(n / kEntries, quint32(i)));
            t.stored.insert(part);
        }
    } else if (name == QLatin1String("picture")) {
        t.filled.clear();
        t.parts.insert(QStringLiteral("word/media/image1.png"), RandomBytes(n, 1));
        t.stored.insert(QStringLiteral("word/media/image1.png"));
    } else if (name == QLatin1String("ordinary")) {
        main = Document(runs("<w:t>Report</w:t>") + Table(Rows(20), 4));
    } else {
        return {};
    }
    return t;
}

const char* const kShapes[] = {"text",  "elements", "attributes", "nesting",   "texts",      "blanks",
                               "references", "bookmarks", "rows", "cells", "unended", "endsfirst",
                               "formatting", "styles", "entries", "picture"};

bool IsArchiveShape(const QString& shape) { return shape == QLatin1String("entries") || shape == QLatin1String("picture"); }

// The size of what the shape fills: its part, or all the template's parts.
qint64 ShapeBytes(const Template& t)
{
    if (!t.filled.isEmpty()) return t.parts.value(t.filled).size();
    qint64 total = 0;
    for (const QByteArray& data : t.parts) total += data.size();
    return total;
}

// The memory the reader reckons for the template as a report uses it, in bytes: its parts, and the trees
// of the parts the report reads (the document, its relationships, the content types and styles; the page
// header and footer the report adds, and what it adds to the tree, are not counted). -1 for a template
// beyond the bounds on its parts.
qint64 Reckoned(const Template& t)
{
    qint64 memory = 0, total = 0;
    for (auto it = t.parts.cbegin(); it != t.parts.cend(); ++it) {
        const qint64 size = it.value().size();
        if (size > DocxDocument::kMaxPartBytes) return -1;
        total += size;
        memory += 2 * size;
        if (it.key() == kMain || it.key() == kStyles || it.key().endsWith(QLatin1String(".rels"))
            || it.key() == QLatin1String("[Content_Types].xml")) {
            if (size > DocxDocument::kMaxMarkupBytes) return -1;
            memory += DocxDocument::treeMemory(QString::fromUtf8(it.value()));
        }
    }
    return total > DocxDocument::kMaxPackageBytes - (256 << 10) ? -1 : memory;
}

// The largest n in [0, high] for which `holds` holds (it holds for 0 and, once it fails, for no larger n).
qint64 Largest(qint64 high, const std::function<bool(qint64)>& holds)
{
    qint64 low = 0;
    while (low < high) {
        const qint64 mid = low + (high - low + 1) / 2;
        if (holds(mid)) low = mid;
        else high = mid - 1;
    }
    return low;
}

bool WriteTemplate(const QString& path, const Template& t)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate)) return false;
    for (auto it = t.parts.cbegin(); it != t.parts.cend(); ++it) {
        QuaZipFile f(&zip);
        const bool stored = t.stored.contains(it.key());
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key()), nullptr, 0, stored ? 0 : Z_DEFLATED, 6)
            || f.write(it.value()) != it.value().size())
            return false;
        f.close();
    }
    zip.close();
    return zip.getZipError() == 0;
}

struct Figures {
    double cpu = -1, rssMb = -1;
    QString outcome;
};

// Runs `reader --read path out` in a process of its own (at most `seconds` of CPU and 4 GB of address
// space) and prints its figures, as "CPU-seconds peak-MB outcome". This runs in a fresh process of its own
// (see ReadInAProcess): a process's peak memory starts from that of the process it was forked from.
int Measure(const QByteArray& reader, const QByteArray& path, const QByteArray& out, int seconds)
{
    const BenchChildRun run = RunBenchChild({reader, "--read", path, out}, seconds);
    const double rss = run.PeakMb();
    const QByteArray line = run.output.trimmed();
    const qsizetype space = line.indexOf(' ');
    if (run.StoppedByLimit())
        std::printf("%.3f %.1f stopped after %d s of CPU\n", BenchCpuSeconds(run.usage), rss, seconds);
    else if (!run.EndedNormally())
        std::printf("%.3f %.1f ended abnormally (status %d)\n", BenchCpuSeconds(run.usage), rss, run.status);
    else
        std::printf("%s %.1f %s\n", line.left(space).constData(), rss, line.mid(space + 1).constData());
    return 0;
}

// The figures of `reader` reading `path`, through this program's --measure in a fresh process.
Figures ReadInAProcess(const QByteArray& self, const QByteArray& reader, const QString& path, const QString& out, int seconds)
{
    Figures f;
    const BenchChildRun run = RunBenchChild({self, "--measure", reader, QFile::encodeName(path), QFile::encodeName(out), QByteArray::number(seconds)}, 0);
    const QList<QByteArray> fields = run.output.trimmed().split(' ');
    if (fields.size() < 3) {
        f.outcome = QStringLiteral("no figures");
        return f;
    }
    f.cpu = fields[0].toDouble();
    f.rssMb = fields[1].toDouble();
    f.outcome = QString::fromUtf8(fields.mid(2).join(' '));
    return f;
}

struct Run {
    QByteArray self, reader;
    QTemporaryDir dir;
    int seconds = 120;
};

void PrintRow(const QString& shape, const QString& size, qint64 n, qint64 bytes, qint64 reckoned, const Figures& f)
{
    std::printf("| %-10s | %-6s | %10lld | %10lld | %8s | %6.2f | %7.1f | %s |\n", qPrintable(shape), qPrintable(size),
                static_cast<long long>(n), static_cast<long long>(bytes),
                reckoned < 0 ? "-" : qPrintable(QString::number(double(reckoned) / (1 << 20), 'f', 1)), f.cpu, f.rssMb,
                qPrintable(f.outcome.left(110)));
    std::fflush(stdout);
}

void RunShape(Run& run, const QString& shape, const QString& size, qint64 n)
{
    const Template t = Shape(shape, n);
    if (t.parts.isEmpty()) {
        std::fprintf(stderr, "no shape %s\n", qPrintable(shape));
        return;
    }
    const QString path = run.dir.filePath(shape + QStringLiteral(".docx"));
    if (!WriteTemplate(path, t)) {
        std::fprintf(stderr, "%s could not be written\n", qPrintable(path));
        return;
    }
    const Figures f = ReadInAProcess(run.self, run.reader, path, run.dir.filePath(QStringLiteral("report.docx")), run.seconds);
    PrintRow(shape, size, n, ShapeBytes(t), Reckoned(t), f);
    QFile::remove(path);
}

// The parts of a template file.
Template TemplateOf(const QString& path)
{
    Template t;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) return t;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile f(&zip);
        if (f.open(QIODevice::ReadOnly)) t.parts.insert(zip.getCurrentFileName(), f.readAll());
    }
    return t;
}

// Whether the report is made from the template of the shape (read in this process).
bool ReportIsMade(Run& run, const QString& shape, qint64 n)
{
    const Template t = Shape(shape, n);
    const qint64 reckoned = Reckoned(t);
    if (reckoned < 0 || reckoned > DocxDocument::kMaxMemoryBytes) return false;
    const QString path = run.dir.filePath(QStringLiteral("probe.docx"));
    return WriteTemplate(path, t) && Report(path, run.dir.filePath(QStringLiteral("probe-report.docx"))).isEmpty();
}

// The count of units of a shape whose part (or archive) holds about `bytes`.
qint64 UnitsFor(const QString& shape, qint64 bytes)
{
    if (IsArchiveShape(shape) || shape == QLatin1String("text")) return bytes;
    const qint64 empty = ShapeBytes(Shape(shape, 0)), unit = ShapeBytes(Shape(shape, 64)) - empty;
    return std::max<qint64>(1, (bytes - empty) * 64 / std::max<qint64>(unit, 1));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--read") == 0)
        return ReadAsAReport(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
    if (argc == 6 && std::strcmp(argv[1], "--measure") == 0) return Measure(argv[2], argv[3], argv[4], QByteArray(argv[5]).toInt());
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    self[length] = '\0';
    Run run;
    run.self = run.reader = self;
    QStringList only, templates;
    bool old = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--reader" && i + 1 < argc) run.reader = argv[++i];
        else if (a == "--seconds" && i + 1 < argc) run.seconds = QByteArray(argv[++i]).toInt();
        else if (a == "--old-bound") old = true;
        else if (a == "--template" && i + 1 < argc) templates << QFile::decodeName(argv[++i]);
        else only << QString::fromLocal8Bit(a);
    }
    if (!run.dir.isValid()) return 1;
    std::printf("| shape      | size   |      units |      bytes | reckoned | CPU s  | RSS MB  | outcome |\n"
                "|---|---|---|---|---|---|---|---|\n");
    for (const QString& path : std::as_const(templates)) {
        const Figures f = ReadInAProcess(run.self, run.reader, path, run.dir.filePath(QStringLiteral("report.docx")), run.seconds);
        PrintRow(QFileInfo(path).fileName(), QStringLiteral("-"), 0, QFileInfo(path).size(), Reckoned(TemplateOf(path)), f);
    }
    if (!templates.isEmpty() && only.isEmpty()) return 0;
    if (only.isEmpty()) RunShape(run, QStringLiteral("ordinary"), QStringLiteral("-"), 0);
    for (const char* name : kShapes) {
        const QString shape = QLatin1String(name);
        if (!only.isEmpty() && !only.contains(shape)) continue;
        RunShape(run, shape, QStringLiteral("1 MB"), UnitsFor(shape, 1 << 20));
        // The largest a report is made from, and a little more.
        const qint64 high = IsArchiveShape(shape) ? DocxDocument::kMaxPackageBytes : UnitsFor(shape, DocxDocument::kMaxMarkupBytes) + 64;
        const qint64 bound = Largest(high, [&](qint64 n) { return ReportIsMade(run, shape, n); });
        RunShape(run, shape, QStringLiteral("bound"), bound);
        RunShape(run, shape, QStringLiteral("beyond"), bound + std::max<qint64>(1, bound / 100));
        // The bound of a part before the reader bounded what it reads into a tree.
        if (old && !IsArchiveShape(shape)) RunShape(run, shape, QStringLiteral("31 MB"), UnitsFor(shape, (32 << 20) - (1 << 20)));
    }
    return 0;
}
