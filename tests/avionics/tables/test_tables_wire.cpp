// The test-table window with its measurement page, File and Edit menus and document report wired in:
// the distortion limits at activation, the acquisition after a run and what a run holds back, a data
// file written and read back through the page, step-table editing and files, and a printed document.
#include "avionics/tables/tables_measpanel.h"
#include "common/reportcheck.h"
#include "common/reportsourcecases.h"
#include "core/conversions.h"
#include "shell/programfiles.h"
#include "platform/documents/docx.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "measrig.h"
#include "tableswindow.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

class TablesWire : public TablesWindowRig {
protected:
    void SetUp() override
    {
        TablesWindowRig::SetUp();
        ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("Reports")));
        gReportFolder = program.file(QStringLiteral("Reports"));
        gAcqInterval = 10.4f;
    }
    // Limits for the single-phase (1) and three-phase (3) sets.
    void WriteLimits()
    {
        WriteText(program.file(QStringLiteral("MS704_Distortion_Limits.ini")),
                  QStringLiteral("[PHASES_1]\r\nIthd=8.5\r\n[TABLE_1]\r\nIHarmLimit_3=4\r\n"
                                 "[PHASES_3]\r\nIthd=5.5\r\n[TABLE_3]\r\nIHarmLimit_3=3\r\n"));
    }
    // Every text box of the measurement page a data file keeps, in order.
    static QStringList PanelTexts(const TablesMeasPanel& m)
    {
        QStringList t{m.txtFreqMeas->text(), m.txtVATotal->text(), m.txtCDistLimit->text(), m.txtCDistResult->text()};
        for (size_t p = 0; p < 3; ++p)
            t << m.txtVoltRMS[p]->text() << m.txtCurrRMS[p]->text() << m.txtPowerLev[p]->text() << m.txtInrush[p]->text()
              << m.txtPowerFactor[p]->text() << m.txtCurrDistortion[p]->text() << m.txtVoltDistortion[p]->text();
        t << m.txtPowerLev[3]->text();
        return t;
    }
};

struct CommandStates {
    bool start, print, update, autoAcquire, fileRead, fileNew, fileOpen, edit;
    bool operator==(const CommandStates&) const = default;
};

CommandStates States(frmTestTables& w)
{
    const TablesMeasPanel& m = w.Measurement();
    return {w.cmdStart->isEnabled(),      w.cmdPrint->isEnabled(),  m.cmdUpdateMeas->isEnabled(),
            m.cmdAutoAcquire->isEnabled(), m.cmdFileRead->isEnabled(), w.mnuFNew->isEnabled(),
            w.mnuFOpen->isEnabled(),       w.mnuECut->isEnabled()};
}

} // namespace

TEST_F(TablesWire, LimitsAtActivationFollowTheOutputMode)
{
    WriteLimits();
    auto w = Open();
    w->Form_Activate();
    TablesMeasPanel& m = w->Measurement();
    EXPECT_EQ(m.txtCDistLimit->text(), QStringLiteral("5.5"));
    EXPECT_EQ(w->Meas().Record().tables[0].cells[2][3], QStringLiteral("3.00"));
    gPhaseMode = PhaseSingle;
    w->Form_Activate();
    EXPECT_EQ(m.txtCDistLimit->text(), QStringLiteral("8.5"));
    EXPECT_EQ(m.grdSpectrum[0]->item(2, 3)->text(), QStringLiteral("4.00"));
    // the phase selectors go with phases B and C, and phase A is chosen in each
    EXPECT_TRUE(m.fraDispWave->isHidden());
    EXPECT_TRUE(m.optPhsTable[0]->isChecked());
    EXPECT_TRUE(m.grdSpectrum[1]->isHidden());
}

