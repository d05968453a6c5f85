// The AMD24 test-table window at the fake source: opening and closing, the group kept in line with the
// output mode, runs on the list system, the waveform downloads with the AMD24 waits, and its look.
#include "avionics/tables/tables_measpanel.h"
#include "avionics/tables/tables_waveforms.h"
#include "avionics/tables/windows.h"
#include "shell/forms.h"
#include "shell/programfiles.h"
#include "common/windowcheck.h"
#include "common/timescale.h"
#include "fakesource/sentat.h"
#include "io/serialtransport.h"
#include "io/interfaceobjects.h"
#include "platform/events/clock.h"
#include "tablesrig.h"
#include "tableswindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

class Amd24Window : public TablesWindowRig {
protected:
    void TearDown() override
    {
        ResetInterfaceObjects();
        TablesWindowRig::TearDown();
    }
    std::unique_ptr<frmTestTables> OpenAmd24()
    {
        profile = &Amd24Profile();
        return Open();
    }
    static int Ticked(const frmTestTables& w)
    {
        for (size_t g = 0; g < w.optTestTable.size(); ++g)
            if (w.optTestTable[g]->isChecked()) return int(g);
        return -1;
    }
    // A step table of `rows` plain rows at `freq` Hz and 115 V, dwell 0.01 s.
    static void LoadRows(frmTestTables& w, int rows, const QString& freq = QStringLiteral("400"))
    {
        QList<QStringList> cells;
        for (int r = 0; r < rows; ++r)
            cells << QStringList{freq, "MAX", "115", "MAX", "", "115", "MAX", "", "115", "MAX", "", "0.01", "1", "240", "120", "",
                                 "0", "", "row"};
        LoadSteps(w, {"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B", "Volt_C", "VSlew_C",
                      "Wave_C", "Dwell", "Loop", "PhsB", "PhsC", "Link", "Trig", "Notes", "Description"},
                  cells);
    }
    // The revision folder "AMD24_RevC" that comes with the program, copied into the test's program folder.
    bool CopyRevisionC()
    {
        const QString from = ProgramFolder() + QStringLiteral("/AMD24_RevC/");
        if (!QDir(program.path()).mkpath(QStringLiteral("AMD24_RevC"))) return false;
        for (const QString& name : QDir(from).entryList(QDir::Files))
            if (!QFile::copy(from + name, program.file(QStringLiteral("AMD24_RevC/") + name))) return false;
        return true;
    }
    QStringList RunLines(frmTestTables& w)
    {
        link.Source().ClearLog();
        w.cmdStart->click();
        return Lines(0);
    }
};

const QStringList kListReset{"inst:coup all", "list:volt 0;:list:volt:slew max", "list:freq 400.00;:list:freq:slew max",
                             "list:func sin", "list:ttlt 0;:list:rep 0"};
const QStringList kAcquisition{"sens:swe:tint? min", "sens:swe:tint 10.4", "sens:swe:tint?", "sens:swe:offs 0"};
const QStringList kClosing{"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"};

} // namespace

TEST_F(Amd24Window, OpeningProgramsFourHundredHertzPicksTcfAndClosingKeepsTheRevision)
{
    gAmd24TablesLoaded = true;
    Connect();
    auto w = OpenAmd24();
    EXPECT_EQ(Lines(0), (QStringList{"freq:slew 440;:freq 400.0", "abort;:freq:slew max"} + kListReset + kAcquisition));
    const QList<FakeLogEntry> log = link.Source().Log();
    ASSERT_GE(log.size(), 2);
    EXPECT_GE(log[1].timeMs - log[0].timeMs, 900);
    EXPECT_EQ(Ticked(*w), 1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("AMD24 Test Tables"));
    EXPECT_EQ(w->cmbAirFrame->currentText(), QStringLiteral("AMD24_RevC"));   // the saved index 2
    EXPECT_EQ(w->lblGroupLabel->text(), QStringLiteral("AMD24C, TCF"));
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(u'|'));
    w->SelectRevision(1);
    link.Source().ClearLog();
    EXPECT_TRUE(w->close());
    EXPECT_EQ(Lines(0), kListReset + kClosing);
    EXPECT_EQ(gAmd24TestRev, 1);
    EXPECT_FALSE(gAmd24TablesLoaded);
    auto next = OpenAmd24();
    EXPECT_EQ(next->cmbAirFrame->currentText(), QStringLiteral("AMD24_RevB"));
}

TEST_F(Amd24Window, TheMenusWindowNameIsRegistered)
{
    Forms::Clear();
    RegisterTablesWindows();
    EXPECT_TRUE(Forms::Has(QStringLiteral("frmAMD24_Tables")));
    Forms::Clear();
}

