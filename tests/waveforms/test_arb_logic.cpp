#include "common/testutil.h"
#include "core/globals.h"
#include "waveforms/arb_logic.h"
#include "waveforms/library_logic.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr float kPeak = 212.13203f;   // 150 V rms range

struct StrokeCase {
    const char* name;
    double pressX, pressY;             // the press (may lie outside the plot)
    std::vector<std::pair<double, double>> moves;
    // Expected volts at points after the moves (NaN: untouched, still 0).
    std::vector<std::pair<int, double>> expected;
};

} // namespace

TEST(ArbStroke, TheLinesOfAStroke)
{
    const double nan = std::nan("");
    const std::vector<StrokeCase> cases = {
        {"rightward", 100, 50, {{200, 100}},
         {{99, nan}, {100, 50}, {150, 50 + 50.0 * 50 / 101}, {200, 50 + 50.0 * 100 / 101}, {201, nan}}},
        {"back along a shorter line keeps the longer line's tail", 100, 50, {{200, 100}, {150, 0}},
         {{100, 50}, {150, 50 - 50.0 * 50 / 51}, {151, 50 + 50.0 * 51 / 101}, {200, 50 + 50.0 * 100 / 101}}},
        {"leftward ends at the pointer", 300, 10, {{250, 60}},
         {{301, nan}, {300, 10}, {275, 35}, {250, 60}, {249, nan}}},
        {"a press on the margin keeps the previous anchor", -5, 30, {{10, 100}},
         {{0, 0}, {10, 100.0 * 10 / 11}, {11, nan}}},
        {"the last point is not drawable", 1020, 0, {{1023, 100}, {1022.4, 100}},
         {{1020, 0}, {1022, 100.0 * 2 / 3}, {1023, nan}}},
        {"a value at the peak is not drawable", 10, 0, {{20, 212.6}},
         {{10, nan}, {20, nan}}},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ArbPoints wave{};
        const StrokeAnchor anchor = StrokeAnchorAt(StrokeAnchor{}, c.pressX, c.pressY, 1023, kPeak);
        for (const auto& [x, y] : c.moves) ApplyStroke(wave, StrokePoints(anchor, x, y, 1023, kPeak), kPeak);
        for (const auto& [index, volts] : c.expected) {
            if (std::isnan(volts)) EXPECT_EQ(wave[size_t(index)], 0.0f) << index;
            else EXPECT_NEAR(double(wave[size_t(index)]) * kPeak, volts, 1e-3) << index;
        }
    }
}

TEST(ArbStroke, HalfPointsRoundToEven)
{
    EXPECT_EQ(StrokeAnchorAt({}, 100.5, 0, 1023, kPeak).point, 100);
    EXPECT_EQ(StrokeAnchorAt({}, 101.5, 0, 1023, kPeak).point, 102);
    EXPECT_TRUE(IsDrawable(1022.5, 0, 1023, kPeak));    // 1022.5 rounds to 1022
    EXPECT_FALSE(IsDrawable(1022.51, 0, 1023, kPeak));
    EXPECT_TRUE(IsDrawable(5, 211.5, 1023, kPeak));     // 211.5 rounds to 212, below the peak
    EXPECT_FALSE(IsDrawable(-0.1, 0, 1023, kPeak));
}

