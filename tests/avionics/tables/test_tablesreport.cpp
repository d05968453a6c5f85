// The test-table window's document report: the record, the ordered list the builder yields for small
// snapshots, and the writer on the generated templates.
#include "avionics/tables/tables_report.h"
#include "io/programreset.h"
#include "common/dialoganswers.h"
#include "common/readablereport.h"
#include "common/reportcheck.h"
#include "reportitems.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/documents/docx.h"
#include "platform/documents/docxtemplate.h"
#include "platform/events/clock.h"
#include "platform/widgets/graph.h"
#include "platform/system/platformerror.h"
#include "platform/events/msgbox.h"
#include "tablesrig.h"

#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <QFile>
#include <QRegularExpression>

namespace {

// The values are passed on as power group numbers, so their order matters. Snapshot also relies on
// the DC groups standing last, since it picks DC mode for LDC and above.
enum { SAC, TAC, SVF, TVF, SXF, LDC, HDC };
// A fixed print time keeps the expected texts constant; it has to appear as 03-04-2026 05:06:07,
// month first.
const QDateTime kPrinted(QDate(2026, 3, 4), QTime(5, 6, 7));

QImage Picture(QRgb colour)
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A measurement panel whose texts name themselves ("v0" the voltage of phase A ...).
MeasPanel Block(const QString& tag)
{
    // The current distortion limit is left empty here, which is why the summary test expects "no
    // limit" at Bk2m90 while a verdict text is still present.
    MeasPanel m;
    m.freqMeas = tag + "f";
    for (int p = 0; p < 3; ++p) {
        const QString n = QString::number(p);
        m.voltRms[p] = tag + "v" + n;
        m.currRms[p] = tag + "i" + n;
        m.powerLev[p] = tag + "p" + n;
        m.inrush[p] = tag + "pk" + n;
        m.powerFactor[p] = tag + "pf" + n;
        m.currDistortion[p] = tag + "cd" + n;
        m.voltDistortion[p] = tag + "vd" + n;
    }
    m.vaTotal = tag + "va";
    // The fourth entry lies behind those of the three phases and holds a value of the whole block,
    // so it is set outside the loop.
    m.powerLev[3] = tag + "ub";
    m.pfLeadLimit = tag + "lead";
    m.pfLagLimit = tag + "lag";
    m.pfResult = tag + "pfr";
    m.cDistResult = tag + "cdr";
    return m;
}

// The titles gain an empty entry for column 0 while the rows do not, so titles[c] belongs to
// rows[r][c - 1]. With the titles Test and No, the cell "101" is column 2 and ends up at Ts0102.
GridTable ReportTable(const QStringList& titles, const QList<QStringList>& rows)
{
    GridTable t;
    t.titles = QStringList{QString()} + titles;
    t.rows = rows;
    return t;
}

// A small snapshot of group `group` with data at every list index of `measured`.
ReportSnapshot Snapshot(int group, int phaseMode, const QList<int>& measured)
{
    ReportSnapshot s;
    TestReportData& r = s.record;
    r.Header1 = "Head one";
    r.Header2 = "Head two";
    r.Title = "Mil-Std 704 Test Report";
    r.TestResult = "Test completed";
    r.TestFile = "/lib/MS704_RevF/SAC101.ini";
    r.TestType = "AC Frequency and Voltage test";
    r.NominalVoltage = "115";
    r.NominalFrequency = "400";
    r.TestedBy = "Ann";
    r.EUT = "Box";
    r.StartTime = "start";
    r.EndTime = "end";
    s.powerGroup = s.loadedGroup = group;
    s.testRevision = 5;
    // The mode follows from the group, so a test that asks for a DC group needs no mode of its
    // own.
    s.outputMode = group >= LDC ? ModeDc : ModeAc;
    s.phaseMode = phaseMode;
    // The run was made in simulation with this model chosen.
    gModelName = "KQ-3000";
    gSerialNumber = "SN7";
    // The model name and serial number are globals, so they are set before the record takes its
    // source. The serial number is a real looking one, yet the report is expected to say
    // Simulation.
    r.Source.TakeAtRunStart();
    s.appTitle = "KQ GUI";
    s.appVersion = "5.2.1";
    s.airFrameItem = "MS704_RevF";
    s.testLabel = "SAC101\tLoad";
    s.observations = "Fine";
    s.printed = kPrinted;
    s.testTable = ReportTable({"Test", "No"}, {{"SAC", "101"}});
    s.stepTable = ReportTable({"Freq", "Volt_A", "Dwell", "Description"}, {{"400", "115", "1", "Nominal"}});
    // The blocks are keyed by the index in the frequency list, and the tag repeats that index:
    // "f12.v1" is the voltage of phase B from entry 12. A text in the report thus tells which
    // block and phase it came from.
    for (int i : measured) s.blocks.insert(i, Block(QStringLiteral("f%1.").arg(i)));
    // This is true as soon as one block exists, whichever frequency is selected; tests about a
    // selected frequency without data set the flag themselves.
    s.selectedHasData = !measured.isEmpty();
    for (int p = 0; p < 3; ++p) {
        s.waveformGraphs[p] = Picture(qRgb(p, 0, 0));
        s.spectrumGraphs[p] = Picture(qRgb(0, p, 0));
        s.harmonicTables[p].headers = {"Freq", "Amps", "Pct", "Limit", "Verdict"};
        // The limit column is empty in both rows, and the second row has nothing after "BWL".
        // These are the two cases in which the report leaves harmonic cells out.
        s.harmonicTables[p].cells = {{"400", "1.0", "100", "", "Pass"}, {"800", "BWL", "", "", ""}};
    }
    return s;
}

// The fixture gives each test fresh program globals, a temporary program folder with a Reports
// folder, and scripted answers to message boxes. A test installs a template, calls Print with a
// snapshot and reads the written document back through DocumentXml. The status texts of a print
// collect in one list across prints until a test clears it.
class TablesReportTest : public ::testing::Test, protected DialogAnswers {
protected:
    const TableProfile& profile = Ms704Profile();
    TempDir program;
    QStringList status;

    void SetUp() override
    {
        // The reset has to come before the settings below, which it could otherwise undo.
        ResetProgramState();
        gAppTitle = "KQ GUI";
        gReportFormat = ReportWord;
        // Automatic names count up from 000000, so the tests can predict the file of the first and
        // the second print.
        gFileNamePrompt = NameAutomatic;
        // With no report folder set, the documents land in the Reports folder below the program
        // folder, next to the templates.
        gReportFolder.clear();
        ClearMsgBoxLog();
        verdict.reset();
        AnswerDialogs();
        // Templates are copied into this folder and reports written there, so it must exist before
        // a test body starts.
        QDir().mkpath(program.file("Reports"));
    }
    void TearDown() override
    {
        // The globals are put back after the test as well, so tests that do not use this fixture
        // do not inherit its report settings.
        StopAnsweringDialogs();
        ResetProgramState();
    }
    // The generated template of a group copied into the test's program folder.
    QString InstallTemplate(const QString& code)
    {
        // The code is that of the power group, so the name must match the group of the snapshot
        // printed later: "SAC" gives MS704_SAC_Template.docx.
        const QString name = "MS704_" + code + "_Template.docx";
        const QString to = program.file("Reports/" + name);
        // A failed copy, for instance onto an existing file, marks the test as failed but lets it
        // run on; the file name in the message tells which template was missing.
        EXPECT_TRUE(QFile::copy(QDir(ProgramFolder()).filePath("Reports/" + name), to)) << qPrintable(name);
        return to;
    }
    // The snapshot is handed over through a callback, so the writer decides whether and when to
    // take it. The group is passed separately and comes from the same snapshot here, so the two
    // agree.
    QString Print(const ReportSnapshot& s)
    {
        return PrintTableReport(profile, s.powerGroup, program.path(), [&] { return s; },
                                [this](const QString& t) { status << t; });
    }
    QByteArray DocumentXml(const QString& path)
    {
        // The package is checked on every read, so a test that looks at a single bookmark also
        // fails on a document that is not well formed.
        DocxDocument doc;
        doc.open(path);
        ExpectValidPackage(doc);
        return doc.partData("word/document.xml");
    }
};

} // namespace