TEST_F(Amd24Window, DcOpeningPicksLdcAndSendsNoFrequency)
{
    gOutputMode = ModeDc;
    gPhaseMode = PhaseSingle;
    Connect();
    auto w = OpenAmd24();
    EXPECT_EQ(Ticked(*w), 4);
    EXPECT_TRUE(Lines(0).filter(QStringLiteral("freq")).isEmpty());
}

// Back from DC: three-phase mode takes TCF, single-phase mode SCF (TCF would be ticked but disabled), and
// each warning names the group it chose.
TEST_F(Amd24Window, ReturningFromDcChoosesAGroupThePhaseModeCanRun)
{
    for (int phase : {PhaseSingle, PhaseThree}) {
        SCOPED_TRACE(phase);
        gOutputMode = ModeAc;
        gPhaseMode = phase;
        auto w = OpenAmd24();
        gOutputMode = ModeDc;
        ClearMsgBoxLog();
        w->Form_Activate();
        EXPECT_EQ(Ticked(*w), 4);
        EXPECT_EQ(Prompts(), QStringList{ReplacementWarning(true, "LDC")});
        gOutputMode = ModeAc;
        ClearMsgBoxLog();
        w->Form_Activate();
        const int expected = phase == PhaseThree ? 1 : 0;
        EXPECT_EQ(Ticked(*w), expected);
        EXPECT_TRUE(w->optTestTable[size_t(expected)]->isEnabled());
        EXPECT_EQ(w->Engine().PowerGroup(), expected);
        ASSERT_EQ(Prompts().size(), 1);
        const QString name = phase == PhaseThree ? QStringLiteral("TCF") : QStringLiteral("SCF");
        EXPECT_TRUE(Prompts()[0].contains(QStringLiteral("to AC or AC+DC mode. Power group ") + name + " has\r\nbeen selected"));
        EXPECT_EQ(Prompts()[0].count(QStringLiteral("\r\n")), 5);
        EXPECT_EQ(w->optTestTable[1]->isEnabled(), phase == PhaseThree);
        EXPECT_EQ(w->optTestTable[3]->isEnabled(), phase == PhaseThree);
    }
}

TEST_F(Amd24Window, RunsChunksFunctionModeAndCorrection)
{
    gPhaseMode = PhaseSingle;
    gOutputOn = 1;
    Connect();
    auto w = OpenAmd24();
    // 45 rows: chunks of 20, 20 and 5 points
    LoadRows(*w, 45);
    QStringList lines = RunLines(*w);
    EXPECT_EQ(lines.filter(QStringLiteral("list:count 1;:list:repeat ")).size(), 3);
    EXPECT_EQ(lines.count(QStringLiteral(":init")), 3);
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Test Completed."));
    // without ADV the function mode still goes to list, and is not set back to fixed
    gOption[OptAdv] = 0;
    LoadRows(*w, 2);
    lines = RunLines(*w);
    const qsizetype mode = lines.indexOf(QStringLiteral("func:mode list"));
    ASSERT_GE(mode, 0);
    EXPECT_LT(mode, lines.indexOf(QStringLiteral("list:func sin,sin")));
    EXPECT_FALSE(lines.contains(QStringLiteral("func:mode fix")));
    // "HVT": no function lists and no function mode at all
    gSeries = QStringLiteral("HVT");
    lines = RunLines(*w);
    EXPECT_TRUE(lines.filter(QStringLiteral("func")).isEmpty()) << qPrintable(lines.join(u'|'));
    gSeries = QStringLiteral("KQ");
    // 750 Hz in three phases with phase B's 800 Hz factor 1.02
    gPhaseMode = PhaseThree;
    gHFVoltCorr = {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1.02f, 1}}};
    LoadRows(*w, 1, QStringLiteral("750"));
    lines = RunLines(*w);
    const qsizetype b = lines.indexOf(QStringLiteral("inst:nsel 2"));
    ASSERT_GE(b, 0);
    EXPECT_EQ(lines.value(b + 1), QStringLiteral("list:volt 117.3000;:list:volt:slew max"));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:phase 240.0")));
}

