#include "common/qtprinters.h"
#include "common/testutil.h"
#include "core/globals.h"
#include "waveforms/modulation_logic.h"

#include <QFile>
#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

namespace {

ModulationSettings Record(float avg, float depth, float rate, int runTime, int phases = 1)
{
    ModulationSettings s;
    s.Average = avg;
    s.Depth = depth;
    s.RepetitionRate = rate;
    s.RunTime = int16_t(runTime);
    s.PhaseSelection = int16_t(phases);
    return s;
}

ModulationContext Ac()
{
    ModulationContext c;
    c.outputMode = ModeAc;
    c.vacLow = 150;
    c.vacHigh = 300;
    c.vacOpt = 0;
    c.vdcLow = 212;
    c.vdcHigh = 425;
    c.freqMin = 16;
    c.freqMax = 905;
    c.series = "KQ";
    c.advanced = true;
    return c;
}

TEST(ModulationLists, WorkedExamples)
{
    EXPECT_EQ(BuildVoltageList(Record(120, 6, 10, 60)),
              "list:volt 126.0,114.0;:list:volt:slew 244.8981;:list:dwell 0.05000;:list:coun 600");
    EXPECT_EQ(BuildFrequencyList(Record(60, 0.5f, 2, 10)),
              "list:freq 60.50,59.5;:list:freq:slew 4.0162;:list:dwell 0.25000;:list:coun 20");
}

TEST(ModulationLists, RateAndCountEdges)
{
    // Rate 500: the dwell is exactly 1 ms, so the slew is 2 x depth / 0.001 (+ 0.0001).
    EXPECT_EQ(BuildVoltageList(Record(120, 6, 500, 2)),
              "list:volt 126.0,114.0;:list:volt:slew 12000.0001;:list:dwell 0.00100;:list:coun 1000");
    // Depth 0: the slew's floor, with four decimals.
    EXPECT_EQ(BuildVoltageList(Record(120, 0, 500, 1)),
              "list:volt 120.0,120.0;:list:volt:slew 0.0010;:list:dwell 0.00100;:list:coun 500");
    // Rate 0.01 for 1 s: the count rounds to 0 and goes as 1.
    EXPECT_EQ(ModulationCount(Record(60, 1, 0.01f, 1)), 1);
    EXPECT_TRUE(BuildFrequencyList(Record(60, 1, 0.01f, 1)).endsWith(";:list:dwell 50.00000;:list:coun 1"));
    // Halves of the count go to the even number: 2.5 s x 1 Hz cannot happen, 5 s x 0.5 Hz = 2.5 can.
    EXPECT_EQ(ModulationCount(Record(60, 1, 0.5f, 5)), 2);
}

TEST(ModulationNormalisers, Table)
{
    const std::pair<const char*, const char*> depth[] = {{"1.25", "1.2"}, {"1.26", "1.3"}, {"-3.44", "3.4"}, {"x", "0.0"}};
    for (const auto& [in, out] : depth) EXPECT_EQ(NormalizeDepthEntry(in), out) << in;
    const std::pair<const char*, const char*> rate[] = {
        {"0.005", "0.01"}, {"260", "500.00"}, {"212", "200.00"}, {"238", "250.00"}, {"104", "100.00"},
        {"186", "190.00"}, {"55.555", "55.555"}, {"-20", "-20"}, {"0", "0.01"}, {"250", "250.00"}};
    for (const auto& [in, out] : rate) EXPECT_EQ(NormalizeRepRateEntry(in), out) << in;
    const std::pair<const char*, const char*> run[] = {
        {"0", "1"}, {"0.4", "1"}, {"2.5", "2"}, {"3.5", "4"}, {"40000", "32000"}, {"-30", "30"}, {"", "1"}};
    for (const auto& [in, out] : run) EXPECT_EQ(NormalizeRunTimeEntry(in), out) << in;
}

TEST(ModulationEntries, ReadAndShow)
{
    ModulationSettings s;
    ReadModulationEntries(s, {"-12.5", "-2", "-7", "-30.5"});
    EXPECT_EQ(s.Average, -12.5f);
    EXPECT_EQ(s.Depth, 2.0f);
    EXPECT_EQ(s.RepetitionRate, 7.0f);
    EXPECT_EQ(s.RunTime, 31);   // rounded down before the sign goes
    // A box that never went through its normaliser cannot give a run without end, nor overflow.
    ReadModulationEntries(s, {"1", "0", "1", "0"});
    EXPECT_EQ(s.RunTime, 1);
    ReadModulationEntries(s, {"1", "0", "1", "99999"});
    EXPECT_EQ(s.RunTime, kMaxRunTime);

    const ModulationTexts t = ModulationEntryTexts(Record(120, 6, 10, 1));
    EXPECT_EQ(t.average, "120.0");
    EXPECT_EQ(t.depth, "6.0");
    EXPECT_EQ(t.rate, "10.00");
    EXPECT_EQ(t.runTime, "1");
}

TEST(ModulationDefaults, FromProgramState)
{
    ModulationContext c = Ac();
    c.voltA = 120;
    c.dcA = 50;
    c.freq = 400;
    EXPECT_EQ(ModulationDefaults(ModVoltage, c), Record(120, 6, 10, 1));
    EXPECT_EQ(ModulationDefaults(ModFrequency, c), Record(400, 20, 10, 1));
    c.outputMode = ModeDc;
    EXPECT_EQ(ModulationDefaults(ModVoltage, c), Record(50, 2.5f, 10, 1));
}

TEST(ModulationChecks, Messages)
{
    const QString avgV = "Data entry error. Requested average\r\nvoltage exceeds voltage range limit.";
    const QString modV = "Data entry error. Requested voltage\r\nmodulation will exceed voltage range limit.";
    const QString depthV = "Data entry error. Requested modulation\r\ndepth exceeds average voltage.";
    const QString avgF = "Data entry error. Requested average frequency\r\nis outside AC source frequency range.";
    const QString hiF = "Data entry error. Requested frequency modulation\r\nis above AC source frequency range high limit.";
    const QString loF = "Data entry error. Requested frequency modulation\r\nis below AC source frequency range low limit.";
    struct Case { const char* name; int mode, outputMode, range; float avg, depth; QString reason; };
    const Case cases[] = {
        {"depth above average", ModVoltage, ModeAc, RangeLow, 50, 60, depthV},
        {"within range", ModVoltage, ModeAc, RangeHigh, 100, 60, ""},
        {"depth equals average", ModVoltage, ModeAc, RangeLow, 60, 60, ""},
        {"low range exceeded", ModVoltage, ModeAc, RangeLow, 100, 60, modV},
        {"average beyond range", ModVoltage, ModeAc, RangeLow, 151, 0, avgV},
        {"negative average", ModVoltage, ModeAc, RangeLow, -151, 0, avgV},
        {"optional range 0", ModVoltage, ModeAc, RangeOptional, 10, 1, avgV},
        {"dc high range", ModVoltage, ModeDc, RangeHigh, 400, 25, ""},
        {"dc low range", ModVoltage, ModeDc, RangeLow, 200, 25, modV},
        {"frequency fine", ModFrequency, ModeAc, RangeLow, 60, 0.5f, ""},
        {"frequency below", ModFrequency, ModeAc, RangeLow, 10, 1, avgF},
        {"frequency above", ModFrequency, ModeAc, RangeLow, 906, 1, avgF},
        {"frequency high", ModFrequency, ModeAc, RangeLow, 900, 10, hiF},
        {"frequency low", ModFrequency, ModeAc, RangeLow, 20, 10, loF},
        {"frequency at the low limit", ModFrequency, ModeAc, RangeLow, 26, 10, ""},
    };
    for (const Case& k : cases) {
        ModulationContext c = Ac();
        c.outputMode = k.outputMode;
        c.voltRange = k.range;
        QString reason;
        const ModulationSettings s = Record(k.avg, k.depth, 10, 1);
        const bool ok = k.mode == ModVoltage ? CheckVoltageEntries(s, c, reason) : CheckFrequencyEntries(s, c, reason);
        EXPECT_EQ(ok, k.reason.isEmpty()) << k.name;
        if (!ok) {
            EXPECT_EQ(reason, k.reason) << k.name;
        }
    }
}

TEST(ModulationCommands, PositioningByPhaseSelection)
{
    const ModulationContext c = Ac();
    const QString p = PositioningCommand(ModVoltage, Record(120, 6, 10, 1), c);
    EXPECT_EQ(p, ";:volt:slew 6.0;:volt 114.0");
    const QString expected[] = {
        "",
        "inst:coup none;:inst:nsel 1;:volt:slew 6.0;:volt 114.0",
        "inst:coup none;:inst:nsel 2;:volt:slew 6.0;:volt 114.0",
        "inst:coup none;:inst:nsel 2;:volt:slew 6.0;:volt 114.0;:inst:nsel 1;:volt:slew 6.0;:volt 114.0",
        "inst:coup none;:inst:nsel 3;:volt:slew 6.0;:volt 114.0",
        "inst:coup none;:inst:nsel 3;:volt:slew 6.0;:volt 114.0;:inst:nsel 1;:volt:slew 6.0;:volt 114.0",
        "inst:coup none;:inst:nsel 3;:volt:slew 6.0;:volt 114.0;:inst:nsel 2;:volt:slew 6.0;:volt 114.0",
        "inst:coup all;:volt:slew 6.0;:volt 114.0",
    };
    for (int sel = 0; sel <= 7; ++sel) EXPECT_EQ(PhasePositioningCommand(sel, p), expected[sel]) << sel;

    EXPECT_EQ("inst:coup all;:" + RestoringCommand(ModVoltage, Record(120, 6, 10, 1), c), "inst:coup all;:inst:coup all;:volt 120.0");
    ModulationContext dc = c;
    dc.outputMode = ModeDc;
    EXPECT_EQ(PositioningCommand(ModVoltage, Record(50, 2.5f, 10, 1), dc), ";:volt:slew 2.5;:volt:dc 47.5");
    EXPECT_EQ(RestoringCommand(ModVoltage, Record(50, 2.5f, 10, 1), dc), "inst:coup all;:volt:dc 50.0");
    EXPECT_EQ(PositioningCommand(ModFrequency, Record(60, 0.5f, 2, 10), c), "freq 59.5");
    EXPECT_EQ(RestoringCommand(ModFrequency, Record(60, 0.5f, 2, 10), c), "freq 60.0");
}

TEST(ModulationCommands, ListSetUp)
{
    const QString list = BuildVoltageList(Record(120, 6, 10, 60, 5));
    // A and C (a split-phase source's two phases): phase 1 and phase 3 each get their list.
    EXPECT_EQ(ModulationListCommands(ModVoltage, Record(120, 6, 10, 60, 5)),
              QStringList({"freq:mode fix;:freq:slew:mode fix", "inst:coup none;:inst:nsel 1", "volt:mode list",
                           "volt:slew:mode list", list, "inst:coup none;:inst:nsel 3", "volt:mode list",
                           "volt:slew:mode list", list}));
    EXPECT_EQ(ModulationListCommands(ModVoltage, Record(120, 6, 10, 60, 7)),
              QStringList({"freq:mode fix;:freq:slew:mode fix", "inst:coup all", "volt:mode list", "volt:slew:mode list", list}));
    EXPECT_EQ(ModulationListCommands(ModFrequency, Record(60, 0.5f, 2, 10)),
              QStringList({"volt:mode fix;:volt:slew:mode fix", "freq:mode list", "freq:slew:mode list",
                           BuildFrequencyList(Record(60, 0.5f, 2, 10))}));
}

TEST(ModulationCommands, ResetFixedModes)
{
    ModulationContext c = Ac();
    const QStringList all{"freq:mode fix;:freq:slew:mode fix", "inst:coup all", "volt:mode fix;:volt:slew:mode fix",
                          "func:mode fix"};
    EXPECT_EQ(ResetFixedModeCommands(c), all);
    c.series = "HVT";
    EXPECT_EQ(ResetFixedModeCommands(c), all.mid(0, 3));
    c.series = "KQ";
    c.advanced = false;
    EXPECT_EQ(ResetFixedModeCommands(c), all.mid(0, 3));
    c.advanced = true;
    c.outputMode = ModeDc;
    EXPECT_EQ(ResetFixedModeCommands(c), all.mid(1, 2));
}

// ---- ".mod" files

class ModFiles : public ::testing::Test {
protected:
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C");
    }
    TempDir dir;
};

