// The harmonic limit file, the spectrum reply and simulation, and the judgement, without a window.
#include "common/replyof.h"
#include "compliance/harmlimits/harmlimits_logic.h"
#include "io/programreset.h"
#include "compliance/state.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/events/msgbox.h"
#include "platform/system/rnd.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>

namespace {

class HarmLimitsLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        ResetComplianceState();
        gAppTitle = QStringLiteral("KQ GUI");
        ClearMsgBoxLog();
        SetMsgBoxResponder([](const MsgBoxRequest&) { return MsgBoxAnswer{}; });
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { SetMsgBoxResponder(nullptr); }

    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("t.hlm"))
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir;
};

HarmKinds Kinds(std::initializer_list<std::pair<int, int>> set)
{
    HarmKinds k{};
    for (auto [n, kind] : set) k[size_t(n)] = int16_t(kind);
    return k;
}

} // namespace

// ---- Writing.

TEST_F(HarmLimitsLogic, WritesOnlyRecordsOfKindsOtherThanNoneCanonicallyInAnyLocale)
{
    HarmKinds kinds = Kinds({{3, 1}, {5, 2}});
    HarmValues values{};
    values[3] = 2.3f;
    values[5] = 0.000012f;
    values[7] = 9.0f;   // kind 0: not written
    const QByteArray expected = "\"Class \xE9 test\"\r\n1\r\n3,1,2.3\r\n5,2,1.2E-05\r\n";
    EXPECT_EQ(LimitFileData(QStringLiteral("Class é test"), 1, kinds, values), expected);

    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    setlocale(LC_ALL, "de_DE.UTF-8");
    const QString path = dir.filePath(QStringLiteral("de.hlm"));
    EXPECT_TRUE(SaveLimitFile(path, QStringLiteral("Class é test"), 1, kinds, values));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected);
    setlocale(LC_ALL, "C");
    QLocale::setDefault(old);
}

TEST_F(HarmLimitsLogic, ValuesKeepAtMostSevenSignificantDigits)
{
    const struct {
        float value;
        const char* text;
    } cases[] = {{2.3f, "2.3"}, {0.5f, "0.5"}, {1.0f, "1"}, {0.15f * 15 / 17, "0.1323529"},
                 {12345678.0f, "1.234568E+07"}, {0.00001f, "1E-05"}, {-3.25f, "-3.25"}, {0.0f, "0"}};
    for (const auto& c : cases) EXPECT_EQ(FormatLimitValue(c.value), QLatin1String(c.text)) << c.text;
}

TEST_F(HarmLimitsLogic, MultiLineCommentRoundTripsWithCrLf)
{
    const QByteArray data = LimitFileData(QStringLiteral("line one\nline, two"), 0, Kinds({{1, 1}}), HarmValues{});
    EXPECT_TRUE(data.startsWith("\"line one\r\nline, two\"\r\n0\r\n"));
    HarmLimitFile f;
    ASSERT_TRUE(ParseLimitFile(data, f));
    EXPECT_EQ(f.comment, QStringLiteral("line one\nline, two"));
    EXPECT_EQ(f.kinds[1], 1);
}

// ---- Reading.

TEST_F(HarmLimitsLogic, ReaderTakesTheFormsOtherToolsWrite)
{
    HarmLimitFile f;
    const QByteArray data = "\"A, comment\"\r\n"
                            "1\r\n"
                            "50,1,9\r\n"
                            "  3 , 1 ,.5\r\n"
                            "5,2,1E-05\r\n"
                            "60,4,+2.5\n"          // above 50: order 50, replacing the earlier record
                            "7,0,4.5\r\n"          // kind 0 keeps its value
                            "9\r\n1\r\n-0.25\r\n"   // fields on lines of their own
                            "\r\n\r\n";
    ASSERT_TRUE(ParseLimitFile(data, f));
    EXPECT_EQ(f.comment, QStringLiteral("A, comment"));
    EXPECT_EQ(f.paramType, 1);
    EXPECT_EQ(f.kinds[3], 1);
    EXPECT_FLOAT_EQ(f.values[3], 0.5f);
    EXPECT_EQ(f.kinds[5], 2);
    EXPECT_FLOAT_EQ(f.values[5], 0.00001f);
    EXPECT_EQ(f.kinds[50], 4);
    EXPECT_FLOAT_EQ(f.values[50], 2.5f);
    EXPECT_EQ(f.kinds[7], 0);
    EXPECT_FLOAT_EQ(f.values[7], 4.5f);
    EXPECT_FLOAT_EQ(f.values[9], -0.25f);
    EXPECT_EQ(f.kinds[1], 0);

    // The kind-0 record is never written back, and its value is gone on the next read.
    HarmLimitFile back;
    ASSERT_TRUE(ParseLimitFile(LimitFileData(f.comment, f.paramType, f.kinds, f.values), back));
    EXPECT_FALSE(LimitFileData(f.comment, f.paramType, f.kinds, f.values).contains("\r\n7,"));
    EXPECT_FLOAT_EQ(back.values[7], 0.0f);
    EXPECT_EQ(back.kinds, f.kinds);
    EXPECT_FLOAT_EQ(back.values[50], 2.5f);
}