TEST_F(TablesWire, AcquisitionAfterARunAndWhatTheRunHoldsBack)
{
    Connect();
    gPhaseMode = PhaseSingle;
    gOutputOn = 1;
    auto w = Open();
    w->Form_Activate();
    LoadExample(*w);
    w->tabSections->setCurrentIndex(1);
    // Print waits for a test to have started.
    const CommandStates idle{true, true, true, true, true, true, true, true};
    EXPECT_EQ(States(*w), (CommandStates{true, false, true, true, true, true, true, true}));
    EXPECT_FALSE(w->mnuFPrint->isEnabled());
    w->chkAutoAcquire->setChecked(true);
    link.Source().ClearLog();
    QList<CommandStates> during;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (w->Run().TestRunning()) during << States(*w);
    });
    poll.start(1);
    w->cmdStart->click();
    poll.stop();
    ASSERT_FALSE(during.isEmpty());
    for (const CommandStates& s : during) EXPECT_EQ(s, (CommandStates{false, false, false, false, false, false, false, false}));
    EXPECT_EQ(States(*w), idle);
    EXPECT_TRUE(w->mnuFPrint->isEnabled());
    // the acquisition at the selected 400 Hz after the list ran, once (a fixed-frequency group)
    const QStringList lines = Lines(0);
    const qsizetype restored = lines.indexOf(QStringLiteral("func:mode fix"));
    const qsizetype measured = lines.indexOf(QStringLiteral("meas:volt:ac?"));
    ASSERT_GT(restored, 0);
    EXPECT_GT(measured, restored);
    EXPECT_EQ(lines.count(QStringLiteral("meas:volt:ac?")), 1);
    EXPECT_EQ(lines.last(), QStringLiteral("OUTP:TTLT:MODE FSTR"));
    EXPECT_TRUE(w->Meas().EutDataAcquired());
    EXPECT_TRUE(w->Meas().MeasDataAcquired(2));
    EXPECT_TRUE(QFile::exists(MeasDataFilePath(Ms704Profile(), 2)));
    EXPECT_EQ(w->ReportRecord().TestResult, QStringLiteral("Test completed"));
    // a refused run clears nothing; a run that starts clears both flags (no acquisition after it now)
    w->chkAutoAcquire->setChecked(false);
    gOutputOn = 0;
    answers = {vbCancel};
    w->cmdStart->click();
    EXPECT_TRUE(w->Meas().MeasDataAcquired(2));
    gOutputOn = 1;
    w->cmdStart->click();
    EXPECT_FALSE(w->Meas().EutDataAcquired());
    EXPECT_FALSE(w->Meas().MeasDataAcquired(2));
}

TEST_F(TablesWire, DataFileWrittenAndReadBackThroughThePage)
{
    gOutputOn = 1;
    auto w = Open();
    w->Form_Activate();
    TablesMeasPanel& m = w->Measurement();
    m.cmdUpdateMeas->click();
    ASSERT_TRUE(w->Meas().MeasDataAcquired(2));
    const QStringList shown = PanelTexts(m);
    EXPECT_EQ(m.txtVoltRMS[1]->text(), QStringLiteral("115.00"));
    const std::vector<float> wave = w->Meas().Record().wave[2];
    const std::vector<float> harm = w->Meas().Record().harm[0];
    // another pass changes the panel; reading the file brings the first one back
    w->Meas().Record().panel = MeasPanel();
    std::fill(w->Meas().Record().wave[2].begin(), w->Meas().Record().wave[2].end(), 0.0f);
    w->Meas().Record().harm[0].assign(kHarmonicValues, 0.0f);
    m.ShowPanel();
    ASSERT_NE(PanelTexts(m), shown);
    m.cmdFileRead->click();
    EXPECT_EQ(PanelTexts(m), shown);
    EXPECT_TRUE(SameRecordValues(w->Meas().Record().wave[2], wave));
    EXPECT_TRUE(SameRecordValues(w->Meas().Record().harm[0], harm));
    // a frequency without a file: the page says so and keeps what it shows
    m.cmbTestFrequency->setCurrentIndex(3);
    ClearMsgBoxLog();
    m.cmdFileRead->click();
    ASSERT_EQ(Prompts().size(), 1);
    EXPECT_TRUE(Prompts()[0].startsWith(QStringLiteral("File MeasData_MS704_440_Hz.txt not found.")));
    EXPECT_EQ(PanelTexts(m), shown);
}

