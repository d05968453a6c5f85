// The reports of the IEC 61000-4-13 window: the print command, the printed report (a summary, one
// distortion page per phase, the test levels, the output voltage trace and one resonance page per phase,
// all one print job), the refusal of the text report and the document from its template.
#include "compliance/iec413/frmNewIEC413.h"
#include "compliance/iec413/iec413_report.h"
#include "compliance/iec413/iec413_results.h"

#include "compliance/services/dcreport.h"
#include "compliance/services/report_dispatch.h"
#include "compliance/services/testreport.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "shell/stringtable.h"
#include "platform/documents/docx.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printerreport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>

namespace {

// A graph in print colours (black on white) while the object lives; its own colours back after.
class PrintColours {
public:
    explicit PrintColours(Graph& graph) : mGraph(graph), mBack(graph.backColor()), mFore(graph.foreColor())
    {
        mGraph.setBackColor(PaletteColor(15));
        mGraph.setForeColor(PaletteColor(0));
    }
    ~PrintColours()
    {
        mGraph.setBackColor(mBack);
        mGraph.setForeColor(mFore);
        mGraph.redraw();
    }
    PrintColours(const PrintColours&) = delete;
    PrintColours& operator=(const PrintColours&) = delete;

private:
    Graph& mGraph;
    QColor mBack, mFore;
};

// A text page of the printed report: portrait, Arial 10.
struct TextPage {
    explicit TextPage(const QString& jobName) : p(jobName)
    {
        SetUpReportPage(p);
    }
    void Lines(const QList<PrintedLine>& lines)
    {
        for (const PrintedLine& l : lines) p.printAtColumns(l);
    }
    // The graph in print colours into the rectangle given as fractions of the page's pixel size.
    void Picture(Graph& graph, double x, double y, double w, double h)
    {
        const PrintColours colours(graph);
        p.setScaleMode(PrinterReport::Pixels);
        // Laid out at a screen-like size of the rectangle's shape, scaled into it.
        const QSize layout(1000, std::max(1, int(1000.0 * h / std::max(w, 1.0))));
        p.paintWith(x, y, w, h, [&graph, layout](QPainter& painter, const QRectF& target) { graph.renderTo(painter, target, layout); });
        p.setScaleMode(PrinterReport::Twips);
    }
    double Width()
    {
        p.setScaleMode(PrinterReport::Pixels);
        const double w = p.scaleWidth();
        p.setScaleMode(PrinterReport::Twips);
        return w;
    }
    double Height()
    {
        p.setScaleMode(PrinterReport::Pixels);
        const double h = p.scaleHeight();
        p.setScaleMode(PrinterReport::Twips);
        return h;
    }
    PrinterReport p;
};

QString JobName(const Iec413ReportData& r) { return gAppTitle + r.Title; }

} // namespace

void frmNewIEC413::PrintIEC413Report()
{
    RunPrintRequest(mnuFPrint, cmdPrint, [this](const QString& t) { SetStatus(t); }, [this] {
        CopyOperatorFields(ReportData, this);
        if (gReportFormat == ReportPrinter) PrintIEC413Pages();
        else if (gReportFormat == ReportText) RefuseTextReport();
        else if (gReportFormat == ReportWord) Print_IEC413_Word();
    });
}

void frmNewIEC413::RefuseTextReport()
{
    MsgBox(QStringLiteral("Sorry, text file output in EN 61000-4-13\r\nmode not supported."), vbInformation, gAppTitle);
}

QString frmNewIEC413::FrameCaption(const char* name) const
{
    const auto* frame = findChild<QGroupBox*>(QLatin1String(name));
    return frame ? frame->title() : QString();
}

Iec413PagePlan frmNewIEC413::ReportPlan() const
{
    return ReportPagePlan(gPhaseMode != PhaseSingle, IsSplitPhase(gModelIndex), chkReportOnePhs->isChecked(),
                          ReportData.Selected[7] != 0, ReportData.Selected[GroupSweep] != 0);
}

