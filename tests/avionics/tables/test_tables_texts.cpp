// What each standard's test-table window shows of its own texts and states: tool tips, captions and
// presets read back from the widgets, the test-frequency list at opening, the colours of the waveform
// graphs and of the relay buttons, the frequency-range warning in the operator's locale, and the
// question before another step table replaces unsaved edits.
#include "avionics/tables/tables_measpanel.h"
#include "avionics/tables/tables_report.h"
#include "common/captioncheck.h"
#include "common/privatefolders.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "tablesrig.h"
#include "tableswindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextEdit>

namespace {

class TablesTexts : public TablesWindowRig {
protected:
    std::unique_ptr<frmTestTables> OpenWith(const TableProfile& p)
    {
        auto w = std::make_unique<frmTestTables>(p, nullptr, program.path());
        w->Form_Activate();
        return w;
    }
    static QStringList LabelTexts(const QWidget& w)
    {
        QStringList out;
        for (const QLabel* l : w.findChildren<QLabel*>()) out << l->text();
        return out;
    }
};

// The texts a standard's own windows show where they differ: the "Temp:" preset and the captions
// of the measurement page that must show, and the engine's captions that then must not.
struct StandardTexts {
    const char* key;
    const char* temperature;
    QStringList shown, replaced;
};

const StandardTexts kStandardTexts[] = {
    // MIL-STD-704 and DO-160 name no temperature and no captions of these rows: the engine's stand.
    {"MS704", "", {"Peak Current (A):", "Current THD (%):", "Voltage THD (%):", "I THD Limit (%):", "I THD Result:"}, {}},
    {"DO160", "", {"Peak Current (A):", "Current THD (%):", "Voltage THD (%):", "I THD Limit (%):", "I THD Result:"}, {}},
    {"B787",
     "25 °C",
     {"Freq.", "Inrush Current (A):", "Current Distortion (%):", "Voltage Distortion (%):", "Total VA", "Unbal."},
     {"Frequency:", "Peak Current (A):", "Current THD (%):", "Voltage THD (%):", "Unbalance:", "Total VA                Unbal."}},
    {"AMD24", "25 °C", {"Peak Current (A):", "Current THD (%):"}, {}},
    {"ABD", "25 °C", {"Peak Current (A):", "Current THD (%):"}, {}},
    {"A350",
     "25 °C",
     {"Current Distortion (%):", "Voltage Distortion (%):", "Limits:", "Pass/Fail"},
     {"Current THD (%):", "Voltage THD (%):", "I THD Limit (%):", "I THD Result:"}},
};

// Revision A's TAC test table with two tests and their step files.
void WriteRevisionA(const QString& folder)
{
    QDir().mkpath(folder);
    WriteLines(folder + QStringLiteral("/MS704_Structure_Tbl_TAC.ini"),
               TableFileLines({"Test", "No", "Title", "Steps"}, {{"A", "1", "One", "one"}, {"A", "2", "Two", "two"}}));
    WriteLines(folder + QStringLiteral("/one.ini"),
               TableFileLines({"Volt_A", "Dwell", "Description"}, {{"115", "1", "first"}, {"116", "1", "second"}}, false,
                              QStringLiteral("Test one")));
    WriteLines(folder + QStringLiteral("/two.ini"),
               TableFileLines({"Volt_A", "Dwell", "Description"}, {{"120", "2", "other"}}, false, QStringLiteral("Test two")));
}

} // namespace