TEST_F(TablesReportTest, RecordByOutputMode)
{
    gReportHeader = {"H1", "H2"};
    // The AC voltage and the DC offset differ so that the record shows which one was taken: 115.5
    // in AC mode, 28 in DC mode.
    gPhase[0].Voltage = 115.5f;
    gPhase[0].DcOffset = 28;
    gFreq = 400;
    // The order is that of the fields compared below: unit, tester, comment, site, temperature,
    // humidity and pressure.
    const ReportUserData user{"Box", "Ann", "Note", "Lab", "21", "40 %", "1 bar"};
    const struct {
        int mode;
        const char* type;
        const char* volts;
        const char* hertz;
    } cases[] = {
        {ModeAc, "AC Frequency and Voltage test", "115.5", "400"},
        {ModeDc, "DC Voltage test", "28", "0"},
        {ModeAcDc, "Unknown", "115.5", "400"},   // nominal values as in AC, not "0"
    };
    for (const auto& c : cases) {
        TestReportData r;
        // The empty fourth argument means there is no step file of the operator's own, so the
        // record names the library test file, with its full path.
        FillReportRecord(r, profile, c.mode, {}, "/lib/rev/SAC101.ini", user, kPrinted);
        EXPECT_EQ(r.TestType, QLatin1String(c.type));
        EXPECT_EQ(r.NominalVoltage, QLatin1String(c.volts));
        EXPECT_EQ(r.NominalFrequency, QLatin1String(c.hertz));
        EXPECT_EQ(r.Title, QStringLiteral("Mil-Std 704 Test Report"));
        EXPECT_EQ(r.TestResult, QStringLiteral("Test completed"));
        EXPECT_EQ(r.Header1 + r.Header2, QStringLiteral("H1H2"));
        EXPECT_EQ(r.TestFile, QStringLiteral("/lib/rev/SAC101.ini"));
        EXPECT_EQ(QStringList({r.EUT, r.TestedBy, r.Comment, r.TestSite, r.Temperature, r.Humidity, r.Pressure}),
                  QStringList({"Box", "Ann", "Note", "Lab", "21", "40 %", "1 bar"}));
        // Only the year and the clock time are checked, which leaves the order of day and month
        // and the separators open.
        EXPECT_TRUE(r.StartTime.contains(QStringLiteral("2026"))) << qPrintable(r.StartTime);
        EXPECT_TRUE(r.StartTime.contains(QStringLiteral("05:06:07"))) << qPrintable(r.StartTime);
    }
    TestReportData r;
    // With a step file of the operator's own, that file takes precedence over the library file and
    // is named without its folder.
    FillReportRecord(r, profile, ModeAc, "/home/op/my steps.ini", "/lib/rev/SAC101.ini", user, kPrinted);
    EXPECT_EQ(r.TestFile, QStringLiteral("my steps.ini"));
}

TEST_F(TablesReportTest, SummaryOfASingleGroupInThreePhaseMode)
{
    ReportSnapshot s = Snapshot(SAC, PhaseThree, {2});
    // Two fields are emptied to see their substitutes: a missing result reads "User Abort" at
    // Bk107, and a missing unit leaves a single blank at Bk108.
    s.record.EUT.clear();
    s.record.TestResult.clear();
    const QList<ReportItem> items = BuildTableReport(profile, s);
    // The three items indexed next must exist, or the test would read past the end of the list.
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0].text, QStringLiteral("Print processing: Initializing the Word document (.docx)."));
    EXPECT_EQ(items[1].kind, ReportItem::Kind::Header);
    // The two header lines become one item joined by a line break, not two items.
    EXPECT_EQ(items[1].text, QStringLiteral("Head one\r\nHead two"));
    EXPECT_EQ(items[2].kind, ReportItem::Kind::Footer);
    EXPECT_EQ(items[2].text, QStringLiteral("Printed:\t03-04-2026 05:06:07\t"));
    // The list is in writing order. The nominal values gain a decimal and a unit, "115" becoming
    // "115.0 V AC", and empty texts become one blank. The path has a zero-width space after each
    // slash, so a long path can wrap there without showing extra characters.
    const QList<QPair<QString, QString>> summary = {
        {"Bk102", "Mil-Std 704 Test Report"}, {"Bk300", "03-04-2026 05:06:07"}, {"Bk301", "KQ GUI ,version: 5.2.1"},
        {"Bk302", "Model = KQ-3000, Serial no.= Simulation"}, {"Bk107", "User Abort"}, {"Bk112", "start"}, {"Bk113", "end"},
        {"Bk103", "/\u200Blib/\u200BMS704_RevF/\u200BSAC101.ini"}, {"Bk104", "AC Frequency and Voltage test"}, {"Bk109", "Ann"},
        {"Bk108", " "}, {"Bk110", " "}, {"Bk500", " "}, {"Bk501", " "}, {"Bk502", " "}, {"Bk503", " "},
        {"Bk105", "115.0 V AC"}, {"Bk106", "400.0 Hz"}, {"Bk114", "Three phase mode"}, {"Bk504", "Rev F, SAC"},
        {"Bk511", "MS704_RevF"}, {"Bk512", "SAC101\tLoad"}, {"Bk513", "SAC101.ini"},
    };
    const QList<ReportItem> texts = Texts(items);
    // The summary texts come first, so they can be compared index by index; measurement and table
    // texts follow them in the list.
    ASSERT_GE(texts.size(), summary.size());
    for (int i = 0; i < summary.size(); ++i) {
        EXPECT_EQ(texts[i].bookmark, summary[i].first) << i;
        EXPECT_EQ(texts[i].text, summary[i].second) << qPrintable(summary[i].first);
    }
    // The status lines are items of the same list, so their order shows the order of the sections:
    // summary, test sequence, measurements, graphs and then harmonics. A single harmonic line
    // appears because this group reports phase A alone, even in three phase mode.
    EXPECT_EQ(Statuses(items),
              (QStringList{"Print processing: Initializing the Word document (.docx).", "Print processing: Summary Information.",
                           "Print processing: Mil-Std 704 Test Power Group SAC", "Print processing: Test Sequence data...",
                           "Print processing: EUT Measurement data @ 400_Hz",
                           "Print processing: Waveform and current spectrum graphs.",
                           "Print processing: Harmonic Current Table for Phase A"}));
    const QStringList names = Bookmarks(items);
    // The digits are the row and the column, two each: Ts0102 is the first row's second column.
    EXPECT_EQ(Starting(names, "Ts"), (QStringList{"Ts0101", "Ts0102"}));
    // Phase A only, in the order of the value codes, then the block values.
    EXPECT_EQ(Starting(names, "Bk2m"), (QStringList{"Bk2m10", "Bk2m20", "Bk2m30", "Bk2m40", "Bk2m60", "Bk2m70", "Bk2m80",
                                                    "Bk2m110", "Bk2m50", "Bk2m52", "Bk2m100", "Bk2m101", "Bk2m102",
                                                    "Bk2m90", "Bk2m92"}));
    // In the per-phase values the last digit is the phase, so Bk2m20 is the voltage of phase A and
    // Bk2m21 would be phase B. The prefix "f2." proves that block 2 was filled from list entry 2.
    EXPECT_EQ(TextAt(items, "Bk2m20"), QStringLiteral("f2.v0"));
    EXPECT_EQ(TextAt(items, "Bk2m90"), QStringLiteral("no limit"));
    // The pictures are named by kind and phase; with phase A alone there is one waveform and one
    // spectrum.
    EXPECT_EQ(Starting(names, "Gbk"), (QStringList{"Gbkvi0", "Gbkch0"}));
    // The fixed-frequency groups leave out the frequency column, and a column with nothing in it (no limits
    // loaded) leaves too; "BWL" ends its row.
    EXPECT_EQ(Starting(names, "Bk4h"), (QStringList{"Bk4h12p0", "Bk4h13p0", "Bk4h15p0", "Bk4h22p0"}));
    // The digits after the h are row and column, and the one after the p is the phase. Row 2
    // therefore stops at column 2, where the short row ends.
    EXPECT_EQ(TextAt(items, "Bk4h22p0"), QStringLiteral("BWL"));
    // The observations close the report, after the graphs and harmonic tables.
    EXPECT_EQ(names.last(), QStringLiteral("Bk510"));
    EXPECT_EQ(items.last().text, QStringLiteral("Fine"));
}