TEST(StandardShapes, TheListedPoints)
{
    ArbPoints wave{};
    StdShapeEntries e;
    ComputeStandardShape(StdShape::Triangle, e, wave, 1);
    EXPECT_EQ(wave[0], 0.0f);
    EXPECT_EQ(wave[256], 1.0f);
    EXPECT_EQ(wave[768], -1.0f);
    EXPECT_EQ(wave[1023], -0.00390625f);

    ComputeStandardShape(StdShape::TwelveStep, e, wave, 1);
    const std::vector<std::pair<int, float>> steps = {
        {0, 0.25f},    {102, 0.25f},  {103, 0.75f},  {204, 0.75f}, {205, 1.0f},   {307, 1.0f},  {308, 0.75f},
        {409, 0.75f},  {410, 0.25f},  {511, 0.25f},  {512, -0.25f}, {614, -0.25f}, {615, -0.75f}, {716, -0.75f},
        {717, -1.0f},  {819, -1.0f},  {820, -0.75f}, {921, -0.75f}, {922, -0.25f}, {1023, -0.25f}};
    for (const auto& [j, v] : steps) EXPECT_EQ(wave[size_t(j)], v) << j;

    e.clipped = "50";
    ComputeStandardShape(StdShape::ClippedSine, e, wave, 1);
    EXPECT_EQ(wave[256], 0.5f);
    EXPECT_EQ(wave[768], -0.5f);
    EXPECT_NEAR(wave[10], std::sin(10 * 2 * M_PI / 1024), 1e-6);
    e.clipped = "1";
    ComputeStandardShape(StdShape::ClippedSine, e, wave, 1);
    EXPECT_FLOAT_EQ(wave[256], 0.99f);

    e.sine = "100";
    e.multIndex = 7;
    ComputeStandardShape(StdShape::Sine, e, wave, 1);
    EXPECT_NEAR(wave[2], 1.0f, 1e-6);       // 128 cycles of 8 points
    EXPECT_NEAR(wave[6], -1.0f, 1e-6);
    e.multVisible = false;                  // protection on: one cycle
    ComputeStandardShape(StdShape::Sine, e, wave, 1);
    EXPECT_NEAR(wave[256], 1.0f, 1e-6);
    e.sine = "20";
    ComputeStandardShape(StdShape::Sine, e, wave, 1);
    EXPECT_NEAR(wave[256], 0.2f, 1e-6);

    // Goto keeps the rest of the buffer.
    ArbPoints marked;
    marked.fill(0.5f);
    e.level = "-100";
    e.width = "12";
    e.angle = "348";
    ComputeStandardShape(StdShape::Goto, e, marked, 1);
    EXPECT_EQ(marked[989], 0.5f);
    for (int j = 990; j <= 1023; ++j) EXPECT_EQ(marked[size_t(j)], -1.0f) << j;
    marked.fill(0.5f);
    e.width = "1";
    e.angle = "359";
    ComputeStandardShape(StdShape::Goto, e, marked, 1);
    EXPECT_EQ(marked[1020], 0.5f);
    for (int j = 1021; j <= 1023; ++j) EXPECT_EQ(marked[size_t(j)], -1.0f) << j;
    StdShapeEntries defaults;
    marked.fill(0.5f);
    ComputeStandardShape(StdShape::Goto, defaults, marked, 1);
    EXPECT_EQ(marked[255], 0.5f);
    for (int j = 256; j <= 259; ++j) EXPECT_EQ(marked[size_t(j)], 0.0f);
    EXPECT_EQ(marked[260], 0.5f);
}

TEST(StandardShapes, NoiseStaysInBoundsAndVariesFromPointToPoint)
{
    ArbPoints wave{};
    StdShapeEntries e;
    e.noise = "50";
    ComputeStandardShape(StdShape::NoisySine, e, wave, 12345);
    int repeats = 0;
    double deviation = 0;
    for (int j = 0; j < kArbPoints; ++j) {
        EXPECT_LE(std::abs(wave[size_t(j)]), 1.0f);
        const double noise = wave[size_t(j)] - 0.5 * std::sin(j * 2 * M_PI / 1024);
        EXPECT_LE(std::abs(noise), 0.5 + 1e-6);
        deviation += std::abs(noise);
        if (j > 0 && wave[size_t(j)] - wave[size_t(j - 1)] ==
                         float(0.5 * (std::sin(j * 2 * M_PI / 1024) - std::sin((j - 1) * 2 * M_PI / 1024))))
            ++repeats;
    }
    // A generator seeded for each point would repeat one draw over neighbours.
    EXPECT_LT(repeats, 10);
    EXPECT_GT(deviation / kArbPoints, 0.15);   // uniform noise of amplitude 0.5 averages 0.25
}

