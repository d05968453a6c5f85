// Test runs of the 787 window on the source's list system, as the source's log shows them: the chunks of
// the step tables the 787 tables use, the order on Abort, the refusals, Single Step on a linked group, the
// step times, and the waits of the waveform block transfer at set-up.
#include "fakesource/sentat.h"
#include "common/timescale.h"
#include "avionics/tables/steptiming.h"
#include "avionics/tables/tables_waveforms.h"
#include "io/serialtransport.h"
#include "io/interfaceobjects.h"
#include "tablesrig.h"
#include "tableswindow.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

const QStringList kTitles{"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                          "Volt_C", "VSlew_C", "Wave_C", "Dwell", "Loop", "Link", "Trig", "Description"};

class B787Run : public TablesWindowRig {
protected:
    void SetUp() override
    {
        TablesWindowRig::SetUp();
        profile = &B787Profile();
        gPhaseMode = PhaseSingle;
        gOutputOn = 1;
    }
    void TearDown() override
    {
        ResetInterfaceObjects();
        TablesWindowRig::TearDown();
    }
    // A step row of 400 Hz, 115 V on every phase, "MAX" slews, with the given dwell, loop and link.
    static QStringList Row(const QString& dwell, const QString& loop = QStringLiteral("1"), const QString& link = {})
    {
        return {"400", "MAX", "115", "MAX", "", "115", "MAX", "", "115", "MAX", "", dwell, loop, link, "", "d"};
    }
    // The chunk commands the source received, one list per chunk (from "list:count" to "list:ttlt").
    QList<QStringList> ChunksOnTheWire()
    {
        QList<QStringList> chunks;
        bool in = false;
        for (const QString& l : Lines(0)) {
            if (l.startsWith(QLatin1String("list:count"))) {
                chunks << QStringList{};
                in = true;
            }
            if (in) chunks.last() << l;
            if (l.startsWith(QLatin1String("list:ttlt")) && in) in = false;
        }
        return chunks;
    }
    QStringList RunOnce(const QList<QStringList>& rows, const QStringList& titles = kTitles)
    {
        Connect();
        auto w = Open();
        LoadSteps(*w, titles, rows);
        link.Source().ClearLog();
        w->cmdStart->click();
        EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Test Completed."));
        return Lines(0);
    }
};

QString Repeat(const QString& text, int n, const QString& sep = QStringLiteral(","))
{
    return QStringList(n, text).join(sep);
}

} // namespace

