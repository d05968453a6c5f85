// The test-table window on the RTCA DO-160 profile: its start entry and group, revision captions and the
// "D: Other" groups, the group choice and its steps, the waveforms at every opening, the activation's
// replacements, the Start note, a report made through the window, and the look of the window.
#include "avionics/tables/tables_do160.h"
#include "avionics/tables/tables_measpanel.h"
#include "fakesource/sentat.h"
#include "shell/forms.h"
#include "platform/widgets/graph.h"
#include "avionics/tables/tables_waveforms.h"
#include "io/serialtransport.h"
#include "io/interfaceobjects.h"
#include "platform/events/clock.h"
#include "common/windowcheck.h"
#include "tablesrig.h"
#include "tableswindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextEdit>

namespace {

class Do160Window : public TablesWindowRig {
protected:
    void SetUp() override
    {
        TablesWindowRig::SetUp();
        gDo160TestRev = 5;
        gWaveNames = {};
        gWaveNames[0] = QStringLiteral("SINE");
        gWaveCount = 1;
    }
    std::unique_ptr<frmTestTables> OpenDo160()
    {
        return std::make_unique<frmTestTables>(Do160Profile(), nullptr, program.path());
    }
    QString Folder(const QString& letter)
    {
        const QString name = QStringLiteral("DO160_Rev") + letter;
        QDir(program.path()).mkpath(name);
        return program.path() + QLatin1Char('/') + name + QLatin1Char('/');
    }
    // A group's test table with one test whose step file names `title` in its description.
    void GroupTable(const QString& letter, int group, const QString& title)
    {
        const QString code = PowerGroupCode(Do160Profile(), group);
        WriteLines(Folder(letter) + TestTableFileName(Do160Profile(), group),
                   TableFileLines({"Test", "No", "Title", "Steps"}, {{code, "T01", title, code + "T01"}}));
        WriteLines(Folder(letter) + code + "T01.ini",
                   TableFileLines({"Freq", "FSlew", "Volt_A", "Dwell", "Loop", "Notes", "Description"},
                                  {{"400", "MAX", "115", "1", "1", "n", title}}, false, title));
    }
    // A waveform file of 1024 samples of `value`.
    static void Abw(const QString& path, double value)
    {
        QStringList lines{QStringLiteral("\"x\",\" \"")};
        for (int i = 0; i < 1024; ++i) lines << QStringLiteral("%1,%2").arg(i).arg(value);
        WriteLines(path, lines);
    }
    static int Ticked(const frmTestTables& w)
    {
        for (size_t g = 0; g < w.optTestTable.size(); ++g)
            if (w.optTestTable[g]->isChecked()) return int(g);
        return -1;
    }
};

const char* const kNote = "The limit values are based on a linear load condition at 25C. The user should verify the test "
                          "limits under actual load to ensure accurary of the test.";

} // namespace

TEST_F(Do160Window, OpensAt600HzOnTheWideGroupAndFollowsTheRevision)
{
    gFreq = 600;
    gVoltRange = RangeLow;
    Connect();
    auto w = OpenDo160();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("RTCA DO160 Test Tables"));
    EXPECT_EQ(w->cmbTestFrequency->currentIndex(), 6);
    EXPECT_EQ(w->cmbTestFrequency->count(), 11);
    EXPECT_TRUE(Lines(0).contains(QStringLiteral("freq:slew 440;:freq 600.0")));
    EXPECT_FLOAT_EQ(gFreq, 600.0f);
    EXPECT_EQ(Ticked(*w), 4);
    EXPECT_EQ(w->cmbAirFrame->currentText(), QStringLiteral("DO160_RevF"));
    EXPECT_EQ(w->lblGroupLabel->text(), QStringLiteral("A (WF): 115V/360-900Hz"));
    EXPECT_TRUE(Lines(0).contains(QStringLiteral("list:freq 600.0;:list:freq:slew max"))) << qPrintable(Lines(0).join('|'));
    EXPECT_FALSE(w->optTestTable[12]->isHidden());
    EXPECT_FALSE(w->optTestTable[13]->isHidden());
    EXPECT_TRUE(w->optTestTable[13]->text() == QStringLiteral("D: Other 135V DC"));

    w->cmbAirFrame->setCurrentIndex(4);   // E
    EXPECT_EQ(w->optTestTable[4]->text(), QStringLiteral("A (WF): 115V/360-800Hz"));
    EXPECT_EQ(w->optTestTable[5]->text(), QStringLiteral("A (WF): 230V/360-800Hz"));
    EXPECT_TRUE(w->optTestTable[12]->isHidden());
    EXPECT_TRUE(w->optTestTable[13]->isHidden());
    w->cmbAirFrame->setCurrentIndex(5);   // F
    EXPECT_EQ(w->optTestTable[4]->text(), QStringLiteral("A (WF): 115V/360-900Hz"));
    EXPECT_EQ(w->optTestTable[5]->text(), QStringLiteral("A (WF): 230V/360-900Hz"));
    for (int rev : {0, 3}) {
        w->cmbAirFrame->setCurrentIndex(rev);
        EXPECT_TRUE(w->optTestTable[12]->isHidden()) << rev;
    }
    w->cmbAirFrame->setCurrentIndex(6);   // G
    EXPECT_FALSE(w->optTestTable[12]->isHidden());
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join('|'));
}

