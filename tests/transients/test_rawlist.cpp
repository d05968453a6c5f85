#include "rawlistdata.h"

#include "common/replyof.h"
#include "common/testutil.h"
#include "core/globals.h"
#include "platform/widgets/grid.h"

#include <gtest/gtest.h>

namespace {

RawListContext SinglePhaseAc()
{
    RawListContext ctx;
    ctx.advanced = true;
    ctx.series = "KQ";
    return ctx;
}

TEST(RawList, WorkedExampleDownload)
{
    RawListSettings s;
    s.select = {true, true, false, false};
    s.trigAssigned = true;
    const ListData d = TwoPointLists(true);
    EXPECT_EQ(CheckDownload(d, s, SinglePhaseAc()), "");
    bool clearSync = true;
    EXPECT_EQ(DownloadCommands(d, s, SinglePhaseAc(), &clearSync),
              QStringList({"list:dwell 0.5000,1.0000", "list:rep 0,0", "list:ttlt 1,0",
                           "freq:mode list;:freq:slew:mode list", "list:freq 60.00,50.00",
                           "list:freq:slew 100.0000,100.0000", "inst:coup none",
                           "inst:nsel 1;:volt:mode list;:volt:slew:mode list", "inst:nsel 1;:list:volt 120.0,100.0",
                           "list:volt:slew 1000.0000,1000.0000", "func:mode list", "inst:nsel 1;:list:func sin,square"}));
    EXPECT_FALSE(clearSync);
}

// A function point read from a file or a reply goes into the list command as it stands: one that is no
// waveform name is refused before anything is sent.
TEST(RawList, AFunctionPointThatIsNoWaveformNameIsRefused)
{
    RawListSettings s;
    s.select = {true, true, false, false};
    s.trigAssigned = true;
    ListData d = TwoPointLists(true);
    d.at(ListFuncA, 2) = ListCell::FromText("sin;outp on");
    EXPECT_EQ(CheckDownload(d, s, SinglePhaseAc()),
              "First character of waveform name must be alpha character A-Z\r\nTransfer of sin;outp on cancelled.");
    d.at(ListFuncA, 2) = ListCell::FromText("MYWAVE_2");
    EXPECT_EQ(CheckDownload(d, s, SinglePhaseAc()), "");
}

// A point of a list that goes out is a number (a slew point may also be MAX, which goes out as "max"); any
// other text would go out as 0 and is refused naming its list and point, as is a start phase that is no
// number where it is sent. Lists the download does not send are not read.
TEST(RawList, APointThatIsNoNumberIsRefusedNamingItsListAndPoint)
{
    RawListSettings s;
    s.select = {true, true, false, false};
    s.trigAssigned = true;
    const struct {
        int list, point;
        const char* text;
        const char* message;
    } cases[] = {
        {ListVoltA, 2, "115;:VOLT:AC 300", "List Volt(A), point 2 holds \"115;:VOLT:AC 300\", which is not a number."},
        {ListSlewA, 1, "MAX;*RST", "List Slew, point 1 holds \"MAX;*RST\", which is not a number nor MAX."},
        {ListFreqSlew, 2, "MAX;OUTP OFF", "List FSlew, point 2 holds \"MAX;OUTP OFF\", which is not a number nor MAX."},
        {ListRepeat, 1, "2;*RST", "List Repeat, point 1 holds \"2;*RST\", which is not a number."},
        {ListDwell, 1, "1e", "List Dwell, point 1 holds \"1e\", which is not a number."},
        {ListFreq, 2, "abc", "List Freq., point 2 holds \"abc\", which is not a number."},
        {ListTrigger, 2, "--5", "List Acq Trig, point 2 holds \"--5\", which is not a number."},
    };
    for (const auto& c : cases) {
        ListData d = TwoPointLists(true);
        d.at(c.list, c.point) = ListCell::FromText(QString::fromLatin1(c.text));
        EXPECT_EQ(CheckDownload(d, s, SinglePhaseAc()), QString::fromLatin1(c.message) + "\r\nRun aborted.") << c.text;
    }
    // Phase B is not selected: its points are not read.
    ListData d = TwoPointLists(true);
    SetList(d, ListVoltB, {"abc"});
    EXPECT_EQ(CheckDownload(d, s, SinglePhaseAc()), "");
    // MAX in any letter case goes out as "max".
    d.at(ListSlewA, 1) = ListCell::FromText("Max");
    d.at(ListFreqSlew, 2) = ListCell::FromText(" MAX ");
    EXPECT_EQ(CheckListPoints(d, s, SinglePhaseAc()), "");
    const QStringList commands = DownloadCommands(d, s, SinglePhaseAc());
    EXPECT_TRUE(commands.contains("list:volt:slew max,1000.0000")) << commands.join(" | ").toStdString();
    EXPECT_TRUE(commands.contains("list:freq:slew 100.0000,max")) << commands.join(" | ").toStdString();
    // The start phase: read only when the start is not random.
    s.phaseRandom = false;
    s.phaseAngle = "90;*RST";
    EXPECT_EQ(CheckDownload(d, s, SinglePhaseAc()), "Start phase \"90;*RST\" is not a number.\r\nRun aborted.");
    s.phaseAngle = "90";
    EXPECT_EQ(CheckDownload(d, s, SinglePhaseAc()), "");
}

TEST(RawList, DownloadVariants)
{
    RawListSettings s;
    s.select = {false, true, true, true};
    ListData d = TwoPointLists(true);
    SetList(d, ListVoltB, {"1"});
    SetList(d, ListSlewB, {"1"});
    SetList(d, ListVoltC, {"2"});
    SetList(d, ListSlewC, {"2"});
    RawListContext dc = SinglePhaseAc();
    dc.outputMode = ModeDc;
    dc.threePhase = true;
    dc.splitPhase = true;
    bool clearSync = false;
    EXPECT_EQ(DownloadCommands(d, s, dc, &clearSync),
              QStringList({"list:dwell 0.5000,1.0000", "list:rep 0,0", "LIST:TTLT 1", "inst:coup none",
                           "inst:nsel 1;:volt:mode list;:volt:slew:mode list", "inst:nsel 1;:list:volt 120.0,100.0",
                           "list:volt:slew 1000.0000,1000.0000",
                           "inst:nsel 3;:volt:mode list;:volt:slew:mode list", "inst:nsel 3;:list:volt 2.0",
                           "list:volt:slew 2.0000"}));
    EXPECT_TRUE(clearSync);
    RawListContext hvt = SinglePhaseAc();
    hvt.series = "HVT";
    hvt.advanced = false;
    s.select = {false, true, false, false};
    s.trigAssigned = true;
    EXPECT_EQ(DownloadCommands(d, s, hvt),
              QStringList({"list:dwell 0.5000,1.0000", "list:rep 0,0", "freq:slew:mode fix", "inst:coup none",
                           "inst:nsel 1;:volt:mode list;:volt:slew:mode list", "inst:nsel 1;:list:volt 120.0,100.0",
                           "list:volt:slew 1000.0000,1000.0000"}));
}

TEST(RawList, DownloadChecks)
{
    struct Case { const char* name; std::array<bool, 4> select; bool assigned; int emptyList; QStringList trig; const char* first; };
    const Case cases[] = {
        {"none", {false, false, false, false}, false, 0, {}, "None of the available list systems"},
        {"freq", {true, false, false, false}, false, ListFreqSlew, {}, "Frequency list is selected but not"},
        {"phaseA", {false, true, false, false}, false, ListFuncA, {}, "Voltage phase A list is selected but not"},
        {"phaseB", {false, false, true, false}, false, 0, {}, "Voltage phase B list is selected but not"},
        {"phaseC", {false, false, false, true}, false, 0, {}, "Voltage phase C list is selected but not"},
        {"dwell", {true, false, false, false}, false, ListDwell, {}, "Dwell, repeat or trigger list"},
        {"trigger", {true, false, false, false}, true, ListTrigger, {}, "Dwell, repeat or trigger list"},
        {"zeros", {true, false, false, false}, false, 0, {"0", "0"}, "Trigger list has only zero entries. Please set"},
    };
    for (const Case& c : cases) {
        RawListSettings s;
        s.select = c.select;
        s.trigAssigned = c.assigned;
        ListData d = TwoPointLists(true);
        if (c.emptyList) d.at(c.emptyList, 0) = ListCell::FromInteger(0);
        if (!c.trig.isEmpty()) SetList(d, ListTrigger, c.trig);
        EXPECT_TRUE(CheckDownload(d, s, SinglePhaseAc()).startsWith(QString(c.first) + "\r\n")) << c.name;
    }
}

TEST(RawList, DefaultsAndReset)
{
    RawListContext ctx = SinglePhaseAc();
    ctx.freq = 60;
    EXPECT_EQ(DefaultListCommand(ListFreq, ctx), "list:freq 60.0");
    EXPECT_EQ(DefaultListCommand(ListFuncA, ctx), "inst:nsel 1;:list:func sin");
    EXPECT_EQ(DefaultListCommand(15, ctx), "");
    ctx.newSyntax = false;
    ctx.threePhase = true;
    RawListSettings s;
    s.select[3] = false;
    EXPECT_EQ(ResetListMemoryCommands(s, ctx),
              QStringList({"list:dwell 1", "list:freq 60.0", "list:freq:slew Max", "inst:nsel 1;:list:volt 0",
                           "list:volt:slew Max", "inst:nsel 1;:list:func sine", "inst:nsel 2;:list:volt 0",
                           "list:volt:slew Max", "inst:nsel 2;:list:func sine", "list:rep 0", "list:ttlt 0"}));
}

TEST(RawList, TriggerSetUp)
{
    RawListContext ctx = SinglePhaseAc();
    ctx.acqOffset = -20;
    RawListSettings s;
    s.repeat = "3";
    s.phaseRandom = false;
    s.phaseAt = true;
    s.phaseAngle = "90";
    s.trigSource = 1;
    EXPECT_EQ(SetListTriggerCommands(TwoPointLists(true), s, ctx),
              QStringList({"list:step auto;:list:coun 3", "trig:tran:source ext", "trig:coun none", "sens:swe:offs -20",
                           "outp:ttlt:sour list;:outp:ttlt 1;:trig:acq:sour ttlt",
                           ":init:cont 0;:trig:sync:phas 90.0;:trig:sync:sour phas"}));
    s.phaseAngle = "abc";
    EXPECT_EQ(SetListTriggerCommands(ListData{}, s, ctx).last(), ":init:cont 0;:trig:sync:phas 0.0;:trig:sync:sour phas");
}

TEST(RawList, StopAndCloseCommands)
{
    RawListContext ctx = SinglePhaseAc();
    ctx.freq = 50;
    ctx.steadyVolt = {230, 231, 232};
    ctx.steadyDc = {10, 20, 30};
    EXPECT_EQ(ReturnToSteadyStateCommands(ctx), QStringList({"volt:ac 230.0", "freq:mode fix;:freq 50.00"}));
    ctx.threePhase = true;
    ctx.outputMode = ModeDc;
    EXPECT_EQ(ReturnToSteadyStateCommands(ctx),
              QStringList({"inst:coup none;:inst:nsel 1;:volt:mode fix;:volt:dc 10.0",
                           "inst:nsel 2;:volt:mode fix;:volt:dc 20.0", "inst:nsel 3;:volt:mode fix;:volt:dc 30.0"}));
    EXPECT_EQ(RestoreFixedModeCommands(ctx), QStringList({"inst:coup all", "volt:mode fix;:volt:slew:mode fix"}));
    ctx.outputMode = ModeAc;
    EXPECT_EQ(RestoreFixedModeCommands(ctx), QStringList({"freq:mode fix;:freq:slew:mode fix", "inst:coup all",
                                                          "volt:mode fix;:volt:slew:mode fix", "func:mode fix"}));
    ctx.series = "HVT";
    EXPECT_EQ(RestoreFixedModeCommands(ctx),
              QStringList({"freq:slew:mode fix", "inst:coup all", "volt:mode fix;:volt:slew:mode fix"}));
    EXPECT_EQ(TriggerOutputRestoreCommands(), QStringList({"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
}

TEST(RawList, ReadBack)
{
    RawListContext ctx = SinglePhaseAc();
    ctx.threePhase = true;
    ctx.splitPhase = true;
    EXPECT_EQ(ReadBackLists(ctx), QList<int>({1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14}));
    ListData d;
    QStringList many;
    for (int i = 0; i < 120; ++i) many << "1.5";
    EXPECT_EQ(ParseListReply(d, ListDwell, ReplyOf(many.join(","))), 100);
    EXPECT_EQ(d.at(ListDwell, 100), ListCell::FromNumber(1.5));
    EXPECT_EQ(ParseListReply(d, ListFuncA, ReplyOf("SIN,SQU")), 2);
    EXPECT_EQ(d.at(ListFuncA, 2), ListCell::FromText("SQU"));
    EXPECT_EQ(ParseListReply(d, ListFuncA, ReplyOf("")), 0);
    // A point that is no number: the number list is not read, and keeps no 0 for it.
    EXPECT_EQ(ParseListReply(d, ListDwell, ReplyOf("0.5,x,2")), 0);
    EXPECT_EQ(d.at(ListDwell, 2), ListCell::FromNumber(1.5));
    EXPECT_EQ(RepeatCountText(ReplyOf("5.000000").Reading()), "5");
    EXPECT_EQ(RepeatCountText(ReplyOf("").Reading()), "1");
    EXPECT_EQ(RepeatCountText(ReplyOf("x").Reading()), "1");   // a count not read is never a 0 sent back
}

TEST(RawList, GridAndLists)
{
    Grid grid;
    grid.setMaxCols(14);
    grid.setMaxRows(100);
    grid.setText(1, ListDwell, "0.5");
    grid.setText(2, ListDwell, "1");
    grid.setText(4, ListDwell, "9");      // after a gap: ignored
    grid.setText(2, ListFreq, "50");      // empty first cell: an empty list
    grid.setText(1, ListFuncA, "0.00");
    ListData d;
    RawListContext ctx = SinglePhaseAc();
    ReadGridToLists(grid, d, ctx);
    EXPECT_EQ(d.count(ListDwell), 2);
    EXPECT_EQ(d.count(ListFreq), 0);
    EXPECT_EQ(d.at(ListFuncA, 1), ListCell::FromText("sin"));
    Grid other;
    other.setMaxCols(14);
    other.setMaxRows(100);
    FillGridFromLists(other, d);
    EXPECT_EQ(other.text(2, ListDwell), "1");
    EXPECT_EQ(other.text(1, ListFuncA), "sin");
}

class TrlFiles : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(TrlFiles, FreshWindowAndRoundTrip)
{
    RawListSettings s;
    ListData d;
    const QByteArray fresh = TrlFileData(s, d);
    const QList<QByteArray> lines = fresh.split('\n');
    EXPECT_EQ(fresh.count("\r\n"), 107);
    EXPECT_EQ(lines[1], "1,0,1,1,1,-1,0\r");
    EXPECT_EQ(lines[2], "0\r");
    EXPECT_EQ(lines[3], "0\r");
    EXPECT_EQ(lines[4], "-1\r");
    EXPECT_EQ(lines[5], "0\r");
    EXPECT_EQ(lines[6], ",,,,,,,,,,,,,\r");

    s.comment = "a,b";
    s.repeat = "12";
    s.phaseAngle = "45.5";
    s.stepAuto = false;
    s.stepOnce = true;
    s.trigSource = 2;
    d = TwoPointLists(true);
    d.at(ListVoltB, 1) = ListCell::FromNumber(230.25);
    d.at(ListVoltB, 0) = ListCell::FromInteger(1);
    d.at(ListDwell, 7) = ListCell::FromText("1,5");
    const QString path = dir.file("list.trl");
    ASSERT_TRUE(SaveTrlFile(path, s, d));
    RawListSettings s2;
    ListData d2;
    QString error;
    ASSERT_TRUE(LoadTrlFile(path, s2, d2, &error)) << error.toStdString();
    EXPECT_EQ(s2.comment, "a.b");
    EXPECT_EQ(s2.repeat, "12");
    EXPECT_EQ(s2.phaseAngle, "45.5");
    EXPECT_TRUE(s2.stepOnce);
    EXPECT_FALSE(s2.stepAuto);
    EXPECT_EQ(s2.trigSource, 2);
    for (int l = 1; l <= kRawLists; ++l)
        for (int r = 0; r <= kRawListPoints; ++r) EXPECT_EQ(d2.at(l, r), d.at(l, r)) << l << " " << r;
}

TEST_F(TrlFiles, TriggerIndexOutOfRangeIsImmediate)
{
    RawListSettings s;
    s.trigSource = 1;
    QByteArray bytes = TrlFileData(s, ListData{});
    bytes.replace("\r\n0\r\n1\r\n-1\r\n0\r\n", "\r\n0\r\n7\r\n-1\r\n0\r\n");
    RawListSettings loaded;
    loaded.trigSource = 2;
    ListData d;
    ASSERT_TRUE(ParseTrlFile(bytes, loaded, d));
    EXPECT_EQ(loaded.trigSource, 0);
}

// A count above 100, negative or fractional would read past the table: the file is refused and the table
// cleared (every cell 0); the settings read before the failure are given back.
TEST_F(TrlFiles, BadCountIsRefused)
{
    ListData d = TwoPointLists(true);
    RawListSettings file;
    file.repeat = "7";
    const QByteArray good = TrlFileData(file, d);
    for (const char* count : {"101", "-1", "2.5", "\"2\""}) {
        QByteArray bad = good;
        const int line7 = bad.indexOf("\r\n2,") + 2;
        bad.replace(line7, 1, count);
        RawListSettings s;
        s.comment = "kept";
        ListData kept = TwoPointLists(true);
        QString error;
        EXPECT_FALSE(ParseTrlFile(bad, s, kept, &error)) << count;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(s.comment, "kept");   // the file's comment is empty
        EXPECT_EQ(s.repeat, "7");
        EXPECT_EQ(kept.at(ListDwell, 1), ListCell::FromInteger(0));
        EXPECT_EQ(kept.count(ListDwell), 0);
    }
    RawListSettings s;
    ListData kept = TwoPointLists(true);
    EXPECT_FALSE(ParseTrlFile(good.left(good.size() / 2), s, kept));
    EXPECT_EQ(kept.at(ListVoltA, 1), ListCell::FromInteger(0));
    EXPECT_FALSE(LoadTrlFile(dir.file("missing.trl"), s, kept));
    EXPECT_EQ(kept.at(ListVoltA, 1), ListCell::FromInteger(0));
}

// An unquoted field that is no number is refused naming where it stands (a quoted one is a text the run's
// point check refuses); whatever the settings lines held before it stays read.
TEST_F(TrlFiles, AFieldThatIsNoNumberIsRefusedNamingIt)
{
    const struct {
        const char* from;   // the text of the file replaced
        const char* to;
        const char* error;
    } cases[] = {
        {"\"120\",\"1000\"", "120x,\"1000\"",
         "Type mismatch: list 4 (\"Volt(A)\"), point 1 (line 8) holds \"120x\", which is not a number."},
        {"\"100\",\"1000\",\"square\"", "nan,\"1000\",\"square\"",
         "Type mismatch: list 4 (\"Volt(A)\"), point 2 (line 9) holds \"nan\", which is not a number."},
        {"\"1\",\"50\"", "1e999,\"50\"",
         "Type mismatch: list 1 (\"Dwell\"), point 2 (line 9) holds \"1e999\", which is not a number."},
        {"\"1000\",\"sin\"", "\"1000\",0x1",
         "Type mismatch: list 6 (\"Function\"), point 1 (line 8) holds \"0x1\", which is not a number."},
        {"\r\n2,2,2,2,2,2,", "\r\nabc,2,2,2,2,2,",
         "Type mismatch: the point count of list 1 (\"Dwell\") (line 7) holds \"abc\", which is not a number."},
        {"\r\n7,", "\r\n7x,", "Type mismatch: the repeat count (line 2) holds \"7x\"."},
        {"\r\n45.5\r\n", "\r\n45.5deg\r\n", "Type mismatch: the start phase (line 3) holds \"45.5deg\"."},
        {"\r\n45.5\r\n1\r\n", "\r\n45.5\r\n99999\r\n", "Overflow: the trigger source (line 4) holds \"99999\"."},
    };
    RawListSettings file;
    file.repeat = "7";
    file.phaseAngle = "45.5";
    file.trigSource = 1;
    const QByteArray good = TrlFileData(file, TwoPointLists(true));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        QByteArray bad = good;
        ASSERT_TRUE(bad.contains(c.from));
        bad.replace(bad.indexOf(c.from), qsizetype(strlen(c.from)), c.to);
        RawListSettings s;
        ListData d = TwoPointLists(false);
        QString error;
        EXPECT_FALSE(ParseTrlFile(bad, s, d, &error));
        EXPECT_EQ(error, QLatin1String(c.error));
        EXPECT_EQ(d.count(ListDwell), 0);
        if (QByteArray(c.from).startsWith("\"")) {
            EXPECT_EQ(s.repeat, "7");
        }
    }
}

TEST_F(TrlFiles, SaveAsAddsTheExtension)
{
    EXPECT_EQ(WithTrlExtension("/x/list"), "/x/list.trl");
    EXPECT_EQ(WithTrlExtension("/x/list.TRL"), "/x/list.TRL");
}

} // namespace