TEST_F(TablesReportTest, StepTableBookmarkMap)
{
    // Columns: 1..14 (as far as the table goes), the last visible column moved by the missing phase
    // columns of a three-phase group and one back for "Trig"; a single-phase group moves it only for "Trig".
    QStringList titles;
    // The titles count from 1, as the columns do, because ReportTable puts the empty column 0 in
    // front of them.
    for (int c = 1; c <= 16; ++c) titles << QStringLiteral("C%1").arg(c);
    QStringList withTrig = titles;
    withTrig[14] = "Trig";   // column 15
    QStringList withPhases = titles;
    withPhases[14] = "PhsB";
    withPhases[15] = "PhsC";
    // The two phase columns take the places of C15 and C16, and two more columns bring the table
    // to 18, so the last column needs no move.
    withPhases << "C17" << "C18";
    const struct {
        int group;
        QStringList titles;
        int trig;
        int lastAt;   // bookmark column of the last visible column
        QStringList extra;   // bookmarks after the 14 columns, before the last visible one
    } cases[] = {
        {TVF, withTrig, 15, 16 + 2 - 1, {}},   // 16 visible columns
        {TVF, titles, 0, 16 + 2, {}},
        {TAC, withPhases, 0, 18, {"S0115", "S0116"}},
        {SAC, titles, 0, 16, {}},
        {SAC, withTrig, 15, 15, {}},
    };
    for (const auto& c : cases) {
        ReportSnapshot s = Snapshot(c.group, PhaseThree, {});
        QStringList row;
        // The cells carry their own column number, so the text at a bookmark tells which column
        // was really typed there.
        for (int i = 1; i <= c.titles.size(); ++i) row << QStringLiteral("r%1").arg(i);
        row << "Description";
        s.stepTable = ReportTable(c.titles + QStringList{"Description"}, {row});
        s.trigColumn = c.trig;
        const QStringList names = Starting(Bookmarks(BuildTableReport(profile, s)), "S0");
        QStringList expected;
        // The first 14 columns go one to one to S0101 up to S0114 in all the cases; differences
        // between the groups start after them.
        for (int col = 1; col <= 14; ++col) expected << QStringLiteral("S01%1").arg(col, 2, 10, QLatin1Char('0'));
        expected << c.extra << QStringLiteral("S01%1").arg(c.lastAt, 2, 10, QLatin1Char('0'));
        // The step's description follows in the next column.
        expected << QStringLiteral("S01%1").arg(c.lastAt + 1, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(names, expected) << c.group << " " << c.lastAt;
        const QList<ReportItem> items = BuildTableReport(profile, s);
        // The last visible column must arrive at the moved bookmark with its own text: in the
        // first case S0117 holds "r16", not "r17".
        EXPECT_EQ(TextAt(items, expected[expected.size() - 2]), QStringLiteral("r%1").arg(c.titles.size())) << c.group;
        EXPECT_EQ(TextAt(items, expected.last()), QStringLiteral("Description")) << c.group;
    }
    // A narrow table: nothing is typed past its last column.
    ReportSnapshot s = Snapshot(SAC, PhaseSingle, {});
    const QList<ReportItem> items = BuildTableReport(profile, s);
    // The table of Snapshot has three columns before its description, so S0103 holds the dwell
    // time of 1.
    EXPECT_EQ(TextAt(items, "S0103"), QStringLiteral("1"));
    // TextAt answers with this text when the list has no item for the bookmark, which differs from
    // an item that is empty.
    EXPECT_EQ(TextAt(items, "S0114"), QStringLiteral("<none>"));
}

TEST_F(TablesReportTest, VariableFrequencyBlocksOnlyWhereDataWereRead)
{
    // 400 Hz only: one block at slot 2; three phases.
    ReportSnapshot s = Snapshot(TVF, PhaseThree, {2});
    QStringList names = Bookmarks(BuildTableReport(profile, s));
    for (const char* slot : {"Bk4m", "Bk3m", "Bk1m", "Bk0m"}) EXPECT_TRUE(Starting(names, slot).isEmpty()) << slot;
    // One frequency, seven values for each of three phases and seven values of the block as a
    // whole make 29 bookmarks.
    EXPECT_EQ(Starting(names, "Bk2m").size(), 1 + 7 * 3 + 7);
    // The code 110 plus phase index 2 gives 112, the voltage distortion of phase C.
    EXPECT_EQ(TextAt(BuildTableReport(profile, s), "Bk2m112"), QStringLiteral("f2.vd2"));
    EXPECT_EQ(Starting(names, "Gbk"), (QStringList{"Gbkvi0", "Gbkch0", "Gbkvi1", "Gbkch1", "Gbkvi2", "Gbkch2"}));
    // The variable-frequency groups write the frequency column too, phase by phase.
    EXPECT_EQ(Starting(names, "Bk4h1").first(), QStringLiteral("Bk4h11p0"));
    // Column 1 is the frequency, which the fixed-frequency groups leave out. Row 2 gives two items
    // per phase, as it ends at "BWL".
    EXPECT_EQ(Starting(names, "Bk4h2"), (QStringList{"Bk4h21p0", "Bk4h22p0", "Bk4h21p1", "Bk4h22p1", "Bk4h21p2", "Bk4h22p2"}));

    // All frequencies but 600 Hz (its file could not be read): blocks 4, 2 and 1 in writing order.
    s = Snapshot(TVF, PhaseThree, {12, 2, 1});
    const QList<ReportItem> items = BuildTableReport(profile, s);
    names = Bookmarks(items);
    // List entry 7, which would feed block 3, is not in the snapshot, so no bookmark of that block
    // is written.
    EXPECT_TRUE(Starting(names, "Bk3m").isEmpty());
    QStringList order;
    // The bookmark ending in m10 holds the measured frequency and occurs once per block, so it
    // serves as the marker of the block order.
    for (const QString& n : names)
        if (n.endsWith("m10") && n.startsWith("Bk")) order << n;
    EXPECT_EQ(order, (QStringList{"Bk4m10", "Bk2m10", "Bk1m10"}));
    // The list entries map to fixed blocks, and the tags prove it: entry 12 fills block 4 and
    // entry 1 fills block 1.
    EXPECT_EQ(TextAt(items, "Bk4m10"), QStringLiteral("f12.f"));
    EXPECT_EQ(TextAt(items, "Bk1m32"), QStringLiteral("f1.i2"));
    EXPECT_TRUE(Statuses(items).contains("Print processing: EUT Measurement data @ 800_Hz"));

    // The selected frequency without data: no graphs and no harmonic tables.
    s.selectedHasData = false;
    // The flag concerns the graphs and harmonic tables of the selected frequency alone, so the
    // blocks of the other frequencies have to stay.
    names = Bookmarks(BuildTableReport(profile, s));
    EXPECT_TRUE(Starting(names, "Gbk").isEmpty());
    EXPECT_TRUE(Starting(names, "Bk4h").isEmpty());
    EXPECT_FALSE(Starting(names, "Bk4m").isEmpty());
}

// A pass that captured nothing (no waveform option) and judged nothing it lacked: no verdict beside an
// empty value, the rows of values not measured leave the section, and the graphs and harmonic tables,
// of which the pass has none, give way to one line under the first heading.
TEST_F(TablesReportTest, WhatThePassDidNotMeasureIsSaidOnce)
{
    const QString templ = InstallTemplate("TAC");
    ReportSnapshot s = Snapshot(TAC, PhaseThree, {2});
    // The selected entry matters here because the line that replaces the graphs names its
    // frequency, 400 Hz for entry 2.
    s.selectedIndex = 2;
    MeasPanel& m = s.blocks[2];
    // Both distortions are emptied for the three phases, so no phase has a value to keep the rows
    // in the section.
    m.currDistortion = m.voltDistortion = {};
    m.cDistLimit = "12.0";
    m.cDistResult = "Pass";   // judged from nothing by an older pass
    m.pfResult = "Pass";
    // One missing phase is enough to void the verdict on the power factor, while the other two
    // phases still have their values.
    m.powerFactor[1].clear();
    for (int p = 0; p < 3; ++p) {
        // A null image stands for a graph that was not captured.
        s.waveformGraphs[p] = s.spectrumGraphs[p] = QImage();
        s.harmonicTables[p] = SpectrumTable{};
        s.harmonicTables[p].headers = {"Freq", "Amps", "Pct", "Limit", "Verdict"};
        // Rows that hold nothing but a limit do not count as a measurement, so these tables have
        // to disappear although they are not empty.
        s.harmonicTables[p].cells = {{"", "", "", "5.00", ""}, {"", "", "", "3.00", ""}};   // the limits alone
    }
    const QList<ReportItem> items = BuildTableReport(profile, s);
    // The verdict "Pass" set above must not survive without a value to judge; the limit itself is
    // still printed at Bk2m90.
    EXPECT_EQ(TextAt(items, "Bk2m92"), QStringLiteral("Not measured"));
    EXPECT_EQ(TextAt(items, "Bk2m102"), QStringLiteral("Not measured"));   // phase B's power factor missing
    EXPECT_EQ(TextAt(items, "Bk2m90"), QStringLiteral("12.0"));
    // The codes 80 and 110 are the current and the voltage distortion; no item may be left for
    // them, not even an empty one.
    for (const char* gone : {"Bk2m80", "Bk2m81", "Bk2m110"}) EXPECT_EQ(TextAt(items, gone), QStringLiteral("<none>")) << gone;
    EXPECT_TRUE(Starting(Bookmarks(items), "Gbk").isEmpty());
    EXPECT_TRUE(Starting(Bookmarks(items), "Bk4h").isEmpty());

    EXPECT_EQ(Print(s), QStringLiteral("Report written to ") + QDir::toNativeSeparators(program.file("Reports/MS704_TAC-000000.docx")));
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(MsgBoxLog().front().prompt);
    const QByteArray xml = DocumentXml(program.file("Reports/MS704_TAC-000000.docx"));
    // From here on the written document is checked, not the list: the writer has to remove the
    // rows and headings that the list marks as gone.
    const QString text = PartText(xml);
    EXPECT_TRUE(text.contains(QStringLiteral("Waveforms\nNot measured: no waveform or harmonic current was captured at 400 Hz.\n"
                                             "Observations\n")))
        << qPrintable(text.right(400));
    // The line replaces several sections at once, so it must not be repeated under the spectra or
    // the harmonic tables.
    EXPECT_EQ(text.count(QStringLiteral("Not measured:")), 1);
    EXPECT_EQ(xml.count("<w:drawing"), 0);
    for (const char* gone : {"Current distortion (%)", "Voltage distortion (%)", "Current spectra", "Harmonic currents", "Phase A:"})
        EXPECT_FALSE(text.contains(QLatin1String(gone))) << gone;
    EXPECT_EQ(BookmarkText(xml, "Bk2m92"), QStringLiteral("Not measured"));
    EXPECT_EQ(BookmarkText(xml, "Bk2m80"), QStringLiteral("<no bookmark>"));   // its row left the section

    // Waveforms captured, phase B's harmonic reply empty: its spectrum and table give way to one line,
    // the other phases keep theirs, with the harmonic order.
    for (int p = 0; p < 3; ++p) {
        s.waveformGraphs[p] = Picture(qRgb(p, 0, 0));
        if (p != 1) s.spectrumGraphs[p] = Picture(qRgb(0, p, 0));
        s.harmonicTables[p].cells = {{"400", "1.0", "100", "5.00", "Pass"}, {"800", "BWL", "", "3.00", ""}};
    }
    // The loop has given the three phases data again, and phase B loses its table here; its
    // spectrum picture was skipped in the loop and is still null.
    s.harmonicTables[1] = SpectrumTable{};
    // The first document stays, so the second print counts on to 000001.
    EXPECT_EQ(Print(s), QStringLiteral("Report written to ") + QDir::toNativeSeparators(program.file("Reports/MS704_TAC-000001.docx")));
    const QByteArray partly = DocumentXml(program.file("Reports/MS704_TAC-000001.docx"));
    const QString partlyText = PartText(partly);
    EXPECT_EQ(partlyText.count(QStringLiteral("Not measured: no harmonic current was measured for phase B at 400 Hz.\n")), 1);
    // Three waveforms and the spectra of phases A and C make five pictures.
    EXPECT_EQ(partly.count("<w:drawing"), 5);
    EXPECT_FALSE(partlyText.contains(QStringLiteral("Harmonic currents, phase B")));
    // Column 0 of the harmonic table is the order, which the snapshot does not contain: 400 Hz is
    // order 1 and 800 Hz is order 2.
    EXPECT_EQ(BookmarkText(partly, "Bk4h10p0"), QStringLiteral("1"));    // the order
    EXPECT_EQ(BookmarkText(partly, "Bk4h20p2"), QStringLiteral("2"));
    EXPECT_EQ(BookmarkText(partly, "Bk4h12p2"), QStringLiteral("1.0"));
    ExpectTablesHeadedAndFilled(program.file("Reports/MS704_TAC-000001.docx"));
}

// The sections of the frequencies without a measurement give way to one line that names them, under the
// first one's heading.
TEST_F(TablesReportTest, FrequenciesNotMeasuredAreNamedOnce)
{
    InstallTemplate("TVF");
    // Entry 7 is the 600 Hz measurement, so three of the four frequencies of this group are
    // missing.
    ReportSnapshot s = Snapshot(TVF, PhaseThree, {7});
    s.selectedIndex = 7;
    const QList<ReportItem> items = BuildTableReport(profile, s);
    QList<ReportTableLayout> parts;
    // An item of the table kind can remove a whole section; the anchor ending in m10 picks out the
    // measurement sections from other tables.
    for (const ReportItem& i : items)
        if (i.kind == ReportItem::Kind::Table && i.table->wholePart && i.table->anchor.endsWith(QLatin1String("m10"))) parts << *i.table;
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].anchor, QStringLiteral("Bk4m10"));
    // The frequencies stand in writing order, 800 Hz first, and the first missing section carries
    // the line for all three.
    EXPECT_EQ(parts[0].replaceWith, QStringLiteral("Not measured at 800 Hz, 400 Hz and 360 Hz."));
    EXPECT_EQ(parts[0].heading, QStringLiteral("EUT measurements"));
    // The other two sections are removed with no text in their place, or the line would appear
    // again.
    EXPECT_TRUE(parts[1].replaceWith.isEmpty());
    EXPECT_TRUE(parts[2].replaceWith.isEmpty());
    Print(s);
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(MsgBoxLog().front().prompt);
    const QString text = PartText(DocumentXml(program.file("Reports/MS704_TVF-000000.docx")));
    // The heading above the common line drops its frequency, since the line covers three of them,
    // while the measured 600 Hz section keeps its full heading.
    EXPECT_TRUE(text.contains(QStringLiteral("\nEUT measurements\nNot measured at 800 Hz, 400 Hz and 360 Hz.\nEUT measurements at 600 Hz\n")))
        << qPrintable(text);
    for (const char* gone : {"EUT measurements at 800 Hz", "EUT measurements at 400 Hz", "EUT measurements at 360 Hz"})
        EXPECT_FALSE(text.contains(QLatin1String(gone))) << gone;
}