TEST_F(TablesTexts, EachStandardShowsTheToolTipsCaptionsAndPresetsOfItsWindow)
{
    gOutputMode = ModeAc;
    gPhaseMode = PhaseThree;
    for (const TableProfile* profile : AllTableProfiles()) {
        SCOPED_TRACE(profile->key);
        gFreq = 400;
        auto w = OpenWith(*profile);
        TablesMeasPanel& m = w->Measurement();
        const std::pair<QWidget*, const char*> tips[] = {
            {w->cmbAirFrame, "Select test file database"},
            {w->fraPowerGroup, "Power Group Selections"},
            {w->fraOutputSettings, "Source output settings (display only)"},
            {w->grdTestNumbers, "Test table - Selected test by clicking on row"},
            {w->grdSettings, "Test steps - Select test by clicking on row."},
            {w->txtStepDescription, "Additional information regarding this test."},
            {w->cmdStart, "Start selected test"},
            {w->cmdAbort, "Abort test in progress"},
            {w->optExecutionControl[0], "Run all tests in sequence"},
            {w->optExecutionControl[1], "Single step mode"},
            {w->optExecutionControl[2], "Loop on selected test"},
            {w->chkReturnSteady, "Return output voltage and frequency to steady state value when user aborts."},
            {w->optFuncStrobe, "Generate trigger if Trig column field is set to 1. Double click cell to edit."},
            {w->optTrigOut, "Generate trigger at beginning of each sublist"},
            {w->chkAutoAcquire, "Acquire EUT data after test run."},
            {w->chkPhaseDisplay, "Show/Hide column data for phases B and C."},
            {w->lblProgressStep, "Time elapsed and total test time for selected step in days, hours, minutes and seconds"},
            {w->lblProgressTest, "Time elapsed and total test time in days, hours, minutes and seconds"},
            {w->tabLoadMeas, "Select Measurement data display format."},
            {m.cmdResetPeak, "Clear peak hold latch"},
            {m.cmdFileRead, "Load measurement data from file"},
            {w->findChild<QGroupBox*>(QStringLiteral("fraMaxFreqSlew")),
             "Limits rate of frequency changes unless FSlew is specified in test"},
            {w->cmdPrint, "Print test report for selected test"},
            {w->txtTestedBy, "Enter user or department info"},
            {w->txtEUT, "Equipment Under Test model"},
            {w->txtComment, "General information about test conditions"},
            {w->cmdOutputOn, "Close Output Relay "},
            {w->cmdOutputOff, "Open Output Relay (aborts test in progress)"},
            {w->lblTestInProgress, "Test Status"},
        };
        for (const auto& [control, tip] : tips) {
            ASSERT_NE(control, nullptr) << tip;
            EXPECT_EQ(control->toolTip(), QString::fromUtf8(tip)) << qPrintable(control->objectName());
        }
        if (m.fraCurrDistSelect) {
            EXPECT_EQ(m.fraCurrDistSelect->toolTip(), QStringLiteral("Select Table A.8 for EUT's rated over 20KVA"));
        }

        // The output panel's rows, the user data and the standard's own captions.
        const QStringList labels = LabelTexts(*w);
        for (const char* caption : {"Mode:", "Freq (Hz):", "Volts (RMS):", "Current Limit (A):", "Phase Angle (°):", "Waveform:"})
            EXPECT_TRUE(labels.contains(QString::fromUtf8(caption))) << caption;
        EXPECT_FALSE(labels.contains(QStringLiteral("Phase (deg):")));
        const StandardTexts* own = nullptr;
        for (const StandardTexts& t : kStandardTexts)
            if (QLatin1String(t.key) == QLatin1String(profile->key)) own = &t;
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(w->txtTemp->text(), QString::fromUtf8(own->temperature));
        EXPECT_EQ(w->txtHumidity->text(), QStringLiteral("95 %"));
        EXPECT_EQ(w->txtTestedBy->text(), QStringLiteral("Test department"));
        for (const QString& caption : own->shown) EXPECT_TRUE(labels.contains(caption)) << qPrintable(caption);
        for (const QString& caption : own->replaced) EXPECT_FALSE(labels.contains(caption)) << qPrintable(caption);
        // The 787 and ABD0100.1.8 observations start with their heading.
        const bool heading = QLatin1String(profile->key) == QLatin1String("B787") || QLatin1String(profile->key) == QLatin1String("ABD");
        EXPECT_EQ(m.txtObservations->toPlainText().startsWith(QStringLiteral("Observations:")), heading);

        // The measured frequency in simulation: the number beside its "Hz" label, not "Hz" twice.
        m.cmdUpdateMeas->click();
        EXPECT_EQ(m.txtFreqMeas->text(), QStringLiteral("400.0"));
        EXPECT_EQ(m.lblFreqMeas->text(), QStringLiteral("Hz"));
    }
}

