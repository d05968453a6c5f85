#include "common/docrender.h"

#include "common/timescale.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace {

struct ToolRun {
    bool ok = false;
    QString output;   // standard output
    QString error;    // why it failed, naming the tool
};

// Runs a tool in a process group of its own, so a time-out ends it with every process it started
// (the office suite's launcher starts its real program as a child).
ToolRun RunTool(const QString& tool, const QStringList& args, int timeoutMs)
{
    ToolRun run;
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        run.error = QStringLiteral("%1 is not installed (scripts/deps installs it)").arg(tool);
        return run;
    }
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
    p.start();
    // The tool's time stretches with the tests' factor (a loaded machine, a sanitizer build).
    timeoutMs = ScaledMs(timeoutMs);
    if (!p.waitForStarted(ScaledMs(10000))) {
        run.error = QStringLiteral("%1 could not be started: %2").arg(tool, p.errorString());
        return run;
    }
    if (!p.waitForFinished(timeoutMs)) {
        const qint64 pid = p.processId();
        if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
        p.kill();
        p.waitForFinished(5000);
        run.error = QStringLiteral("%1 gave no answer within %2 s").arg(tool).arg(timeoutMs / 1000);
        return run;
    }
    run.output = QString::fromUtf8(p.readAllStandardOutput());
    const QString errors = QString::fromUtf8(p.readAllStandardError()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        run.error = QStringLiteral("%1 failed (exit code %2): %3").arg(tool).arg(p.exitCode()).arg(errors);
        return run;
    }
    run.ok = true;
    return run;
}

} // namespace

namespace {

// The office suite's conversion of documents into PDFs in `folder` (one run for all).
QString ConvertToPdf(const QStringList& documents, const QString& folder, int timeoutMs)
{
    QTemporaryDir profile;
    if (!profile.isValid()) return QStringLiteral("no folder for the office suite's profile: %1").arg(profile.errorString());
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                     QStringLiteral("--outdir"), folder};
    args += documents;
    const ToolRun convert = RunTool(QStringLiteral("soffice"), args, timeoutMs);
    return convert.ok ? QString() : convert.error;
}

// The pages of a PDF into `out`.
void ReadPdfPages(RenderedDocument& out, int timeoutMs)
{
    const ToolRun read = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), out.pdf, QStringLiteral("-")}, timeoutMs);
    if (!read.ok) {
        out.error = read.error;
        return;
    }
    out.pages = read.output.split(QLatin1Char('\f'));
    // pdftotext ends every page with a form feed: the piece after the last one is no page.
    if (read.output.endsWith(QLatin1Char('\f'))) out.pages.removeLast();
    if (out.pages.isEmpty()) out.error = QStringLiteral("pdftotext read no page from %1").arg(out.pdf);
}

} // namespace

QList<RenderedDocument> RenderDocuments(const QStringList& paths, const QString& pdfFolder, int timeoutMs)
{
    QList<RenderedDocument> out(paths.size());
    const QString folder = QDir(pdfFolder).absolutePath();
    QDir().mkpath(folder);
    QStringList documents;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QFileInfo info(paths[i]);
        if (!info.isFile()) {
            out[i].error = QStringLiteral("%1 does not exist").arg(paths[i]);
            continue;
        }
        if (info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
            out[i].pdf = info.absoluteFilePath();
            continue;
        }
        out[i].pdf = QDir(folder).filePath(info.completeBaseName() + QStringLiteral(".pdf"));
        QFile::remove(out[i].pdf);   // an earlier PDF must not pass for this conversion's
        documents << info.absoluteFilePath();
    }
    const QString failed = documents.isEmpty() ? QString() : ConvertToPdf(documents, folder, timeoutMs);
    for (RenderedDocument& r : out) {
        if (!r.error.isEmpty()) continue;
        if (!failed.isEmpty()) r.error = failed;
        else if (!QFileInfo(r.pdf).isFile()) r.error = QStringLiteral("soffice wrote no PDF %1").arg(r.pdf);
        else ReadPdfPages(r, timeoutMs);
    }
    return out;
}

RenderedDocument RenderDocument(const QString& path, const QString& pdfFolder, int timeoutMs)
{
    RenderedDocument out;
    const QFileInfo info(path);
    if (!info.isFile()) {
        out.error = QStringLiteral("%1 does not exist").arg(path);
        return out;
    }
    if (info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        out.pdf = info.absoluteFilePath();
    } else {
        const QString folder = QDir(pdfFolder.isEmpty() ? info.absolutePath() : pdfFolder).absolutePath();
        QDir().mkpath(folder);
        out.pdf = QDir(folder).filePath(info.completeBaseName() + QStringLiteral(".pdf"));
        QFile::remove(out.pdf);   // an earlier PDF must not pass for this conversion's
        out.error = ConvertToPdf({info.absoluteFilePath()}, folder, timeoutMs);
        if (!out.error.isEmpty()) return out;
        if (!QFileInfo(out.pdf).isFile()) {
            out.error = QStringLiteral("soffice wrote no PDF for %1").arg(path);
            return out;
        }
    }
    ReadPdfPages(out, timeoutMs);
    return out;
}

QList<PdfWord> PdfWords(const QString& pdf, QString* error, int timeoutMs)
{
    QList<PdfWord> out;
    const ToolRun read = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}, timeoutMs);
    if (!read.ok) {
        if (error) *error = read.error;
        return out;
    }
    static const QRegularExpression pageTag(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    static const QRegularExpression wordTag(QStringLiteral(
        "<word xMin=\"([0-9.-]+)\" yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)</word>"));
    int page = -1;
    double width = 0, height = 0;
    for (const QString& line : read.output.split(QLatin1Char('\n'))) {
        if (const auto m = pageTag.match(line); m.hasMatch()) {
            ++page;
            width = m.captured(1).toDouble();
            height = m.captured(2).toDouble();
            continue;
        }
        const auto m = wordTag.match(line);
        if (!m.hasMatch()) continue;
        PdfWord w;
        w.page = page;
        w.pageWidth = width;
        w.pageHeight = height;
        w.xMin = m.captured(1).toDouble();
        w.yMin = m.captured(2).toDouble();
        w.xMax = m.captured(3).toDouble();
        w.yMax = m.captured(4).toDouble();
        w.text = m.captured(5);
        w.text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        w.text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out << w;
    }
    if (out.isEmpty() && error) *error = QStringLiteral("pdftotext found no word in ") + pdf;
    return out;
}