// A frequency whose pass the source refused is not measured, and its line says the source refused it, with
// the source's text; the frequencies that were simply not measured keep their own line.
TEST_F(TablesReportTest, AFrequencyTheSourceRefusedIsNamedWithTheRefusal)
{
    InstallTemplate("TVF");
    ReportSnapshot s = Snapshot(TVF, PhaseThree, {7});
    s.selectedIndex = 7;
    // The refusals are keyed by the same list entries as the blocks: 12 is 800 Hz and 2 is 400 Hz.
    s.refusedBlocks.insert(12, QStringLiteral("-222,\"Data out of range\""));
    // The source's reply may hold several errors, one per line. Its first error is the same as
    // that of 800 Hz, so the combined line must name it once.
    s.refusedBlocks.insert(2, QStringLiteral("-222,\"Data out of range\"\r\n-221,\"Settings conflict\""));
    // The two refused frequencies share one line, with the differing errors joined by a semicolon
    // in the order they were met.
    const QString refused = QStringLiteral(
        "Not measured at 800 Hz and 400 Hz: the source refused the measurement (-222,\"Data out of range\"; -221,\"Settings conflict\").");
    QStringList lines;
    for (const ReportItem& i : BuildTableReport(profile, s))
        if (i.kind == ReportItem::Kind::Table && i.table->wholePart && i.table->anchor.endsWith(QLatin1String("m10")))
            lines << i.table->anchor + QLatin1Char(' ') + i.table->replaceWith;
    // The 400 Hz section is already covered by the line at 800 Hz, so its replacement is empty;
    // 360 Hz has no refusal and gets the plain line.
    EXPECT_EQ(lines, (QStringList{"Bk4m10 " + refused, "Bk2m10 ", "Bk1m10 Not measured at 360 Hz."}));
    Print(s);
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(MsgBoxLog().front().prompt);
    const QString text = PartText(DocumentXml(program.file("Reports/MS704_TVF-000000.docx")));
    // The quotation marks in the error texts are markup characters in some places, so the line is
    // compared as read back from the document.
    EXPECT_EQ(text.count(refused), 1) << qPrintable(text);
    EXPECT_EQ(text.count(QStringLiteral("Not measured at 360 Hz.")), 1) << qPrintable(text);
    // As a reader sees it: the line whole on its page (where the word processor breaks it after the minus
    // of an error code, as it does in an Arial-metric font, the code reads on across the break).
    const RenderedDocument rendered = RenderReportForTest(program.file("Reports/MS704_TVF-000000.docx"), QStringLiteral("MS704-TVF-refused"));
    QString read = rendered.text();
    // The pattern joins a minus at the end of a line to the digit that starts the next one, so "-"
    // and "222" read "-222" again. Other line breaks are left to simplified(), which turns them
    // into single blanks.
    read.replace(QRegularExpression(QStringLiteral("-[ \\t]*\\n\\s*(?=\\d)")), QStringLiteral("-"));
    EXPECT_TRUE(read.simplified().contains(refused)) << qPrintable(rendered.text());
    ExpectWordsWithinPage(rendered);
}