TEST_F(HarmLimitsLogic, RefusedFilesChangeNothing)
{
    const char* cases[] = {
        "",                                   // empty
        "\"only a comment\"\r\n",             // no line 2
        "\"c\"\r\n2\r\n3,1,1\r\n",            // a type other than 0 and 1
        "\"c\"\r\n1\r\n3,1,1\r\n5,1\r\n",     // the file ends inside a record (after line 2)
        "\"c\"\r\n1\r\n3,1,1\r\n-5,1,1\r\n",  // a negative order
        "\"c\"\r\n1\r\n3,1,1\r\n5,7,1\r\n",   // a kind outside 0 to 4
        "\"c\"\r\n1\r\n3,1,1\r\n5,1,abc\r\n", // a value that is no number
        "\"c\"\r\n1\r\n3,1,1\r\n5,1,1E+99\r\n", // beyond a single
        "\"c\"\r\n1\r\n99999,1,1\r\n",        // an order beyond 16 bits
    };
    for (const char* c : cases) {
        const QString path = Write(QByteArray(c));
        QString comment = QStringLiteral("kept");
        int type = 0;
        HarmKinds kinds = Kinds({{2, 1}});
        HarmValues values{};
        values[2] = 1.5f;
        gLimitFilePath = QStringLiteral("/before.hlm");
        ClearMsgBoxLog();
        EXPECT_FALSE(LoadLimitFile(path, comment, type, kinds, values)) << c;
        EXPECT_EQ(comment, QStringLiteral("kept")) << c;
        EXPECT_EQ(type, 0) << c;
        EXPECT_EQ(kinds, Kinds({{2, 1}})) << c;
        EXPECT_FLOAT_EQ(values[2], 1.5f) << c;
        EXPECT_EQ(gLimitFilePath, QStringLiteral("/before.hlm")) << c;
        ASSERT_EQ(MsgBoxLog().size(), 1) << c;
        EXPECT_EQ(MsgBoxLog()[0].style, vbExclamation) << c;
        EXPECT_EQ(MsgBoxLog()[0].title, QStringLiteral("KQ GUI")) << c;
    }
    QString comment;
    int type = 0;
    HarmKinds kinds{};
    HarmValues values{};
    EXPECT_FALSE(LoadLimitFile(dir.filePath(QStringLiteral("missing.hlm")), comment, type, kinds, values));
}

TEST_F(HarmLimitsLogic, LoadReplacesBothTablesAndSetsThePathInUse)
{
    const QString path = Write("\"c\"\r\n0\r\n0,1,0.5\r\n3,1,2\r\n");
    QString comment;
    int type = 1;
    ASSERT_TRUE(LoadLimitFile(path, comment, type, gHarmLimitFlags, gHarmLimitValues));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(gHarmLimitFlags[0], 1);   // order 0 kept
    EXPECT_FLOAT_EQ(gHarmLimitValues[3], 2.0f);
    EXPECT_EQ(gLimitFilePath, path);
}