// A phase whose harmonics did not come whole is written to the data file as empty items, and read back
// it is not taken: its table "n/a" with no verdict, its spectrum graph without bars ("No data"); the other
// phases show their values and verdicts. A file of an earlier version holding zeros there reads them as
// values, as it always did.
TEST_F(TablesWire, HarmonicsNotTakenAreReadBackAsNotTaken)
{
    Connect();
    WriteLimits();
    gOption[OptAdv] = 1;
    gOutputOn = 1;
    link.Source().SetValue(QStringLiteral("harmCurr2"), QStringLiteral("<none>"));   // phase B: an empty reply
    auto w = Open();
    w->Form_Activate();
    TablesMeasPanel& m = w->Measurement();
    m.cmdUpdateMeas->click();
    ASSERT_TRUE(w->Meas().MeasDataAcquired(2));
    EXPECT_TRUE(Prompts().contains(QStringLiteral("Error in Measure_Harm_Data\r\nNo harmonic data received.")));
    const QString path = MeasDataFilePath(Ms704Profile(), 2);
    const QByteArray file = ReadBytes(path);
    const QByteArray emptyB = "\"Phase B Current Spectrum Data\"\r\n" + QByteArray(50, ',') + "\r\n";
    ASSERT_TRUE(file.contains(emptyB));
    EXPECT_TRUE(file.contains("\"Phase C Current Spectrum Data\"\r\n0,1,0,0.0333"));

    const auto bars = [](Graph& g) {
        qsizetype n = 0;
        for (QAbstractSeries* series : g.chart()->series())
            if (auto* b = qobject_cast<QBarSeries*>(series))
                for (QBarSet* set : b->barSets()) n += set->count();
        return n;
    };
    struct Expected {
        const char* current;   // order 3's current
        const char* verdict;   // order 3's verdict
        bool noData;           // the spectrum graph says "No data"
    };
    const auto check = [&](const char* when, const std::array<Expected, 3>& phases) {
        SCOPED_TRACE(when);
        for (size_t p = 0; p < 3; ++p) {
            SCOPED_TRACE(p);
            const SpectrumTable& t = w->Meas().Record().tables[p];
            EXPECT_EQ(t.cells[2][1], QLatin1String(phases[p].current));
            EXPECT_EQ(t.cells[2][4], QLatin1String(phases[p].verdict));
            EXPECT_EQ(m.grdSpectrum[p]->item(2, 1)->text(), QLatin1String(phases[p].current));
            EXPECT_EQ(m.pegoSpectrum[p]->chart()->title().contains(QStringLiteral("No data")), phases[p].noData);
            EXPECT_EQ(bars(*m.pegoSpectrum[p]) == 0, phases[p].noData);
        }
    };
    check("measured", {{{"0.033", "Fail", false}, {"n/a", " ", true}, {"0.033", "Fail", false}}});

    // What the window shows now is not the file's: reading it brings the pass back as it was.
    for (auto& harm : w->Meas().Record().harm) std::fill(harm.begin(), harm.end(), 0.5f);
    m.cmdFileRead->click();
    EXPECT_TRUE(std::all_of(w->Meas().Record().harm[1].begin(), w->Meas().Record().harm[1].end(),
                            [](float v) { return std::isnan(v); }));
    check("read back", {{{"0.033", "Fail", false}, {"n/a", " ", true}, {"0.033", "Fail", false}}});
    for (int view = 3; view <= 4; ++view) {
        m.tabLoadMeas_Click(view);
        m.optPhsSpectrum[1]->click();
        m.optPhsTable[1]->click();
        w->tabSections->setCurrentIndex(2);
        EXPECT_WINDOW_OK(w.get()) << "view " << view;
        const QString dir = qEnvironmentVariable("KQZT_RENDER_DIR");
        if (!dir.isEmpty()) SaveWindowImage(w.get(), dir + QStringLiteral("/ms704_harmonics_not_taken_%1.png").arg(view));
    }

    // An earlier version's file: zeros where nothing came, values as they were.
    QByteArray old = file;
    old.replace(emptyB, "\"Phase B Current Spectrum Data\"\r\n" + QByteArray("0,").repeated(50) + "0\r\n");
    ASSERT_TRUE(WriteBytes(path, old));
    m.cmdFileRead->click();
    EXPECT_EQ(w->Meas().Record().harm[1][3], 0.0f);
    check("earlier file", {{{"0.033", "Fail", false}, {"0.000", "Pass", false}, {"0.033", "Fail", false}}});
}