TEST(StandardShapes, EntryRules)
{
    struct Rule {
        StdEntryBox box;
        const char* text;
        const char* shown;   // nullptr: the text stays
        int width = 1;
    };
    const std::vector<Rule> rules = {
        {StdEntryBox::Sine, "", "20"},        {StdEntryBox::Sine, "19", "20"},   {StdEntryBox::Sine, "101", "100"},
        {StdEntryBox::Sine, "55", nullptr},   {StdEntryBox::Sine, "abc", "20"},
        {StdEntryBox::Noise, "0", "1"},       {StdEntryBox::Noise, "50", nullptr},  {StdEntryBox::Noise, "51", "50"},
        {StdEntryBox::Noise, "2.5", nullptr}, {StdEntryBox::Clipped, "x", "1"},  {StdEntryBox::Clipped, "-3", "1"},
        {StdEntryBox::Level, "-", "0"},       {StdEntryBox::Level, "-99.5", "-100"}, {StdEntryBox::Level, "150", "100"},
        {StdEntryBox::Level, "12.4", "12"},   {StdEntryBox::Level, "-99", nullptr},
        {StdEntryBox::Width, "", "1"},        {StdEntryBox::Width, "13", "12"},  {StdEntryBox::Width, "3", nullptr},
        {StdEntryBox::Angle, "", "90"},       {StdEntryBox::Angle, "-1", "0"},   {StdEntryBox::Angle, "359", "348", 12},
        {StdEntryBox::Angle, "359", nullptr, 1},
    };
    for (const Rule& r : rules) {
        const auto shown = CorrectedEntry(r.box, r.text, r.width);
        if (r.shown) EXPECT_EQ(shown.value_or("(kept)"), r.shown) << int(r.box) << " " << r.text;
        else EXPECT_FALSE(shown.has_value()) << int(r.box) << " " << r.text << " -> " << qPrintable(shown.value_or(""));
    }
    EXPECT_EQ(SteppedEntry(StdEntryBox::Sine, "100", true), "100");
    EXPECT_EQ(SteppedEntry(StdEntryBox::Sine, "20", false), "20");
    EXPECT_EQ(SteppedEntry(StdEntryBox::Level, "-100", false), "-100");
    EXPECT_EQ(SteppedEntry(StdEntryBox::Angle, "348", true, 12), "348");
    EXPECT_EQ(SteppedEntry(StdEntryBox::Width, "5", true), "6");
}

TEST(PointEditor, CellsToBuffer)
{
    ArbPoints wave;
    for (int i = 0; i < kArbPoints; ++i) wave[size_t(i)] = float(std::sin(i * 0.01)) * 0.8f;
    QStringList cells;
    for (int i = 0; i < kArbPoints; ++i) cells << EditorCellText(wave[size_t(i)], kPeak);
    const ArbPoints before = wave;

    // An emptied row stops the conversion and leaves the buffer as it was.
    QStringList bad = cells;
    bad[36] = "";
    EXPECT_EQ(EditorCellsToWave(bad, kPeak, wave), 37);
    EXPECT_EQ(wave, before);
    EXPECT_EQ(EditorEntryErrorText(37), "Found Data Entry Error at Position 37. Please Correct.");
    bad[36] = "70000";   // beyond 16 bits
    EXPECT_EQ(EditorCellsToWave(bad, kPeak, wave), 37);

    // Every point becomes whole volts; beyond the peak it is exactly 1.0.
    cells[5] = "170";
    cells[6] = "213";
    cells[7] = "-300";
    EXPECT_EQ(EditorCellsToWave(cells, kPeak, wave), std::nullopt);
    for (int i = 0; i < kArbPoints; ++i) {
        const double volts = double(wave[size_t(i)]) * kPeak;
        if (i == 6 || i == 7) continue;
        EXPECT_NEAR(volts, std::nearbyint(volts), 1e-3) << i;
    }
    EXPECT_FLOAT_EQ(wave[5], float(170.0 / double(kPeak)));
    EXPECT_EQ(wave[6], 1.0f);
    EXPECT_EQ(wave[7], -1.0f);
    EXPECT_EQ(EditorCellLimit(kPeak), 212);
    EXPECT_EQ(EditorCellLimit(169.7056f), 170);

    QStringList rows = {"1", "2", "3"};
    InsertEditorRow(rows, 1);
    EXPECT_EQ(rows, (QStringList{"0", "1", "2"}));
    DeleteEditorRow(rows, 1);
    EXPECT_EQ(rows, (QStringList{"1", "2", "0"}));
}

