// The test-table window: set-up against the source, the activation checks, closing, the output panel
// and the relay, and the look of the window.
#include "common/windowcheck.h"
#include "avionics/tables/tables_measpanel.h"
#include "tableswindow.h"
#include "avionics/tables/profiles.h"
#include "core/host.h"
#include "link/steadystate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <malloc.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

class TablesWindow : public TablesWindowRig {};

int Ticked(const frmTestTables& w)
{
    for (size_t g = 0; g < w.optTestTable.size(); ++g)
        if (w.optTestTable[g]->isChecked()) return int(g);
    return -1;
}

const QStringList kTablesWindowListReset{"inst:coup all", "list:volt 0;:list:volt:slew max", "list:freq 400.00;:list:freq:slew max",
                             "list:func sin", "list:ttlt 0;:list:rep 0"};
const QStringList kTablesWindowAcquisition{"sens:swe:tint? min", "sens:swe:tint 10.4", "sens:swe:tint?", "sens:swe:offs 0"};

} // namespace

TEST_F(TablesWindow, SetupCommandsAndStartGroupByMode)
{
    const struct {
        int mode, phase, adv, group;
        QStringList lines;
    } cases[] = {
        {ModeAc, PhaseThree, 1, 1, QStringList{"freq:slew 440;:freq 400.0", "abort;:freq:slew max"} + kTablesWindowListReset + kTablesWindowAcquisition},
        {ModeAc, PhaseSingle, 0, 0, QStringList{"freq:slew 440;:freq 400.0", "abort;:freq:slew max"} + kTablesWindowListReset},
        {ModeAcDc, PhaseThree, 1, 1, QStringList{"freq:slew 440;:freq 400.0", "abort;:freq:slew max"} + kTablesWindowListReset + kTablesWindowAcquisition},
        {ModeDc, PhaseThree, 1, 6, QStringList{"inst:coup all", "list:volt 0;:list:volt:slew max", "list:ttlt 0;:list:rep 0"} + kTablesWindowAcquisition},
    };
    for (const auto& c : cases) {
        gOutputMode = c.mode;
        gPhaseMode = c.phase;
        gOption[OptAdv] = c.adv;
        gFreq = 60;
        Connect();
        auto w = Open();
        EXPECT_EQ(Lines(0), c.lines) << c.mode << " " << c.phase;
        EXPECT_EQ(Ticked(*w), c.group);
        EXPECT_FLOAT_EQ(gFreq, c.mode == ModeDc ? 60.0f : 400.0f);
        EXPECT_EQ(w->cmbAirFrame->currentText(), QStringLiteral("MS704_RevA"));   // the saved revision 0
        EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
    }
}

// The start-up read-back of "freq?" answered with SCPI's "not a number" (9.91E37) leaves the frequency as
// it was and the status bar names the reply; so the DO-160 window's opening, computed from the frequency,
// never drives the output to 800 Hz (the entry 9.91E37 would give).
TEST_F(TablesWindow, AFrequencyReadBackThatIsNoReadingIsNeverProgrammed)
{
    profile = &Do160Profile();
    Connect();
    gFreq = 400;
    Unit(0).SetValue(QStringLiteral("freq"), QStringLiteral("9.91E37"));
    ReadSteadyState(gModelIndex);
    EXPECT_FLOAT_EQ(gFreq, 400.0f);
    EXPECT_TRUE(host().StatusText(1).contains(QStringLiteral("the reply \"9.91E37\" to \"freq?\", which is not a number")))
        << host().StatusText(1).toStdString();
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
    gOutputMode = ModeAc;
    gPhaseMode = PhaseSingle;
    gOption[OptAdv] = 0;
    Unit(0).ClearLog();
    auto w = Open();
    const QStringList lines = Lines(0);
    EXPECT_FALSE(lines.isEmpty());
    for (const QString& l : lines) EXPECT_FALSE(l.contains(QLatin1String("800"))) << l.toStdString();
    EXPECT_LT(gFreq, 801.0f);
    EXPECT_NE(gFreq, 800.0f);
}

TEST_F(TablesWindow, SimulationSendsNothingAndShowsTheDemoLabel)
{
    auto w = Open();
    EXPECT_FLOAT_EQ(gFreq, 400.0f);
    EXPECT_TRUE(w->lblDemo->isHidden());
    w->Form_Activate();
    EXPECT_FALSE(w->lblDemo->isHidden());
    Connect();
    w->Form_Activate();
    EXPECT_TRUE(w->lblDemo->isHidden());
}