TEST_F(B787Run, OneRowExampleOnTheWire)
{
    QStringList row = Row("2", "3");
    RunOnce({row});
    const QList<QStringList> chunks = ChunksOnTheWire();
    ASSERT_EQ(chunks.size(), 1);
    EXPECT_EQ(chunks[0], (QStringList{"list:count 3;:list:repeat 0", "list:freq 400.0;:list:freq:slew max",
                                      "inst:coup none;:inst:nsel 1", "list:volt 115.0000;:list:volt:slew max",
                                      "list:func sin", "list:dwell 2.0000", "list:ttlt 0"}));
    const QStringList lines = Lines(0);
    const qsizetype at = lines.indexOf(QStringLiteral("list:ttlt 0"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines.mid(at + 1, 2), (QStringList{"trig:stat?", ":init"}));
}

TEST_F(B787Run, ChunksOfTheRowsOnTheWire)
{
    const QString d = QStringLiteral("0.01");
    // Loop 1 and 4.
    {
        RunOnce({Row("0.5"), Row("1", "4")});
        const auto chunks = ChunksOnTheWire();
        ASSERT_EQ(chunks.size(), 1);
        EXPECT_EQ(chunks[0].first(), QStringLiteral("list:count 1;:list:repeat 0,3"));
        EXPECT_TRUE(chunks[0].contains(QStringLiteral("list:dwell 0.5000,1.0000")));
    }
    // Rows 1 to 5, Link 2 and Loop 5 on row 2: three chunks, the Loop cells of rows 3 and 4 ignored.
    {
        QList<QStringList> rows(5, Row(d));
        rows[1] = Row(d, "5", "2");
        rows[2] = Row(d, "7");
        rows[3] = Row(d, "9");
        RunOnce(rows);
        const auto chunks = ChunksOnTheWire();
        ASSERT_EQ(chunks.size(), 3);
        EXPECT_EQ(chunks[0].first(), QStringLiteral("list:count 1;:list:repeat 0"));
        EXPECT_EQ(chunks[1].first(), QStringLiteral("list:count 5;:list:repeat 0,0,0"));
        EXPECT_EQ(chunks[2].first(), QStringLiteral("list:count 1;:list:repeat 0"));
    }
    // 25 rows: 20 and 5; a row of Loop 150 among them alone.
    {
        QList<QStringList> rows(25, Row(d));
        RunOnce(rows);
        auto chunks = ChunksOnTheWire();
        ASSERT_EQ(chunks.size(), 2);
        EXPECT_EQ(chunks[0].first(), QStringLiteral("list:count 1;:list:repeat ") + Repeat("0", 20));
        EXPECT_EQ(chunks[1].first(), QStringLiteral("list:count 1;:list:repeat ") + Repeat("0", 5));
        rows[10] = Row("0.001", "150");
        RunOnce(rows);
        chunks = ChunksOnTheWire();
        ASSERT_EQ(chunks.size(), 3);
        EXPECT_EQ(chunks[0].first(), QStringLiteral("list:count 1;:list:repeat ") + Repeat("0", 10));
        EXPECT_EQ(chunks[1].first(), QStringLiteral("list:count 150;:list:repeat 0"));
        EXPECT_EQ(chunks[2].first(), QStringLiteral("list:count 1;:list:repeat ") + Repeat("0", 14));
    }
    // A group of 30 linked rows: one chunk of 30 points.
    {
        QList<QStringList> rows(30, Row("0.001"));
        rows[0] = Row("0.001", "2", "29");
        RunOnce(rows);
        const auto chunks = ChunksOnTheWire();
        ASSERT_EQ(chunks.size(), 1) << qPrintable(Lines(0).join(QLatin1Char('|')));
        EXPECT_EQ(chunks[0].first(), QStringLiteral("list:count 2;:list:repeat ") + Repeat("0", 30));
    }
}

TEST_F(B787Run, WaveformsTriggersPhasesAndCorrection)
{
    // 650 Hz with a 700 Hz factor of 1.02 on phase B; Sine and SINE as "sin"; Trig 1, 0, empty, 2.
    gPhaseMode = PhaseThree;
    QList<QStringList> rows(4, Row("0.01"));
    rows[0][0] = QStringLiteral("650");
    rows[0][4] = QStringLiteral("Sine");
    rows[1][4] = QStringLiteral("SINE");
    rows[2][4] = QStringLiteral("SQUARE");
    rows[0][14] = QStringLiteral("1");
    rows[1][14] = QStringLiteral("0");
    rows[3][14] = QStringLiteral("2");
    Connect();
    auto w = Open();
    w->optFuncStrobe->setChecked(true);
    gHFVoltCorr[2][1] = 1.02f;   // the 700 Hz point, phase B (after set-up, which reads the factors)
    LoadSteps(*w, kTitles + QStringList{"PhsB", "PhsC"},
              {rows[0] + QStringList{"", " "}, rows[1] + QStringList{"235.5", ""}, rows[2] + QStringList{"", ""},
               rows[3] + QStringList{"", ""}});
    link.Source().ClearLog();
    w->cmdStart->click();
    const QStringList lines = Lines(0);
    EXPECT_TRUE(lines.contains(QStringLiteral("list:ttlt 1,0,0,0"))) << qPrintable(lines.join(QLatin1Char('|')));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:func sin,sin,SQUARE,sin")));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:volt 117.3000,115.0000,115.0000,115.0000;:list:volt:slew max,max,max,max")))
        << qPrintable(lines.join(QLatin1Char('|')));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:phase 0.0,0.0,0.0,0.0")));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:phase 240.0,235.5,240.0,240.0")));
    EXPECT_TRUE(lines.contains(QStringLiteral("list:phase 120.0,120.0,120.0,120.0")));
    // Without a Trig column every trigger value is "0".
    QStringList titles = kTitles;
    titles.removeAt(14);
    QList<QStringList> plain(2, Row("0.01"));
    for (QStringList& r : plain) r.removeAt(14);
    LoadSteps(*w, titles, plain);
    link.Source().ClearLog();
    w->cmdStart->click();
    EXPECT_TRUE(Lines(0).contains(QStringLiteral("list:ttlt 0,0")));
}