TEST_F(HarmLimitsLogic, AFailedWriteIsReported)
{
    EXPECT_FALSE(SaveLimitFile(dir.filePath(QStringLiteral("no/such/folder/x.hlm")), QStringLiteral("new"), 0,
                               HarmKinds{}, HarmValues{}));
    EXPECT_FALSE(SaveLimitFile(QString(), QStringLiteral("new"), 0, HarmKinds{}, HarmValues{}));
    ASSERT_EQ(MsgBoxLog().size(), 2);
    EXPECT_EQ(MsgBoxLog()[0].style, vbExclamation);
    EXPECT_FALSE(MsgBoxLog()[0].prompt.isEmpty());
}

// ---- The shipped limit files.

TEST_F(HarmLimitsLogic, ShippedFilesReadAndAreWrittenAsTheyStand)
{
    const struct {
        const char* name;
        int order;
        int kind;
        float value;
    } files[] = {{"IEC32_ClassA.hlm", 3, 1, 2.3f},  {"IEC32_ClassA.hlm", 21, 1, 0.15f * 15 / 21},
                 {"IEC32_ClassA.hlm", 40, 1, 0.046f}, {"IEC32_ClassB.hlm", 3, 1, 3.45f},
                 {"IEC32_ClassC.hlm", 3, 4, 30.0f},   {"IEC32_ClassC.hlm", 39, 2, 3.0f},
                 {"IEC32_ClassD_Steady.hlm", 3, 3, 3.4f}, {"IEC32_ClassD_Steady.hlm", 39, 3, 3.85f / 39}};
    for (const auto& c : files) {
        const QString path = QDir(ProgramFolder()).filePath(QLatin1String(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray bytes = file.readAll();
        HarmLimitFile f;
        ASSERT_TRUE(ParseLimitFile(bytes, f)) << c.name;
        EXPECT_EQ(f.paramType, 1) << c.name;
        EXPECT_TRUE(f.comment.contains(QStringLiteral("Class"))) << c.name;
        EXPECT_EQ(f.kinds[size_t(c.order)], c.kind) << c.name << " " << c.order;
        EXPECT_NEAR(f.values[size_t(c.order)], c.value, 1e-6) << c.name << " " << c.order;
        EXPECT_EQ(f.kinds[41], 0) << c.name;
        EXPECT_EQ(LimitFileData(f.comment, f.paramType, f.kinds, f.values), bytes) << c.name;
    }
}

TEST_F(HarmLimitsLogic, ShippedClassDFileGivesItsLimitAtThreeHundredWatts)
{
    QString comment;
    int type = 0;
    const QString path = QDir(ProgramFolder()).filePath(QStringLiteral("IEC32_ClassD_Steady.hlm"));
    ASSERT_TRUE(LoadLimitFile(path, comment, type, gHarmLimitFlags, gHarmLimitValues));
    ASSERT_TRUE(IsClassDLimitFile(path));
    HarmCheckContext c;
    c.power = 300;
    c.classD = true;
    HarmSpectrum s{};
    s[3] = 0.5f;
    const HarmCheckResult r = CheckHarmonicLimits(c, s, gHarmLimitFlags, gHarmLimitValues);
    EXPECT_NEAR(r.rows[2].limit, 1.020f, 1e-6);
    EXPECT_TRUE(r.rows[2].hasLimit);
    EXPECT_FALSE(r.rows[1].hasLimit);   // order 2 has none
}

// ---- The spectrum reply and the simulation.

TEST_F(HarmLimitsLogic, SpectrumReplyFillsWhatItHoldsAndZeroesTheRest)
{
    auto numbers = [](int count) {
        QStringList l;
        for (int i = 0; i < count; ++i) l << QString::number(i + 1) + QStringLiteral(".5");
        return l.join(u',');
    };
    HarmSpectrum s;
    s.fill(9.0f);
    ASSERT_TRUE(ParseHarmonicReply(ReplyOf(numbers(40)).Fields(), s));
    EXPECT_FLOAT_EQ(s[0], 1.5f);
    EXPECT_FLOAT_EQ(s[39], 40.5f);
    for (int i = 40; i <= 50; ++i) EXPECT_EQ(s[size_t(i)], 0.0f) << i;

    ASSERT_TRUE(ParseHarmonicReply(ReplyOf(numbers(60)).Fields(), s));
    EXPECT_FLOAT_EQ(s[50], 51.5f);

    HarmonicsMeasured measured;
    measured.fill(true);
    ASSERT_TRUE(ParseHarmonicReply(ReplyOf("1.0,,3E-1, 4.25 ,4.25V").Fields(), s, &measured));
    // What the reply gave a number for was measured; an empty field, a missing one and one that is no
    // reading by the one rule (a unit after the number) were not.
    EXPECT_EQ(QList<bool>(measured.begin(), measured.begin() + 6), (QList<bool>{true, false, true, true, false, false}));
    EXPECT_FLOAT_EQ(s[0], 1.0f);
    EXPECT_FLOAT_EQ(s[1], 0.0f);
    EXPECT_FLOAT_EQ(s[2], 0.3f);
    EXPECT_FLOAT_EQ(s[3], 4.25f);
    EXPECT_FLOAT_EQ(s[4], 0.0f);

    s.fill(9.0f);
    EXPECT_FALSE(ParseHarmonicReply(ReplyOf(QString()).Fields(), s));
    EXPECT_FALSE(ParseHarmonicReply(ReplyOf("  ").Fields(), s));
    EXPECT_FLOAT_EQ(s[1], 9.0f);

    EXPECT_EQ(HarmonicArrayQuery(1, 1), QStringLiteral("INST:NSEL 2;:FETC:ARR:CURR:HARM?"));
    EXPECT_EQ(HarmonicArrayQuery(0, 2), QStringLiteral("INST:NSEL 3;:FETC:ARR:VOLT:HARM?"));
}

TEST_F(HarmLimitsLogic, SimulatedSpectrumFollowsTheProgrammedPhase)
{
    gInterfaceType = InterfaceSimulation;
    gPhase[1].CurrLimit = 10;
    gPhase[1].Voltage = 230;
    gPhase[1].DcOffset = 1.5f;
    for (quint32 seed = 1; seed <= 20; ++seed) {
        SeedRnd(seed);
        HarmSpectrum s{};
        ASSERT_TRUE(GetHarmonicArray(s, 1, 1));
        EXPECT_FLOAT_EQ(s[0], 1.5f);
        EXPECT_GE(s[1], 7.0f);
        EXPECT_LE(s[1], 7.35f);
        EXPECT_GE(s[3], 3.33f);
        EXPECT_LE(s[3], 3.67f);
        EXPECT_LE(s[2], 10 * 3 / 16.0f * 1.1f);
        ASSERT_TRUE(GetHarmonicArray(s, 0, 1));
        EXPECT_GE(s[1], 230 * 0.7f);
        EXPECT_LE(s[3], 230 * 0.05f / 9 * 1.1f);
    }
    // No room for orders 0 to 50, or no such phase: said, and nothing got.
    std::array<float, 20> small{};
    EXPECT_FALSE(GetHarmonicArray(small, 1, 0));
    HarmSpectrum s{};
    EXPECT_FALSE(GetHarmonicArray(s, 1, 3));
    ASSERT_EQ(MsgBoxLog().size(), 2);
    EXPECT_EQ(MsgBoxLog()[0].style, vbInformation);
}

// ---- The judgement.

TEST_F(HarmLimitsLogic, ChecksRowsByKindPowerAndClassDBounds)
{
    struct Case {
        const char* what;
        int kind;
        float value;
        float power;
        float pf;
        bool classD;
        float fundamental;
        float actual;
        bool hasLimit;
        float limit;
        double percent;
        const char* compare;
    };
    const Case cases[] = {
        {"Class D below the lower bound", 3, 3.4f, 74.9f, 1, true, 1, 5, false, 0, 0, ""},
        {"Class D at the lower bound", 3, 3.4f, 75, 1, true, 1, 0.2f, true, 0.255f, 78, "Pass"},
        {"Class D at the upper bound", 3, 3.4f, 600, 1, true, 1, 1, true, 2.04f, 49, "Pass"},
        {"Class D above the upper bound", 3, 3.4f, 800, 1, true, 1, 1, true, 2.04f, 49, "Pass"},
        {"per watt without Class D", 3, 3.4f, 800, 1, false, 1, 1, true, 2.72f, 37, "Pass"},
        {"per watt without Class D, low", 3, 3.4f, 50, 1, false, 1, 1, true, 0.17f, 588, "Fail"},
        {"absolute, 100 %", 1, 200, 0, 0, false, 1, 200, true, 200, 100, "Pass"},
        {"absolute, 100.5 % rounds to even", 1, 200, 0, 0, false, 1, 201, true, 200, 100, "Pass"},
        {"absolute, 100.6 %", 1, 500, 0, 0, false, 1, 503, true, 500, 101, "Fail"},
        {"absolute, 101.5 % rounds to even", 1, 200, 0, 0, false, 1, 203, true, 200, 102, "Fail"},
        {"percent of a fundamental of 0", 2, 10, 0, 0, false, 0, 0.5f, true, 0, 0, "Pass"},
        {"percent of the fundamental", 2, 10, 0, 0, false, 4, 0.2f, true, 0.4f, 50, "Pass"},
        {"percent of the fundamental x PF", 4, 30, 0, 0.5f, false, 4, 0.9f, true, 0.6f, 150, "Fail"},
        {"far beyond 32767 %", 1, 0.0001f, 0, 0, false, 1, 100, true, 0.0001f, 1e8, "Fail"},
        {"no limit", 0, 5, 0, 0, false, 1, 100, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        HarmCheckContext ctx;
        ctx.power = c.power;
        ctx.powerFactor = c.pf;
        ctx.frequency = 50;
        ctx.classD = c.classD;
        HarmSpectrum s{};
        s[1] = c.fundamental;
        s[3] = c.actual;
        HarmKinds kinds{};
        HarmValues values{};
        kinds[3] = int16_t(c.kind);
        values[3] = c.value;
        const HarmCheckResult r = CheckHarmonicLimits(ctx, s, kinds, values);
        ASSERT_EQ(r.rows.size(), 50);
        const HarmCheckRow& row = r.rows[2];
        EXPECT_EQ(row.order, 3) << c.what;
        EXPECT_FLOAT_EQ(row.frequency, 150.0f) << c.what;
        EXPECT_EQ(row.hasLimit, c.hasLimit) << c.what;
        EXPECT_NEAR(row.limit, c.limit, 1e-5) << c.what;
        EXPECT_NEAR(row.percent, c.percent, c.percent * 1e-6) << c.what;
        EXPECT_EQ(row.compare(), QLatin1String(c.compare)) << c.what;
        EXPECT_EQ(row.colour(), row.failed ? QColor(255, 0, 0) : QColor(255, 255, 255)) << c.what;
        EXPECT_EQ(r.passed, QLatin1String(c.compare) != QLatin1String("Fail")) << c.what;
        EXPECT_EQ(r.text(), r.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL")) << c.what;
    }
}

// What was not measured is not judged: a row without its reading, and a limit that needs the power, the
// power factor or the fundamental when that was not measured. No pass is given then; a failure is.
TEST_F(HarmLimitsLogic, WhatWasNotMeasuredIsNotJudged)
{
    HarmSpectrum s{};
    s[1] = 10;
    s[3] = 0.5f;
    s[5] = 3;
    HarmKinds kinds{};
    HarmValues values{};
    kinds[3] = LimitPerWatt;
    values[3] = 3.4f;
    kinds[5] = LimitAbsolute;
    values[5] = 1;
    kinds[7] = LimitPctFund;
    values[7] = 10;
    HarmonicsMeasured measured{};
    for (int n = 0; n <= 5; ++n) measured[size_t(n)] = true;
    HarmCheckContext c;
    c.power = 0;
    c.powerMeasured = false;
    HarmCheckResult r = CheckHarmonicLimits(c, s, kinds, values, kHarmMaxOrder, &measured);
    EXPECT_TRUE(r.rows[2].notJudged);                  // order 3: per watt, no power
    EXPECT_FALSE(r.rows[2].hasLimit);
    EXPECT_EQ(r.rows[2].compare(), QStringLiteral("Not measured"));
    EXPECT_EQ(r.rows[4].compare(), QStringLiteral("Fail"));   // order 5: 3 against 1
    EXPECT_FALSE(r.rows[6].measured);                  // order 7: no reading, left out
    EXPECT_EQ(r.rows[6].compare(), QString());
    EXPECT_EQ(r.text(), QStringLiteral("FAIL"));
    // Without the failing row: no verdict.
    s[5] = 0.5f;
    r = CheckHarmonicLimits(c, s, kinds, values, kHarmMaxOrder, &measured);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.text(), QStringLiteral("Not measured"));
    EXPECT_EQ(r.colour(), QColor(192, 192, 192));
    // Everything measured: judged as always.
    c.power = 300;
    c.powerMeasured = true;
    measured.fill(true);
    r = CheckHarmonicLimits(c, s, kinds, values, kHarmMaxOrder, &measured);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.text(), QStringLiteral("PASS"));
    // The Class D bounds need the power.
    c.classD = true;
    c.powerMeasured = false;
    kinds.fill(LimitNone);
    kinds[5] = LimitAbsolute;
    r = CheckHarmonicLimits(c, s, kinds, values, kHarmMaxOrder, &measured);
    EXPECT_EQ(r.rows[4].compare(), QStringLiteral("Not measured"));
}

// The orders with a limit that came without a reading, named once: a run of them goes on over orders
// without a limit and stops at one with a reading.
TEST_F(HarmLimitsLogic, UnreadOrdersWithALimitAreNamedOnce)
{
    struct Case {
        int measuredUpTo;                 // orders 0..n measured
        std::initializer_list<int> gaps;  // and these not
        bool oddOnly;                     // limits on the odd orders 3..39, else on every order 2..40
        const char* text;
    };
    const Case cases[] = {
        {5, {}, true, "Not measured: orders 7-39"},
        {5, {}, false, "Not measured: orders 6-40"},
        {50, {}, true, ""},
        {50, {9}, true, "Not measured: order 9"},
        {50, {9, 10, 11, 25}, true, "Not measured: orders 9-11, 25"},
        {0, {}, true, "Not measured: orders 3-39"},
    };
    for (const Case& c : cases) {
        HarmSpectrum s{};
        s.fill(0.01f);
        s[1] = 10;
        HarmKinds kinds{};
        HarmValues values{};
        for (int n = 2; n <= 40; ++n) {
            if (c.oddOnly && (n % 2 == 0 || n > 39)) continue;
            kinds[size_t(n)] = LimitAbsolute;
            values[size_t(n)] = 1;
        }
        HarmonicsMeasured measured{};
        for (int n = 0; n <= c.measuredUpTo; ++n) measured[size_t(n)] = true;
        for (int n : c.gaps) measured[size_t(n)] = false;
        const HarmCheckResult r = CheckHarmonicLimits(HarmCheckContext{}, s, kinds, values, kHarmMaxOrder, &measured);
        EXPECT_EQ(UnreadLimitedOrdersText(r), QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(r.text(), *c.text ? QStringLiteral("Not measured") : QStringLiteral("PASS")) << c.text;
    }
}

TEST_F(HarmLimitsLogic, ClassDBelowTheLowerBoundJudgesNoRowOfAnyKind)
{
    HarmCheckContext ctx;
    ctx.power = 74.9f;
    ctx.classD = true;
    HarmSpectrum s;
    s.fill(100.0f);
    HarmKinds kinds;
    kinds.fill(LimitAbsolute);
    HarmValues values;
    values.fill(0.001f);
    const HarmCheckResult r = CheckHarmonicLimits(ctx, s, kinds, values);
    for (const HarmCheckRow& row : r.rows) {
        EXPECT_FALSE(row.hasLimit);
        EXPECT_EQ(row.compare(), QString());
    }
    EXPECT_TRUE(r.passed);
    EXPECT_EQ(r.colour(), QColor(0, 255, 0));
}

TEST_F(HarmLimitsLogic, SmallHelpers)
{
    EXPECT_TRUE(IsClassDLimitFile(QStringLiteral("/x/iec32_classd_steady.HLM")));
    EXPECT_FALSE(IsClassDLimitFile(QStringLiteral("/x/ClassD_copy.hlm")));
    EXPECT_EQ(CompleteHarmFileName(QStringLiteral("/a.b/test"), QStringLiteral(".htd")), QStringLiteral("/a.b/test.htd"));
    EXPECT_EQ(CompleteHarmFileName(QStringLiteral("/a/test.x"), QStringLiteral(".htd")), QStringLiteral("/a/test.x"));
}