TEST_F(TablesReportTest, WithoutASourceTheNominalConditionsAreTheFirstStepsOfTheRun)
{
    // The second row differs from the first in both values, so the chosen row can be recognised;
    // the third row has a word and an empty cell where numbers belong.
    const GridTable steps = ReportTable({"Freq", "FSlew", "Volt_A", "Description"},
                                        {{"400", "MAX", "115.5", "Nominal"}, {"360", "MAX", "100", "Low"}, {"x", "", "", "Bad"}});
    const struct {
        int row, mode;
        const char* volts;
        const char* hertz;
    } cases[] = {{1, ModeAc, "115.5", "400"}, {2, ModeAc, "100", "360"}, {2, ModeDc, "100", "0"},
                 {3, ModeAc, "0", "360"},   // cells that are no number leave the panel's values
                 {9, ModeAc, "0", "360"}};
    for (const auto& c : cases) {
        TestReportData r;
        // The record starts with the values of the panel, 0 V and 360 Hz, or 0 Hz in DC mode. A
        // case that expects them back proves that the step changed nothing.
        r.NominalVoltage = "0";
        r.NominalFrequency = c.mode == ModeDc ? "0" : "360";
        // Rows count from 1, so row 2 is the 100 V step. In DC mode its 360 Hz are ignored, and
        // row 9 lies past the end and leaves the record as it was.
        UseStepNominal(r, steps, c.row, c.mode);
        EXPECT_EQ(r.NominalVoltage, QLatin1String(c.volts)) << c.row;
        EXPECT_EQ(r.NominalFrequency, QLatin1String(c.hertz)) << c.row;
    }
}

