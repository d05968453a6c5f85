// The test-table window on the Boeing 787 profile: the test frequency taken from the present frequency,
// the measurement coupling at opening and closing, the activation's group replacement, the revision's
// captions on the options, the output panel, the measurement graphs and their phase buttons, the sweep
// over the test frequencies on the wire, a report made through the window, and the look of the window.
#include "avionics/tables/tables_graphs.h"
#include "avionics/tables/tables_measpanel.h"
#include "common/windowcheck.h"
#include "shell/forms.h"
#include "platform/widgets/graph.h"
#include "tableswindow.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

class B787Window : public TablesWindowRig {
protected:
    std::unique_ptr<frmTestTables> OpenB787()
    {
        return std::make_unique<frmTestTables>(B787Profile(), nullptr, program.path());
    }
};

// The labels the graph's x axis shows after a redraw.
QStringList XLabels(Graph& g)
{
    g.redraw();
    const QList<QAbstractAxis*> axes = g.chart()->axes(Qt::Horizontal);
    if (axes.isEmpty()) return {};
    if (auto* c = qobject_cast<QCategoryAxis*>(axes.first())) return c->categoriesLabels();
    if (auto* b = qobject_cast<QBarCategoryAxis*>(axes.first())) return b->categories();
    return {};
}

int TickedGroup(const frmTestTables& w)
{
    for (size_t g = 0; g < w.optTestTable.size(); ++g)
        if (w.optTestTable[g]->isChecked()) return int(g);
    return -1;
}

} // namespace

TEST_F(B787Window, TestFrequencyFromThePresentFrequencyAndCouplingAtOpeningAndClosing)
{
    const struct {
        float freq;
        int entry;
        QString programmed;
    } cases[] = {{400, 2, "400.0"}, {50, 1, "360.0"}, {1000, 12, "800.0"}, {340, 1, "360.0"}, {380, 2, "400.0"}};
    for (const auto& c : cases) {
        gFreq = c.freq;
        gMeasCoupling = 0;
        Connect();
        auto w = OpenB787();
        EXPECT_EQ(w->cmbTestFrequency->currentIndex(), c.entry) << c.freq;
        EXPECT_TRUE(w->cmbTestFrequency->isEnabled());
        EXPECT_FLOAT_EQ(gFreq, c.programmed.toFloat());
        const QStringList lines = Lines(0);
        EXPECT_EQ(lines.value(0), QStringLiteral("freq:slew 440;:freq ") + c.programmed) << c.freq;
        EXPECT_EQ(lines.count(QStringLiteral("sens:coup dc")), 1);
        EXPECT_EQ(gMeasCoupling, 1);
        EXPECT_EQ(TickedGroup(*w), 0);
        EXPECT_EQ(w->cmbAirFrame->currentText(), QStringLiteral("B787_RevA"));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Boeing 787B3-0147 Test Tables"));
        // Closing puts the coupling of the opening back.
        link.Source().ClearLog();
        EXPECT_TRUE(w->close());
        EXPECT_EQ(gMeasCoupling, 0);
        EXPECT_EQ(Lines(0).filter(QStringLiteral("sens:coup")), QStringList{"sens:coup ac"});
        EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
    }
    // The old syntax: nothing about the coupling is sent, and it stays as it was.
    gFirmwareRevNum = 3.0f;
    gMeasCoupling = 0;
    link.Source().ClearLog();
    {
        auto w = OpenB787();
        EXPECT_EQ(gMeasCoupling, 0);
        EXPECT_TRUE(w->close());
    }
    EXPECT_TRUE(Lines(0).filter(QStringLiteral("sens:coup")).isEmpty());
}