TEST_F(Do160Window, StartGroupAndEntryByModeFrequencyAndRange)
{
    const struct {
        int mode;
        float freq;
        int range, group, entry;
    } cases[] = {
        {ModeAc, 400, RangeLow, 0, 2},  {ModeAc, 400, RangeHigh, 1, 2}, {ModeAc, 800, RangeHigh, 5, 10},
        {ModeAcDc, 425, RangeLow, 0, 2}, {ModeDc, 600, RangeHigh, 6, 0},
    };
    for (const auto& c : cases) {
        gOutputMode = c.mode;
        gFreq = c.freq;
        gVoltRange = c.range;
        auto w = OpenDo160();
        EXPECT_EQ(Ticked(*w), c.group) << c.mode << " " << c.freq;
        EXPECT_EQ(w->cmbTestFrequency->currentIndex(), c.entry) << c.mode << " " << c.freq;
        EXPECT_EQ(w->Engine().PowerGroup(), c.group);
    }
}

// From a 50 Hz output the opening's entry is 360 Hz; the constant-frequency group it starts with runs,
// measures and reports at its own 400 Hz, as choosing that group does.
TEST_F(Do160Window, AConstantFrequencyStartGroupRunsMeasuresAndReportsAt400Hz)
{
    gFreq = 50;
    gVoltRange = RangeHigh;
    gPhase[0].Voltage = 230;
    Connect();
    const QString reports = WordReportsWith(QStringLiteral("DO160_ACF_Template.docx"));
    auto w = OpenDo160();
    EXPECT_EQ(Ticked(*w), 1);   // "A (CF): 230V/400Hz AC"
    EXPECT_EQ(w->cmbTestFrequency->currentText(), QStringLiteral("400_Hz"));
    EXPECT_FALSE(w->cmbTestFrequency->isEnabled());
    EXPECT_FLOAT_EQ(gFreq, 400.0f);
    QStringList freqs;
    for (const QString& line : Lines(0))
        if (line.startsWith(QLatin1String("freq:slew 440;:freq "))) freqs << line;
    ASSERT_FALSE(freqs.isEmpty());
    EXPECT_EQ(freqs.last(), QStringLiteral("freq:slew 440;:freq 400.0")) << qPrintable(freqs.join('|'));

    w->Measurement().cmdUpdateMeas->click();
    ASSERT_TRUE(w->Measurement().Engine().MeasDataAcquired(2));
    w->mnuFPrint_Click();
    const QByteArray xml = ReportBody(reports + QStringLiteral("/DO160_ACF-000000.docx"));
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk105")), QStringLiteral("230.0 V AC"));
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk106")), QStringLiteral("400.0 Hz"));
    // The 400 Hz slot holds the measurement.
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("m2Bk10")), w->Measurement().Engine().Record().panel.freqMeas);
    EXPECT_FALSE(BookmarkText(xml, QStringLiteral("m2Bk20")).trimmed().isEmpty());
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join('|'));

    // A variable-frequency start keeps the opening's entry: 600 Hz opens on its own entry.
    gFreq = 600;
    auto wide = OpenDo160();
    EXPECT_EQ(Ticked(*wide), 5);
    EXPECT_EQ(wide->cmbTestFrequency->currentText(), QStringLiteral("600_Hz"));
}

TEST_F(Do160Window, AGroupChoiceLoadsItsOwnFirstTestAndTheFrequencyListFollows)
{
    GroupTable("F", 0, "Constant 115");
    GroupTable("F", 2, "Narrow 115");
    gFreq = 400;
    auto w = OpenDo160();
    EXPECT_EQ(w->Engine().TestLabel(), QStringLiteral("ACF115T01\tConstant 115"));
    EXPECT_EQ(w->txtStepDescription->toPlainText(), QStringLiteral("Constant 115"));
    EXPECT_FALSE(w->cmbTestFrequency->isEnabled());

    w->optTestTable[2]->setChecked(true);
    EXPECT_EQ(w->lblGroupLabel->text(), QStringLiteral("A (NF): 115V/360-650Hz"));
    EXPECT_EQ(w->Engine().TestLabel(), QStringLiteral("ANF115T01\tNarrow 115"));
    EXPECT_EQ(w->txtTestFileHeader->text(), QStringLiteral("Narrow 115"));
    EXPECT_EQ(w->txtStepDescription->toPlainText(), QStringLiteral("Narrow 115"));
    EXPECT_EQ(w->cmbTestFrequency->currentIndex(), 2);
    EXPECT_TRUE(w->cmbTestFrequency->isEnabled());

    // The revision item in use again reloads nothing: the step grid keeps the operator's row.
    w->Engine().LoadRowTestSequence(2);
    const QString header = w->txtTestFileHeader->text();
    w->Engine().RevisionClick(5);
    EXPECT_EQ(w->txtTestFileHeader->text(), header);
    EXPECT_EQ(w->lblGroupLabel->text(), QStringLiteral("A (NF): 115V/360-650Hz"));
}

