// The test-table reports as a reader sees them: one report of each standard's family filled from a real
// run on the fake source (a test of the group run on the list system, then the measurement at every test
// frequency), converted by the office suite and read back page by page: every value the report filled
// stands whole on one line, no page holds only its header and footer, every table has its heading and
// no empty row. With KQZT_RENDER_KEEP set, the PDFs are kept there.
#include "avionics/tables/tables_measpanel.h"
#include "common/readablereport.h"
#include "link/programfiles.h"
#include "reportitems.h"
#include "tableswindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QRegularExpression>

namespace {

struct RenderFamily {
    const char* name;
    const TableProfile& (*profile)();
    const char* revision;   // the revision list's item
    int group;
    int row;        // the test-table row clicked
};

// The variable-frequency three-phase group of each standard: the most a report holds.
const RenderFamily kRenderFamilies[] = {
    {"MS704", &Ms704Profile, "MS704_RevF", 3, 1},        // TVF
    {"B787", &B787Profile, "B787_RevB", 0, 1},           // 115 V VF
    {"DO160", &Do160Profile, "DO160_RevG", 4, 1},        // A(WF) 115 V
    {"AMD24", &Amd24Profile, "AMD24_RevC", 3, 1},        // TVF
    {"ABD", &AbdProfile, "ABD010018_RevE", 2, 1},        // Table C
    {"A350", &A350Profile, "ABD_A350_RevB", 1, 1},       // TVF
};

void PrintTo(const RenderFamily& f, std::ostream* os) { *os << f.name; }

// A connected source, the output on at 400 Hz, document reports named automatically.
class TablesRenderRig : public TablesWindowRig {
protected:
    void SetUp() override
    {
        TablesWindowRig::SetUp();
        gOutputOn = 1;
        gFreq = 400;
        gReportFormat = ReportWord;
        SetReportIdentityForTest(QStringLiteral("SN70401"), program.path());
        Connect();
    }
    void TearDown() override
    {
        ResetInterfaceObjects();
        TablesWindowRig::TearDown();
    }
};

class TablesRender : public TablesRenderRig, public ::testing::WithParamInterface<RenderFamily> {};

} // namespace

namespace {
// The texts a report typed, as built from the window's snapshot; the print time as the written document
// has it (the document is printed a moment after the snapshot, which may be the next second).
QStringList TypedTexts(const QList<ReportItem>& items, const QString& docx)
{
    QByteArray xml;
    {
        DocxDocument doc;
        doc.open(docx);
        xml = doc.partData(QStringLiteral("word/document.xml"));
    }
    QStringList typed;
    for (const ReportItem& i : items)
        if (i.kind == ReportItem::Kind::Text)
            typed << (i.bookmark == QLatin1String("Bk300") ? BookmarkText(xml, i.bookmark) : i.text);
    return typed;
}
} // namespace