TEST_F(B787Window, DcOpeningSelectsDcAndTypeOneAndTheSaveQuestionKeepsTheWindow)
{
    gOutputMode = ModeDc;
    gMeasCoupling = 1;
    gFreq = 60;
    Connect();
    auto w = OpenB787();
    EXPECT_EQ(w->cmbTestFrequency->currentText(), QStringLiteral("DC"));
    EXPECT_FALSE(w->cmbTestFrequency->isEnabled());
    EXPECT_EQ(TickedGroup(*w), 4);
    EXPECT_FLOAT_EQ(gFreq, 60.0f);
    EXPECT_TRUE(Lines(0).filter(QStringLiteral("freq")).isEmpty());

    link.Source().ClearLog();
    w->Engine().SetStepTableChanged(true);
    answers = {vbYes};
    EXPECT_FALSE(w->close());
    EXPECT_EQ(Lines(0), (QStringList{"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    answers = {vbNo};
    link.Source().ClearLog();
    EXPECT_TRUE(w->close());
    EXPECT_EQ(Lines(0).filter(QStringLiteral("sens:coup")), QStringList{"sens:coup dc"});
    EXPECT_EQ(Lines(0).mid(Lines(0).size() - 2), (QStringList{"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
}

TEST_F(B787Window, RevisionCaptionsAndTheStartRevision)
{
    gB787TestRev = 5;   // past the three entries: revision C
    auto w = OpenB787();
    EXPECT_EQ(w->cmbAirFrame->count(), 3);
    EXPECT_EQ(w->cmbAirFrame->currentIndex(), 2);
    EXPECT_EQ(w->optTestTable[1]->text(), QStringLiteral("AC: 235V / 360 - 800 Hz VF"));
    EXPECT_EQ(w->optTestTable[8]->text(), QString::fromUtf8("DC Type 5: \u00B1 270 Vdc"));
    EXPECT_FALSE(w->optTestTable[9]->isHidden());
    EXPECT_TRUE(w->optTestTable[10]->isHidden());
    w->optTestTable[2]->setChecked(true);
    w->SelectRevision(0);
    EXPECT_EQ(w->optTestTable[1]->text(), QStringLiteral("AC: 230V / 360 - 800 Hz VF"));
    EXPECT_EQ(w->optTestTable[5]->text(), QStringLiteral("DC Type 2: 24 Vdc"));
    EXPECT_EQ(w->optTestTable[6]->text(), QStringLiteral("DC Type 3: 24 Vdc"));
    EXPECT_FALSE(w->optTestTable[2]->isEnabled());
    EXPECT_FALSE(w->optTestTable[3]->isEnabled());
    EXPECT_FALSE(w->optTestTable[9]->isEnabled());
    EXPECT_TRUE(w->optTestTable[2]->isChecked());
    EXPECT_EQ(w->lblGroupLabel->text(), QStringLiteral("B787A, GHE115VAC"));
    // The activation does not change the availability (no phase-mode rule).
    gPhaseMode = PhaseSingle;
    w->Form_Activate();
    EXPECT_TRUE(w->optTestTable[0]->isEnabled());
    EXPECT_TRUE(w->optTestTable[1]->isEnabled());
    EXPECT_FALSE(w->optTestTable[2]->isEnabled());
    w->SelectRevision(1);
    // The measurement page reloads the limits of each pass from the chosen revision's folder.
    EXPECT_EQ(w->Measurement().LibraryFolder(), QStringLiteral("/B787_RevB/"));
    EXPECT_EQ(w->optTestTable[1]->text(), QStringLiteral("AC: 235V / 360 - 800 Hz VF"));
    EXPECT_TRUE(w->optTestTable[2]->isEnabled());
    EXPECT_EQ(w->lblGroupLabel->text(), QStringLiteral("B787B, GHE115VAC"));
    w->optTestTable[1]->setChecked(true);
    EXPECT_EQ(w->lblGroupLabel->text(), QStringLiteral("B787B, 235VAC"));
}

TEST_F(B787Window, ActivationReplacesAGroupThatDoesNotFitTheOutputMode)
{
    Connect();
    auto w = OpenB787();
    EXPECT_EQ(TickedGroup(*w), 0);
    w->optTestTable[1]->setChecked(true);
    gOutputMode = ModeDc;
    ClearMsgBoxLog();
    w->Form_Activate();
    EXPECT_EQ(TickedGroup(*w), 4);
    ASSERT_EQ(Prompts().size(), 1);
    EXPECT_EQ(Prompts()[0].split(QStringLiteral("\r\n")).value(1), QStringLiteral("to DC mode. Power group DC Type 1: 28 Vdc has been"));
    EXPECT_EQ(Prompts()[0].split(QStringLiteral("\r\n")).size(), 6);
    EXPECT_EQ(w->lblUnBal->text(), QStringLiteral("Total W         "));
    ClearMsgBoxLog();
    w->Form_Activate();
    EXPECT_TRUE(Prompts().isEmpty());

    gOutputMode = ModeAcDc;
    link.Source().ClearLog();
    w->Form_Activate();
    EXPECT_EQ(TickedGroup(*w), 0);
    ASSERT_EQ(Prompts().size(), 1);
    EXPECT_EQ(Prompts()[0].split(QStringLiteral("\r\n")).value(1),
              QStringLiteral("to AC or AC+DC mode. Power group AC: 115V / 360 - 800 Hz VF has"));
    EXPECT_EQ(Prompts()[0].split(QStringLiteral("\r\n")).value(2), QStringLiteral("been selected since previously selected group"));
    // The total's box and the unbalance box beside it: each label shows its own word.
    EXPECT_EQ(w->lblUnBal->text(), QStringLiteral("Total VA"));
    EXPECT_EQ(w->Measurement().lblUnbalance->text(), QStringLiteral("Unbal."));
    // Choosing an AC group selects 400 Hz and programs it.
    EXPECT_EQ(w->cmbTestFrequency->currentText(), QStringLiteral("400_Hz"));
    EXPECT_TRUE(Lines(0).contains(QStringLiteral("freq:slew 440;:freq 400.0")));
    // A DC group in AC+DC output is refused.
    ClearMsgBoxLog();
    w->optTestTable[7]->setChecked(true);
    EXPECT_EQ(TickedGroup(*w), 0);
    EXPECT_EQ(Prompts(), QStringList{QLatin1String(kMsgAcModeRefusal)});
}

TEST_F(B787Window, OutputPanelSelectsEachPhasesWaveformAtEveryRefresh)
{
    gWaveNames = {};
    gWaveNames[0] = QStringLiteral("SINEWAVE");
    gWaveNames[1] = QStringLiteral("SQUARE");
    gWaveNames[2] = QStringLiteral("CLIPSINE");
    gWaveCount = 2;
    gPhase[0].Waveform = 1;
    gPhase[1].Waveform = 2;
    gPhase[2].Waveform = 0;
    auto w = OpenB787();
    w->Form_Activate();
    EXPECT_EQ(w->cmbWaveform[0]->currentText(), QStringLiteral("SQUARE"));
    EXPECT_EQ(w->cmbWaveform[1]->currentText(), QStringLiteral("CLIPSINE"));
    EXPECT_EQ(w->cmbWaveform[2]->currentText(), QStringLiteral("SINEWAVE"));
    // Changed elsewhere: the next refresh shows it without a pick.
    gPhase[0].Waveform = 2;
    w->Form_Activate();
    EXPECT_EQ(w->cmbWaveform[0]->currentText(), QStringLiteral("CLIPSINE"));
    // An index equal to the list's length: the catalogue's new names appended and the waveform selected.
    gWaveNames[3] = QStringLiteral("B787DIST");
    gWaveCount = 3;
    gPhase[1].Waveform = 3;
    w->Form_Activate();
    EXPECT_EQ(w->cmbWaveform[1]->count(), 4);
    EXPECT_EQ(w->cmbWaveform[1]->currentText(), QStringLiteral("B787DIST"));
}

TEST_F(B787Window, WindowCheckAndRendering)
{
    const struct {
        int mode, phase, adv;
        const char* file;
    } cases[] = {{ModeAc, PhaseThree, 1, "b787_ac3.png"}, {ModeDc, PhaseThree, 1, "b787_dc3.png"},
                 {ModeDc, PhaseSingle, 0, "b787_dc1.png"}};
    for (const auto& c : cases) {
        gOutputMode = c.mode;
        gPhaseMode = c.phase;
        gOption[OptAdv] = c.adv;
        auto w = OpenB787();
        w->Form_Activate();
        CheckEachPage(*w, QLatin1String(c.file));
    }
}

TEST_F(B787Window, GraphLabelsTitlesPhaseButtonsAndTheLongRecordRefused)
{
    gAcqInterval = 10.4f;
    gAcqOffset = 0;
    gFreq = 400;
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("Reports")));
    gReportFolder = program.file(QStringLiteral("Reports"));
    auto w = OpenB787();
    w->Form_Activate();
    TablesMeasPanel& m = w->Measurement();
    // 400 Hz at 10.4 us: N = 512, labels 0.0 to 5.1 ms; 20 bar pairs "Fund", "3" .. "39".
    for (size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(m.pegoCurrent[p]->points(), 512) << p;
        EXPECT_EQ(m.pegoSpectrum[p]->points(), 20) << p;
    }
    // The labels as the graphs show them at the window's size.
    w->tabSections->setCurrentIndex(2);
    m.tabLoadMeas_Click(2);
    w->show();
    QApplication::processEvents();
    QStringList labels = XLabels(*m.pegoCurrent[0]);
    EXPECT_EQ(labels, (QStringList{"0.0 ms", "0.5 ms", "1.0 ms", "1.5 ms", "2.0 ms", "2.5 ms", "3.1 ms", "3.6 ms",
                                   "4.1 ms", "4.6 ms", "5.1 ms"}));
    const QStringList bars = SpectrumBarLabels(20);
    EXPECT_EQ(bars.first(), QStringLiteral("Fund"));
    EXPECT_EQ(bars.last(), QStringLiteral("39"));
    m.tabLoadMeas_Click(3);
    m.optPhsSpectrum[1]->click();
    QApplication::processEvents();
    const QStringList shownBars = XLabels(*m.pegoSpectrum[1]);
    ASSERT_GE(shownBars.size(), 10);
    EXPECT_EQ(shownBars.first(), QStringLiteral("Fund"));
    for (const QString& b : shownBars) EXPECT_TRUE(bars.contains(b)) << qPrintable(b);
    EXPECT_EQ(m.pegoSpectrum[2]->title(), QStringLiteral("Phase C"));
    EXPECT_EQ(m.pegoCurrent[1]->title(), QStringLiteral("Phase B"));

    // 800 Hz: a pass draws 256 points, the last label 2.5 ms.
    m.cmbTestFrequency->setCurrentIndex(12);
    EXPECT_FLOAT_EQ(gFreq, 800.0f);
    m.cmdUpdateMeas->click();
    EXPECT_EQ(m.pegoCurrent[2]->points(), 256);
    m.tabLoadMeas_Click(2);
    m.optPhsWave[2]->click();
    QApplication::processEvents();
    labels = XLabels(*m.pegoCurrent[2]);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first(), QStringLiteral("0.0 ms"));
    EXPECT_EQ(labels.last(), QStringLiteral("2.5 ms"));
    // Every view with the pass's data.
    for (int view = 1; view <= 4; ++view) {
        m.tabLoadMeas_Click(view);
        EXPECT_WINDOW_OK(w.get()) << "view " << view;
        const QString dir = qEnvironmentVariable("KQZT_RENDER_DIR");
        if (!dir.isEmpty()) SaveWindowImage(w.get(), dir + QStringLiteral("/b787_measured_%1.png").arg(view));
    }

    // The phase buttons in three-phase mode: one graph of each kind at a time.
    EXPECT_FALSE(m.fraDispWave->isHidden());
    m.tabLoadMeas_Click(2);
    m.optPhsWave[1]->click();
    EXPECT_FALSE(m.pegoCurrent[1]->isHidden());
    EXPECT_TRUE(m.pegoCurrent[0]->isHidden());
    EXPECT_TRUE(m.pegoCurrent[2]->isHidden());
    m.optPhsSpectrum[2]->click();
    EXPECT_FALSE(m.pegoSpectrum[2]->isHidden());
    EXPECT_TRUE(m.pegoSpectrum[0]->isHidden());

    // "Settings" at a frequency whose record passes 4096 samples: refused, the graphs as they were.
    Forms::Register(QStringLiteral("frmMeasGraphSetup"), [](const Forms::Request&) { gTraceScaleMode[0] = 2; });
    const double before = m.pegoCurrent[0]->value(0, 10);
    gFreq = 20;
    ClearMsgBoxLog();
    m.cmdDispSettings->click();
    EXPECT_EQ(Prompts(), QStringList{"Error in cmdDispSettings\r\nSample count above 4096."});
    EXPECT_EQ(m.pegoCurrent[0]->points(), 256);
    EXPECT_EQ(m.pegoCurrent[0]->value(0, 10), before);
    // ... and a pass there ends with its message, capturing nothing.
    ClearMsgBoxLog();
    QFile::remove(MeasDataFilePath(B787Profile(), 12));
    m.cmdUpdateMeas->click();
    EXPECT_EQ(Prompts(), QStringList{"Error transfering waveform data!\r\nError occurred in module AcquireMeasData."});
    EXPECT_FALSE(QFile::exists(MeasDataFilePath(B787Profile(), 12)));
    // Back at 400 Hz "Settings" redraws the three graphs for 512 points.
    gFreq = 400;
    ClearMsgBoxLog();
    m.cmdDispSettings->click();
    EXPECT_TRUE(Prompts().isEmpty());
    EXPECT_EQ(m.pegoCurrent[1]->points(), 512);
    Forms::Clear();

    // Single-phase: the phase frames hidden, phase A chosen in each.
    gPhaseMode = PhaseSingle;
    w->Form_Activate();
    EXPECT_TRUE(m.fraDispWave->isHidden());
    EXPECT_TRUE(m.fraDispSpectrum->isHidden());
    EXPECT_TRUE(m.optPhsWave[0]->isChecked());
    EXPECT_TRUE(m.optPhsSpectrum[0]->isChecked());

    // DC: "Output 1" .. "Output 3", one block of 256 samples whatever the frequency.
    gOutputMode = ModeDc;
    gPhaseMode = PhaseThree;
    gFreq = 20;
    auto dc = OpenB787();
    for (size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(dc->Measurement().pegoCurrent[p]->title(), QStringLiteral("Output %1").arg(p + 1));
        EXPECT_EQ(dc->Measurement().pegoCurrent[p]->points(), 256);
    }
}

TEST_F(B787Window, SweepOfTheVariableFrequencyGroupOnTheWire)
{
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("Reports")));
    gReportFolder = program.file(QStringLiteral("Reports"));
    gFreq = 400;
    Connect();
    auto w = OpenB787();   // group 0, 400 Hz
    TablesMeasPanel& m = w->Measurement();
    QStringList status;
    QObject::connect(&m, &TablesMeasPanel::statusText, [&](const QString& t) { status << t; });
    auto frequencies = [this](const QString& command) {
        QStringList out;
        for (const QString& l : Lines(0))
            if (l.startsWith(command)) out << l.mid(command.size());
        return out;
    };
    const QStringList all{"360.0", "400.0", "440.0", "480.0", "520.0", "560.0", "600.0",
                          "640.0", "680.0", "720.0", "760.0", "800.0", "400.0"};
    link.Source().ClearLog();
    m.cmdAutoAcquire->click();
    EXPECT_EQ(frequencies(QStringLiteral("freq:slew 440;:freq ")), all);
    // Each pass reads both spectra of every phase, after the frequency of its entry.
    const QStringList lines = Lines(0);
    for (int p = 1; p <= 3; ++p)
        for (const char* kind : {"curr", "volt"})
            EXPECT_EQ(lines.count(QStringLiteral("inst:nsel %1;:fetc:arr:%2:harm?").arg(p).arg(QLatin1String(kind))), 12)
                << p << kind;
    const qsizetype at800 = lines.indexOf(QStringLiteral("freq:slew 440;:freq 800.0"));
    EXPECT_GT(lines.indexOf(QStringLiteral("inst:nsel 1;:fetc:arr:curr:harm?"), at800), at800);
    EXPECT_EQ(status.value(0), QStringLiteral("Measuring EUT Performance Data at 360_Hz, please wait..."));
    // The status names the twelve files written, in the report folder.
    QStringList files;
    for (int i = 1; i <= 12; ++i) files << MeasDataFileName(B787Profile(), i);
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Data acquisition completed. Measurement data written to ") +
                                        QDir::toNativeSeparators(QFileInfo(MeasDataFilePath(B787Profile(), 1)).absolutePath()) +
                                        QStringLiteral(": ") + files.join(QStringLiteral(", ")));
    EXPECT_EQ(m.cmbTestFrequency->currentIndex(), 2);
    EXPECT_TRUE(m.Engine().EutDataAcquired());
    for (int i = 1; i <= 12; ++i) EXPECT_TRUE(QFile::exists(MeasDataFilePath(B787Profile(), i))) << i;

    // "Abort Meas." during the waits at 480 Hz: that pass runs, the sweep ends and the entry returns.
    m.Engine().ClearMeasDataAcquired();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (m.cmbTestFrequency->currentText() != QLatin1String("480_Hz") || !m.cmdMeasAbort->isEnabled()) return;
        poll.stop();
        m.cmdMeasAbort->click();
    });
    poll.start(1);
    link.Source().ClearLog();
    m.cmdAutoAcquire->click();
    EXPECT_EQ(frequencies(QStringLiteral("freq:slew 440;:freq ")), (QStringList{"360.0", "400.0", "440.0", "480.0", "400.0"}));
    EXPECT_TRUE(m.Engine().MeasDataAcquired(4));
    EXPECT_FALSE(m.Engine().MeasDataAcquired(5));
    EXPECT_EQ(m.cmbTestFrequency->currentIndex(), 2);
    EXPECT_TRUE(m.Engine().EutDataAcquired());

    // The old syntax: "freq " and the frequency, no slew.
    gFirmwareRevNum = 3.0f;
    link.Source().ClearLog();
    m.cmdAutoAcquire->click();
    EXPECT_EQ(frequencies(QStringLiteral("freq ")), all);
    EXPECT_TRUE(Lines(0).filter(QStringLiteral("freq:slew")).isEmpty());

    // Any other group: one pass at the chosen entry.
    gFirmwareRevNum = 4.4f;
    w->optTestTable[2]->setChecked(true);
    status.clear();
    link.Source().ClearLog();
    m.cmdAutoAcquire->click();
    EXPECT_EQ(Lines(0).count(QStringLiteral("inst:nsel 1;:fetc:arr:curr:harm?")), 1);
    EXPECT_TRUE(status.contains(QStringLiteral("Acquiring EUT Data at 400_Hz, please wait...")));
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
}