TEST_F(TablesWire, DcOutputMeasuresUnderTheDcEntry)
{
    gOutputMode = ModeDc;
    gOutputOn = 1;
    auto w = Open();
    w->Form_Activate();
    EXPECT_EQ(w->cmbTestFrequency->currentText(), QStringLiteral("DC"));
    w->Measurement().cmdUpdateMeas->click();
    EXPECT_TRUE(w->Meas().MeasDataAcquired(0));
    EXPECT_TRUE(QFile::exists(program.file(QStringLiteral("Reports/MeasData_MS704_DC.txt"))));
}

TEST_F(TablesWire, EditAndFileMenusOnTheStepGrid)
{
    auto w = Open();
    LoadExample(*w);
    w->tabSections->setCurrentIndex(1);
    Grid& g = *w->grdSettings;
    g.setActiveCell(1, 1);
    w->mnuECopy->trigger();
    EXPECT_FALSE(w->Engine().StepTableChanged());
    g.setActiveCell(2, 1);
    w->mnuEPaste->trigger();
    ASSERT_EQ(g.maxRows(), 3);
    EXPECT_EQ(g.text(2, 12), QStringLiteral("0.5"));   // the copied row stands above the active one
    EXPECT_EQ(g.text(3, 15), QStringLiteral("b"));
    EXPECT_TRUE(w->Engine().StepTableChanged());
    w->mnuEDelete->trigger();
    EXPECT_EQ(g.maxRows(), 2);
    // Save without a name is Save As; it writes the grid as it stands
    chosen = {program.file(QStringLiteral("mine"))};
    w->mnuFSave->trigger();
    const QString saved = program.file(QStringLiteral("mine.ini"));
    ASSERT_TRUE(QFile::exists(saved));
    EXPECT_EQ(w->Engine().OpenedStepFile(), saved);
    EXPECT_FALSE(w->Engine().StepTableChanged());
    // New clears the cells; Open brings the saved table back
    answers = {vbYes};
    w->mnuFNew->trigger();
    EXPECT_EQ(g.text(1, 1), QString());
    EXPECT_EQ(w->Engine().OpenedStepFile(), QString());
    chosen = {program.file(QStringLiteral("MINE.INI"))};
    ASSERT_TRUE(QFile::rename(saved, program.file(QStringLiteral("MINE.INI"))));
    w->mnuFOpen->trigger();
    EXPECT_EQ(w->Engine().OpenedStepFile(), program.file(QStringLiteral("MINE.INI")));
    EXPECT_EQ(g.maxRows(), 2);
    EXPECT_EQ(ToSingle(g.text(1, 12)), 0.5f);
    // the test table: a cut row is gone from what a row click reads; nothing on the third tab
    w->tabSections->setCurrentIndex(0);
    const int testRows = w->grdTestNumbers->maxRows();
    w->grdTestNumbers->setActiveCell(1, 1);
    w->mnuECut->trigger();
    EXPECT_EQ(w->grdTestNumbers->maxRows(), testRows - 1);
    EXPECT_EQ(w->Engine().TestTable().Rows(), testRows - 1);
    w->tabSections->setCurrentIndex(2);
    w->mnuEInsert->trigger();
    EXPECT_EQ(w->grdTestNumbers->maxRows(), testRows - 1);
    EXPECT_EQ(g.maxRows(), 2);
}