TEST_F(B787Run, DcThreePhaseSendsVoltagesOnly)
{
    gOutputMode = ModeDc;
    gPhaseMode = PhaseThree;
    QList<QStringList> rows(2, Row("0.01"));
    for (QStringList& r : rows) r[2] = r[5] = r[8] = QStringLiteral("28");
    RunOnce(rows);
    const auto chunks = ChunksOnTheWire();
    ASSERT_EQ(chunks.size(), 1);
    EXPECT_EQ(chunks[0], (QStringList{"list:count 1;:list:repeat 0,0", "inst:coup none;:inst:nsel 1",
                                      "list:volt 28.0000,28.0000;:list:volt:slew max,max", "inst:nsel 2",
                                      "list:volt 28.0000,28.0000;:list:volt:slew max,max", "inst:nsel 3",
                                      "list:volt 28.0000,28.0000;:list:volt:slew max,max", "list:dwell 0.0100,0.0100",
                                      "list:ttlt 0"}));
}

TEST_F(B787Run, AbortDuringAChunkRefusalsSingleStepAndTheHvtSeries)
{
    // Abort while the chunk runs, revert unticked: at most one poll between the handler's closing command
    // and the run's own "abort".
    Connect();
    auto w = Open();
    LoadSteps(*w, kTitles, {Row("5")});
    w->chkReturnSteady->setChecked(false);
    link.Source().ClearLog();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!Lines(0).contains(QStringLiteral(":init"))) return;
        poll.stop();
        w->cmdAbort->click();
    });
    poll.start(1);
    w->cmdStart->click();
    QStringList lines = Lines(0);
    const qsizetype handler = lines.indexOf(QStringLiteral("OUTP:TTLT:MODE FSTR"));
    ASSERT_GT(handler, 0) << qPrintable(lines.join(QLatin1Char('|')));
    EXPECT_EQ(lines[handler - 1], QStringLiteral("abort"));
    const qsizetype closing = lines.indexOf(QStringLiteral("abort"), handler);
    ASSERT_GT(closing, handler);
    EXPECT_LE(lines.mid(handler + 1, closing - handler - 1).count(QStringLiteral("trig:stat?")), 1);
    EXPECT_EQ(lines.last(), QStringLiteral("OUTP:TTLT:MODE FSTR"));
    EXPECT_FALSE(lines.contains(QStringLiteral("volt:mode fix;:volt:ac 115.0")));
    EXPECT_EQ(w->lblStatus->text(), QLatin1String(kStatusUserAborted));

    // Refusals send only the closing command.
    w->ShowStepTable(GridTable::Cleared(), StepGridLook{});
    link.Source().ClearLog();
    w->cmdStart->click();
    EXPECT_EQ(Lines(0), QStringList{"OUTP:TTLT:MODE FSTR"});
    LoadSteps(*w, kTitles, {Row("0.01")});
    gOutputOn = 0;
    answers = {vbCancel};
    link.Source().ClearLog();
    w->cmdStart->click();
    EXPECT_EQ(Lines(0), QStringList{"OUTP:TTLT:MODE FSTR"});
    gOutputOn = 1;

    // Single Step on a Link row: the row after the group is selected afterwards.
    QList<QStringList> rows(6, Row("0.01"));
    rows[1][13] = QStringLiteral("2");
    LoadSteps(*w, kTitles, rows);
    w->optExecutionControl[1]->setChecked(true);
    w->SelectStepGridRow(2);
    w->cmdStart->click();
    EXPECT_EQ(w->StepGridActiveRow(), 5);

    // The "HVT" series: "Test Completed." without acquisition even with auto-acquire ticked.
    gSeries = QStringLiteral("HVT");
    w->optExecutionControl[0]->setChecked(true);
    w->chkAutoAcquire->setChecked(true);
    link.Source().ClearLog();
    w->cmdStart->click();
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Test Completed."));
    EXPECT_TRUE(Lines(0).filter(QStringLiteral("fetc"), Qt::CaseInsensitive).isEmpty());
}

