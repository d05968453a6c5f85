// The DC ripple test's plain functions: entry checks, the settings the controls give, the waveforms,
// the run's derived values and regulation, the scope's labels and range, the simulation.
#include "common/replyof.h"
#include "common/testutil.h"
#include "compliance/iec417/iec417_logic.h"

#include "core/types.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

Iec417Limits Limits() { return Iec417EntryLimits(45, 500, 0, 220, 440); }

TEST(Iec417Checks, EntryChecksClampAndKeepTheTypedText)
{
    const Iec417Limits l = Limits();
    struct Case {
        const char* name;
        Iec417EntryCheck (*check)(const QString&, const Iec417Limits&);
        const char* typed;
        float value;
        bool clamped;
        const char* text;   // nullptr: the box keeps what was typed
    };
    const Case cases[] = {
        {"time 0", CheckTestTimeEntry, "0", 0.1f, true, "0.1"},
        {"time 12.34", CheckTestTimeEntry, "12.34", 12.34f, false, nullptr},
        {"time comma", CheckTestTimeEntry, "26,4", 26.4f, false, nullptr},
        {"time text", CheckTestTimeEntry, "abc", 0.1f, true, "0.1"},
        {"time 10000", CheckTestTimeEntry, "10000", 9999, true, "9999.0"},
        {"mult 2.5", CheckUserFreqEntry, "2.5", 2, false, nullptr},
        {"mult 3.5", CheckUserFreqEntry, "3.5", 4, false, nullptr},
        {"mult 25", CheckUserFreqEntry, "25", 20, true, "20"},
        {"mult 0", CheckUserFreqEntry, "0", 1, true, "1"},
        {"level 30", CheckUserLevelEntry, "30", 25, true, "25"},
        {"level 0.5", CheckUserLevelEntry, "0.5", 1, true, "1"},
        {"level 8", CheckUserLevelEntry, "8", 8, false, nullptr},
        {"line 400", CheckLineFreqEntry, "400", 400, false, "400.0"},
        {"line 50", CheckLineFreqEntry, "50", 90, true, "90.0"},
        {"volt 10", CheckTestVoltageEntry, "10", 10, false, "10.0"},
        {"volt 500", CheckTestVoltageEntry, "500", 220, true, "220.0"},
        {"volt -500", CheckTestVoltageEntry, "-500", -220, true, "-220.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Iec417EntryCheck r = c.check(QLatin1String(c.typed), l);
        EXPECT_FLOAT_EQ(r.value, c.value);
        EXPECT_EQ(r.clamped, c.clamped);
        if (c.text) {
            EXPECT_EQ(r.text, QLatin1String(c.text));
        } else {
            EXPECT_TRUE(r.text.isNull());
        }
    }
}

TEST(Iec417Checks, ControlsGiveClampedSettings)
{
    Iec417Controls c;
    c.phase = 3;
    c.level = 4;
    c.userLevel = QStringLiteral("abc");   // no number: 0, clamped to 1
    c.freq = 4;
    c.userFreq = QStringLiteral("99");
    c.selected = {false, true, true};
    c.dcVolt = {QStringLiteral("24"), QStringLiteral("26,4"), QStringLiteral("-900")};
    c.lineFreq = QStringLiteral("");
    c.testTime = QStringLiteral("2.5");
    const Iec417Settings s = ControlsToSettings(c, Limits());
    EXPECT_EQ(s.PhaseMode, 3);
    EXPECT_FLOAT_EQ(s.DCRippleLevel, 1);
    EXPECT_EQ(s.FreqMult, 20);
    EXPECT_EQ(s.VDCNomSelect, (std::array<bool, 3>{false, true, true}));
    EXPECT_FLOAT_EQ(s.DCVoltNom[1], 26.4f);
    EXPECT_FLOAT_EQ(s.DCVoltNom[2], -220);
    EXPECT_FLOAT_EQ(s.ACLineFreq, 90);
    EXPECT_FLOAT_EQ(s.TestTime, 2.5f);

    c.level = 2;
    c.freq = 3;
    const Iec417Settings fixed = ControlsToSettings(c, Limits());
    EXPECT_FLOAT_EQ(fixed.DCRippleLevel, 10);
    EXPECT_EQ(fixed.FreqMult, 6);
}

TEST(Iec417Waveforms, OffsetsDueListAndBuffers)
{
    const auto offsets = RippleOffsets(QStringLiteral("8"));
    EXPECT_FLOAT_EQ(offsets[0], 100);
    EXPECT_FLOAT_EQ(offsets[3], 40.0f / 3.0f);
    EXPECT_FLOAT_EQ(offsets[4], 25);
    EXPECT_FLOAT_EQ(offsets[9], -25);
    // A user level of 0 or text does not divide by zero: the level is taken as its check takes it.
    EXPECT_FLOAT_EQ(RippleOffsets(QStringLiteral("0"))[4], 200);
    EXPECT_FLOAT_EQ(RippleOffsets(QStringLiteral("x"))[9], -200);

    EXPECT_EQ(DueRippleIndexes(false, true), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(DueRippleIndexes(true, false), QList<int>{});
    EXPECT_EQ(DueRippleIndexes(true, true), (QList<int>{4, 9}));
    EXPECT_EQ(DueRippleIndexes(false, false), (QList<int>{0, 1, 2, 3, 5, 6, 7, 8}));

    std::array<float, kRipplePoints> shape{};
    shape.fill(0.5f);
    const auto all = RippleOffsets(QStringLiteral("15"));
    EXPECT_FLOAT_EQ(RippleWaveform(0, shape, all)[7], 100.5f);
    EXPECT_NEAR(RippleWaveform(3, shape, all)[7], 13.8333f, 1e-4);
    EXPECT_FLOAT_EQ(RippleWaveform(5, shape, all)[7], -100.5f);
    EXPECT_EQ(RippleWaveformNames().first(), QStringLiteral("I417DCPR2"));
    EXPECT_EQ(RippleWaveformNames().last(), QStringLiteral("I417DCNRU"));
}

TEST(Iec417Waveforms, ShippedShapeSpansMinusOneToOne)
{
    std::array<float, kRipplePoints> shape{};
    shape.fill(7);
    ASSERT_EQ(ReadRippleShape(QStringLiteral(KQZT_DATA_DIR "/iec417p1.abw"), shape), QString());
    EXPECT_FLOAT_EQ(*std::min_element(shape.begin(), shape.end()), -1);
    EXPECT_FLOAT_EQ(*std::max_element(shape.begin(), shape.end()), 1);
    // Two periods: a sinusoidal rise over a quarter period, then a linear fall.
    EXPECT_FLOAT_EQ(shape[0], -1);
    EXPECT_FLOAT_EQ(shape[128], 1);
    EXPECT_FLOAT_EQ(shape[512], -1);
    EXPECT_FLOAT_EQ(shape[640], 1);
    EXPECT_NEAR(shape[320], 0, 1e-6);
}

TEST(Iec417Waveforms, BadShapeFileLeavesTheShape)
{
    TempDir dir;
    const QString path = dir.path() + QStringLiteral("/bad.abw");
    WriteText(path, "\"x\",\" \"\r\n0,0.5\r\n1,zz\r\n");
    std::array<float, kRipplePoints> shape{};
    shape.fill(0.25f);
    EXPECT_FALSE(ReadRippleShape(path, shape).isEmpty());
    EXPECT_FLOAT_EQ(shape[0], 0.25f);
    EXPECT_FALSE(ReadRippleShape(dir.path() + QStringLiteral("/none.abw"), shape).isEmpty());
    EXPECT_EQ(RippleShapeMessage(QStringLiteral("File not found"), QStringLiteral("/p/iec417p1.abw")),
              QStringLiteral("File not found\rThe required DC Ripple waveform file \r/p/iec417p1.abw\rcould no be found. "
                             "Test will be aborted."));
}

TEST(Iec417RunValues, DerivedValues)
{
    EXPECT_FLOAT_EQ(SourceFrequency(50, 2), 50);
    EXPECT_FLOAT_EQ(SourceFrequency(400, 6), 1200);
    // Refused above the model's maximum: 400 Hz x 3 gives 600 Hz, beyond 500.
    EXPECT_TRUE(RippleFrequencyRefused(SourceFrequency(400, 3), 500));
    EXPECT_FALSE(RippleFrequencyRefused(SourceFrequency(400, 2), 500));
    EXPECT_EQ(DwellSeconds(0.1f), 6);
    EXPECT_EQ(DwellSeconds(2.5f), 150);
    EXPECT_EQ(DwellSeconds(9999), 599940);   // beyond 16 bits
    EXPECT_EQ(RippleWaveName(1, -24), QStringLiteral("I417DCNR5"));
    EXPECT_EQ(RippleWaveName(4, 0), QStringLiteral("I417DCPRU"));
    EXPECT_EQ(FlatWaveName(-0.5f), QStringLiteral("I417DCNNOM"));
    EXPECT_EQ(FlatWaveName(0), QStringLiteral("I417DCPNOM"));
    EXPECT_EQ(PreTestStatus(3), QStringLiteral("Counting down second 3 of 10 sec pre-test time..."));
    EXPECT_EQ(DwellStatus(4, 6), QStringLiteral("Counting down second 4 of 6 sec dwell..."));
    EXPECT_EQ(DwellAfterUpdate(5, 6, InterfaceLan, true), 6);
    EXPECT_EQ(DwellAfterUpdate(5, 60, InterfaceLan, true), 7);
    EXPECT_EQ(DwellAfterUpdate(5, 60, InterfaceNiGpib, true), 6);
    EXPECT_EQ(DwellAfterUpdate(5, 60, InterfaceLan, false), 6);
}

TEST(Iec417RunValues, RegulationCorrectsOnlyWithinItsBand)
{
    struct Case {
        const char* name;
        float volts;
        std::vector<float> readings;
        QStringList sent;
    };
    const Case cases[] = {
        {"24.2 V measured", 24, {24.2f, 24.0f}, {QStringLiteral("volt:ac 23.90")}},
        {"26.5 V: beyond 10 %", 24, {26.5f}, {}},
        {"5 V: not regulated", 5, {6.0f}, {}},
        {"no reply reads 0", -24, {0.0f}, {}},
        {"negative", -24, {-24.2f, -24.0f}, {QStringLiteral("volt:ac 23.90")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t next = 0;
        int reads = 0;
        QStringList sent;
        const QStringList result = RegulateDcOutput(
            c.volts,
            [&] {
                ++reads;
                return next < c.readings.size() ? c.readings[next++] : c.readings.back();
            },
            [&](const QString& s) { sent << s; });
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(result, c.sent);
        if (std::fabs(c.volts) <= 5) {
            EXPECT_EQ(reads, 0);
        }
    }
    // A reading that never settles: six passes at most.
    int reads = 0;
    RegulateDcOutput(24, [&] { ++reads; return 24.3f; }, [](const QString&) {});
    EXPECT_EQ(reads, 6);
}

TEST(Iec417Scope, LabelsRangeAndSimulation)
{
    EXPECT_EQ(ScopeLabelStep(true, 10.4f), 962);
    EXPECT_EQ(ScopeLabelStep(false, 25.6f), 78);
    const QList<ScopeLabel> labels = ScopeTimeLabels(2047, 10.4f, 0, true);
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels[1].point, 962);
    EXPECT_EQ(labels[2].point, 1924);
    EXPECT_EQ(labels[3].point, 2886);
    EXPECT_EQ(labels[0].text, QStringLiteral("0.0"));
    EXPECT_EQ(labels[1].text, QStringLiteral("10.0"));
    EXPECT_EQ(labels[3].text, QStringLiteral("30.0"));
    EXPECT_EQ(ScopeTimeLabels(2047, 25.6f, 5, false)[1].point, 78);
    EXPECT_EQ(ScopeTimeLabels(2047, 25.6f, 5, false)[0].text, QStringLiteral("5.0"));

    EXPECT_NEAR(ScopeYRange(-48).min, -57.6, 1e-4);
    EXPECT_NEAR(ScopeYRange(-48).max, -38.4, 1e-4);
    EXPECT_NEAR(ScopeYRange(24).max, 28.8, 1e-4);
    EXPECT_EQ(ScopeYRange(0).min, -1);

    std::array<float, kRipplePoints> shape{};
    for (int i = 0; i < kRipplePoints; ++i) shape[size_t(i)] = float(std::sin(i * 0.05));
    shape[100] = 1;
    shape[200] = -1;
    const auto trace = SimulatedScopeTrace(shape, 10, 24);
    EXPECT_NEAR(*std::max_element(trace.begin(), trace.end()), 25.2f, 1e-4);
    EXPECT_NEAR(*std::min_element(trace.begin(), trace.end()), 22.8f, 1e-4);
    EXPECT_EQ(trace[1023], trace[0]);
    EXPECT_EQ(trace[2047], trace[1023]);
    EXPECT_EQ(SimulatedMeasurementTexts(24), (std::array<QString, 3>{"24.00", "2.400", "57.6"}));
    // A reply without a number is no reading of 0.
    EXPECT_EQ(MeasurementTexts(ReplyOf("24.1").Reading(), ReplyOf("").Reading(), ReplyOf("0.0576").Reading()), (std::array<QString, 3>{"24.10", "", "57.6"}));
    EXPECT_EQ(MeasurementTexts(ReplyOf("N/A").Reading(), ReplyOf("0").Reading(), ReplyOf("x").Reading()), (std::array<QString, 3>{"", "0.000", ""}));
    EXPECT_EQ(ScopeFetchQuery(true), QStringLiteral("fetc:array:volt? 0,8"));
    EXPECT_EQ(ScopeFetchQuery(false), QStringLiteral("fetc:array:volt? 0,8;*wai"));
}

} // namespace