TEST_F(B787Window, AReportMadeThroughTheWindowTakesThePrefixOfTheChosenRevision)
{
    gOutputMode = ModeDc;
    const QString reports = WordReportsWith(QStringLiteral("B787_DC2XTX_Template.docx"));
    auto w = OpenB787();   // revision A
    w->optTestTable[5]->setChecked(true);
    const struct {
        int revision;
        const char *file, *group;
    } cases[] = {{0, "B787_DC24T2-000000.docx", "Rev A, TYPE2DC"}, {1, "B787_DC28T2-000000.docx", "Rev B, TYPE2DC"}};
    for (const auto& c : cases) {
        w->SelectRevision(c.revision);
        w->mnuFPrint_Click();
        EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Report written to ") +
                                            QDir::toNativeSeparators(reports + QLatin1Char('/') + QLatin1String(c.file)));
        const QByteArray xml = ReportBody(reports + QLatin1Char('/') + QLatin1String(c.file));
        EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk504")), QLatin1String(c.group));
        EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk107")), QStringLiteral("No Test Selected"));
        EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk102")), QStringLiteral("Boeing B787B3-0147 Test Report"));
    }
    EXPECT_EQ(WriterErrorHead(B787Profile()), QStringLiteral("Error in function Print_B787T_Word of module frmB787_Tables."));
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
}