TEST(B787Times, TotalsOfTheExamplesAndDurations)
{
    GridTable t;
    t.titles = {QString(), "Dwell", "Loop", "Link"};
    t.rows = {{"2", "3", ""}, {"1", "", "1"}, {"0.5", "9", "9"}, {"", "", ""}};
    EXPECT_NEAR(TotalTestTime(t, 1, 4), 7.501, 1e-6);
    t.rows = {{"1", "4", "2"}, {"2", "", ""}, {"3", "50", ""}};
    EXPECT_NEAR(TotalTestTime(t, 1, 3), 24.0, 1e-9);
    // A Link of -1 is no group: the sum ends.
    t.rows = {{"1", "2", "-1"}, {"3", "", ""}};
    EXPECT_NEAR(TotalTestTime(t, 1, 2), 5.0, 1e-9);
    EXPECT_EQ(FormatDuration(140000), QStringLiteral("001:14:53:20"));
}

// ---- The waveform block transfer at set-up.

class B787Download : public B787Run {
protected:
    void SetUp() override
    {
        B787Run::SetUp();
        QDir(program.path()).mkpath(QStringLiteral("B787_RevA"));
        gWaveNames = {};
        gWaveCount = 3;
        WriteLines(Folder() + QStringLiteral("B787A_WaveformList.txt"), {"WAVE1"});
        QStringList abw{QStringLiteral("\"x\",\" \"")};
        for (int i = 0; i < 512; ++i) abw << QStringLiteral("%1,0.25").arg(i);
        WriteLines(Folder() + QStringLiteral("WAVE1.abw"), abw);
    }
    QString Folder() const { return program.path() + QStringLiteral("/B787_RevA/"); }
    // The times (program clock, ms) of the definition and the data command, and when the transfer ended.
    struct Times {
        double start, definition, data, end;
    };
    Times Download()
    {
        Times t{};
        const SentAt sent;   // the waits as the program made them, whenever the lines came in
        t.start = double(Clock::NowMs());
        EXPECT_EQ(DownloadListedWaveforms(B787Profile(), program.path(), QStringLiteral("/B787_RevA/"), 0, {}), 1);
        t.end = double(Clock::NowMs());
        t.definition = double(sent.First(QStringLiteral("trac:def")));
        // the data's last piece (a block transfer's pieces follow its header), or its one line
        t.data = double(qMax(sent.Last(QStringLiteral(",")), sent.Last(QStringLiteral("trac:data"))));
        return t;
    }
};