TEST_F(TablesReportTest, DcGroupHasBlockZeroAndWaveformsOnly)
{
    // The DC group has a single measurement at list entry 0, which fills block 0.
    ReportSnapshot s = Snapshot(HDC, PhaseSingle, {0});
    s.record.TestType = "DC Voltage test";
    s.record.NominalVoltage = "270";
    s.record.NominalFrequency = "0";
    const QList<ReportItem> items = BuildTableReport(profile, s);
    const QStringList names = Bookmarks(items);
    EXPECT_EQ(TextAt(items, "Bk105"), QStringLiteral("270.0 V DC"));
    EXPECT_EQ(TextAt(items, "Bk106"), QStringLiteral("DC"));
    EXPECT_EQ(TextAt(items, "Bk114"), QStringLiteral("Output A"));
    // With one phase the count is one frequency, seven phase values and seven values of the block,
    // 15 in all.
    EXPECT_EQ(Starting(names, "Bk0m").size(), 1 + 7 + 7);
    // A DC output has a waveform but no current spectrum, so Gbkch0 is missing although the
    // snapshot contains a picture for it.
    EXPECT_EQ(Starting(names, "Gbk"), QStringList{"Gbkvi0"});
    EXPECT_TRUE(Starting(names, "Bk4h").isEmpty());
    EXPECT_TRUE(Statuses(items).contains("Print processing: EUT Measurement data @ DC"));
    s.phaseMode = PhaseThree;
    // The same phase mode reads differently by output mode: "Three outputs" in DC, where the
    // summary test expects "Three phase mode" in AC.
    EXPECT_EQ(TextAt(BuildTableReport(profile, s), "Bk114"), QStringLiteral("Three outputs"));
    s = Snapshot(SAC, PhaseSingle, {2});
    EXPECT_EQ(TextAt(BuildTableReport(profile, s), "Bk114"), QStringLiteral("Phase A"));
}

TEST_F(TablesReportTest, DocumentOfAThreePhaseSingleGroupFromItsTemplate)
{
    const QString templ = InstallTemplate("SAC");
    // The bytes are read before printing, so the comparison further down can show that the
    // template itself was not changed.
    const QByteArray templateBytes = ReadBytes(templ);
    const ReportSnapshot s = Snapshot(SAC, PhaseThree, {2});
    EXPECT_EQ(Print(s), QStringLiteral("Report written to ") + QDir::toNativeSeparators(program.file("Reports/MS704_SAC-000000.docx")));
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(MsgBoxLog().front().prompt);
    EXPECT_EQ(status.last(), QStringLiteral("Print processing: Completed."));
    const QString first = program.file("Reports/MS704_SAC-000000.docx");
    ASSERT_TRUE(QFile::exists(first));
    const QByteArray xml = DocumentXml(first);
    EXPECT_EQ(BookmarkText(xml, "Bk504"), QStringLiteral("Rev F, SAC"));
    EXPECT_EQ(BookmarkText(xml, "Bk302"), QStringLiteral("Model = KQ-3000, Serial no.= Simulation"));   // printed in simulation
    EXPECT_EQ(BookmarkText(xml, "Bk114"), QStringLiteral("Three phase mode"));
    EXPECT_EQ(BookmarkText(xml, "Bk2m20"), QStringLiteral("f2.v0"));
    // The snapshot has texts for phase B, but this group reports phase A alone; the writer removes
    // the whole column, bookmark included.
    EXPECT_EQ(BookmarkText(xml, "Bk2m21"), QStringLiteral("<no bookmark>"));   // phase B's column left the table
    EXPECT_EQ(BookmarkText(xml, "Ts0102"), QStringLiteral("101"));
    EXPECT_EQ(BookmarkText(xml, "S0102"), QStringLiteral("115"));
    EXPECT_EQ(BookmarkText(xml, "Bk4h22p0"), QStringLiteral("BWL"));
    EXPECT_EQ(BookmarkText(xml, "Bk510"), QStringLiteral("Fine"));
    // The tag may be written with or without attributes, so both forms are counted; "<w:drawing"
    // alone would do the same here.
    EXPECT_EQ(xml.count("<w:drawing>") + xml.count("<w:drawing "), 2);   // Gbkvi0, Gbkch0
    // 152.4 mm x 65.8 mm in EMU.
    // The writer may put the two attributes in either order.
    const QRegularExpressionMatch extent =
        QRegularExpression(QStringLiteral("<wp:extent ([^>]*)/>")).match(QString::fromUtf8(xml));
    ASSERT_TRUE(extent.hasMatch());
    // The attributes are looked up by name within the first picture's extent. A missing one gives
    // -1, which fails the comparison instead of passing unnoticed.
    const auto attribute = [&](const char* name) {
        const auto m = QRegularExpression(QLatin1String(name) + QStringLiteral("=\"(\\d+)\"")).match(extent.captured(1));
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    };
    // One millimetre is 36000 EMU, so 152.4 mm are 5486400 and 65.8 mm are 2368800. The height may
    // be off by one through rounding.
    EXPECT_EQ(attribute("cx"), 5486400);
    EXPECT_NEAR(attribute("cy"), 2368800, 1);
    EXPECT_EQ(ReadBytes(templ), templateBytes);

    // A second print is a second file.
    EXPECT_EQ(Print(s), QStringLiteral("Report written to ") + QDir::toNativeSeparators(program.file("Reports/MS704_SAC-000001.docx")));
    EXPECT_TRUE(QFile::exists(program.file("Reports/MS704_SAC-000001.docx")));
    // The first document must still be there, as automatic naming moves on to the next number and
    // does not overwrite.
    EXPECT_TRUE(QFile::exists(first));
}

TEST_F(TablesReportTest, AMissingBookmarkIsSkippedOrEndsTheReport)
{
    // A template with only a few of the bookmarks.
    DocxDocument t;
    // Bk102 and Bk300 are the first two summary bookmarks and Bk510 is the last of the report, so
    // everything between them is missing.
    BuildDocxTemplate("line {Bk102}\nline {Bk300}\nline {Bk510}\n", t);
    t.saveAs(program.file("Reports/MS704_SAC_Template.docx"));
    ReportSnapshot s = Snapshot(SAC, PhaseSingle, {});
    // Both tables are emptied and no block is measured, which leaves the summary bookmarks as the
    // ones that can be missing.
    s.testTable = GridTable{};
    s.testTable.titles = {QString()};
    s.testTable.rows.clear();
    s.stepTable = s.testTable;

    // Yes to every missing one: their texts are skipped, not typed where the last one ended.
    for (int i = 0; i < 40; ++i) answers << vbYes;
    Print(s);
    const int questions = int(MsgBoxLog().size());
    // The summary has 23 bookmarks; less the two in the template, 21 questions remain. The 40
    // answers prepared are therefore more than enough.
    EXPECT_EQ(questions, 21);   // the summary's bookmarks but Bk102 and Bk300
    // Bk301 is the third summary text and so the first one without a bookmark.
    EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("Error in function Print_MS704T_Word of module frmMS704_Tables.\r\n"
                                                    "The template has no bookmark \"Bk301\".\r\nDo you wish to continue?"));
    EXPECT_EQ(MsgBoxLog()[0].style, vbYesNo | vbCritical);
    const QByteArray xml = DocumentXml(program.file("Reports/MS704_SAC-000000.docx"));
    EXPECT_EQ(BookmarkText(xml, "Bk300"), QStringLiteral("03-04-2026 05:06:07"));
    EXPECT_EQ(BookmarkText(xml, "Bk510"), QStringLiteral("Fine"));
    // The text of the skipped Bk302 contains the model name; finding it would mean that skipped
    // texts had been typed somewhere else.
    EXPECT_FALSE(PartText(xml).contains("KQ-3000"));
    EXPECT_EQ(status.last(), QStringLiteral("Print processing: Completed."));

    // No at the first: the document is saved as far as it got, and the writer stops.
    ClearMsgBoxLog();
    status.clear();
    // A single answer is enough, because the writer must not ask again after a No.
    answers = {vbNo};
    EXPECT_EQ(Print(s), QStringLiteral("Print processing: Aborted. The report as far as it got was written to ") +
                            QDir::toNativeSeparators(program.file("Reports/MS704_SAC-000001.docx")));
    EXPECT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(status.last(), QStringLiteral("Print processing: Aborted."));
    const QByteArray partial = DocumentXml(program.file("Reports/MS704_SAC-000001.docx"));
    // Bk102 comes before the first missing bookmark and is filled; Bk510 comes last and is not
    // reached, even though the template has it.
    EXPECT_EQ(BookmarkText(partial, "Bk102"), QStringLiteral("Mil-Std 704 Test Report"));
    EXPECT_NE(BookmarkText(partial, "Bk510"), QStringLiteral("Fine"));
}

