#include "common/testutil.h"
#include "core/globals.h"
#include "waveforms/harmonics_logic.h"
#include "waveforms/waveformfiles.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// An ".abw" body: the header line, then the given "index,value" lines.
QByteArray Abw(const QList<QByteArray>& lines)
{
    QByteArray d = "\"x.abw\",\" \"\r\n";
    for (const QByteArray& l : lines) d += l + "\r\n";
    return d;
}

} // namespace

TEST(AbwFile, WrittenAndReadBackKeepsEveryPointToSevenDigits)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));   // files carry points whatever the locale
    TempDir dir;
    ArbPoints points;
    for (int i = 0; i < kArbPoints; ++i) points[size_t(i)] = float(std::sin(i * 0.0061359) * 1.2345678 - (i == 7 ? 1e-7 : 0));
    points[3] = 0.0f;
    points[4] = 1.0f;
    points[5] = -3.0f;
    points[6] = 0.00001f;
    const QString path = dir.file("RAMP.abw");
    ASSERT_TRUE(WriteAbwFile(path, points));
    const QByteArray data = ReadBytes(path);
    EXPECT_TRUE(data.startsWith("\"" + path.toLatin1() + "\",\" \"\r\n"));
    EXPECT_TRUE(data.contains("\r\n3,0\r\n4,1\r\n5,-3\r\n6,1E-05\r\n"));
    EXPECT_TRUE(data.endsWith("\r\n"));
    EXPECT_EQ(data.count("\r\n"), 1025);
    EXPECT_FALSE(data.contains(";"));

    ArbPoints back;
    back.fill(9.0f);
    EXPECT_EQ(ReadAbwFile(path, back), "");
    for (int i = 0; i < kArbPoints; ++i) {
        const double a = points[size_t(i)], b = back[size_t(i)];
        EXPECT_LE(std::fabs(a - b), std::fabs(a) * 1e-6 + 1e-12) << i;
    }
    QLocale::setDefault(QLocale::c());
}

TEST(AbwFile, ReaderCases)
{
    TempDir dir;
    struct Case {
        const char* what;
        QByteArray body;
        QString error;
        QList<QPair<int, float>> expect;   // points that must hold these values (others keep 5)
        int changed;                       // how many points changed
    };
    QList<QByteArray> upTo499;
    for (int i = 0; i < 498; ++i) upTo499 << QByteArray::number(i) + ",0.25";
    QList<QByteArray> with1024 = upTo499;
    with1024 << "1024,0.5" << "499,0.5";
    QList<QByteArray> hundred;
    for (int i = 0; i < 100; ++i) hundred << QByteArray::number(i) + ",-0.5";
    const QList<Case> cases{
        {"1023 first ends the read", Abw({"1023,0.75", "0,0.1"}), "", {{1023, 0.75f}}, 1},
        {"1024 on line 500", Abw(with1024), "Subscript out of range", {{0, 0.25f}, {497, 0.25f}}, 498},
        {"100 lines", Abw(hundred), "", {{0, -0.5f}, {99, -0.5f}}, 100},
        {"values beyond the peak", Abw({"0,1.7", "1,-3", "2, .5 ", "3,-2.5E-01"}), "", {{0, 1.7f}, {1, -3.0f}, {2, 0.5f}, {3, -0.25f}}, 4},
        {"a field that is no number", Abw({"0,0.1", "1,abc"}), "Type mismatch", {{0, 0.1f}}, 1},
        {"an index without a value", "\"x\",\" \"\r\n0,0.1\r\n1", "Input past end of file", {{0, 0.1f}}, 1},
        {"an empty file", "", "Input past end of file", {}, 0},
        {"an index beyond 16 bits", Abw({"40000,0.1"}), "Overflow", {}, 0},
        {"a negative index", Abw({"-1,0.1"}), "Subscript out of range", {}, 0},
        {"a repeated index: the later wins", Abw({"5,0.1", "5,0.2"}), "", {{5, 0.2f}}, 1},
    };
    for (const Case& c : cases) {
        const QString path = dir.file("case.abw");
        ASSERT_TRUE(WriteBytes(path, c.body));
        ArbPoints points;
        points.fill(5.0f);
        EXPECT_EQ(ReadAbwFile(path, points), c.error) << c.what;
        for (const auto& [i, v] : c.expect) EXPECT_FLOAT_EQ(points[size_t(i)], v) << c.what << " point " << i;
        int changed = 0;
        for (float v : points) changed += v != 5.0f;
        EXPECT_EQ(changed, c.changed) << c.what;
    }
    ArbPoints points{};
    EXPECT_EQ(ReadAbwFile(dir.file("missing.abw"), points), "File not found");
}