TEST_F(B787Download, WaitsOfTheBlockTransferByInterface)
{
    gFirmwareRevNum = 3.0f;   // the old syntax: the block transfer
    // Timed at twice real time, not twenty times: what a loaded machine holds the program back between two
    // commands stays that long beside the bound, where a faster clock would count it many times over.
    Clock::SetSpeed(2);
    // RS-232: 500 ms, the definition, 2 s and 2 s, the data, 600 ms.
    ASSERT_TRUE(link.UseSerial(1));
    Comm1().Open();
    link.Source().ClearLog();
    Times t = Download();
    const QStringList lines = Lines(0);
    EXPECT_EQ(lines.filter(QStringLiteral("trac:def")), QStringList{"trac:def WAVE1"});
    const QStringList data = lines.filter(QStringLiteral("trac:data"));
    ASSERT_EQ(data.size(), 1);
    EXPECT_TRUE(data[0].startsWith(QStringLiteral("trac:data WAVE1,0.25,")));
    EXPECT_EQ(data[0].count(QLatin1Char(',')), 1024);
    const QStringList values = data[0].split(QLatin1Char(','));   // a 512-line file: the rest zeros
    EXPECT_EQ(values.value(512), QStringLiteral("0.25"));
    EXPECT_EQ(values.value(513), QStringLiteral("0.0"));
    EXPECT_EQ(values.value(1024), QStringLiteral("0.0"));   // a 512-line file: the rest zeros
    EXPECT_GE(t.definition - t.start, 500);
    EXPECT_GE(t.data - t.definition, 4000);
    EXPECT_GE(t.end - t.data, 600 - 50);
    EXPECT_LT(t.end - t.data, 600 + ScaledMs(400));

    // LAN and NI GPIB: the definition, 2 s, the data, no wait after.
    for (int iface : {0, 1}) {
        ResetInterfaceObjects();
        if (iface == 0) ASSERT_TRUE(link.UseLan());
        else link.UseNiGpib(1);
        gFirmwareRevNum = 3.0f;
        link.Source().ClearLog();
        t = Download();
        // The long data line may still be on its way through the socket on a busy machine.
        EXPECT_TRUE(link.Source().WaitForLine(QStringLiteral("trac:data"), 1, ScaledMs(3000))) << iface;
        EXPECT_EQ(Lines(0).filter(QStringLiteral("trac:def")), QStringList{"trac:def WAVE1"});
        EXPECT_EQ(Lines(0).filter(QStringLiteral("trac:data")).size(), 1);
        EXPECT_LT(t.definition - t.start, std::min(ScaledMs(400), 499)) << iface;   // not the 500 ms wait
        EXPECT_GE(t.data - t.definition, 2000) << iface;
        EXPECT_LT(t.end - t.data, std::min(ScaledMs(400), 599)) << iface;   // not the 600 ms wait
    }
}

TEST_F(B787Download, FullMemoryStopsBeforeTheDataAndTheNewSyntaxUsesOneCommand)
{
    link.UseNiGpib(1);
    gFirmwareRevNum = 3.0f;
    FakeFaults faults;
    faults.errorAfter = QStringLiteral("trac:def WAVE1");
    faults.errorCode = -254;
    faults.errorText = QStringLiteral("Waveform memory full");
    link.Source().SetFaults(faults);
    link.Source().ClearLog();
    EXPECT_EQ(DownloadListedWaveforms(B787Profile(), program.path(), QStringLiteral("/B787_RevA/"), 0, {}), 0);
    EXPECT_TRUE(Lines(0).filter(QStringLiteral("trac:data")).isEmpty());
    ASSERT_FALSE(Prompts().isEmpty());
    EXPECT_TRUE(Prompts().last().startsWith(QStringLiteral("AC Source waveform memory is full. Please\r\n"
                                                           "free up custom waveform registers.\r\n")));

    link.Source().SetFaults({});
    gFirmwareRevNum = 4.4f;
    link.Source().ClearLog();
    EXPECT_EQ(DownloadListedWaveforms(B787Profile(), program.path(), QStringLiteral("/B787_RevA/"), 0, {}), 1);
    EXPECT_EQ(Lines(0).filter(QStringLiteral("trac:data")).size(), 1);
}
