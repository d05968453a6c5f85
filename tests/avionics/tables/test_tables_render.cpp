// The test-table reports as a reader sees them: one report of each standard's family filled from a real
// run on the fake source (a test of the group run on the list system, then the measurement at every test
// frequency), converted by the office suite and read back page by page: every value the report filled
// stands whole on one line, no page holds only its header and footer, every table has its heading and
// no empty row. With KQZT_RENDER_KEEP set, the PDFs are kept there.
#include "avionics/tables/tables_measpanel.h"
#include "common/readablereport.h"
#include "shell/programfiles.h"
#include "reportitems.h"
#include "tableswindow.h"
#include "everymeasurement.h"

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
    // A pass the source cuts short: its readings (values of the fake source), and a query it leaves
    // unanswered; the pass is then kept as read and its block compared with the window's panel.
    QList<std::pair<const char*, const char*>> readings = {};
    const char* silentAt = nullptr;
    int silentAtCount = 1;
    bool threePhase = false;
    int wholeIndex = -1;      // a list index measured whole before (-1: none)
    QStringList shown = {};   // lines the rendered report holds, blanks run together
    bool simulated = false;   // no source: the simulated readings
};

// The block of a test-frequency list index in the report of a group (-1: none).
int SlotOf(const TableProfile& profile, int group, int listIndex)
{
    for (const MeasurementSlot& slot : ReportProfileOf(profile).measurementSlots(group))
        if (slot.listIndex == listIndex) return slot.slot;
    return -1;
}

// The readings of every phase of a pass the source cuts short (before the run's own, which are per phase
// but for the measured frequency): 8.700 A, 1000.0 VA, 12.50 A, power factor 0.950.
const std::pair<const char*, const char*> kCutPassReadings[] = {
    {"currAc", "8.700"}, {"powApp", "1.000"}, {"ipk", "12.5"}, {"pfac", "0.950"}, {"fetcFreq", "400.0"}, {"currThd", "3.40"},
};