TEST_F(ModFiles, WrittenWithPointsUnderAGermanLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const ModulationRecords r{Record(120.5f, 6.25f, 10.5f, 60, 5), Record(60.25f, 0.5f, 2, 10)};
    EXPECT_EQ(ModulationEntryTexts(r[0]).average, "120,5");   // shown with the locale's decimal character
    const QString path = dir.file("set.mod");
    ASSERT_TRUE(SaveModulationFile(path, r));
    EXPECT_EQ(ReadText(path).toStdString(), "[Voltage_Modulation]\n"
                              "Average_Voltage=120.5\n"
                              "Depth=6.3\n"
                              "Repetition_Rate=10.50\n"
                              "Run_Time=60\n"
                              "Phase_Selection=5\n\n"
                              "[Frequency_Modulation]\n"
                              "Nominal_Frequency=60.25\n"
                              "Depth=0.5\n"
                              "Repetition_Rate=2.00\n"
                              "Run_Time=10\n");
    ModulationRecords back{};
    ASSERT_TRUE(ReadModulationFile(path, back));
    EXPECT_EQ(back[0], Record(120.5f, 6.3f, 10.5f, 60, 5));
    EXPECT_EQ(back[1], Record(60.25f, 0.5f, 2, 10));
}

TEST_F(ModFiles, UpdatesKeysInPlace)
{
    const QString path = dir.file("keep.mod");
    ASSERT_TRUE(WriteText(path, "; operator's note\r\n[Voltage_Modulation]\r\nDepth=1.0\r\nOwner=lab 3\r\n"));
    ASSERT_TRUE(SaveModulationFile(path, {Record(100, 2, 5, 3, 1), Record(50, 1, 1, 4)}));
    const QString text = ReadText(path);
    EXPECT_TRUE(text.startsWith("; operator's note\r\n[Voltage_Modulation]\r\nDepth=2.0\r\nOwner=lab 3\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Average_Voltage=100.0\r\n"));
}