TEST_F(TablesWindow, DcOpeningTicksHdcForEveryRevisionAndDAndEKeepIt)
{
    gOutputMode = ModeDc;
    {   // revision A: HDC ticked, then disabled by the activation, still ticked
        gMs704TestRev = 0;
        auto w = Open();
        EXPECT_EQ(Ticked(*w), 6);
        w->Form_Activate();
        EXPECT_EQ(Ticked(*w), 6);
        EXPECT_FALSE(w->optTestTable[6]->isEnabled());
    }
    {   // revision D: the SAC tick is refused with the group message; HDC stays
        ClearMsgBoxLog();
        gMs704TestRev = 3;
        auto w = Open();
        EXPECT_EQ(Ticked(*w), 6);
        EXPECT_EQ(Prompts(), QStringList{QLatin1String(kMsgDcModeRefusal)});
        EXPECT_FALSE(w->optTestTable[1]->isEnabled());
    }
}

TEST_F(TablesWindow, ActivationFollowsTheOutputMode)
{
    auto w = Open();
    EXPECT_EQ(Ticked(*w), 1);
    // DC output: captions, AC group replaced by LDC with the warning naming LDC
    gOutputMode = ModeDc;
    ClearMsgBoxLog();
    w->Form_Activate();
    EXPECT_EQ(Ticked(*w), 5);
    EXPECT_EQ(Prompts(), QStringList{"WARNING: Power source mode has been changed\r\n"
                                      "to DC mode. Power group LDC has been\r\n"
                                      "selected since previously selected group\r\n"
                                      "was valid for AC or AC+DC mode only.\r\n"
                                      "Switch output mode from main program if\r\n"
                                      "this was not your intention."});
    EXPECT_TRUE(Prompts()[0].contains(QLatin1String("Power group LDC has been")));
    EXPECT_EQ(w->lblAmplitude->text(), QStringLiteral("Volts (DC):"));
    EXPECT_EQ(w->lblPowerlev->text(), QStringLiteral("Power (W):"));
    EXPECT_EQ(w->lblUnBal->text(), QStringLiteral("Total W         "));
    EXPECT_EQ(w->txtOprnMode->text(), QStringLiteral("DC"));
    // single-phase AC: the DC group replaced by TAC, which is then disabled; phase B, C data off
    gOutputMode = ModeAc;
    gPhaseMode = PhaseSingle;
    ClearMsgBoxLog();
    w->Form_Activate();
    EXPECT_EQ(Ticked(*w), 1);
    EXPECT_FALSE(w->optTestTable[1]->isEnabled());
    EXPECT_EQ(Prompts(), QStringList{"WARNING: Power source mode has been changed\r\n"
                                      "to AC or AC+DC mode. Power group TAC has\r\n"
                                      "been selected since previously selected group\r\n"
                                      "was valid for DC mode only.\r\n"
                                      "Switch output mode from main program if\r\n"
                                      "this was not your intention."});
    EXPECT_FALSE(w->chkPhaseDisplay->isChecked());
    EXPECT_FALSE(w->chkPhaseDisplay->isEnabled());
    EXPECT_EQ(w->lblUnBal->text(), QStringLiteral("Total VA        "));
    EXPECT_EQ(w->txtAmplitude[1]->text(), QStringLiteral("n/a"));
    // nothing more to replace: no further box
    ClearMsgBoxLog();
    w->Form_Activate();
    EXPECT_TRUE(Prompts().isEmpty());
}

TEST_F(TablesWindow, QueuedSourceErrorsShownOnce)
{
    Connect();
    auto w = Open();
    link.Source().PushError(-222, QStringLiteral("Data out of range"));
    ClearMsgBoxLog();
    w->Form_Activate();
    EXPECT_EQ(Prompts().size(), 1);
    EXPECT_TRUE(Prompts()[0].contains(QLatin1String("-222")));
    w->Form_Activate();
    EXPECT_EQ(Prompts().size(), 1);
}