TEST_F(TablesReportTest, ADocOnlyTemplateIsNamedAndNothingIsWritten)
{
    // The file has the right name but the old extension, which the writer does not accept in place
    // of the .docx.
    ASSERT_TRUE(WriteText(program.file("Reports/MS704_TAC_Template.doc"), "old binary document"));
    int snapshots = 0;
    const QString result = PrintTableReport(profile, TAC, program.path(), [&] { ++snapshots; return Snapshot(TAC, PhaseThree, {}); },
                                            [this](const QString& t) { status << t; });
    EXPECT_EQ(result, QStringLiteral("Print processing: Aborted. No report was written."));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    const QString prompt = MsgBoxLog()[0].prompt;
    EXPECT_TRUE(prompt.startsWith("Error in function Print_MS704T_Word of module frmMS704_Tables.\r\n")) << qPrintable(prompt);
    EXPECT_TRUE(prompt.contains(QDir::toNativeSeparators(program.file("Reports/MS704_TAC_Template.docx")))) << qPrintable(prompt);
    // The blank after ".doc" matters: without it the check would also be met by the .docx name in
    // the same message.
    EXPECT_TRUE(prompt.contains("MS704_TAC_Template.doc ")) << qPrintable(prompt);
    // The style is masked because it may carry further flags besides the critical icon.
    EXPECT_EQ(MsgBoxLog()[0].style & vbCritical, vbCritical);
    EXPECT_EQ(status.last(), QStringLiteral("Print processing: Aborted."));
    EXPECT_EQ(QDir(program.file("Reports")).entryList({"*.docx"}, QDir::Files), QStringList{});
}

TEST_F(TablesReportTest, PrinterOrTextFormatIsRefusedWithoutADocument)
{
    // The template is present, so the refusal can only come from the format, not from a missing
    // file.
    InstallTemplate("SAC");
    for (int format : {ReportPrinter, ReportText}) {
        gReportFormat = format;
        ClearMsgBoxLog();
        int snapshots = 0;
        const QString result = PrintTableReport(profile, SAC, program.path(), [&] { ++snapshots; return Snapshot(SAC, PhaseSingle, {}); },
                                                [](const QString&) {});
        EXPECT_EQ(result, QStringLiteral("Ready..."));
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("Selected print format not supported.\r\nChoose \"Generate a Word Document (.docx)\" in Options > Report Setup."));
        EXPECT_EQ(MsgBoxLog()[0].style, vbOKOnly | vbExclamation);
        // The format is checked before the snapshot is asked for, so a refused print does not
        // collect any data.
        EXPECT_EQ(snapshots, 0);
    }
    // The dash in the pattern separates reports from the template, whose name goes on with an
    // underscore after SAC.
    EXPECT_EQ(QDir(program.file("Reports")).entryList({"MS704_SAC-*"}, QDir::Files), QStringList{});
}

TEST_F(TablesReportTest, PromptedNameCancelledOrEmptyWritesNothing)
{
    InstallTemplate("TAC");
    gFileNamePrompt = NamePrompt;
    // A folder of its own keeps the template out of the listing, so an empty list means that
    // nothing was written.
    gReportFolder = program.file("out");
    QDir().mkpath(gReportFolder);
    QList<MsgBoxAnswer> inputs;
    // The scripted answers are used up by input boxes alone, one each; other boxes get a default
    // answer and do not shift the sequence.
    SetMsgBoxResponder([&](const MsgBoxRequest& r) {
        MsgBoxAnswer a;
        if (r.isInput && !inputs.isEmpty()) a = inputs.takeFirst();
        return a;
    });
    MsgBoxAnswer cancel;
    cancel.cancelled = true;
    // This answer is not cancelled but has no text, as when the user clears the proposed name and
    // confirms.
    MsgBoxAnswer empty;
    MsgBoxAnswer named;
    named.text = "run 1";
    // The three prints below take these answers in order: cancelled, empty and then a real name.
    inputs = {cancel, empty, named};
    const ReportSnapshot s = Snapshot(TAC, PhaseThree, {2});
    Print(s);
    Print(s);
    EXPECT_EQ(QDir(gReportFolder).entryList(QDir::Files), QStringList{});
    Print(s);
    // The first entry is the input box of the cancelled print; the log is asserted first because
    // it is indexed next.
    ASSERT_GE(MsgBoxLog().size(), 3);
    EXPECT_EQ(MsgBoxLog()[0].title, QStringLiteral("Test Report Filename Input Request"));
    EXPECT_EQ(MsgBoxLog()[0].defaultText, QStringLiteral("MS704_TAC-"));
    EXPECT_TRUE(MsgBoxLog()[0].prompt.endsWith(gReportFolder));
    // The name typed was "run 1"; the extension is added by the writer.
    EXPECT_EQ(QDir(gReportFolder).entryList(QDir::Files), QStringList{"run 1.docx"});
}

TEST_F(TablesReportTest, GraphPictureIsBlackOnWhiteAndTheGraphKeepsItsColours)
{
    Graph g;
    g.setSubsets(1);
    g.setPoints(4);
    g.setData(QList<float>{1, 3, 2, 4});
    // Strong colours are set on purpose, so that any of them left in the picture shows up as a
    // pixel that is not grey.
    g.setBackColor(Qt::darkBlue);
    g.setForeColor(Qt::yellow);
    g.setSubsetColor(0, Qt::green);
    const QImage image = ReportGraphPicture(g);
    // The picture has the proportions of its place in the document: 900 * 65.8 / 152.4 is 388.6,
    // rounded to 389.
    EXPECT_EQ(image.size(), QSize(900, 389));
    // Taking the picture may change the colours for a moment, but the graph on the screen must
    // have its own back afterwards.
    EXPECT_EQ(g.backColor(), QColor(Qt::darkBlue));
    EXPECT_EQ(g.foreColor(), QColor(Qt::yellow));
    EXPECT_EQ(g.subsetColor(0), QColor(Qt::green));
    // Only greys: every pixel has equal red, green and blue, and most are white.
    int white = 0, coloured = 0;
    // Sampling every third pixel in both directions keeps the loop short and looks at about one
    // pixel in nine.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) ++coloured;
            if (p == qRgb(255, 255, 255) || p == qRgba(255, 255, 255, 255)) ++white;
        }
    EXPECT_EQ(coloured, 0);
    // The division by 9 gives about the number of samples and the one by 2 demands more than half
    // of them: 900 * 389 / 18 is 19450.
    EXPECT_GT(white, image.width() * image.height() / 9 / 2);
}