void frmNewIEC413::PrintIEC413Pages()
{
    // The pages are one print job (the print request's document); a pre-test or a sweep that did not
    // run has no pages of results.
    Iec413PagePlan plan = ReportPlan();
    const QDateTime when = QDateTime::currentDateTime();
    if (plan.vthd) {
        // A distortion table takes as many sheets as its rows need in the report's font (a row that does
        // not fit goes whole to the next): counted before the first page says how many pages there are.
        const QFont font = ReportPageFont();
        QList<int> sheets;
        for (int k = 1; k <= plan.phases.size(); ++k) {
            const int phase = plan.phases[k - 1];
            JudgeVTHD(phase);
            sheets << grdVoltTHD->printSheets(VthdPrintOptions(phase, plan.VthdPage(k), plan.pages, when, font));
        }
        plan.SetVthdSheets(sheets);
    }
    const QFont font = PrintSummaryPage(plan.pages, when);
    if (plan.vthd) {
        for (int k = 1; k <= plan.phases.size(); ++k) {
            const int phase = plan.phases[k - 1];
            JudgeVTHD(phase);
            PrintVTHDPage(phase, plan.VthdPage(k), plan.pages, when, font);
        }
        if (gPhaseMode != PhaseSingle) {
            tbsPhaseVTHD->setCurrentIndex(0);
            JudgeVTHD(TabPhase(tbsPhaseVTHD));
        }
    }
    PrintTestLevelsPage(plan.LevelsPage(), plan.pages);
    PrintVoltageTracePage(plan.TracePage(), plan.pages);
    if (!plan.sweep) {
        TextPage page(JobName(ReportData));
        page.Lines(Iec413PageHeader(ReportData, plan.ResonancePage(1), plan.pages));
        page.Lines(Iec413ResonanceSkippedLines());
        page.p.endDoc();
        return;
    }
    // Each phase's resonance page shows that phase's sweep in the current graph; the phase shown
    // before comes back afterwards.
    const int shown = TabPhase(tbsPhaseResults);
    for (int k = 1; k <= plan.phases.size(); ++k) {
        const int phase = plan.phases[k - 1];
        FillSweepGrid(phase);
        FillResonanceGrid(phase);
        PrintResonancePage(phase, plan.ResonancePage(k), plan.pages);
    }
    FillSweepGrid(shown);
    FillResonanceGrid(shown);
}

QFont frmNewIEC413::PrintSummaryPage(int pages, const QDateTime& when)
{
    ReportData.TestFile = FileNameOfPath(ReportData.TestFile);
    Iec413SummaryInput in;
    in.record = ReportData;
    in.source = {gAppTitle, gAppVersion, ReportData.Source.Reported()};
    in.manufacturer = gManufacturer;
    for (int g = 0; g < kTestGroupCount; ++g) in.groupCaptions[size_t(g)] = chkMode[size_t(g)]->text().remove(u'&');
    for (int k = 0; k < 4; ++k) in.optionCaptions[size_t(k)] = chkOptions[size_t(k)]->text().remove(u'&');
    in.settings = Settings;
    in.observations = txtObservations->toPlainText();
    in.pages = pages;
    in.printed = when;

    TextPage page(JobName(ReportData));
    page.Lines(Iec413SummaryLines(in));
    const QList<PrintedLine> tail = Iec413SummaryTail(in);
    const double w = page.Width(), h = page.Height();
    // The two curve pictures stand in the room of the blank lines (a quarter of the page high at the
    // most) and the tail follows below them, so a picture never covers a line and the tail stays on
    // this page whatever the font's height.
    const double top = page.p.currentY(), line = page.p.textHeight();
    const double room = page.p.scaleHeight() - top - line * double(tail.size() + 1);
    const double pixelsPerTwip = h / page.p.scaleHeight();
    const double height = std::max(0.0, std::min({room, SummaryFillerLines(h) * line, h / 4 / pixelsPerTwip}));
    if (height > line) {
        const double y = (top + line / 2) * pixelsPerTwip, ph = (height - line) * pixelsPerTwip;
        page.Picture(*pegoCurve[0], w * 0.05, y, w / 2.3, ph);
        page.Picture(*pegoCurve[1], w * 0.05 + w / 2.3 + 100, y, w / 2.3, ph);
    }
    page.p.setCurrentX(0);
    page.p.setCurrentY(top + height);
    page.Lines(tail);
    const QFont font = page.p.font();
    page.p.endDoc();
    return font;
}