TEST(RegisterNameFromPath, NameBeforeTheFirstPointOfTheFileName)
{
    const QList<QPair<QString, QString>> cases{
        {"/data/SINE.HALF.abw", "SINE"},      {"C:\\waves\\ramp.abw", "RAMP"}, {"Mix.3rd.hwv", "MIX"},
        {"lastsave.$$$", "LASTSAVE"},         {"/a.b/c.d\\e.f", "E"},
    };
    for (const auto& [path, name] : cases) {
        const auto got = RegisterNameFromPath(path);
        ASSERT_TRUE(got.has_value()) << qPrintable(path);
        EXPECT_EQ(*got, name) << qPrintable(path);
    }
    // A point only in a folder name gives no name.
    EXPECT_FALSE(RegisterNameFromPath("/my.waves/RAMP").has_value());
}

TEST(HwvFile, WrittenAndReadBackKeepsEveryCellText)
{
    TempDir dir;
    HarmonicTable table;
    for (int r = 0; r < 25; ++r)
        table[size_t(r)] = {QString::number(r * 3.25, 'f', 2), r % 3 ? QString() : QStringLiteral("-90,00"),
                            r % 2 ? QStringLiteral("12.50") : QString(), QString::number(-r)};
    const QString path = dir.file("Mix.3rd.hwv");
    ASSERT_TRUE(WriteHwvFile(path, table));
    const QByteArray data = ReadBytes(path);
    EXPECT_TRUE(data.startsWith("\"0.00\",\"-90,00\",\"\",\"0\"\r\n"));
    EXPECT_EQ(data.count("\r\n"), 25);
    HarmonicTable back;
    QString error;
    EXPECT_EQ(ReadHwvFile(path, back, &error), 25);
    EXPECT_EQ(error, "");
    // A comma inside a quoted field (a cell written under a comma locale) stays in its field.
    for (int r = 0; r < 25; ++r) EXPECT_EQ(back[size_t(r)], table[size_t(r)]) << r;
}

TEST(HwvFile, ShortAndLongFiles)
{
    TempDir dir;
    QByteArray records;
    for (int r = 1; r <= 26; ++r) records += "\"" + QByteArray::number(r) + "\",\"\",\"\",\"1\"\r\n";
    const QString longFile = dir.file("long.hwv");
    ASSERT_TRUE(WriteBytes(longFile, records));
    HarmonicTable table;
    QString error;
    EXPECT_EQ(ReadHwvFile(longFile, table, &error), 25);
    EXPECT_EQ(error, "");
    EXPECT_EQ(table[24][0], "25");

    const QString shortFile = dir.file("short.hwv");
    ASSERT_TRUE(WriteBytes(shortFile, records.left(records.indexOf("\"25\""))));
    HarmonicTable partial;
    EXPECT_EQ(ReadHwvFile(shortFile, partial, &error), 24);
    EXPECT_EQ(error, "Input past end of file");
    EXPECT_EQ(partial[23][0], "24");
    EXPECT_EQ(partial[24][0], "");
}

namespace {
HarmonicTable Fundamental(const QString& amplitude, const QString& phase = {})
{
    HarmonicTable t;
    t[0] = {amplitude, phase, {}, {}};
    return t;
}
} // namespace