TEST_F(Do160Window, EveryOpeningDeletesAndDownloadsEveryListedWaveform)
{
    gWaveNames[3] = QStringLiteral("WAVE1");
    gWaveCount = 4;
    WriteLines(Folder("F") + "DO160F_WaveformList.txt", {"WAVE1", "WAVE2"});
    for (const char* name : {"WAVE1", "WAVE2"}) Abw(Folder("F") + QLatin1String(name) + ".abw", 0.5);
    Connect();
    link.Source().SetValue(QStringLiteral("TRAC:DEFS"), QStringLiteral("WAVE1"));   // the source holds WAVE1
    for (int opening = 0; opening < 2; ++opening) {
        link.Source().ClearLog();
        auto w = OpenDo160();
        const QStringList lines = Lines(0);
        const qsizetype del = lines.indexOf(QStringLiteral("trac:del WAVE1"));
        ASSERT_GE(del, 0) << qPrintable(lines.join('|'));
        const QStringList data = lines.filter(QStringLiteral("trac:data"), Qt::CaseInsensitive);
        ASSERT_EQ(data.size(), 2) << opening;
        EXPECT_TRUE(data[0].contains(QStringLiteral("WAVE1"), Qt::CaseInsensitive));
        EXPECT_TRUE(data[1].contains(QStringLiteral("WAVE2"), Qt::CaseInsensitive));
        EXPECT_GT(lines.indexOf(data[0]), del);
        EXPECT_TRUE(lines.filter(QStringLiteral("volt:ac ")).isEmpty());   // no voltages sent again
        EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join('|'));
    }
}

TEST_F(Do160Window, ActivationReplacesTheGroupKeepsRevisionGAndStartWritesTheNote)
{
    gDo160TestRev = 6;
    gFreq = 400;
    auto w = OpenDo160();
    w->Form_Activate();
    EXPECT_EQ(w->Engine().TestRevision(), 6);
    EXPECT_EQ(RevisionLetter(Do160Profile(), w->Engine().TestRevision()), QStringLiteral("G"));

    gOutputMode = ModeDc;
    ClearMsgBoxLog();
    w->Form_Activate();
    EXPECT_EQ(Ticked(*w), 6);
    ASSERT_FALSE(Prompts().isEmpty());
    EXPECT_TRUE(Prompts()[0].contains(QStringLiteral("Power group Category A(DC) has been")));
    gOutputMode = ModeAc;
    ClearMsgBoxLog();
    w->Form_Activate();
    EXPECT_EQ(Ticked(*w), 0);
    ASSERT_FALSE(Prompts().isEmpty());
    EXPECT_TRUE(Prompts()[0].contains(QStringLiteral("Power group Category A(CF) has")));
    EXPECT_TRUE(w->optTestTable[3]->isEnabled());   // no availability rule

    ClearMsgBoxLog();
    w->cmdStart_Click();
    EXPECT_EQ(w->txtStepDescription->toPlainText(), QLatin1String(kNote));
}

TEST_F(Do160Window, LooksWholeInEveryMode)
{
    for (int mode : {ModeAc, ModeDc}) {
        gOutputMode = mode;
        auto w = OpenDo160();
        ASSERT_NE(w->txtInput, nullptr);
        w->Form_Activate();
        for (int tab = 0; tab < 3; ++tab) {
            w->tabSections->setCurrentIndex(tab);
            EXPECT_WINDOW_OK(w.get()) << mode << " tab " << tab;
            const QString dir = qEnvironmentVariable("KQZT_RENDER_DIR");
            if (!dir.isEmpty()) SaveWindowImage(w.get(), dir + QStringLiteral("/do160_%1_%2.png").arg(mode).arg(tab));
        }
    }
}