TEST(DiskLibrary, PagesTitlesAndNames)
{
    TempDir dir;
    for (int i = 0; i < 60; ++i) {
        // Mixed case: the order is by name without regard to case.
        QFile f(dir.file(QString(i % 2 ? "W%1.abw" : "w%1.ABW").arg(i, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile(dir.file("notes.txt")).open(QIODevice::WriteOnly);
    const std::vector<int> sizes = {12, 12, 12, 12, 9};
    for (int p = 0; p < 5; ++p) EXPECT_EQ(LibraryPage(dir.path(), p).size(), sizes[size_t(p)]) << p;
    EXPECT_EQ(FileTitle(LibraryPage(dir.path(), 0)[0]), "W00");
    EXPECT_EQ(FileTitle(LibraryPage(dir.path(), 4)[8]), "W56");
    EXPECT_TRUE(LibraryPage(dir.path(), 5).isEmpty());
    EXPECT_EQ(LibraryPage(dir.path() + "/", 0)[1], dir.file("W01.abw"));

    EXPECT_EQ(FileTitle("/x/my.wave.abw"), "MY");
    EXPECT_EQ(FileTitle("C:\\lib\\longwaveformname.abw"), "LONGWAVEFORMNAME");
    EXPECT_EQ(FileTitle(""), "");

    const auto cols = LibraryColumnsFor(9090);
    ASSERT_TRUE(cols);
    EXPECT_EQ(cols->tabsWidth, 6695);
    EXPECT_EQ(cols->columnLeft[1], 186 + 2092 + 103);
    EXPECT_FALSE(LibraryColumnsFor(7395));
    EXPECT_TRUE(LibraryColumnsFor(7396));
    EXPECT_FALSE(LibraryRowsFor(4585));
    EXPECT_EQ(LibraryRowsFor(6960)->rowTop[3], 476 + 3 * (1401 + 98));
}

TEST(ScopeModelCheck, IdentityAndAddress)
{
    EXPECT_EQ(ScopeIdentityQuery(ScopeHp54600), "*IDN? ");
    EXPECT_EQ(ScopeIdentityQuery(ScopeLeCroy9400), "ID?");
    EXPECT_EQ(ScopeIdentityPasses(ScopeHp54600, "HEWLETT-PACKARD,54622A,0,A.01"), true);
    EXPECT_EQ(ScopeIdentityPasses(ScopeHp54600, "HEWLETT-PACKARD,54603B,0,A.01"), true);
    EXPECT_EQ(ScopeIdentityPasses(ScopeHp54600, "OTHER,DSO-2000"), false);
    EXPECT_EQ(ScopeIdentityPasses(ScopeHp54600, "OTHER,54502A"), false);
    EXPECT_EQ(ScopeIdentityPasses(ScopeTekTds, "TEK3012"), true);
    EXPECT_EQ(ScopeIdentityPasses(ScopeScpi, ""), true);
    EXPECT_EQ(ScopeIdentityPasses(ScopeNone, "x"), std::nullopt);
    EXPECT_EQ(ScopeFailureText(ScopeHp54600, 7), "Unable to Find HP54600 Series at IEEE Address 7");

    struct AddressCase {
        const char* text;
        int address;
        bool message;
    };
    for (const AddressCase& c : std::vector<AddressCase>{
             {"45", 30, true}, {"-3", 0, true}, {"7.6", 8, false}, {"abc", 0, false}, {"99999999", 30, true}}) {
        const ScopeAddressEntry e = CheckScopeAddress(c.text);
        EXPECT_EQ(e.address, c.address) << c.text;
        EXPECT_EQ(!e.message.isEmpty(), c.message) << c.text;
    }
    EXPECT_EQ(CheckScopeAddress("45").message, "IEEE Address cannot be higher than 30. Address will be reset to 30");
    EXPECT_EQ(CheckScopeAddress("-3").message, "IEEE Address cannot be less than 0. Address will be reset to 0 !");

    EXPECT_TRUE(ScopeUploadAvailable(ScopeHp54600, 7, 1));
    EXPECT_FALSE(ScopeUploadAvailable(ScopeHp54600, 1, 1));
    EXPECT_FALSE(ScopeUploadAvailable(ScopeHp54600, 0, 1));
    EXPECT_FALSE(ScopeUploadAvailable(ScopeScpi, 7, 1));
}

TEST(ArbLayout, ResizeRules)
{
    const ArbLayout small = ArbLayoutFor(7515, 5025);
    EXPECT_EQ(small.buttonsLeft, 6600);
    EXPECT_EQ(small.framesLeft, 5400);
    EXPECT_EQ(small.viewLeft, 5400);
    EXPECT_EQ(small.previewHeight, 3855);
    EXPECT_EQ(small.toolsTop, 4080);
    const ArbLayout big = ArbLayoutFor(10000, 8000, 120, 315, 855, 975, 1935, 375);
    EXPECT_EQ(big.previewWidth, 7540);
    EXPECT_EQ(big.graphWidth, 7300);
    EXPECT_EQ(big.buttonsLeft, 8845);
    EXPECT_EQ(big.viewLeft, 7885);
    EXPECT_EQ(big.framesLeft, 7765);
    EXPECT_EQ(big.previewHeight, 8000 - 120 - 315 - 995);
    EXPECT_EQ(big.toolsTop, 8000 - 375 - 855);
}