TEST(SynthesizeWaveform, WorkedValuesOfTheLowRange)
{
    gVoltRange = RangeLow;
    gVacLowMax = 150;
    gVacHighMax = 300;
    const float peak = PeakVoltage();
    EXPECT_FLOAT_EQ(peak, 212.13203f);
    const ArbPoints w = SynthesizeWaveform(Fundamental("100"), peak);
    EXPECT_NEAR(w[0], 0.0f, 1e-4);
    EXPECT_NEAR(w[128], 150.0f, 1e-3);
    EXPECT_EQ(w[256], peak);
    EXPECT_EQ(w[768], -peak);
    double sum = 0;
    for (float v : w) sum += double(v) * v;
    EXPECT_NEAR(std::sqrt(sum / 1024), 150.0, 1e-3);
    // 50 % gives the same period as 100 %; only the ratios count.
    EXPECT_EQ(SynthesizeWaveform(Fundamental("50"), peak), w);
    // A phase of -90 is 270.
    EXPECT_EQ(SynthesizeWaveform(Fundamental("100", "-90"), peak), SynthesizeWaveform(Fundamental("100", "270"), peak));

    gVoltRange = RangeOptional;
    EXPECT_FLOAT_EQ(PeakVoltage(), 424.26407f);
}

TEST(SynthesizeWaveform, SecondHarmonicShiftsTheMean)
{
    const float peak = 100.0f;
    HarmonicTable t = Fundamental("100", "0");
    t[0][2] = "50";
    t[0][3] = "90";
    const ArbPoints w = SynthesizeWaveform(t, peak);
    float max = -1e9f, min = 1e9f;
    double mean = 0;
    for (float v : w) {
        max = std::max(max, v);
        min = std::min(min, v);
        mean += v / 1024.0;
    }
    EXPECT_NEAR(max, peak, 1e-3);
    EXPECT_NEAR(min, -peak, 1e-3);
    EXPECT_NEAR(mean, 0.33 * peak, 0.02 * peak);
    // Both phases 0: equal raw peaks, no shift.
    t[0][3] = "0";
    double mean0 = 0;
    for (float v : SynthesizeWaveform(t, peak)) mean0 += v / 1024.0;
    EXPECT_NEAR(mean0, 0.0, 1e-3);
}

TEST(SynthesizeWaveform, EmptyAmplitudesGiveZerosAndPhasesAloneAddNothing)
{
    HarmonicTable t;
    t[3][1] = "45";   // a phase without an amplitude
    for (float v : SynthesizeWaveform(t, 212.0f)) EXPECT_EQ(v, 0.0f);
    int rows = 0;
    SynthesizeWaveform(t, 1.0f, [&] { ++rows; });
    EXPECT_EQ(rows, 25);
}

TEST(MinFundamental, OnlyUnderProtection)
{
    EXPECT_EQ(MinFundamentalText("50", false), QString("80"));
    EXPECT_EQ(MinFundamentalText("", false), QString("80"));
    EXPECT_FALSE(MinFundamentalText("80", false).has_value());
    EXPECT_FALSE(MinFundamentalText("95", false).has_value());
    EXPECT_FALSE(MinFundamentalText("50", true).has_value());
}

TEST(HarmgenLayout, ResizeRules)
{
    struct Case {
        int w, h;
        HarmgenLayout expect;
    };
    const QList<Case> cases{
        {6000, 5000, {5055, 2535, 4815, 2175, 6480, 5400}},
        {7650, 6480, {5055, 2535, 4815, 2175, 6480, 5400}},
        {9000, 8000, {6405, 8000 - 3120 - 315 - 465, 6165, 8000 - 3120 - 315 - 465 - 360, 9000 - 855 - 300, 9000 - 1935 - 300}},
        {7651, 6481, {5056, 2581, 4816, 2221, 6496, 5416}},
    };
    for (const Case& c : cases) {
        const HarmgenLayout l = HarmgenLayoutFor(c.w, c.h);
        EXPECT_EQ(l.previewWidth, c.expect.previewWidth) << c.w;
        EXPECT_EQ(l.previewHeight, c.expect.previewHeight) << c.h;
        EXPECT_EQ(l.chartWidth, c.expect.chartWidth) << c.w;
        EXPECT_EQ(l.chartHeight, c.expect.chartHeight) << c.h;
        EXPECT_EQ(l.buttonsLeft, c.expect.buttonsLeft) << c.w;
        EXPECT_EQ(l.framesLeft, c.expect.framesLeft) << c.w;
    }
}