TEST_F(Do160Window, AUserLibraryTakesTheNextLetterForItsWaveformList)
{
    WriteLines(program.path() + "/DO160UserTestLibraries.txt", {"MyLib"});
    QDir(program.path()).mkpath(QStringLiteral("MyLib"));
    const QString lib = program.path() + QStringLiteral("/MyLib/");
    WriteLines(lib + "DO160H_WaveformList.txt", {"WAVE2"});
    Abw(lib + "WAVE2.abw", 0.25);
    gDo160TestRev = 7;
    Connect();
    auto w = OpenDo160();
    EXPECT_EQ(w->cmbAirFrame->currentText(), QStringLiteral("MyLib"));
    EXPECT_EQ(w->Engine().LibraryFolder(), QStringLiteral("/MyLib/"));
    EXPECT_EQ(w->Engine().TestRevision(), 6);   // a library counts as the highest revision
    EXPECT_EQ(Lines(0).filter(QStringLiteral("trac:data"), Qt::CaseInsensitive).size(), 1);
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join('|'));
}

TEST_F(Do160Window, ABlockWiseDownloadOverRs232Waits600MsMoreAfterItsLastBlock)
{
    ASSERT_TRUE(link.UseSerial(1));
    Comm1().Open();
    gFirmwareRevNum = 3.0f;   // the old syntax: the block-wise transfer
    Abw(Folder("F") + "WAVE2.abw", 0.5);
    link.Source().ClearLog();
    const SentAt sent;   // when the program wrote the last piece, whenever it came in
    EXPECT_TRUE(DownloadWaveformFile(QStringLiteral("WAVE2"), Folder("F") + "WAVE2.abw", {}, {}, 600));
    const qint64 end = Clock::NowMs();
    ASSERT_FALSE(link.Source().Log().isEmpty());
    EXPECT_LE(link.Source().Log().last().timeMs, end);   // the last piece had come before the end
    // From the last piece to the end: 600 ms and the closing wait of gArbDownloadDelay.
    const qint64 lastPiece = sent.Last(QStringLiteral(","));
    ASSERT_GE(lastPiece, 0);
    EXPECT_GE(end - lastPiece, 600);
    ResetInterfaceObjects();
}

TEST_F(Do160Window, AReportMadeThroughTheWindowTypesTheInputBox)
{
    gOutputMode = ModeDc;
    gDo160TestRev = 6;   // G: the "D: Other" groups shown
    const QString reports = WordReportsWith(QStringLiteral("DO160_DDC_Template.docx"));
    auto w = OpenDo160();
    w->optTestTable[12]->setChecked(true);
    const struct {
        const char *input, *file, *typed;
    } cases[] = {{"28 V bus", "DO160_DDC-000000.docx", "28 V bus"}, {"", "DO160_DDC-000001.docx", " "}};
    for (const auto& c : cases) {
        w->txtInput->setText(QLatin1String(c.input));
        w->mnuFPrint_Click();
        const QByteArray xml = ReportBody(reports + QLatin1Char('/') + QLatin1String(c.file));
        EXPECT_EQ(BookmarkText(xml, QStringLiteral("bkInput")), QLatin1String(c.typed));
        EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk504")), QStringLiteral("Rev G, D DC 270VDC"));
        EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk102")), QStringLiteral("RTCA/DO160 Test Report"));
        // The record keeps nothing of the box.
        const TestReportData& r = w->ReportRecord();
        for (int f = 0; f < 33; ++f) EXPECT_NE(r[f], QStringLiteral("28 V bus")) << TestReportData::FieldName(f).toStdString();
    }
    // The window's error box names the writer's module.
    EXPECT_EQ(WriterErrorHead(Do160Profile()), QStringLiteral("Error in function Print_DO160_Word of module frmDO160."));
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
}

TEST_F(Do160Window, SettingsDrawsOneBlockInDcAndRefusesARecordPastTheBuffers)
{
    gAcqInterval = 10.4f;
    gFreq = 400;
    Forms::Register(QStringLiteral("frmMeasGraphSetup"), [](const Forms::Request&) {});
    for (int mode : {ModeDc, ModeAc}) {
        gOutputMode = mode;
        gFreq = 400;
        auto w = OpenDo160();
        TablesMeasPanel& m = w->Measurement();
        m.tabLoadMeas_Click(2);
        ClearMsgBoxLog();
        m.cmdDispSettings->click();
        EXPECT_EQ(m.pegoCurrent[0]->points(), mode == ModeDc ? 256 : 512) << mode;
        EXPECT_TRUE(Prompts().isEmpty());
        if (mode == ModeAc) {
            gFreq = 20;
            m.cmdDispSettings->click();
            EXPECT_EQ(Prompts(), QStringList{"Error in cmdDispSettings\r\nSample count above 4096."});
            EXPECT_EQ(m.pegoCurrent[0]->points(), 512);
        }
    }
    Forms::Clear();
}