void frmNewIEC413::PrintVTHDPage(int phase, int page, int pages, const QDateTime& when, const QFont& font)
{
    // A failing distortion page is said and the report goes on with the next page.
    try {
        grdVoltTHD->print(VthdPrintOptions(phase, page, pages, when, font));
    } catch (const PlatformError& e) {
        if (e.number() != kCancelError) MsgBox(e.text(), vbInformation, gAppTitle);
    }
}

GridPrintOptions frmNewIEC413::VthdPrintOptions(int phase, int page, int pages, const QDateTime& when, const QFont& font) const
{
    GridPrintOptions o;
    o.fontFamily = font.family();
    o.fontPointSize = font.pointSizeF();
    o.abortMessage = QStringLiteral("Printing ") + ReportData.Title + QStringLiteral(" - Click Cancel to quit");
    o.jobName = JobName(ReportData);
    const QString vthd = lblVTHD[size_t(phase)]->text();
    const bool judged = Results.VthdJudged[size_t(phase)];
    const QString missing = VthdMissingText(Results.VthdOrdersMeasured[size_t(phase)]);
    o.header = Iec413VthdHeader(ReportData, phase, vthd, VthdVerdictText(ReportData, Results.VthdPass[size_t(phase)], judged, missing), pages);
    o.footer = Iec413VthdFooter(gManufacturer, when, pages);
    o.firstPage = page;
    o.orientation = 1;
    o.marginTop = o.marginRight = o.marginBottom = 720;
    o.marginLeft = 960;
    // Without a spectrum there is no table of it (the allowed values alone are none): said once.
    if (!judged) LeaveTableOut(o, vthd.isEmpty() ? QLatin1String(kNotMeasuredText) : QString());
    return o;
}

void frmNewIEC413::PrintTestLevelsPage(int pageNo, int pages)
{
    Iec413LevelsInput in;
    in.record = ReportData;
    in.page = pageNo;
    in.pages = pages;
    for (int k = 0; k < 3; ++k) in.ranges[size_t(k)] = GridTextsOf(*grdSweep[size_t(k)]);
    in.harmonics = GridTextsOf(*grdHarms);
    in.sweepCaption = FrameCaption("fraLevSweep");
    in.interCaption = FrameCaption("fraLevInter");
    in.harmonicsCaption = fraLevHarm->title();
    in.meisterCaption = fraLevMeister->title();
    in.dwellCaption = QStringLiteral("Dwell time:");
    in.pauseCaption = QStringLiteral("Pause time:");
    for (int i = 0; i < 4; ++i) {
        in.dwell[size_t(i)] = txtDwellTime[size_t(i)]->text();
        in.pause[size_t(i)] = txtPauseTime[size_t(i)]->text();
    }
    in.meister = gFirmwareRevNum >= 0.31f;
    TextPage page(JobName(ReportData));
    page.Lines(Iec413LevelsLines(in));
    page.p.endDoc();
}

void frmNewIEC413::PrintVoltageTracePage(int pageNo, int pages)
{
    TextPage page(JobName(ReportData));
    page.Lines(Iec413PageHeader(ReportData, pageNo, pages));
    page.Lines({{{10, QStringLiteral(" ")}}, {{10, QStringLiteral(" IEC 413 AC SOURCE OUTPUT VOLTAGE TRACE")}}, DcReportDashLine(),
                {{10, QStringLiteral(" ")}}});
    // No trace measured, no graph of one: said in its place.
    if (!Results.TraceMeasured) {
        page.Lines({{{10, QLatin1String(kNotMeasuredText)}}});
        page.p.endDoc();
        return;
    }
    const double w = page.Width(), h = page.Height();
    page.Picture(*pegoScope, w * 0.05, h * 0.2, w / 1.2, h / 2);
    page.p.endDoc();
}