TEST_F(ModFiles, DefaultsAndRunTimes)
{
    struct Case { const char* name; const char* text; ModulationSettings volt, freq; };
    const Case cases[] = {
        {"empty", "", Record(0, 0, 0, 60, 1), Record(0, 0, 0, 60, 1)},
        {"missing run time and phases", "[Voltage_Modulation]\nAverage_Voltage= 120.0 V\nDepth=6\nRepetition_Rate=10\n",
         Record(120, 6, 10, 60, 1), Record(0, 0, 0, 60, 1)},
        {"run time 0", "[Voltage_Modulation]\nRun_Time=0\n[Frequency_Modulation]\nRun_Time=-30\n",
         Record(0, 0, 0, 1, 1), Record(0, 0, 0, 30, 1)},
        {"run time too long", "[voltage_modulation]\nrun_time=32767\nphase_selection=6\n", Record(0, 0, 0, 32000, 6),
         Record(0, 0, 0, 60, 1)},
        {"text numbers", "[Frequency_Modulation]\nNominal_Frequency=50.5Hz\nDepth=abc\nRun_Time=12.7\n",
         Record(0, 0, 0, 60, 1), Record(50.5f, 0, 0, 12, 1)},
    };
    for (const Case& k : cases) {
        const QString path = dir.file("case.mod");
        ASSERT_TRUE(WriteText(path, k.text));
        ModulationRecords r{Record(1, 1, 1, 1, 7), Record(2, 2, 2, 2, 1)};
        ASSERT_TRUE(ReadModulationFile(path, r)) << k.name;
        EXPECT_EQ(r[0], k.volt) << k.name;
        EXPECT_EQ(r[1], k.freq) << k.name;
    }
}

TEST_F(ModFiles, AFailedReadChangesNothing)
{
    const ModulationRecords before{Record(1, 1, 1, 1, 7), Record(2, 2, 2, 2, 7)};
    ModulationRecords r = before;
    QString error;
    const QString path = dir.file("big.mod");
    ASSERT_TRUE(WriteText(path, "[Voltage_Modulation]\nAverage_Voltage=99\n[Frequency_Modulation]\nRun_Time=70000\n"));
    EXPECT_FALSE(ReadModulationFile(path, r, &error));
    EXPECT_EQ(error, "Overflow");
    EXPECT_EQ(r, before);
    EXPECT_FALSE(ReadModulationFile(dir.file("missing.mod"), r, &error));
    EXPECT_EQ(r, before);
}

TEST(ModFileNames, ExtensionRules)
{
    EXPECT_EQ(WithModExtension("/tmp/a.b/test"), "/tmp/a.b/test.mod");
    EXPECT_EQ(WithModExtension("/tmp/test.txt"), "/tmp/test.txt");
    EXPECT_TRUE(IsModFileName("/tmp/x/TEST.MOD"));
    EXPECT_FALSE(IsModFileName("/tmp/x.mod/test.txt"));
}

} // namespace