TEST_F(TablesTexts, TestFrequencyListAtOpeningIsEnabledWhereTheStandardSaysSo)
{
    // In AC the 787 and A350 windows open with the list free (in any group); the others keep it
    // disabled until a variable-frequency group is chosen. In DC no window offers it.
    const QStringList freeAtOpening{"B787", "A350"};
    gPhaseMode = PhaseThree;
    for (const TableProfile* profile : AllTableProfiles()) {
        for (int mode : {ModeAc, ModeDc}) {
            SCOPED_TRACE(std::string(profile->key) + (mode == ModeDc ? " DC" : " AC"));
            gOutputMode = mode;
            gFreq = 440;
            auto w = OpenWith(*profile);
            EXPECT_EQ(w->cmbTestFrequency->isEnabled(), mode == ModeAc && freeAtOpening.contains(QLatin1String(profile->key)));
        }
    }
    // The A350 at 440 Hz opens in TVF; "Update Meas." then measures at the frequency chosen in the list.
    gOutputMode = ModeAc;
    gFreq = 440;
    auto w = OpenWith(A350Profile());
    EXPECT_TRUE(w->optTestTable[1]->isChecked());
    ASSERT_TRUE(w->cmbTestFrequency->isEnabled());
    w->cmbTestFrequency->setCurrentIndex(5);
    EXPECT_FLOAT_EQ(gFreq, 520.0f);
    w->Measurement().cmdUpdateMeas->click();
    EXPECT_EQ(w->Measurement().txtFreqMeas->text(), QStringLiteral("520.0"));
}

TEST_F(TablesTexts, WaveformGraphsOfTheAirbusPagesAreWhiteOnBlack)
{
    const QStringList onBlack{"ABD", "A350"};
    gOutputMode = ModeAc;
    for (const TableProfile* profile : AllTableProfiles()) {
        SCOPED_TRACE(profile->key);
        auto w = OpenWith(*profile);
        TablesMeasPanel& m = w->Measurement();
        const bool black = onBlack.contains(QLatin1String(profile->key));
        auto check = [&](const char* when) {
            for (size_t p = 0; p < 3; ++p) {
                EXPECT_EQ(m.pegoCurrent[p]->backColor(), black ? QColor(Qt::black) : QColor(Qt::white)) << when;
                EXPECT_EQ(m.pegoCurrent[p]->foreColor(), black ? QColor(Qt::white) : QColor(Qt::black)) << when;
                // The spectra stay black on white.
                EXPECT_EQ(m.pegoSpectrum[p]->backColor(), QColor(Qt::white)) << when;
            }
        };
        check("opened");
        m.cmdUpdateMeas->click();
        check("measured");
        // As drawn: the graph's corner is its background.
        w->show();
        w->tabSections->setCurrentIndex(2);
        m.tabLoadMeas_Click(2);
        const QImage shown = m.pegoCurrent[0]->grab().toImage();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(QColor(shown.pixel(6, 6)), black ? QColor(Qt::black) : QColor(Qt::white));
        // The report's picture is black on white whatever the window shows.
        const QImage report = ReportGraphPicture(*m.pegoCurrent[0]);
        EXPECT_EQ(QColor(report.pixel(6, 6)), QColor(Qt::white));
        EXPECT_EQ(m.pegoCurrent[0]->backColor(), black ? QColor(Qt::black) : QColor(Qt::white));
    }
}

TEST_F(TablesTexts, DisabledRelayButtonsKeepAReadableCaption)
{
    auto w = OpenWith(Ms704Profile());
    w->show();
    for (int relay : {1, 0}) {
        gOutputOn = relay;
        w->Form_Activate();
        QPushButton* disabled = relay == 1 ? w->cmdOutputOn : w->cmdOutputOff;
        ASSERT_FALSE(disabled->isEnabled());
        EXPECT_GE(RenderedCaptionContrast(disabled), 4.5) << qPrintable(disabled->text());
        EXPECT_GE(RenderedCaptionContrast(relay == 1 ? w->cmdOutputOff : w->cmdOutputOn), 4.5);
    }
}

