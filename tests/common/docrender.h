#pragma once
// A report as a reader sees it: a document (.docx) converted to PDF by the office suite
// (`soffice --headless --convert-to pdf`), or a printed PDF as it is, read back page by page with
// `pdftotext -layout`.
//
// Each conversion runs the office suite with a throw-away user profile of its own, so tests may
// convert in parallel, and is given a bounded time; a conversion takes seconds, so tests keep their
// number small.
#include <QString>
#include <QStringList>

struct RenderedDocument {
    QString pdf;         // the PDF read (for a .docx: the converted file, kept for a look with pdftoppm)
    QStringList pages;   // each page's text, layout kept (split at the form feeds pdftotext writes)
    QString error;       // empty when it worked, else which step failed and what the tool said

    bool ok() const { return error.isEmpty(); }
    // All pages, one after the other.
    QString text() const { return pages.join(QLatin1Char('\n')); }
};

// Renders the file at `path` (.docx, .doc, .odt: converted; .pdf: read as it is). The converted PDF
// goes into `pdfFolder` (empty: the document's own folder) under the document's base name. Each tool
// is given `timeoutMs` at most, stretched by the tests' time factor (common/timescale.h); a tool that is missing, fails, hangs or leaves no PDF gives an error
// naming it, and no pages.
RenderedDocument RenderDocument(const QString& path, const QString& pdfFolder = {}, int timeoutMs = 180000);

// Several documents converted by one run of the office suite (its start takes most of a conversion's
// time), each then read as RenderDocument reads it; the results in the order of `paths`. A tool that
// fails gives every document its error.
QList<RenderedDocument> RenderDocuments(const QStringList& paths, const QString& pdfFolder, int timeoutMs = 300000);

// A word of a PDF and where it stands on its page, in points from the page's top left corner (as
// `pdftotext -bbox` gives them).
struct PdfWord {
    int page = 0;   // from 0
    double pageWidth = 0, pageHeight = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    QString text;
};
// The words of a PDF, each with its box; empty with `error` set (when given) naming the step that failed.
QList<PdfWord> PdfWords(const QString& pdf, QString* error = nullptr, int timeoutMs = 60000);