TEST_F(TablesReportTest, PrintButtonAcquiresFirstWhenNoDataWereAcquired)
{
    // A refused format is enough here: its message box proves that the print really ran, with no
    // template or document needed.
    gReportFormat = ReportText;
    QStringList done, panel;
    auto print = [&] {
        done << "print";
        PrintTableReport(profile, SAC, program.path(), [] { return ReportSnapshot{}; }, [](const QString&) {});
    };
    // The acquisition fails with an exception, which must end in a line on the panel and must not
    // keep the print from following.
    PrintButtonClick(false, [&] { done << "acquire"; throw PlatformError(kDocumentError, "no reply"); }, print,
                     [&](const QString& t) { panel << t; });
    EXPECT_EQ(done, (QStringList{"acquire", "print"}));
    EXPECT_EQ(panel, QStringList{"cmdAutoAcquire: no reply"});
    // The one box is the refusal of the format, so the failed acquisition did not raise a box of
    // its own.
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith("Selected print format not supported."));
    done.clear();
    // With data already acquired the button goes straight to the print.
    PrintButtonClick(true, [&] { done << "acquire"; }, print, [&](const QString& t) { panel << t; });
    EXPECT_EQ(done, QStringList{"print"});
}

namespace {

// A measurement page that records what it is asked to show.
class ReportMeasView : public MeasView {
public:
    // The engine takes the view in its constructor, so the pointer is filled in afterwards and is
    // null until then. The view does not own the engine.
    MeasEngine* engine = nullptr;
    int selected = 2;
    int group = TVF;
    void SetStatusText(const QString&) override {}
    void SetBusy(bool) override {}
    void ProcessEvents() override {}
    int TestFrequencyIndex() const override { return selected; }
    // The entry kept is the one the engine returns, which may differ from the one asked for.
    // Without an engine the index is stored as it is.
    void SelectTestFrequencyIndex(int index) override { selected = engine ? engine->TestFrequencyClick(index) : index; }
    int TestRevision() const override { return 5; }
    int PowerGroup() const override { return group; }
    int EutCategory() const override { return 0; }
    void ShowPanel() override {}
    void ShowWaveform(int) override {}
    void ShowSpectrum(int) override {}
    void ShowSpectrumTable(int) override {}
    void ControlsChanged() override {}
};

} // namespace

TEST_F(TablesReportTest, VariableFrequencyBlocksAreReadBackAndAnUnreadableFileIsLeftOut)
{
    // These globals are set before the engine is built and initialised, so it starts in simulation
    // with three phases.
    gInterfaceType = InterfaceSimulation;
    gOutputMode = ModeAc;
    gPhaseMode = PhaseThree;
    gReportFolder = program.file("Reports");
    // The faster clock shortens the waits of the acquisition. It is a program-wide setting, so it
    // goes back to 1 right after the run.
    Clock::SetSpeed(1000);
    ReportMeasView view;
    MeasEngine meas(profile, view, program.path());
    // The link has to be made before the acquisition starts, because the engine selects
    // frequencies through the view.
    view.engine = &meas;
    meas.InitMeasurement();
    meas.AutoAcquireClick();
    Clock::SetSpeed(1);
    // The four frequencies must have been acquired first, or a block missing later would prove
    // nothing about the unreadable files.
    for (int i : {1, 2, 7, 12}) ASSERT_TRUE(meas.MeasDataAcquired(i)) << i;
    // One file is removed and another overwritten with text that is no measurement, so both ways
    // of being unreadable are covered.
    ASSERT_TRUE(QFile::remove(MeasDataFilePath(profile, 7)));
    ASSERT_TRUE(WriteText(MeasDataFilePath(profile, 1), "damaged"));
    ClearMsgBoxLog();

    ReportSnapshot s = Snapshot(TVF, PhaseThree, {});
    // The last argument is the selected list entry, whose file is intact at this point, so the
    // graphs and tables have data.
    TakeReportMeasurements(s, profile, meas, 2);
    // Entries 1 and 7 were acquired but cannot be read back, so they are left out silently and the
    // other two remain.
    EXPECT_EQ(s.blocks.keys(), (QList<int>{2, 12}));
    EXPECT_FALSE(s.blocks[12].voltRms[2].isEmpty());
    EXPECT_TRUE(s.selectedHasData);
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(MsgBoxLog().front().prompt);
    const QStringList names = Bookmarks(BuildTableReport(profile, s));
    EXPECT_TRUE(Starting(names, "Bk3m").isEmpty());
    EXPECT_TRUE(Starting(names, "Bk1m").isEmpty());
    // A block read back from its file is as complete as one built by hand: 1 + 7 * 3 + 7 = 29
    // bookmarks.
    EXPECT_EQ(Starting(names, "Bk4m").size(), 1 + 7 * 3 + 7);

    // The selected entry's file gone: no graphs and no tables.
    ASSERT_TRUE(QFile::remove(MeasDataFilePath(profile, 2)));
    // The same snapshot is filled a second time, so the block of entry 2 from the first call must
    // not linger.
    TakeReportMeasurements(s, profile, meas, 2);
    EXPECT_FALSE(s.selectedHasData);
    EXPECT_EQ(s.blocks.keys(), QList<int>{12});
}

// By hand (--gtest_also_run_disabled_tests): the time of a TAC document with 99 step rows, three full
// harmonic tables and six graphs, built and written from its template.
TEST_F(TablesReportTest, DISABLED_Benchmark)
{
    InstallTemplate("TAC");
    // The group and phase mode are those with the most to write for one frequency: three phases
    // with graphs and harmonic tables.
    ReportSnapshot s = Snapshot(TAC, PhaseThree, {2});
    QStringList titles;
    for (int c = 1; c <= 26; ++c) titles << QStringLiteral("C%1").arg(c);
    QList<QStringList> rows;
    for (int r = 1; r <= 99; ++r) {
        QStringList row;
        // The cell texts differ by row and column, row 3 and column 5 giving 305.
        for (int c = 1; c <= 26; ++c) row << QString::number(r * 100 + c);
        rows << row;
    }
    s.stepTable = ReportTable(titles, rows);
    for (int p = 0; p < 3; ++p) {
        s.waveformGraphs[p] = QImage(900, 390, QImage::Format_RGB32);
        s.waveformGraphs[p].fill(Qt::white);
        s.spectrumGraphs[p] = s.waveformGraphs[p];
        s.harmonicTables[p].headers = {"Freq", "Amps", "Pct", "Limit", "Verdict"};
        s.harmonicTables[p].cells.clear();
        // The rows are full, so no cell is left out and no row ends early, which gives the writer
        // the largest table for this length.
        for (int r = 1; r <= 50; ++r) s.harmonicTables[p].cells.push_back({"400", "1.000", "2.00", "3.00", "Pass"});
    }
    QElapsedTimer t;
    t.start();
    const QList<ReportItem> items = BuildTableReport(profile, s);
    const qint64 build = t.nsecsElapsed();
    t.restart();
    // The second time covers the whole print, and the result is checked so that an aborted report
    // is not taken for a fast one.
    EXPECT_EQ(Print(s), QStringLiteral("Report written to ") + QDir::toNativeSeparators(program.file("Reports/MS704_TAC-000000.docx")));
    const qint64 whole = t.nsecsElapsed();
    // The timer counts nanoseconds, so dividing by 1e6 gives milliseconds. The times are printed
    // and not compared with a limit.
    std::printf("%lld items built in %.1f ms; document built and written in %.1f ms\n",
                static_cast<long long>(items.size()), build / 1e6, whole / 1e6);
}