TEST_F(TablesTexts, FrequencyRangeWarningWritesTheLimitsInTheLocale)
{
    GermanLocale de;
    gFreqMin = 45;
    gFreqMax = 1000;
    gOutputOn = 1;
    auto w = OpenWith(Ms704Profile());
    LoadSteps(*w, {"Freq", "Volt_A", "Dwell"}, {{"400", "115", "1"}, {"2000", "115", "1"}});
    answers = {vbNo};
    w->cmdStart->click();
    ASSERT_EQ(Prompts().size(), 1);
    EXPECT_TRUE(Prompts()[0].startsWith(QStringLiteral("WARNING: One or more test frequencies specified on row 2\r\n")));
    EXPECT_TRUE(Prompts()[0].endsWith(QStringLiteral("Programmed frequencies must be between 45,0 Hz\r\n"
                                                     "and 1000,0 Hz. Do you wish to continue anyway?")))
        << qPrintable(Prompts()[0]);
}

// A test table's description shows as text: markup in the file is shown as written, never applied.
TEST_F(TablesTexts, ATableDescriptionWithMarkupShowsAsText)
{
    const QString folder = program.file(QStringLiteral("MS704_RevA"));
    WriteRevisionA(folder);
    const QString description = QStringLiteral("<b>Bold</b> table");
    WriteLines(folder + QStringLiteral("/MS704_Structure_Tbl_TAC.ini"),
               TableFileLines({"Test", "No", "Title", "Steps"}, {{"A", "1", "One", "one"}}, false, description));
    gMs704TestRev = 0;
    auto w = OpenWith(Ms704Profile());
    w->show();
    const QImage image = w->grab().toImage();
    image.save(QDir(RenderingFolder()).filePath(QStringLiteral("frmTestTables-markup-description.png")));
    EXPECT_EQ(w->lblTableHeader->text(), description);
    EXPECT_EQ(w->lblTableHeader->textFormat(), Qt::PlainText);
    // As wide as the text with its tags: nothing of it was taken for markup.
    EXPECT_GE(w->lblTableHeader->sizeHint().width(), w->lblTableHeader->fontMetrics().horizontalAdvance(description));
}