TEST_F(TablesWindow, ClosingAsksForUnsavedChangesAndStoresTheRevision)
{
    gMs704TablesLoaded = true;
    Connect();
    auto w = Open();
    w->SelectRevision(4);
    link.Source().ClearLog();
    w->Engine().SetStepTableChanged(true);
    answers = {vbYes};
    EXPECT_FALSE(w->close());
    EXPECT_EQ(Lines(0), (QStringList{"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    EXPECT_TRUE(gMs704TablesLoaded);
    link.Source().ClearLog();
    answers = {vbNo};
    EXPECT_TRUE(w->close());
    EXPECT_EQ(Lines(0), (kTablesWindowListReset + QStringList{"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    EXPECT_FALSE(gMs704TablesLoaded);
    EXPECT_EQ(gMs704TestRev, 4);
    auto next = Open();
    EXPECT_EQ(next->cmbAirFrame->currentIndex(), 4);
}

TEST_F(TablesWindow, OutputPanelCases)
{
    auto phaseTexts = [](const OutputPanel& p, int phase) {
        const PanelPhase& c = p.phases[size_t(phase)];
        return QStringList{c.volt, c.current, c.angle, c.listVisible ? QStringLiteral("list") : QStringLiteral("-")};
    };
    gOutputMode = ModeDc;
    OutputPanel p = SteadyStatePanel({3, 3, 3});
    EXPECT_EQ(p.mode, QStringLiteral("DC"));
    EXPECT_EQ(p.freq, QStringLiteral("DC"));
    const QStringList dcPhase{"28.0", "10.0", "n/a", "-"};
    for (int ph = 0; ph < 3; ++ph) EXPECT_EQ(phaseTexts(p, ph), dcPhase);
    gOutputMode = ModeAcDc;
    gPhaseMode = PhaseSingle;
    gFreq = 400;
    p = SteadyStatePanel({3, 3, 3});
    EXPECT_EQ(p.mode, QStringLiteral("AC+DC"));
    EXPECT_EQ(phaseTexts(p, 0), (QStringList{"115.0", "10.0", "0.0", "list"}));
    EXPECT_EQ(phaseTexts(p, 1), (QStringList{"n/a", "n/a", "n/a", "-"}));
    // a waveform index past the list appends the catalogue from there; an empty catalogue leaves no selection
    gWaveNames = {};
    gWaveNames[0] = QStringLiteral("SINE");
    gWaveNames[1] = QStringLiteral("SQUARE");
    gWaveNames[3] = QStringLiteral("WAVE1");
    gWaveCount = 3;
    gPhase[0].Waveform = 2;
    p = SteadyStatePanel({1, 0, 0});
    EXPECT_EQ(p.phases[0].append, (QStringList{"SQUARE", "WAVE1"}));
    EXPECT_EQ(p.phases[0].select, 2);
    gWaveNames = {};
    gWaveCount = 0;
    p = SteadyStatePanel({0, 0, 0});
    EXPECT_EQ(p.phases[0].select, -1);
    {
        GermanLocale de;
        EXPECT_EQ(SteadyStatePanel({0, 0, 0}).freq, QStringLiteral("400,0"));
    }
}

TEST_F(TablesWindow, RelayButtons)
{
    Connect();
    auto w = Open();
    w->Form_Activate();
    EXPECT_TRUE(w->cmdOutputOn->isEnabled());
    EXPECT_FALSE(w->cmdOutputOff->isEnabled());
    link.Source().ClearLog();
    w->cmdOutputOn->click();
    EXPECT_EQ(Lines(0), QStringList{"outp 1"});
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_FALSE(w->cmdOutputOn->isEnabled());
    EXPECT_TRUE(w->cmdOutputOn->styleSheet().contains(QLatin1String("#ff0000")));
    EXPECT_EQ(w->lblOutput->text(), QStringLiteral("Output ON"));
    w->cmdOutputOff->click();
    EXPECT_EQ(Lines(0), (QStringList{"outp 1", "outp 0"}));
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_TRUE(w->cmdOutputOff->styleSheet().contains(QLatin1String("#00ff00")));
    // switched elsewhere: the activation redraws
    gOutputOn = 1;
    w->Form_Activate();
    EXPECT_TRUE(w->cmdOutputOff->isEnabled());
    EXPECT_EQ(w->lblOutput->text(), QStringLiteral("Output ON"));
}

TEST_F(TablesWindow, WindowCheckAndRendering)
{
    const struct {
        int mode, phase, adv;
        const char* file;
    } cases[] = {{ModeAc, PhaseThree, 1, "tables_ac3.png"}, {ModeDc, PhaseSingle, 0, "tables_dc1.png"}};
    // every standard's window
    for (const TableProfile* profile : AllTableProfiles()) {
        for (const auto& c : cases) {
            gOutputMode = c.mode;
            gPhaseMode = c.phase;
            gOption[OptAdv] = c.adv;
            auto w = std::make_unique<frmTestTables>(*profile, nullptr, program.path());
            w->Form_Activate();
            const QString file = QLatin1String(profile->key) + QLatin1Char('_') + QLatin1String(c.file);
            const QString dir = qEnvironmentVariable("KQZT_RENDER_DIR");
            CheckEachPage(*w, file);
            // the measurement page's views (with the option; without it the parameters alone)
            for (int view = 2; view <= (c.adv ? 4 : 1); ++view) {
                w->Measurement().tabLoadMeas_Click(view);
                EXPECT_WINDOW_OK(w.get()) << qPrintable(file) << " view " << view;
                if (!dir.isEmpty()) SaveWindowImage(w.get(), dir + QStringLiteral("/2.%1_%2").arg(view).arg(file));
            }
        }
    }
}

// A step table of 1,000 rows prints from the window as a short one does: every step in the document, and
// no question asked (A350 TVF, whose template holds 4 step rows).
TEST_F(TablesWindow, AThousandStepsPrintWithoutAQuestion)
{
    profile = &A350Profile();
    auto w = Open();
    w->Form_Activate();
    w->optTestTable[1]->setChecked(true);
    const QString reports = WordReportsWith(QStringLiteral("A350_TVF_Template.docx"));
    const QStringList titles{"Freq",   "FSlew",   "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                             "Volt_C", "VSlew_C", "Wave_C", "Dwell",   "Loop",   "Link",   "Description"};
    QList<QStringList> rows;
    for (int r = 1; r <= 1000; ++r)
        rows << QStringList{"400", "MAX", "115", "MAX", "", "115", "MAX", "", "115", "MAX", "", "0.5", "1", "",
                            QStringLiteral("Step %1").arg(r)};
    LoadSteps(*w, titles, rows);
    ClearMsgBoxLog();
    w->mnuFPrint_Click();
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
    const QString report = QDir(reports).filePath(QStringLiteral("A350_TVF-000000.docx"));
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Report written to ") + QDir::toNativeSeparators(report));
    // Read from the archive: a report of this size is more than a template may be, and is not opened as one.
    QByteArray xml;
    {
        QuaZip zip(report);
        ASSERT_TRUE(zip.open(QuaZip::mdUnzip)) << qPrintable(report);
        ASSERT_TRUE(zip.setCurrentFile(QStringLiteral("word/document.xml")));
        QuaZipFile part(&zip);
        ASSERT_TRUE(part.open(QIODevice::ReadOnly));
        xml = part.readAll();
    }
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("S100000")), QStringLiteral("1000"));
    // "Link", the last visible column, in column 16 (no phase-angle columns); the description after it.
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("S100017")), QStringLiteral("Step 1000"));
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("S50003")), QStringLiteral("115"));
}

namespace {
// The heap in use: the allocator's arenas and its own mappings of large blocks.
qint64 TablesHeapInUse()
{
    const auto m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

// The widest step table of the profiles (AMD24's 19 columns).
const QStringList kWidestStepTitles{"Freq",   "FSlew",   "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B",
                                    "Wave_B", "Volt_C",  "VSlew_C", "Wave_C", "Dwell",  "Loop",   "PhsB",
                                    "PhsC",   "Link",    "Trig",    "Notes",  "Description"};
} // namespace

// A long step table costs the window's step grid about its texts: 5,000 rows of the widest step table fill
// the grid within kGridBytesPerCell of heap for each cell (an item per cell holding its own copy of its
// format and of each role takes more than twice that), and the grid shows every row as loaded, with its
// columns' colours, alignment and hidden columns.
TEST_F(TablesWindow, ALongStepTableCostsTheGridAboutItsTexts)
{
    constexpr int kRows = 5000;
    constexpr qint64 kGridBytesPerCell = 260;
    profile = &Amd24Profile();
    auto w = Open();
    const int cols = int(kWidestStepTitles.size());
    auto cellText = [](int r, int c) {
        if (c == 18) return r % 10 == 0 ? QStringLiteral("transient") : QString();
        if (c == 19) return QStringLiteral("Step %1").arg(r);
        return QString::number(100 + (r * 7 + c) % 300, 'f', c % 3);
    };
    const qint64 before = TablesHeapInUse();
    {
        QList<QStringList> rows;
        for (int r = 1; r <= kRows; ++r) {
            QStringList row;
            for (int c = 1; c <= cols; ++c) row << cellText(r, c);
            rows << row;
        }
        LoadSteps(*w, kWidestStepTitles, rows);
    }
    const qint64 grown = TablesHeapInUse() - before;
    const Grid& g = *w->grdSettings;
    ASSERT_EQ(g.maxRows(), kRows);
    ASSERT_EQ(g.maxCols(), cols);
    EXPECT_LT(grown, kGridBytesPerCell * kRows * cols) << grown / (1 << 20) << " MB for " << kRows * cols << " cells";
    int wrong = 0;
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= cols; ++c) wrong += g.text(r, c) != cellText(r, c);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(g.backColor(kRows, 1), kLightCyan);
    EXPECT_EQ(g.backColor(kRows, 14), kLightYellow);
    EXPECT_FALSE(g.backColor(kRows, 18).isValid());
    EXPECT_EQ(g.format(kRows, 18).align, Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(g.format(kRows, 3).align, Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_TRUE(g.isColHidden(cols));
}