// The report names the source the run was made with, taken as the run starts (the record the run fills),
// whatever source is connected when it is printed; before any run (the record of the window's set-up) the
// source connected then.
TEST_F(TablesWire, TheReportNamesTheSourceTheRunWasMadeWith)
{
    auto w = Open();
    const auto named = [&w](const ReportSnapshot& s) {
        for (const ReportItem& item : BuildTableReport(w->Profile(), s))
            if (item.kind == ReportItem::Kind::Text && item.bookmark == QLatin1String("Bk302")) return item.text;
        return QStringLiteral("<none>");
    };
    for (const ReportSourceCase& c : ReportSourceCases()) {
        SCOPED_TRACE(c.name);
        UseReportSourceState(c.run);
        w->FillReportRecord();
        UseReportSourceState(c.printed);
        EXPECT_EQ(named(w->TakeReportSnapshot()), QLatin1String(c.named));
    }
    UseReportSourceState(ReportSourceCases()[0].run);
    w->FillReportRecordAtSetup();
    UseReportSourceState(ReportSourceCases()[0].printed);
    EXPECT_EQ(named(w->TakeReportSnapshot()), QStringLiteral("Model = KQ-NEW, Serial no.= SN-NEW"));
    UseReportSourceState({false, "", ""});
}

TEST_F(TablesWire, PrintWritesTheGroupsDocument)
{
    gOutputOn = 1;
    gReportFormat = ReportWord;
    gFileNamePrompt = NameAutomatic;
    gModelName = QStringLiteral("KQ-3000");
    gSerialNumber = QStringLiteral("SN7");
    const QString name = QStringLiteral("MS704_TAC_Template.docx");
    ASSERT_TRUE(QFile::copy(QDir(ProgramFolder()).filePath(QStringLiteral("Reports/") + name),
                            program.file(QStringLiteral("Reports/") + name)));
    auto w = Open();
    w->Form_Activate();
    w->txtEUT->setText(QStringLiteral("Box 7"));
    TablesMeasPanel& m = w->Measurement();
    m.txtObservations->setPlainText(QStringLiteral("Quiet"));
    // Print acquires first (no data since the last run), then writes the document (its handler: the
    // button waits for a run)
    w->cmdPrint_Click();
    EXPECT_TRUE(w->Meas().EutDataAcquired());
    const QString report = program.file(QStringLiteral("Reports/MS704_TAC-000000.docx"));
    ASSERT_TRUE(QFile::exists(report)) << qPrintable(Prompts().join(QLatin1Char('|')));
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Report written to ") + QDir::toNativeSeparators(report));
    EXPECT_FALSE(w->cmdPrint->isEnabled());   // still no test started
    DocxDocument doc;
    doc.open(report);
    ExpectValidPackage(doc);
    const QByteArray xml = doc.partData(QStringLiteral("word/document.xml"));
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk504")), QStringLiteral("Rev A, TAC"));
    // Printed in simulation: the serial number says so, whatever the last source's was.
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk302")), QStringLiteral("Model = KQ-3000, Serial no.= Simulation"));
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk108")), QStringLiteral("Box 7"));
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk114")), QStringLiteral("Three phase mode"));
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk2m22")), m.txtVoltRMS[2]->text());
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk2m50")), m.txtVATotal->text());
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk4h12p2")), m.grdSpectrum[2]->item(0, 1)->text());
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk510")), QStringLiteral("Quiet"));
    EXPECT_EQ(xml.count("<w:drawing>") + xml.count("<w:drawing "), 6);   // three waveforms, three spectra
    // the printer format is refused and writes nothing
    gReportFormat = ReportPrinter;
    ClearMsgBoxLog();
    w->mnuFPrint_Click();
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Selected print format not supported.\r\nChoose \"Generate a Word Document (.docx)\" in Options > Report Setup.")});
    EXPECT_FALSE(QFile::exists(program.file(QStringLiteral("Reports/MS704_TAC-000001.docx"))));
}