TEST_F(TablesTexts, AnotherStepTableAsksBeforeItReplacesUnsavedEdits)
{
    const QString question = QStringLiteral("You made changes to the test parameters.\r\nWould you like to save these changes?");
    WriteRevisionA(program.file(QStringLiteral("MS704_RevA")));
    gMs704TestRev = 0;
    auto w = OpenWith(Ms704Profile());
    Grid& steps = *w->grdSettings;
    ASSERT_EQ(w->txtTestFileHeader->text(), QStringLiteral("Test one"));
    auto edit = [&] {
        w->tabSections->setCurrentIndex(1);
        steps.setActiveCell(1, 1);
        w->mnuEInsert->trigger();
        ASSERT_TRUE(w->Engine().StepTableChanged());
        ClearMsgBoxLog();
    };
    const int edited = 3;   // the two rows of "one" and the inserted one

    // A row click, Cancel: the edits stay, nothing is saved or loaded.
    edit();
    answers = {vbCancel};
    Q_EMIT w->grdTestNumbers->cellClicked(1, 0);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, question);
    EXPECT_EQ(MsgBoxLog()[0].style, vbYesNoCancel | vbQuestion);
    EXPECT_EQ(steps.maxRows(), edited);
    EXPECT_EQ(w->txtTestFileHeader->text(), QStringLiteral("Test one"));
    EXPECT_TRUE(w->Engine().StepTableChanged());
    EXPECT_TRUE(dialogs.isEmpty());

    // Yes: Save As keeps the edited table, then the clicked row's steps load.
    answers = {vbYes};
    chosen = {program.file(QStringLiteral("kept"))};
    Q_EMIT w->grdTestNumbers->cellClicked(1, 0);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].kind, FileDialogKind::Save);
    GridTable kept;
    ASSERT_TRUE(ReadGridFile(program.file(QStringLiteral("kept.ini")), GridFileKind::StepFile, 25, kept, nullptr));
    EXPECT_EQ(kept.Rows(), edited);
    EXPECT_EQ(w->txtTestFileHeader->text(), QStringLiteral("Test two"));
    EXPECT_EQ(steps.maxRows(), 1);
    EXPECT_FALSE(w->Engine().StepTableChanged());

    // Yes, but the Save As is cancelled: the edits stay.
    edit();
    answers = {vbYes};
    Q_EMIT w->grdTestNumbers->cellClicked(0, 0);
    EXPECT_EQ(dialogs.size(), 2);
    EXPECT_EQ(steps.maxRows(), 2);
    EXPECT_EQ(w->txtTestFileHeader->text(), QStringLiteral("Test two"));
    EXPECT_TRUE(w->Engine().StepTableChanged());

    // Another group (its table names no steps), Cancel: its test table shows, the edited steps stay.
    answers = {vbCancel};
    w->optTestTable[0]->click();
    EXPECT_TRUE(w->optTestTable[0]->isChecked());
    EXPECT_EQ(MsgBoxLog().last().prompt, question);
    EXPECT_EQ(steps.maxRows(), 2);
    EXPECT_TRUE(w->Engine().StepTableChanged());

    // File > Open, Cancel: no dialog; No: the edits are dropped and the chosen file loads.
    answers = {vbCancel};
    w->mnuFOpen->trigger();
    EXPECT_EQ(dialogs.size(), 2);
    EXPECT_TRUE(w->Engine().StepTableChanged());
    answers = {vbNo};
    chosen = {program.file(QStringLiteral("MS704_RevA/one.ini"))};
    w->mnuFOpen->trigger();
    ASSERT_EQ(dialogs.size(), 3);
    EXPECT_EQ(dialogs[2].kind, FileDialogKind::Open);
    EXPECT_EQ(w->txtTestFileHeader->text(), QStringLiteral("Test one"));
    EXPECT_FALSE(w->Engine().StepTableChanged());

    // Nothing unsaved: a row click loads without a question.
    ClearMsgBoxLog();
    w->optTestTable[1]->click();
    Q_EMIT w->grdTestNumbers->cellClicked(1, 0);
    EXPECT_EQ(w->txtTestFileHeader->text(), QStringLiteral("Test two"));
    EXPECT_FALSE(Prompts().contains(question));
}

// A step file opened with the cell on another row: row 1 is selected as a whole, and the step time and
// description shown are its own.
TEST_F(TablesTexts, OpeningAStepFileSelectsRowOneAndShowsItsStep)
{
    WriteRevisionA(program.file(QStringLiteral("MS704_RevA")));
    gMs704TestRev = 0;
    auto w = OpenWith(Ms704Profile());
    Grid& steps = *w->grdSettings;
    ASSERT_EQ(steps.maxRows(), 2);
    const QString firstStep = w->lblProgressStep->text();
    steps.setActiveCell(2, 3);
    ASSERT_EQ(w->txtStepDescription->toPlainText(), QStringLiteral("second"));

    chosen = {program.file(QStringLiteral("MS704_RevA/one.ini"))};
    w->mnuFOpen->trigger();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(steps.currentRow(), 0);
    EXPECT_TRUE(steps.selectionModel()->isRowSelected(0, QModelIndex()));
    EXPECT_FALSE(steps.selectionModel()->isRowSelected(1, QModelIndex()));
    EXPECT_EQ(w->txtStepDescription->toPlainText(), QStringLiteral("first"));
    EXPECT_EQ(w->lblProgressStep->text(), firstStep);
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
    w->tabSections->setCurrentIndex(1);
    w->grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmTestTables-opened-at-row-1.png")));
}