TEST_P(TablesRender, AReportOfARealRunReadsWholeOnItsPages)
{
    const RenderFamily& f = GetParam();
    profile = &f.profile();
    Clock::SetSpeed(50);
    auto w = std::make_unique<frmTestTables>(*profile, nullptr, ProgramFolder());
    const int revision = w->cmbAirFrame->findText(QLatin1String(f.revision));
    ASSERT_GE(revision, 0) << f.revision;
    w->SelectRevision(revision);
    w->Form_Activate();
    w->optTestTable[size_t(f.group)]->setChecked(true);
    w->Engine().TestTableClick(f.row, 1);
    ASSERT_GT(w->Engine().StepTable().Rows(), 0) << "no step table for row " << f.row;
    w->chkAutoAcquire->setChecked(true);
    w->txtEUT->setText(QStringLiteral("Galley oven GO-7, serial 0042"));
    w->txtComment->setText(QStringLiteral("Normal steady state at the nominal voltage"));
    EXPECT_FALSE(w->cmdPrint->isEnabled());   // no test started yet
    EXPECT_FALSE(w->mnuFPrint->isEnabled());
    w->cmdStart->click();
    ASSERT_TRUE(w->Meas().EutDataAcquired()) << qPrintable(w->lblStatus->text() + QLatin1Char('|') + Prompts().join(QLatin1Char('|')));
    EXPECT_TRUE(w->lblStatus->text().startsWith(QStringLiteral("Test Completed. Measurement data written to ")))
        << qPrintable(w->lblStatus->text());
    const QList<ReportItem> items = BuildTableReport(*profile, w->TakeReportSnapshot());
    ASSERT_TRUE(w->cmdPrint->isEnabled());
    EXPECT_TRUE(w->mnuFPrint->isEnabled());
    w->cmdPrint->click();
    const QStringList written = QDir(program.path()).entryList({QStringLiteral("*.docx")});
    ASSERT_EQ(written.size(), 1) << qPrintable(w->lblStatus->text());
    const QString docx = program.file(written.first());
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Report written to ") + QDir::toNativeSeparators(docx));
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));

    // Every text the report typed reads whole (a row or a section the report added included), no page
    // is only header and footer, every table is headed and has no empty row.
    const RenderedDocument page = RenderReportForTest(docx, QLatin1String(f.name));
    ExpectReadablePages(page, TypedTexts(items, docx), ReportFurnitureForTest());
    ExpectTablesHeadedAndFilled(docx);
    ExpectWordsWithinPage(page);
    // The measured run prints its graphs, and its harmonic tables with the harmonic order.
    int pictures = 0;
    bool harmonics = false;
    for (const ReportItem& i : items) {
        if (i.kind == ReportItem::Kind::Picture) ++pictures;
        if (i.kind == ReportItem::Kind::Text && i.bookmark.startsWith(QLatin1String("Bk4h"))) harmonics = true;
    }
    const QByteArray xml = ReportBody(docx);
    EXPECT_GT(pictures, 0);
    EXPECT_EQ(xml.count("<w:drawing"), pictures);
    if (harmonics) {
        EXPECT_EQ(BookmarkText(xml, "Bk4h10p0"), QStringLiteral("1"));
    }
}

INSTANTIATE_TEST_SUITE_P(Families, TablesRender, ::testing::ValuesIn(kRenderFamilies),
                         [](const ::testing::TestParamInfo<RenderFamily>& info) { return std::string(info.param.name); });