// The step table of a user's step file of 15 columns: a comment before the hidden description.
const QStringList kFifteenColumns{"Freq",   "FSlew",   "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                                  "Volt_C", "VSlew_C", "Wave_C", "Dwell",   "Loop",   "Comment", "Description"};

// What the measurement panel shows, by the code of the report's block value ("20": phase A's voltage):
// every box of the phases the report writes that holds a text.
QList<std::pair<QString, QString>> PanelTexts(const TablesMeasPanel& m, int lastPhase)
{
    QList<std::pair<QString, const QLineEdit*>> boxes{{"10", m.txtFreqMeas},    {"50", m.txtVATotal},
                                                      {"52", m.txtPowerLev[3]}, {"90", m.txtCDistLimit},
                                                      {"92", m.txtCDistResult}, {"102", m.txtPFResult}};
    for (int p = 0; p <= lastPhase; ++p) {
        const QString d = QString::number(p);
        const size_t i = size_t(p);
        boxes << std::pair{QStringLiteral("2") + d, m.txtVoltRMS[i]} << std::pair{QStringLiteral("3") + d, m.txtCurrRMS[i]}
              << std::pair{QStringLiteral("4") + d, m.txtPowerLev[i]} << std::pair{QStringLiteral("6") + d, m.txtInrush[i]}
              << std::pair{QStringLiteral("7") + d, m.txtPowerFactor[i]}
              << std::pair{QStringLiteral("8") + d, m.txtCurrDistortion[i]}
              << std::pair{QStringLiteral("11") + d, m.txtVoltDistortion[i]};
    }
    QList<std::pair<QString, QString>> texts;
    for (const auto& [code, box] : boxes)
        if (!box->text().trimmed().isEmpty()) texts.append({code, box->text()});
    return texts;
}

class TablesSparseRender : public TablesRenderRig {
protected:
    // Runs the test of the group's first row, measures as the case says and prints the report into a
    // folder of its own; returns the report's path, the texts it typed into `typed`, and for a pass the
    // source cut short what the window's panel showed after it into `panel`.
    QString Report(const SparseRun& c, QStringList& typed, QList<std::pair<QString, QString>>& panel)
    {
        const QString folder = program.file(QLatin1String(c.name));
        QDir().mkpath(folder);
        SetReportIdentityForTest(QStringLiteral("SN70401"), folder);
        gOption[OptAdv] = c.waveformOption ? 1 : 0;
        gPhaseMode = c.threePhase ? PhaseThree : PhaseSingle;
        const int interfaceType = gInterfaceType;
        if (c.simulated) gInterfaceType = InterfaceSimulation;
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
        if (c.wholeIndex >= 0) {
            w->cmbTestFrequency->setCurrentIndex(c.wholeIndex);
            w->Measurement().cmdUpdateMeas->click();
            EXPECT_TRUE(w->Meas().MeasDataAcquired(c.wholeIndex)) << c.name << ": " << qPrintable(Prompts().join(QLatin1Char('|')));
        }
        const bool cut = !c.readings.isEmpty() || c.silentAt;
        FakeSource& source = link.Source();
        if (cut) {
            for (const auto& [key, value] : kCutPassReadings) source.SetValue(QLatin1String(key), QLatin1String(value));
            for (const auto& [key, value] : c.readings) source.SetValue(QLatin1String(key), QLatin1String(value));
            FakeFaults faults;
            if (c.silentAt) faults.silentAt = QLatin1String(c.silentAt);
            faults.silentAtCount = c.silentAtCount;
            source.SetFaults(faults);
        }
        if (cut && c.measuredIndex >= 0) {
            w->cmbTestFrequency->setCurrentIndex(c.measuredIndex);
            w->Measurement().cmdUpdateMeas->click();
            // The pass failed, told once; what it read stays on the panel and is kept for the report.
            EXPECT_FALSE(w->Meas().MeasDataAcquired(c.measuredIndex)) << c.name;
            EXPECT_NE(w->Meas().PartialPassAt(c.measuredIndex), nullptr) << c.name << ": " << qPrintable(w->lblStatus->text());
            EXPECT_EQ(Prompts().size(), 1) << c.name << ": " << qPrintable(Prompts().join(QLatin1Char('|')));
            ClearMsgBoxLog();
            source.SetFaults(FakeFaults{});
            for (const auto& [key, value] : c.readings) source.SetValue(QLatin1String(key), QString());
            for (const auto& [key, value] : kCutPassReadings) source.SetValue(QLatin1String(key), QLatin1String(value));
        } else if (c.measuredIndex >= 0) {
            w->cmbTestFrequency->setCurrentIndex(c.measuredIndex);
            w->Measurement().cmdUpdateMeas->click();
            EXPECT_TRUE(w->Meas().MeasDataAcquired(c.measuredIndex)) << c.name << ": " << qPrintable(Prompts().join(QLatin1Char('|')));
        }
        if (c.measuredIndex >= 0) {
            // The measurement page's verdict boxes hold "Not measured" and "No limit" whole.
            if (!c.waveformOption) {
                w->tabSections->setCurrentIndex(2);
                EXPECT_WINDOW_OK(w.get()) << c.name;
                if (const QString dir = qEnvironmentVariable("KQZT_RENDER_DIR"); !dir.isEmpty())
                    SaveWindowImage(w.get(), dir + QStringLiteral("/%1.png").arg(QLatin1String(c.name)));
            }
            panel = PanelTexts(w->Measurement(), ReportLastPhase(c.profile(), c.group, gPhaseMode));
        }
        const QList<ReportItem> items = BuildTableReport(c.profile(), w->TakeReportSnapshot());
        w->mnuFPrint->trigger();
        EXPECT_TRUE(Prompts().isEmpty()) << c.name << ": " << qPrintable(Prompts().join(QLatin1Char('|')));
        const QStringList written = QDir(folder).entryList({QStringLiteral("*.docx")});
        EXPECT_EQ(written.size(), 1) << c.name << ": " << qPrintable(w->lblStatus->text());
        if (written.isEmpty()) {
            gInterfaceType = interfaceType;
            return QString();
        }
        // A name of its own: the office suite names each rendering after its document.
        const QString path = QDir(folder).filePath(QLatin1String(c.name) + QStringLiteral(".docx"));
        EXPECT_TRUE(QFile::rename(QDir(folder).filePath(written.first()), path));
        typed = TypedTexts(items, path);
        gInterfaceType = interfaceType;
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
         {"Not measured at this frequency", "EUT measurements at 900 Hz"},
         {}, nullptr, 1, true},
        // Nothing measured at all.
        {"B787-VF", &B787Profile, "B787_RevB", 0, true, -1, 0,
         {"Not measured at 800 Hz, 600 Hz, 400 Hz and 360 Hz.", "Not measured: the test frequency selected has no measurement."},
         {"Pass", "Fail", "Harmonic currents", "Current spectra"}},
        // Passes the source cut short: every reading the panel shows is in the block, the boxes whose
        // reading did not come are marked "–" and named once under it, a value read beyond its limit fails.
        // Phase B's apparent power answered "x": phase A whole and phase B's voltage and current stand.
        {"MS704-TAC-cut", &Ms704Profile, "MS704_RevF", 1, false, 2, 0,
         {"Not measured at 400 Hz, marked \"\u2013\": the reply to \"fetc:pow:ac:app?\" is no reading (\"x\" is "
          "not a number); the rest was not read.",
          "Not measured: no waveform or harmonic current was captured at 400 Hz."},
         {"Not measured at 400 Hz."},
         {{"powApp2", "x"}}, nullptr, 1, true, -1,
         {"Apparent power (VA) 1000.0 \u2013 \u2013", "Power factor 0.950 \u2013 \u2013", "Power factor limits, lead / lag 1.00 / 0.85",
          "Power factor result Not measured"}},
        // The same with phase A's power factor 0.500: every total phases B and C could add gives lead 1.00
        // and lag 0.85 (revision F, TAC, from 1000 VA up), and 0.500 fails both.
        {"MS704-TAC-cut-pf", &Ms704Profile, "MS704_RevF", 1, false, 2, 0,
         {"Not measured at 400 Hz, marked \"\u2013\": the reply to \"fetc:pow:ac:app?\" is no reading (\"x\" is "
          "not a number); the rest was not read."},
         {"Power factor result Not measured", "Power factor result Pass"},
         {{"powApp2", "x"}, {"pfac1", "0.500"}}, nullptr, 1, true, -1,
         {"Power factor 0.500 \u2013 \u2013", "Power factor limits, lead / lag 1.00 / 0.85", "Power factor result Fail"}},
        // Phase A's current distortion above its limit, phase B's not read: the distortion fails.
        {"DO160-AWF-cut", &Do160Profile, "DO160_RevG", 4, true, 2, 6,
         {"Not measured at 400 Hz, marked \"\u2013\": the reply to \"fetc:curr:harm:thd?\" is no reading (\"x\" "
          "is not a number); the rest was not read."},
         {"Not measured at 400 Hz."},
         {{"currThd1", "15.0"}, {"currThd2", "x"}}, nullptr, 1, true, -1,
         {"Current distortion result Fail"}},
        // Phase C's power factor not read, phase A's below both limits (the angle that chooses one was not
        // read either): the power factor fails; the harmonics were all read and judged.
        {"B787-VF-cut", &B787Profile, "B787_RevB", 0, true, 2, 6,
         {"Not measured at 800 Hz, 600 Hz and 360 Hz.",
          "Not measured at 400 Hz, marked \"\u2013\": the reply to \"fetc:pow:ac:pfac?\" is no reading (\"x\" "
          "is not a number); the rest was not read."},
         {"Not measured at 400 Hz.", "Observations:"},
         {{"pfac1", "0.300"}, {"pfac3", "x"}}, nullptr, 1, true, -1,
         {"Power factor result Fail"}},
        // Only the angle missing: every value stands, and the power factor below both limits fails.
        {"AMD24-SCF-cut", &Amd24Profile, "AMD24_RevC", 0, false, 2, 0,
         {"Not measured: no waveform or harmonic current was captured at 400 Hz."},
         {"Not measured at 400 Hz", "\u2013"},
         {{"pfac1", "0.500"}, {"harmPhase1", "x"}}, nullptr, 1, false, -1,
         {"Power factor result Fail"}},
        // The waveform and the harmonics captured, then the measured frequency not read: no value, the
        // graphs and harmonic table stand.
        {"ABD-TBLA-cut", &AbdProfile, "ABD010018_RevE", 0, true, 2, 2,
         {"Not measured at 400 Hz: the reply to \"fetc:freq?\" is no reading (\"x\" is not a number); the rest "
          "was not read."},
         {"Measured frequency"},
         {{"fetcFreq", "x"}}, nullptr, 1, false, -1,
         {"Harmonic currents, phase A"}},
        // One frequency whole, then another whose phase B harmonics never came: the first's block, the
        // second named once with why, its waveforms of three phases and the harmonics of phase A alone.
        {"A350-TVF-cut", &A350Profile, "ABD_A350_RevB", 1, true, 3, 4,
         {"Not measured at 440 Hz: no reply from the source to \"inst:nsel 2;:fetc:arr:curr:harm?\"; the rest was not read.",
          "Not measured: no harmonic current was measured for phases B and C at 440 Hz.",
          "Not measured at 900 Hz, 880 Hz, 840 Hz, 800 Hz, 760 Hz, 720 Hz, 680 Hz, 640 Hz, 600 Hz, 560 Hz, 520 Hz, 480 Hz "
          "and 360 Hz."},
         {"Harmonic currents, phase B", "Harmonic currents, phase C"},
         {}, "fetc:arr:curr:harm", 2, true, 2,
         {"Harmonic currents, phase A"}},
        // No source: the simulated record judges its power factor against limits of 0: nothing to pass.
        {"MS704-SAC-sim", &Ms704Profile, "MS704_RevC", 0, false, 2, 0,
         {"Not measured: no waveform or harmonic current was captured at 400 Hz."},
         {"Power factor result Pass"},
         {}, nullptr, 1, false, -1,
         {"Power factor limits, lead / lag 0.00 / 0.00", "Power factor result No limit"}, true},
    };
    QStringList paths, names;
    QList<QStringList> typed(qsizetype(std::size(runs)));
    QList<QList<std::pair<QString, QString>>> panels(qsizetype(std::size(runs)));
    for (size_t i = 0; i < std::size(runs); ++i) {
        paths << Report(runs[i], typed[qsizetype(i)], panels[qsizetype(i)]);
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
        for (const QString& line : c.shown) EXPECT_TRUE(lines.contains(line)) << qPrintable(line) << "\n" << qPrintable(text);
        // Every reading the window's panel shows stands in the measured frequency's block (a box whose
        // reading did not come is marked "–"), and so does every verdict it shows; a block with nothing
        // read gives way to its line.
        const int slot = SlotOf(c.profile(), c.group, c.measuredIndex);
        const auto& panel = panels[qsizetype(i)];
        const bool read = std::any_of(panel.cbegin(), panel.cend(), [](const auto& t) {
            return t.first != QLatin1String("90") && t.first != QLatin1String("92") && t.first != QLatin1String("102")
                   && IsMeasuredText(t.second);
        });
        for (const auto& [code, shown] : panel) {
            // A verdict or limit "n/a" is not applicable (DO-160's power factor), or, for a limit, not known.
            const bool judged = code == QLatin1String("90") || code == QLatin1String("92") || code == QLatin1String("102");
            if (!read || (code == QLatin1String("90") && shown == QLatin1String("n/a"))) continue;
            const QString bookmark = ReportProfileOf(c.profile()).blockBookmark(slot, code);
            EXPECT_EQ(BookmarkText(xml, bookmark), shown == QLatin1String("n/a") && !judged ? QStringLiteral("\u2013") : shown)
                << qPrintable(bookmark);
        }
        // Whatever is not measured is said once (a verdict "Not measured" stands in its own cell).
        QStringList said;
        for (const QString& paragraph : body.split(QLatin1Char('\n')))
            if (paragraph.startsWith(QLatin1String("Not measured")) && paragraph != QLatin1String(kVerdictNotMeasured)) {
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

// A step table of 2,000 rows on the A350 TVF template as a reader sees it: the report renders whole, its
// steps from the first to the last on its pages, each row numbered.
TEST(TablesLongRender, AStepTableOfThousandsOfRowsReadsFromItsFirstToItsLastRow)
{
    constexpr int kRows = 2000;
    const TableProfile& p = A350Profile();
    TempDir folder;
    gReportFormat = ReportWord;
    ClearMsgBoxLog();
    SetMsgBoxResponder([](const MsgBoxRequest&) {
        MsgBoxAnswer a;
        a.button = vbYes;
        return a;
    });
    ReportSnapshot s;
    s.record.Title = QLatin1String(ReportProfileOf(p).title);
    s.record.TestResult = QStringLiteral("Test completed");
    s.powerGroup = s.loadedGroup = 1;
    s.testRevision = 1;
    s.outputMode = ModeAc;
    s.phaseMode = PhaseThree;
    s.printed = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    s.testTable.titles = {QString(), "Group", "No.", "Test Method", "Para.", "Condition", "Limit", "Link", "Step File"};
    s.testTable.rows = QList<QStringList>{QStringList{"TVF", "1", "Normal transients", "5.3.2", "Nominal", "See table", "", "T5"}};
    s.stepTable.titles = {QString(), "Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                          "Volt_C", "VSlew_C", "Wave_C", "Dwell", "Loop", "Notes", "Description"};
    s.stepTable.rows.clear();
    for (int r = 1; r <= kRows; ++r)
        s.stepTable.rows << QStringList{QString::number(360 + r % 40 * 10), "MAX", "115.0", "MAX", "SINE", "115.0", "MAX", "SINE",
                                        "115.0", "MAX", "SINE", "0.50", "1", QString(),
                                        r == 1 ? QStringLiteral("FirstStep") : r == kRows ? QStringLiteral("LastStep") : QStringLiteral("Step")};
    FillEveryMeasurement(s, p, 1);
    const QString docx = folder.file(QStringLiteral("A350-long.docx"));
    const ReportPlayResult result = PlayTableReport(p, BuildTableReport(p, s), TableReportTemplate(p, 1, ProgramFolder()), docx, {});
    SetMsgBoxResponder(nullptr);
    ASSERT_TRUE(result.written);
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    // The office suite takes about two minutes over this report at rest on eight cores, and three times that
    // with three times the cores' work beside it: its cap stands well above both (and is doubled again on a
    // busy machine), within the case's own ctest limit.
    const RenderedDocument page = RenderReportForTest(docx, QStringLiteral("A350-long"), 540000);
    ASSERT_TRUE(page.ok()) << page.error.toStdString();
    EXPECT_GT(page.pages.size(), kRows / 60);
    const QString text = page.text();
    static const QRegularExpression first(QStringLiteral("(^|\\n)\\s*1\\s+370\\s+MAX\\b.*\\bFirstStep\\b"));
    static const QRegularExpression last(QStringLiteral("(^|\\n)\\s*2000\\s+360\\s+MAX\\b.*\\bLastStep\\b"));
    EXPECT_TRUE(first.match(text).hasMatch()) << text.left(4000).toStdString();
    EXPECT_TRUE(last.match(text).hasMatch()) << text.right(4000).toStdString();
}