namespace {

class Amd24Waveforms : public Amd24Window {
protected:
    void SetUp() override
    {
        Amd24Window::SetUp();
        QDir(program.path()).mkpath(QStringLiteral("AMD24_RevA"));
        gWaveNames = {};
        gWaveNames[0] = QStringLiteral("SINE");
        gWaveCount = 1;
        WriteLines(Folder() + "AMD24A_WaveformList.txt", {"TEN"});
        QStringList lines{QStringLiteral("\"x\",\" \"")};
        for (int i = 0; i < 10; ++i) lines << QStringLiteral("%1,1").arg(i);
        WriteLines(Folder() + "TEN.abw", lines);
        gFirmwareRevNum = 3.0f;   // the old syntax: the chunked download
        gArbDownloadDelay = 100;
    }
    QString Folder() const { return program.path() + QStringLiteral("/AMD24_RevA/"); }
    int Download()
    {
        return DownloadListedWaveforms(Amd24Profile(), program.path(), QStringLiteral("/AMD24_RevA/"), 0, {});
    }
    static void ExpectOneDataLine(const QStringList& lines)
    {
        const QStringList data = lines.filter(QStringLiteral("trac:data"), Qt::CaseInsensitive);
        ASSERT_EQ(data.size(), 1) << qPrintable(lines.join(u'|').left(300));
        EXPECT_EQ(data[0].count(u','), 1024);
        const QStringList values = data[0].split(u',');
        EXPECT_EQ(values.value(10), QStringLiteral("1.0"));
        EXPECT_EQ(values.value(11), QStringLiteral("0.0"));   // the eleventh value on: zeros
        EXPECT_EQ(values.last(), QStringLiteral("0.0"));
    }
};

} // namespace

TEST_F(Amd24Waveforms, SerialOldSyntaxWaitsAroundTheDefinition)
{
    // Timed at twice real time, not twenty times: what a loaded machine holds the program back between two
    // commands stays that long beside the bound, where a faster clock would count it many times over.
    Clock::SetSpeed(2);
    ASSERT_TRUE(link.UseSerial(1));
    Comm1().Open();
    gArbDownloadDelay = 1000;
    link.Source().ClearLog();
    const SentAt sent;   // the waits as the program made them, whenever the lines came in
    const qint64 start = Clock::NowMs();
    EXPECT_EQ(Download(), 1);
    const qint64 def = sent.First(QStringLiteral("trac:def"));
    const qint64 esr = sent.FirstAfter(QStringLiteral("trac:def"), QStringLiteral("*esr?"));
    ASSERT_GE(def, 0);
    ASSERT_GE(esr, 0);
    EXPECT_GE(def - start, 500);
    // 4 s from the definition to the error read,
    EXPECT_GE(esr - def, 4000);
    // and not the configured delay on top of it
    EXPECT_LT(esr - def, 4000 + std::min(ScaledMs(800), 999));
    const QList<FakeLogEntry> log = link.Source().Log();
    qsizetype at = -1;
    for (qsizetype i = 0; i < log.size(); ++i)
        if (log[i].text().contains(QLatin1String("trac:def"), Qt::CaseInsensitive)) at = i;
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, log.size());
    EXPECT_TRUE(log[at + 1].text().startsWith(QLatin1String("*esr?")));
    ExpectOneDataLine(Lines(0));
}

TEST_F(Amd24Waveforms, LanOldSyntaxSendsOneDataLine)
{
    ASSERT_TRUE(link.UseLan());
    link.Source().ClearLog();
    EXPECT_EQ(Download(), 1);
    link.Source().WaitForLines(3, 3000);   // definition, error read, data
    ExpectOneDataLine(Lines(0));
}

TEST_F(Amd24Window, WindowCheckInEachPhaseAndOutputMode)
{
    const struct {
        int mode, phase;
        const char* file;
    } cases[] = {{ModeAc, PhaseSingle, "amd24_ac1.png"}, {ModeAc, PhaseThree, "amd24_ac3.png"}, {ModeDc, PhaseThree, "amd24_dc3.png"}};
    // the revision folder that comes with the program, so the grids show its tables
    ASSERT_TRUE(CopyRevisionC());
    for (const auto& c : cases) {
        gOutputMode = c.mode;
        gPhaseMode = c.phase;
        auto w = OpenAmd24();
        w->Form_Activate();
        CheckEachPage(*w, QLatin1String(c.file));
    }
}

// The limits come from the chosen revision's folder: the activation's three-phase table 5, then the table
// of a chosen group (SCF: 4).
TEST_F(Amd24Window, DistortionLimitsFromTheRevisionFolder)
{
    ASSERT_TRUE(CopyRevisionC());
    auto w = OpenAmd24();
    w->Form_Activate();
    EXPECT_EQ(w->cmbAirFrame->currentText(), QStringLiteral("AMD24_RevC"));
    EXPECT_EQ(w->Measurement().txtCDistLimit->text(), QStringLiteral("8.0"));
    w->optTestTable[0]->click();
    EXPECT_EQ(w->Measurement().txtCDistLimit->text(), QStringLiteral("10.0"));
}