namespace {

// A report of a run that measured little or nothing, and what it must say.
struct SparseRun {
    const char* name;
    const TableProfile& (*profile)();
    const char* revision;
    int group;
    bool waveformOption;     // the pass captures waveforms and harmonics
    int measuredIndex;       // the test-frequency list index "Update Meas." measures; -1: no measurement at all
    int graphs;              // pictures the report holds
    QStringList lines;       // lines the report holds once each
    QStringList absent;      // texts it holds nowhere
};

// The step table of a user's step file of 15 columns: a comment before the hidden description.
const QStringList kFifteenColumns{"Freq",   "FSlew",   "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                                  "Volt_C", "VSlew_C", "Wave_C", "Dwell",   "Loop",   "Comment", "Description"};

class TablesSparseRender : public TablesRenderRig {
protected:
    // Runs the test of the group's first row, measures as the case says and prints the report into a
    // folder of its own; returns the report's path, and the texts it typed into `typed`.
    QString Report(const SparseRun& c, QStringList& typed)
    {
        const QString folder = program.file(QLatin1String(c.name));
        QDir().mkpath(folder);
        SetReportIdentityForTest(QStringLiteral("SN70401"), folder);
        gOption[OptAdv] = c.waveformOption ? 1 : 0;
        auto w = std::make_unique<frmTestTables>(c.profile(), nullptr, ProgramFolder());
        const int revision = w->cmbAirFrame->findText(QLatin1String(c.revision));
        EXPECT_GE(revision, 0) << c.revision;
        w->SelectRevision(revision);
        w->Form_Activate();
        w->optTestTable[size_t(c.group)]->setChecked(true);
        w->Engine().TestTableClick(1, 1);
        if (&c.profile() == &Amd24Profile()) {
            // A user's step file of 15 columns.
            QStringList row{"400", "MAX", "115", "MAX", "", "115", "MAX", "", "115", "MAX", "", "0.5", "1", "bench note",
                            "Nominal steady state"};
            LoadSteps(*w, kFifteenColumns, {row, row});
        }
        EXPECT_GT(w->Engine().StepTable().Rows(), 0) << c.name;
        w->chkAutoAcquire->setChecked(false);
        w->txtEUT->setText(QStringLiteral("Galley oven GO-7, serial 0042"));
        w->cmdStart->click();
        if (c.measuredIndex >= 0) {
            w->cmbTestFrequency->setCurrentIndex(c.measuredIndex);
            w->Measurement().cmdUpdateMeas->click();
            EXPECT_TRUE(w->Meas().MeasDataAcquired(c.measuredIndex)) << c.name << ": " << qPrintable(Prompts().join(QLatin1Char('|')));
            // The measurement page's verdict boxes hold "Not measured" whole.
            if (!c.waveformOption) {
                w->tabSections->setCurrentIndex(2);
                EXPECT_WINDOW_OK(w.get()) << c.name;
                if (const QString dir = qEnvironmentVariable("KQZT_RENDER_DIR"); !dir.isEmpty())
                    SaveWindowImage(w.get(), dir + QStringLiteral("/%1.png").arg(QLatin1String(c.name)));
            }
        }
        const QList<ReportItem> items = BuildTableReport(c.profile(), w->TakeReportSnapshot());
        w->mnuFPrint->trigger();
        EXPECT_TRUE(Prompts().isEmpty()) << c.name << ": " << qPrintable(Prompts().join(QLatin1Char('|')));
        const QStringList written = QDir(folder).entryList({QStringLiteral("*.docx")});
        EXPECT_EQ(written.size(), 1) << c.name << ": " << qPrintable(w->lblStatus->text());
        if (written.isEmpty()) return QString();
        const QString path = QDir(folder).filePath(written.first());
        typed = TypedTexts(items, path);
        return path;
    }
};

// The lines of the rendered text, blanks run together.
QStringList RenderedLines(const RenderedDocument& r)
{
    QStringList lines;
    for (const QString& line : r.text().split(QLatin1Char('\n'))) lines << line.simplified();
    return lines;
}

// Every verdict of the document beside the values it judged: a power-factor or current-distortion result
// "Pass" or "Fail" has its phase A value, a harmonic row's verdict its current.
void ExpectVerdictsBesideValues(const QString& docx, const char* name)
{
    DocxDocument doc;
    doc.open(docx);
    const QByteArray xml = doc.partData(QStringLiteral("word/document.xml"));
    static const QRegularExpression verdict(QStringLiteral("^(Bk\\d+m|m\\d+Bk)(92|102)$"));
    static const QRegularExpression harmonic(QStringLiteral("^Bk4h(\\d+)(\\d)p(\\d)$"));
    for (const QString& mark : doc.bookmarkNames()) {
        const QString text = BookmarkText(xml, mark);
        if (text != QLatin1String("Pass") && text != QLatin1String("Fail")) continue;
        if (const auto m = verdict.match(mark); m.hasMatch()) {
            const QString value = m.captured(1) + (m.captured(2) == QLatin1String("92") ? QStringLiteral("80") : QStringLiteral("70"));
            EXPECT_FALSE(BookmarkText(xml, value).trimmed().isEmpty()) << name << ": " << qPrintable(mark) << " reads " << qPrintable(text)
                                                                       << " beside an empty " << qPrintable(value);
        } else if (const auto h = harmonic.match(mark); h.hasMatch()) {
            const QString current = QStringLiteral("Bk4h%1%2p%3").arg(h.captured(1)).arg(2).arg(h.captured(3));
            EXPECT_FALSE(BookmarkText(xml, current).trimmed().isEmpty()) << name << ": " << qPrintable(mark) << " beside no current";
        }
    }
}

} // namespace

TEST_F(TablesSparseRender, AReportSaysOnlyWhatWasMeasured)
{
    Clock::SetSpeed(50);
    const SparseRun runs[] = {
        // "Update Meas." without the waveform option: no distortion, no graph, no harmonic table.
        {"MS704-TAC", &Ms704Profile, "MS704_RevF", 1, false, 2, 0,
         {"Not measured: no waveform or harmonic current was captured at 400 Hz."},
         {"Current distortion (%)", "Voltage distortion (%)", "Harmonic currents", "Current spectra"}},
        {"AMD24-SCF", &Amd24Profile, "AMD24_RevC", 0, false, 2, 0,
         {"Not measured: no waveform or harmonic current was captured at 400 Hz."},
         {"Current distortion (%)", "Harmonic currents"}},
        {"DO160-AWF", &Do160Profile, "DO160_RevG", 4, false, 2, 0,
         {"Not measured: no waveform or harmonic current was captured at 400 Hz."},
         {"Current distortion (%)", "Harmonic currents"}},
        {"ABD-TBLA", &AbdProfile, "ABD010018_RevE", 0, false, 2, 0,
         {"Not measured: no waveform or harmonic current was captured at 400 Hz."},
         {"Current distortion (%)", "Harmonic currents"}},
        // With the waveform option, one frequency of fifteen: its graphs and harmonic tables, the others
        // named on one line.
        {"A350-TVF", &A350Profile, "ABD_A350_RevB", 1, true, 2, 6,
         {"Not measured at 900 Hz, 880 Hz, 840 Hz, 800 Hz, 760 Hz, 720 Hz, 680 Hz, 640 Hz, 600 Hz, 560 Hz, 520 Hz, 480 Hz, 440 Hz "
          "and 360 Hz."},
         {"Not measured at this frequency", "EUT measurements at 900 Hz"}},
        // Nothing measured at all.
        {"B787-VF", &B787Profile, "B787_RevB", 0, true, -1, 0,
         {"Not measured at 800 Hz, 600 Hz, 400 Hz and 360 Hz.", "Not measured: the test frequency selected has no measurement."},
         {"Pass", "Fail", "Harmonic currents", "Current spectra"}},
    };
    QStringList paths, names;
    QList<QStringList> typed(qsizetype(std::size(runs)));
    for (size_t i = 0; i < std::size(runs); ++i) {
        paths << Report(runs[i], typed[qsizetype(i)]);
        names << QLatin1String(runs[i].name) + QStringLiteral("-sparse");
    }
    ASSERT_FALSE(paths.contains(QString()));
    const QList<RenderedDocument> rendered = RenderReportsForTest(paths, names);
    ASSERT_EQ(rendered.size(), std::size(runs));
    for (size_t i = 0; i < std::size(runs); ++i) {
        const SparseRun& c = runs[i];
        const RenderedDocument& r = rendered[qsizetype(i)];
        SCOPED_TRACE(c.name);
        ExpectReadablePages(r, typed[qsizetype(i)], ReportFurnitureForTest());
        ExpectTablesHeadedAndFilled(paths[qsizetype(i)]);
        ExpectWordsWithinPage(r);
        ExpectVerdictsBesideValues(paths[qsizetype(i)], c.name);
        const QByteArray xml = ReportBody(paths[qsizetype(i)]);
        EXPECT_EQ(xml.count("<w:drawing>") + xml.count("<w:drawing "), c.graphs);
        // The document's paragraphs for its sentences, the rendered lines for what a reader sees together.
        const QString body = PartText(xml);
        for (const QString& line : c.lines) EXPECT_EQ(body.count(line + QLatin1Char('\n')), 1) << qPrintable(line);
        const QStringList lines = RenderedLines(r);
        const QString text = lines.join(QLatin1Char('\n'));
        for (const QString& gone : c.absent) EXPECT_FALSE(text.contains(gone)) << qPrintable(gone);
        // Whatever is not measured is said once.
        QStringList said;
        for (const QString& paragraph : body.split(QLatin1Char('\n')))
            if (paragraph.startsWith(QLatin1String("Not measured"))) {
                EXPECT_FALSE(said.contains(paragraph)) << qPrintable(paragraph) << " said twice";
                said << paragraph;
            }
        // A distortion not measured is judged nowhere.
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("Current distortion result")) && !text.contains(QLatin1String("Current distortion (%)"))) {
                EXPECT_EQ(line, QStringLiteral("Current distortion result Not measured"));
            }
        }
    }
    // The pass with captures: its three harmonic tables carry the harmonic order.
    const QString a350 = rendered[4].text();
    EXPECT_EQ(a350.count(QStringLiteral("Harmonic currents, phase")), 3);
    EXPECT_EQ(QRegularExpression(QStringLiteral("\\n\\s*Order\\s+Freq \\(Hz\\)")).globalMatch(a350).hasNext(), true) << qPrintable(a350.right(3000));
    // The 15-column step file: its comment once, its description after it.
    const QString amd24 = rendered[1].text();
    EXPECT_EQ(amd24.count(QStringLiteral("Comment")), 2);   // the heading "Comment" and the column's title
    EXPECT_EQ(amd24.count(QStringLiteral("bench note")), 2);   // two steps
    EXPECT_EQ(PartText(ReportBody(paths[1])).count(QStringLiteral("\nNominal steady state\n")), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Comment\\s+Description")).match(amd24).hasMatch());
}
