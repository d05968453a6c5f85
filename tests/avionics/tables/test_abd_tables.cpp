// The Airbus ABD0100.1.8 test tables on the engine: opening at the source, Tables A to E by output mode,
// the revisions and user libraries, the step files as this window reads them, the run's differences and
// the waveform transfer's waits, against the fake source's log.
#include "fakesource/sentat.h"
#include "common/timescale.h"
#include "avionics/tables/gridini.h"
#include "avionics/tables/steptiming.h"
#include "avionics/tables/tables_airbus.h"
#include "avionics/tables/tables_report.h"
#include "avionics/tables/windows.h"
#include "avionics/tables/tables_waveforms.h"
#include "core/conversions.h"
#include "shell/forms.h"
#include "shell/programfiles.h"
#include "io/serialtransport.h"
#include "io/interfaceobjects.h"
#include "platform/events/clock.h"
#include "tablesrig.h"
#include "tableswindow.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

namespace {

const QStringList kAbdTablesTestTitles{"Table", "No", "Title", "Steps"};
const QStringList kStepTitles{"Freq",   "FSlew",  "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                              "Volt_C", "VSlew_C", "Wave_C", "Dwell",  "Loop",   "Link",   "Trig",   "Description"};

QStringList Step(const QString& freq, const QString& volt)
{
    return {freq, "MAX", volt, "MAX", "SINE", volt, "MAX", "SINE", volt, "MAX", "SINE", "1", "1", "", "0", "Step"};
}

// The window of the ABD0100.1.8 profile, counting the clearings of the data-acquired flag and of the
// measured-frequency flags.
class AbdTablesWindow : public frmTestTables {
public:
    using frmTestTables::frmTestTables;
    void ClearAcquiredData() override { ++acquiredCleared, ++measuredCleared; }
    void ClearEutAcquired() override { ++acquiredCleared; }
    void ClearMeasuredFrequencies() override { ++measuredCleared; }
    int acquiredCleared = 0;
    int measuredCleared = 0;
};

class AbdTables : public TablesWindowRig {
protected:
    void SetUp() override
    {
        TablesWindowRig::SetUp();
        gAbdTestRev = 0;
        gAbdTablesLoaded = false;
        for (const char* rev : {"ABD010018_RevD", "ABD010018_RevE"}) WriteRevision(QLatin1String(rev));
    }
    // Tables A to E of a revision, two tests each; the step file of test n of Table X is "X<n>".
    void WriteRevision(const QString& rev)
    {
        ASSERT_TRUE(QDir(program.path()).mkpath(rev));
        const QString folder = program.file(rev) + QLatin1Char('/');
        for (int g = 0; g < 5; ++g) {
            const QString letter(QChar(u'A' + g));
            QList<QStringList> rows;
            for (int t = 1; t <= 2; ++t) {
                const QString name = letter + QString::number(t);
                rows << QStringList{letter, QString::number(t), QStringLiteral("Test ") + name, name};
                const QStringList step = g >= 3 ? Step(QStringLiteral("0"), QStringLiteral("28")) : Step(QStringLiteral("400"), QStringLiteral("115"));
                WriteLines(folder + name + QStringLiteral(".ini"), TableFileLines(kStepTitles, {step}, false, rev + QLatin1Char(' ') + name));
            }
            WriteLines(folder + QStringLiteral("ABD_Structure_Tbl_") + letter + QStringLiteral(".ini"),
                       TableFileLines(kAbdTablesTestTitles, rows, false, QStringLiteral("Table ") + letter));
        }
    }
    std::unique_ptr<AbdTablesWindow> OpenAbd()
    {
        return std::make_unique<AbdTablesWindow>(AbdProfile(), nullptr, program.path());
    }
    static int Ticked(const frmTestTables& w)
    {
        for (size_t g = 0; g < w.optTestTable.size(); ++g)
            if (w.optTestTable[g]->isChecked()) return int(g);
        return -1;
    }
    // The step file the window holds: "D1" for the first test of Table D.
    static QString StepName(frmTestTables& w) { return QFileInfo(w.Engine().StepFilePath()).completeBaseName(); }
};

} // namespace

TEST_F(AbdTables, OpeningTakesTheTableOfTheOutputModeWithItsOwnFirstTest)
{
    const struct {
        int mode, phase, group;
        const char* step;
    } cases[] = {{ModeAc, PhaseThree, 0, "A1"}, {ModeAc, PhaseSingle, 0, "A1"}, {ModeAcDc, PhaseThree, 0, "A1"},
                 {ModeDc, PhaseThree, 3, "D1"}, {ModeDc, PhaseSingle, 3, "D1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        gOutputMode = c.mode;
        gPhaseMode = c.phase;
        gFreq = 60;
        Connect();
        auto w = OpenAbd();
        const QStringList lines = Lines(0);
        EXPECT_EQ(Ticked(*w), c.group);
        EXPECT_EQ(StepName(*w), QLatin1String(c.step));
        EXPECT_EQ(w->txtTestFileHeader->text(), QStringLiteral("ABD010018_RevD ") + QLatin1String(c.step));
        EXPECT_EQ(w->lblGroupLabel->text(), QStringLiteral("Table ") + QChar(c.step[0]));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Airbus ABD0100.1.8 Test Tables"));
        EXPECT_EQ(w->cmbAirFrame->count(), 2);
        EXPECT_EQ(w->cmbTestFrequency->count(), 13);
        EXPECT_EQ(w->cmbTestFrequency->itemText(12), QStringLiteral("800_Hz"));
        if (c.mode == ModeDc) {
            EXPECT_TRUE(lines.filter(QStringLiteral("freq"), Qt::CaseInsensitive).isEmpty()) << qPrintable(lines.join(u'|'));
        } else {
            EXPECT_TRUE(lines.contains(QStringLiteral("list:freq 400.0;:list:freq:slew max"))) << qPrintable(lines.join(u'|'));
            EXPECT_FLOAT_EQ(gFreq, 400.0f);
        }
        EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(u'|'));
        for (int g = 0; g < 5; ++g) EXPECT_TRUE(w->optTestTable[size_t(g)]->isEnabled()) << g;
        EXPECT_TRUE(w->optTestTable[5]->isHidden());
    }
}

TEST_F(AbdTables, TablesFollowTheOutputModeAndLoadTheirFirstTest)
{
    gPhaseMode = PhaseSingle;
    auto w = OpenAbd();
    // a DC table in AC output: refused, nothing changes
    w->optTestTable[3]->click();
    EXPECT_EQ(Prompts(), QStringList{QLatin1String(kMsgAcModeRefusal)});
    EXPECT_EQ(Ticked(*w), 0);
    EXPECT_EQ(StepName(*w), QStringLiteral("A1"));
    // Table B: its table and its own first test, the frequency list fixed at 400 Hz; Table C frees it
    w->optTestTable[1]->click();
    EXPECT_EQ(StepName(*w), QStringLiteral("B1"));
    EXPECT_EQ(w->lblGroupLabel->text(), QStringLiteral("Table B"));
    EXPECT_EQ(w->cmbTestFrequency->currentText(), QStringLiteral("400_Hz"));
    EXPECT_FALSE(w->cmbTestFrequency->isEnabled());
    w->optTestTable[2]->click();
    EXPECT_EQ(StepName(*w), QStringLiteral("C1"));
    EXPECT_TRUE(w->cmbTestFrequency->isEnabled());

    // the output mode changes to DC: Table D with the warning, and back: Table A
    ClearMsgBoxLog();
    gOutputMode = ModeDc;
    w->Form_Activate();
    EXPECT_EQ(Ticked(*w), 3);
    EXPECT_EQ(StepName(*w), QStringLiteral("D1"));
    EXPECT_EQ(Prompts(), QStringList{ReplacementWarning(true, "Table D")});
    EXPECT_TRUE(Prompts()[0].startsWith(QLatin1String("WARNING: Power source mode has been changed\r\nto DC mode. Power group Table D has been\r\n")));
    ClearMsgBoxLog();
    w->optTestTable[2]->click();   // refused in DC
    EXPECT_EQ(Prompts(), QStringList{QLatin1String(kMsgDcModeRefusal)});
    EXPECT_EQ(Ticked(*w), 3);
    w->optTestTable[4]->click();
    EXPECT_EQ(StepName(*w), QStringLiteral("E1"));
    ClearMsgBoxLog();
    gOutputMode = ModeAc;
    gPhaseMode = PhaseThree;
    w->Form_Activate();
    EXPECT_EQ(Ticked(*w), 0);
    EXPECT_EQ(StepName(*w), QStringLiteral("A1"));
    EXPECT_EQ(Prompts(), QStringList{ReplacementWarning(false, "Table A")});
    EXPECT_TRUE(Prompts()[0].contains(QLatin1String("to AC or AC+DC mode. Power group Table A has\r\n")));
    for (int g = 0; g < 5; ++g) EXPECT_TRUE(w->optTestTable[size_t(g)]->isEnabled()) << g;
}

TEST_F(AbdTables, RevisionIndexIsTheListIndexAndTheSameRevisionChangesNothing)
{
    // a saved index past a two-entry list selects revision E
    gAbdTestRev = 3;
    {
        auto w = OpenAbd();
        EXPECT_EQ(w->cmbAirFrame->currentText(), QStringLiteral("ABD010018_RevE"));
        EXPECT_EQ(w->Engine().TestRevision(), 1);
        EXPECT_EQ(w->txtTestFileHeader->text(), QStringLiteral("ABD010018_RevE A1"));
    }
    // two user libraries make four entries: index 3 is the second library, and stays 3
    WriteLines(program.file(QStringLiteral("ABDUserTestLibraries.txt")), {"LibOne", "LibTwo"});
    WriteRevision(QStringLiteral("LibTwo"));
    auto w = OpenAbd();
    ASSERT_EQ(w->cmbAirFrame->count(), 4);
    EXPECT_EQ(w->cmbAirFrame->currentText(), QStringLiteral("LibTwo"));
    EXPECT_EQ(w->Engine().TestRevision(), 3);
    w->Form_Activate();
    EXPECT_EQ(w->Engine().TestRevision(), 3);
    EXPECT_EQ(w->txtTestFileHeader->text(), QStringLiteral("LibTwo A1"));

    // the revision already chosen again: not even the step table changes
    w->grdSettings->setText(1, 3, QStringLiteral("99"));
    w->txtTestFileHeader->setText(QStringLiteral("edited"));
    w->SelectRevision(3);
    EXPECT_EQ(w->grdSettings->text(1, 3), QStringLiteral("99"));
    EXPECT_EQ(w->txtTestFileHeader->text(), QStringLiteral("edited"));
    // another one loads its table and first test
    w->cmbAirFrame->setCurrentIndex(0);
    EXPECT_EQ(w->Engine().TestRevision(), 0);
    EXPECT_EQ(w->txtTestFileHeader->text(), QStringLiteral("ABD010018_RevD A1"));
    gAbdTablesLoaded = true;
    w->close();
    EXPECT_EQ(gAbdTestRev, 0);
    EXPECT_FALSE(gAbdTablesLoaded);
}

TEST(AbdStepCells, LeadingNumberReading)
{
    const struct {
        const char* title;
        const char* stored;
        const char* shown;
    } cases[] = {
        {"Freq", "400", "400"},          {"Freq", "400.5", "400.5"},     {"Freq", "400.25", "400.3"},
        {"Freq", "400.5Hz", "400.5"},    {"Volt_A", "115", "115"},       {"Volt_A", "115.04", "115.0"},
        {"Dwell", "", "0.0000"},         {"Dwell", "2", "2.0000"},        {"Dwell_s", "0.5x", "0.5000"},
        {"FSlew", "MAX", "MAX"},         {"VSlew_A", "12.5", "12.5000"}, {"fslew", "100", "100"},
        {"Description", "1.5 V", "1.5 V"}, {"Comment", "a.b", "a.b"},    {"Wave_A", "SINE", "SINE"},
        {"Volt_B", "abc.d", "0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AirbusStepCellFromFile(QLatin1String(c.title), QLatin1String(c.stored)), QLatin1String(c.shown))
            << c.title << " " << c.stored;
}

TEST_F(AbdTables, StepFilesReadByTheirLeadingNumberOnTheEngineGrid)
{
    auto w = OpenAbd();
    const QString folder = program.file(QStringLiteral("ABD010018_RevD")) + QLatin1Char('/');
    // 14 columns, the Trig column (9) hidden under "Trig BOT"
    const QStringList wide{"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                           "Trig", "Volt_C", "VSlew_C", "Wave_C", "Dwell", "Description"};
    WriteLines(folder + QStringLiteral("wide.ini"),
               TableFileLines(wide, {{"400.5", "MAX", "115", "MAX", "SINE", "115", "MAX", "SINE", "0", "115", "MAX", "SINE", "", "w"}}));
    ASSERT_TRUE(w->Engine().LoadTestSequenceFile(folder + QStringLiteral("wide.ini")));
    EXPECT_TRUE(w->grdSettings->isColHidden(9));
    EXPECT_EQ(w->grdSettings->text(1, 1), QStringLiteral("400.5"));
    EXPECT_EQ(w->grdSettings->text(1, 2), QStringLiteral("MAX"));
    EXPECT_EQ(w->grdSettings->text(1, 13), QStringLiteral("0.0000"));
    // 10 columns after it: its own titles, none hidden but the last
    const QStringList narrow{"Freq", "FSlew", "Volt_A", "VSlew_A", "Volt_B", "VSlew_B", "Volt_C", "VSlew_C", "Dwell", "Description"};
    WriteLines(folder + QStringLiteral("narrow.ini"),
               TableFileLines(narrow, {{"400", "MAX", "115", "MAX", "115", "MAX", "115", "MAX", "2", "n"}}));
    ASSERT_TRUE(w->Engine().LoadTestSequenceFile(folder + QStringLiteral("narrow.ini")));
    ASSERT_EQ(w->grdSettings->maxCols(), 10);
    for (int c = 1; c <= 9; ++c) EXPECT_FALSE(w->grdSettings->isColHidden(c)) << c;
    EXPECT_TRUE(w->grdSettings->isColHidden(10));
    EXPECT_EQ(w->grdSettings->text(1, 1), QStringLiteral("400"));
    EXPECT_EQ(w->grdSettings->text(1, 9), QStringLiteral("2.0000"));
    EXPECT_EQ(TableFromGrid(*w->grdSettings).titles, QStringList{QString()} + narrow);
}

TEST_F(AbdTables, StartClearsTheAcquiredFlagAtTheRelayStepAndListModesNeedAdv)
{
    Connect();
    gPhaseMode = PhaseSingle;
    gOutputOn = 1;
    auto w = OpenAbd();
    LoadExample(*w);
    // refused at the voltage question: the flag is cleared all the same, the measured frequencies kept
    gVacLowMax = 114.9f;
    answers = {vbNo};
    w->cmdStart->click();
    EXPECT_EQ(w->acquiredCleared, 1);
    EXPECT_EQ(w->measuredCleared, 0);
    // the MIL-STD-704 engine clears it only once both checks have passed
    {
        AbdTablesWindow ms704(Ms704Profile(), nullptr, program.path());
        LoadExample(ms704);
        answers = {vbNo};
        ms704.cmdStart->click();
        EXPECT_EQ(ms704.acquiredCleared, 0);
        EXPECT_EQ(ms704.measuredCleared, 0);
    }
    // a run without the ADV option: no "func:mode" commands, the waveform lists still sent
    gVacLowMax = 300;
    gOption[OptAdv] = 0;
    link.Source().ClearLog();
    w->cmdStart->click();
    EXPECT_EQ(w->acquiredCleared, 2);
    EXPECT_EQ(w->measuredCleared, 1);
    const QStringList lines = Lines(0);
    EXPECT_TRUE(lines.filter(QStringLiteral("func:mode")).isEmpty()) << qPrintable(lines.join(u'|'));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:func sin,sin"))) << qPrintable(lines.join(u'|'));
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Test Completed."));
}

TEST_F(AbdTables, ProgressTextsAndTheSlewBox)
{
    EXPECT_EQ(FormatDuration(86400), QStringLiteral("001:00:00:00"));
    EXPECT_EQ(FormatDuration(86399), QStringLiteral("000:23:59:59"));
    EXPECT_EQ(ProgressText(QStringLiteral("Active step: "), 1.5, 3), QStringLiteral("Active step: 000:00:00:02 / 000:00:00:03"));
    auto w = OpenAbd();
    EXPECT_FALSE(w->Run().TestRunning());
    w->txtMaxFreqSlew->clear();
    EXPECT_EQ(w->txtMaxFreqSlew->text(), QStringLiteral("100"));
    w->txtMaxFreqSlew->setText(QStringLiteral("abc"));
    EXPECT_EQ(w->txtMaxFreqSlew->text(), QStringLiteral("100"));
    w->txtMaxFreqSlew->setText(QStringLiteral("250"));
    EXPECT_EQ(w->txtMaxFreqSlew->text(), QStringLiteral("250"));
}

TEST_F(AbdTables, WaveformTransferWaitsTheDownloadDelay)
{
    const QString folder = program.file(QStringLiteral("ABD010018_RevD")) + QLatin1Char('/');
    WriteLines(folder + QStringLiteral("ABD_WaveformList.txt"), {"ABDW1"});
    QStringList abw{QStringLiteral("\"x\",\" \"")};
    for (int i = 0; i < 1024; ++i) abw << QStringLiteral("%1,0.5").arg(i);
    WriteLines(folder + QStringLiteral("ABDW1.abw"), abw);
    gWaveNames = {};
    gWaveNames[0] = QStringLiteral("SINE");
    gWaveCount = 1;
    gFirmwareRevNum = 3.0f;   // the old command syntax
    gArbDownloadDelay = 1000;
    auto download = [&] {
        return DownloadListedWaveforms(AbdProfile(), program.path(), QStringLiteral("/ABD010018_RevD/"), 0, {});
    };
    // serial: 1 s from the definition to the error read, 1 s after the data before anything else
    // Timed at twice real time, not twenty times: what a loaded machine holds the program back between two
    // commands stays that long beside the bound, where a faster clock would count it many times over.
    Clock::SetSpeed(2);
    ASSERT_TRUE(link.UseSerial(1));
    Comm1().Open();
    link.Source().ClearLog();
    const SentAt sent;   // the waits as the program made them, whenever the lines came in
    const qint64 start = Clock::NowMs();
    EXPECT_EQ(download(), 1);
    const qint64 end = Clock::NowMs();
    const qint64 def = sent.First(QStringLiteral("trac:def"));
    const qint64 esr = sent.FirstAfter(QStringLiteral("trac:def"), QStringLiteral("*esr?"));
    const qint64 data = qMax(sent.Last(QStringLiteral(",")), sent.Last(QStringLiteral("trac:data")));
    ASSERT_GE(def, 0);
    ASSERT_GE(esr, 0);
    ASSERT_GE(data, 0);
    EXPECT_GE(esr - def, 1000);
    EXPECT_LT(esr - def, std::min(1000 + ScaledMs(500), 1999));
    EXPECT_GE(end - data, 900);
    EXPECT_GE(end - start, 1990);
    // LAN: one data line of 1024 values
    ResetInterfaceObjects();
    gArbDownloadDelay = 1;
    ASSERT_TRUE(link.UseLan());
    link.Source().ClearLog();
    EXPECT_EQ(download(), 1);
    // the line may still be on its way over the socket
    auto dataLines = [this] { return Lines(0).filter(QStringLiteral("trac:data"), Qt::CaseInsensitive); };
    WaitUntil([&] { return !dataLines().isEmpty(); }, 3000.0 * Clock::Speed(), 1);
    const QStringList lines = dataLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].count(u','), 1024);
    ResetInterfaceObjects();
}

TEST(AbdTableData, EveryRevisionOpensItsTablesStepFilesAndWaveforms)
{
    const TableProfile& p = AbdProfile();
    for (const QString& rev : FixedRevisionItems(p)) {
        SCOPED_TRACE(qPrintable(rev));
        const QString folder = QStringLiteral("/") + rev + QStringLiteral("/");
        for (int g = 0; g < 5; ++g) {
            GridTable table;
            QString error;
            const QString path = ProgramFolder() + folder + TestTableFileName(p, g);
            ASSERT_TRUE(QFileInfo::exists(path)) << qPrintable(path);
            ASSERT_TRUE(ReadGridFile(path, GridFileKind::TestTable, p.testTableMaxCols, table, &error));
            ASSERT_GE(table.Rows(), 3);
            for (int r = 1; r <= table.Rows(); ++r) {
                GridTable steps;
                const QString stepPath = ProgramFolder() + folder + table.Cell(r, table.Cols()) + QStringLiteral(".ini");
                ASSERT_TRUE(QFileInfo::exists(stepPath)) << qPrintable(stepPath);
                ASSERT_TRUE(ReadGridFile(stepPath, GridFileKind::StepFile, p.stepFileMaxCols, steps, &error, p.stepFileFormat, p.stepCellFromFile));
                EXPECT_GT(TotalTestTime(steps, 1, steps.Rows()), 0.0);
                EXPECT_EQ(ToSingle(steps.Cell(1, 1)) == 0, g >= 3) << qPrintable(stepPath);   // the DC tables: no frequency
            }
        }
        QFile list(WaveformListPath(p, ProgramFolder(), folder, 0));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << qPrintable(list.fileName());
        const QStringList names = ParseUserLibraryList(list.readAll());
        EXPECT_EQ(names, QStringList{"ABDDIST"});
        ArbPoints points{};
        ASSERT_TRUE(ReadWaveformFile(WaveformFilePath(ProgramFolder(), folder, names[0]), points));
        EXPECT_TRUE(QFileInfo::exists(ProgramFolder() + folder + QStringLiteral("ABD010018_Distortion_Limits.ini")));
    }
}

TEST_F(AbdTables, TheRegistryOpensTheWindowOnTheProgramsTables)
{
    Forms::Clear();
    RegisterTablesWindows();
    ASSERT_TRUE(Forms::Has(QStringLiteral("frmABD010018Tables")));
    ASSERT_TRUE(Forms::Run(QStringLiteral("frmABD010018Tables"), Forms::Action::ShowModeless));
    QPointer<frmTestTables> w;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->objectName() == QLatin1String("frmABD010018Tables")) w = qobject_cast<frmTestTables*>(t);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Airbus ABD0100.1.8 Test Tables"));
    EXPECT_EQ(w->cmbAirFrame->currentText(), QStringLiteral("ABD010018_RevD"));
    EXPECT_EQ(w->grdTestNumbers->maxRows(), 6);   // the six tests of Table A
    EXPECT_EQ(StepName(*w), QStringLiteral("A101"));
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    Forms::Clear();
}

TEST(AbdReport, ReportDataOfTheTables)
{
    const TableProfile& p = AbdProfile();
    const TableReportProfile& r = ReportProfileOf(p);
    EXPECT_STREQ(r.title, "Airbus ABD0100.1.8 Test Report");
    const QList<MeasurementSlot> c = r.measurementSlots(2);
    ASSERT_EQ(c.size(), 12);
    EXPECT_EQ(c.first().slot, 12);
    EXPECT_EQ(c.first().listIndex, 12);
    EXPECT_EQ(c.last().listIndex, 1);
    EXPECT_EQ(r.measurementSlots(1).first().listIndex, 2);
    EXPECT_EQ(r.measurementSlots(4).first().listIndex, 0);
    EXPECT_TRUE(r.reloadsPerFrequency(2));
    EXPECT_FALSE(r.reloadsPerFrequency(0));
    EXPECT_EQ(r.blockBookmark(12, QStringLiteral("10")), QStringLiteral("Bk12m10"));
    EXPECT_EQ((QList<int>{r.harmonicFirstColumn(0), r.harmonicFirstColumn(1), r.harmonicFirstColumn(2),
                          r.harmonicFirstColumn(3), r.harmonicFirstColumn(4)}),
              (QList<int>{2, 2, 1, 0, 0}));
    // every table writes the phases of the phase mode; Tables A and C look up their phase-angle columns
    for (int g = 0; g < 5; ++g) {
        EXPECT_TRUE(r.threePhaseGroup(g)) << g;
        EXPECT_EQ(r.stepPhaseColumns(g), g == 0 || g == 2) << g;
    }
    EXPECT_STREQ(r.writerModule, "frmABD010018");
    EXPECT_EQ(r.namePrefix(4, 1), QStringLiteral("ABD010018_E-"));
    EXPECT_EQ(TableReportTemplate(p, 4, QStringLiteral("/p")), QStringLiteral("/p/Reports/ABD010018_TBLE_Template.docx"));
    ReportSnapshot s;
    s.loadedGroup = 2;
    s.testRevision = 1;
    EXPECT_EQ(r.groupText(p, s), QStringLiteral("Table C, Rev E"));
    s.testRevision = 2;   // the first user library
    EXPECT_EQ(r.groupText(p, s), QStringLiteral("Table C, Rev F"));
    EXPECT_EQ(QLatin1String(r.groupStage) + PowerGroupCode(p, 2), QStringLiteral("Print processing: ABD0100.1.8 Test Standard Table C"));
}