void frmNewIEC413::PrintResonancePage(int phase, int pageNo, int pages)
{
    TextPage page(JobName(ReportData));
    page.Lines(Iec413PageHeader(ReportData, pageNo, pages));
    const bool sweepMeasured = Results.SweepMeasured[size_t(phase)];
    page.Lines(Iec413ResonanceLines(Results.ResonanceData[size_t(phase)], phase, Results.ResonanceMeasured[size_t(phase)], sweepMeasured));
    // The sweep's graph only of a sweep measured.
    if (sweepMeasured) {
        const double w = page.Width(), h = page.Height();
        page.Picture(*pegoCurrData, w * 0.05, h * 0.4, w / 1.2, h / 2);
    }
    page.p.endDoc();
}

// ---- The document report.

namespace {

// Types the text at the bookmark; a bookmark the template lacks is a failure of the report.
void TypeAt(DocxDocument& doc, const QString& bookmark, const QString& text)
{
    if (!doc.goToBookmark(bookmark)) throw PlatformError(kDocumentError, QStringLiteral("The template has no bookmark ") + bookmark + u'.');
    doc.typeText(text);
}

// Copies a grid into its bookmarks; a bookmark the template lacks ends the copy of this grid only.
void GridToBookmarks(DocxDocument& doc, const Grid& grid, int phase, const QString& headerStem, const QString& cellStem)
{
    for (const auto& [bookmark, text] : GridBookmarkTexts(GridTextsOf(grid), phase, headerStem, cellStem)) {
        if (!doc.goToBookmark(bookmark)) return;
        if (!text.isEmpty()) doc.typeText(text);
    }
}

// The graph's picture in print colours at the bookmark (6 by 3 inches).
void GraphToBookmark(DocxDocument& doc, Graph& graph, const QString& bookmark)
{
    QImage picture;
    {
        const PrintColours colours(graph);
        picture = graph.toImage(QSize(900, 450));
    }
    if (!doc.goToBookmark(bookmark)) throw PlatformError(kDocumentError, QStringLiteral("The template has no bookmark ") + bookmark + u'.');
    doc.insertPicture(picture, 8640, 4320);
}

} // namespace

void frmNewIEC413::Print_IEC413_Word()
{
    const QDateTime when = QDateTime::currentDateTime();
    const bool threePhase = gPhaseMode != PhaseSingle, phaseAOnly = chkReportOnePhs->isChecked();
    const Iec413PagePlan pagePlan = ReportPlan();
    const QList<int> phases = pagePlan.phases;
    rptTestReport report;
    DcDocumentPlan plan;
    plan.templateName = Iec413TemplateName(threePhase, phaseAOnly);
    plan.prefix = QStringLiteral("IEC413-");
    plan.procedure = QStringLiteral("Print_IEC413_Word of module frmNewIEC413");
    report.template_doc = QDir(ReportTemplateFolder()).filePath(plan.templateName);
    report.save_name = DocumentReportName(plan.prefix, QStringLiteral("IEC413_"));
    if (report.save_name.isEmpty()) return;
    plan.bookmarks = Iec413DocumentTexts(ReportData, Settings, gAppTitle, gAppVersion, txtObservations->toPlainText(), when);
    plan.bookmarks.append({QStringLiteral("Bk302"), ReportSourceIdentity(ReportData.Source.Reported())});
    plan.extra = [&](DocxDocument& doc) {
        GraphToBookmark(doc, *pegoCurve[0], QStringLiteral("gbk1"));
        GraphToBookmark(doc, *pegoCurve[1], QStringLiteral("gbk2"));
        for (int p : phases) {
            const QString suffix = QStringLiteral("p") + QString::number(p);
            JudgeVTHD(p);
            TypeAt(doc, QStringLiteral("Bk142") + suffix, PhaseLetter(p));
            const bool judged = Results.VthdJudged[size_t(p)];
            const QString vthd = lblVTHD[size_t(p)]->text();
            const QString verdict =
                VthdVerdictText(ReportData, Results.VthdPass[size_t(p)], judged, VthdMissingText(Results.VthdOrdersMeasured[size_t(p)]));
            // Without the pre-test, or without a spectrum, the distortion table stays unfilled and goes;
            // its verdict says why.
            if (pagePlan.vthd && judged) GridToBookmarks(doc, *grdVoltTHD, p, QStringLiteral("Bkh1"), QStringLiteral("Bkc"));
            if (!pagePlan.vthd) {
                // No pre-test: no reading, only the verdict that says it was not tested.
                if (!doc.replaceParagraphOf(QStringLiteral("Bk143") + suffix, QString()))
                    throw PlatformError(kDocumentError, QStringLiteral("The template has no bookmark Bk143") + suffix + u'.');
                TypeAt(doc, QStringLiteral("Bk144") + suffix, verdict);
            } else if (vthd.isEmpty() && !judged) {
                // Nothing measured: said once.
                TypeAt(doc, QStringLiteral("Bk143") + suffix, QLatin1String(kNotMeasuredText));
                doc.replaceParagraphOf(QStringLiteral("Bk144") + suffix, QString());
            } else {
                TypeAt(doc, QStringLiteral("Bk143") + suffix, vthd.isEmpty() ? QLatin1String(kNotMeasuredText) : vthd);
                TypeAt(doc, QStringLiteral("Bk144") + suffix, verdict);
            }
        }
        if (threePhase) {
            tbsPhaseVTHD->setCurrentIndex(0);
            JudgeVTHD(TabPhase(tbsPhaseVTHD));
        }
        GridToBookmarks(doc, *grdSweep[0], -1, QStringLiteral("Bkh1"), QStringLiteral("Bks"));
        GridToBookmarks(doc, *grdSweep[1], -1, QStringLiteral("Bkh2"), QStringLiteral("Bkp"));
        GridToBookmarks(doc, *grdSweep[2], -1, QStringLiteral("Bkh4"), QStringLiteral("Bkm"));
        GridToBookmarks(doc, *grdHarms, -1, QStringLiteral("Bkh3"), QStringLiteral("Bki"));
        if (Results.TraceMeasured) GraphToBookmark(doc, *pegoScope, QStringLiteral("gbk3"));
        else TypeAt(doc, QStringLiteral("gbk3"), QLatin1String(kNotMeasuredText));
        // Each phase's picture shows that phase's sweep; the phase shown before comes back afterwards.
        const int shown = TabPhase(tbsPhaseResults);
        for (int p : phases) {
            const QString suffix = QStringLiteral("p") + QString::number(p);
            TypeAt(doc, QStringLiteral("Bkr") + suffix, PhaseLetter(p));
            if (!pagePlan.sweep) {
                // No sweep, no resonance data: said once per phase in place of the table and the graph.
                TypeAt(doc, QStringLiteral("gbk4") + suffix, Iec413SweepSkippedText());
                continue;
            }
            FillSweepGrid(p);
            FillResonanceGrid(p);
            const bool sweepMeasured = Results.SweepMeasured[size_t(p)], resonanceMeasured = Results.ResonanceMeasured[size_t(p)];
            // The points found, not the table's empty places.
            const int found = resonanceMeasured ? ResonancePointsFound(Results.ResonanceData[size_t(p)]) : 0;
            // No point found (or none measured): no table, the line below the graph says so.
            if (found > 0) GridToBookmarks(doc, *grdResData, p, QStringLiteral("Bkh4"), QStringLiteral("Bkr"));
            for (int r = found + 1; r <= kResonanceCapacity; ++r) doc.removeTableRowOf(QStringLiteral("Bkr%1%2").arg(r).arg(1) + suffix);
            const QString notMeasured = QLatin1String(kNotMeasuredText);
            if (!sweepMeasured && !resonanceMeasured) {
                // Nothing of the sweep measured: said once, no graph.
                TypeAt(doc, QStringLiteral("gbk4") + suffix, notMeasured);
                continue;
            }
            if (sweepMeasured) GraphToBookmark(doc, *pegoCurrData, QStringLiteral("gbk4") + suffix);
            else TypeAt(doc, QStringLiteral("gbk4") + suffix, QStringLiteral("Frequency sweep: ") + notMeasured);
            if (!resonanceMeasured) doc.typeText(QStringLiteral("\r\nResonance points: ") + notMeasured);
            else if (found == 0) doc.typeText(QStringLiteral("\r\n") + ResonancePointsText(0));
        }
        FillSweepGrid(shown);
        FillResonanceGrid(shown);
    };
    WriteReportDocument(plan, ReportData.Header1, ReportData.Header2, report.save_name, when);
}
