// The fluctuation and frequency-variation tests' plain functions: the list texts of one row against the
// worked examples (in a locale with a decimal comma), the derived values, the row checks, the second
// counts and the setup file names.
#include "common/qtprinters.h"
#include "common/replyof.h"
#include "compliance/fluc/fluc_logic.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <optional>

namespace {

class FlucLogic : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

RowParams Row(float nominal, std::initializer_list<float> columns)
{
    RowParams p{};
    p[0] = nominal;
    size_t i = 1;
    for (float c : columns) p[i++] = c;
    return p;
}

TEST_F(FlucLogic, VoltageFluctuationWorkedExampleAt50Hz)
{
    const Fluc414Row d = DeriveRow414(Row(230, {100, 10, 1, 1, 1}), 50);
    EXPECT_FLOAT_EQ(d.B, 230);
    EXPECT_FLOAT_EQ(d.e, 4.6f);
    EXPECT_TRUE(d.mirrored);
    EXPECT_NEAR(d.C, 2.24f, 1e-5);
    EXPECT_NEAR(d.R, 2.76f, 1e-5);
    const QString dwell10 = QStringLiteral("0.020,0.020,0.020,0.020,2.040,0.020,0.020,0.020,0.020,2.760");
    EXPECT_EQ(ListCommands414(d, 3, false),
              (QStringList{"list:coun 3",
                           ":list:volt 234.6,239.2,243.8,248.4,253.0,248.4,243.8,239.2,234.6,230.0,"
                           "225.4,220.8,216.2,211.6,207.0,211.6,216.2,220.8,225.4,230.0",
                           ":list:volt:slew 3680.0;:list:ttlt 1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0;:list:rep 0",
                           ":list:dwell " + dwell10 + "," + dwell10}));
    // The "HVT" series: no TTL list.
    EXPECT_EQ(ListCommands414(d, 1, true)[2], QStringLiteral(":list:volt:slew 3680.0;:list:rep 0"));
    EXPECT_EQ(ResetCommands414(230, false), (QStringList{"volt:ac 230.0", "list:coun 1", "list:ttlt 0"}));
    EXPECT_EQ(ResetCommands414(230, true), (QStringList{"volt:ac 230.0", "list:coun 1"}));
}

TEST_F(FlucLogic, VoltageFluctuationAt60HzAndOtherLevels)
{
    const Fluc414Row d60 = DeriveRow414(Row(230, {100, 10, 1, 1, 1}), 60);
    EXPECT_TRUE(ListCommands414(d60, 1, false)[3].startsWith(
        QStringLiteral(":list:dwell 0.017,0.017,0.017,0.017,2.040,0.017,0.017,0.017,0.017,2.793,0.017")));

    // Another base level: ten points of each list, the TTL list of ten entries.
    const Fluc414Row d = DeriveRow414(Row(200, {80, 10, 1, 1, 1}), 50);
    const QStringList c = ListCommands414(d, 1, false);
    EXPECT_EQ(c[1], QStringLiteral(":list:volt 164.0,168.0,172.0,176.0,180.0,176.0,172.0,168.0,164.0,160.0"));
    EXPECT_EQ(c[2], QStringLiteral(":list:volt:slew 3200.0;:list:ttlt 1,0,0,0,0,0,0,0,0,0;:list:rep 0"));
    EXPECT_EQ(c[3].count(QLatin1Char(',')), 9);

    // A negative level goes down first (and up in the mirrored half) with the same positive slew.
    const QStringList neg = ListCommands414(DeriveRow414(Row(230, {100, -10, 1, 1, 1}), 50), 1, false);
    EXPECT_TRUE(neg[1].startsWith(QStringLiteral(":list:volt 225.4,220.8,216.2,211.6,207.0,211.6")));
    EXPECT_TRUE(neg[1].endsWith(QStringLiteral("248.4,253.0,248.4,243.8,239.2,234.6,230.0")));
    EXPECT_TRUE(neg[2].startsWith(QStringLiteral(":list:volt:slew 3680.0;")));

    // A level of 0: equal points and no slew.
    const QStringList flat = ListCommands414(DeriveRow414(Row(230, {90, 0, 1, 1, 1}), 50), 1, true);
    EXPECT_EQ(flat[1], QStringLiteral(":list:volt 207.0,207.0,207.0,207.0,207.0,207.0,207.0,207.0,207.0,207.0"));
    EXPECT_EQ(flat[2], QStringLiteral(":list:volt:slew 0.0;:list:rep 0"));

    EXPECT_FLOAT_EQ(FluctuationCycleTime(0), 0);
    EXPECT_FLOAT_EQ(DeriveRow414(Row(230, {100, 10, 1, 1, 1}), 2000).T, 0.001f);
}

TEST_F(FlucLogic, FrequencyVariationWorkedExample)
{
    const Fluc428Row d = DeriveRow428(Row(50, {10, 2.0f, 10, 1, 1, 1}));
    EXPECT_FLOAT_EQ(d.d, 5);
    EXPECT_FLOAT_EQ(d.S, 2.5f);
    EXPECT_EQ(ListCommand428(d, 50, false),
              QStringLiteral(":list:freq 55.0,55.0,50.0;:list:freq:slew 2.500,MAX,2.500;:list:dwell 2.000,10.000,2.000"
                             ";:list:ttlt 1,0,0;:list:rep 0,0,0"));
    EXPECT_EQ(ListCommand428(d, 50, true),
              QStringLiteral(":list:freq 55.0,55.0,50.0;:list:freq:slew 2.500,MAX,2.500;:list:dwell 2.000,10.000,2.000"
                             ";:list:rep 0,0,0"));
    // A drop: below Fnom, the same slew.
    EXPECT_TRUE(ListCommand428(DeriveRow428(Row(50, {-10, 2.0f, 10, 1, 1, 1})), 50, true)
                    .startsWith(QStringLiteral(":list:freq 45.0,45.0,50.0;:list:freq:slew 2.500,MAX,2.500;")));
    // No transition time: 0.001 s and its slew.
    const Fluc428Row instant = DeriveRow428(Row(60, {5, 0, 3, 1, 1, 1}));
    EXPECT_FLOAT_EQ(instant.T, 0.001f);
    EXPECT_EQ(ListCommand428(instant, 60, true),
              QStringLiteral(":list:freq 63.0,63.0,60.0;:list:freq:slew 3000.000,MAX,3000.000;:list:dwell 0.001,3.000,0.001"
                             ";:list:rep 0,0,0"));
}

TEST_F(FlucLogic, WholeSecondsRoundHalvesToEven)
{
    const struct { float s; int n; } cases[] = {{0.5f, 0}, {1.0f, 1}, {1.5f, 2}, {2.5f, 2}, {2.04f, 2}, {3.5f, 4}, {0.001f, 0}};
    for (const auto& c : cases) EXPECT_EQ(WholeSeconds(c.s), c.n) << c.s;
}

TEST_F(FlucLogic, RowChecks)
{
    const struct { FlucTest test; RowParams p; bool ok; } cases[] = {
        {FlucVoltage, Row(230, {100, 10, 1, 1, 1}), true},
        {FlucVoltage, Row(230, {50, -20, 1, 0.1f, 1}), true},
        {FlucVoltage, Row(230, {150, 20, 1, 1, 1}), true},
        {FlucVoltage, Row(230, {100, 0, 1, 1, 1}), true},     // a level of 0 is accepted
        {FlucVoltage, Row(230, {49, 10, 1, 1, 1}), false},
        {FlucVoltage, Row(230, {151, 10, 1, 1, 1}), false},
        {FlucVoltage, Row(230, {100, 21, 1, 1, 1}), false},
        {FlucVoltage, Row(230, {100, 10, 0, 1, 1}), false},
        {FlucVoltage, Row(230, {100, 10, 1, 0, 1}), false},   // no delay
        {FlucVoltage, Row(230, {100, 10, 1, 1, 0}), false},
        {FlucFrequency, Row(50, {10, 2, 10, 1, 1, 1}), true},
        {FlucFrequency, Row(50, {-25, 0, 1, 1, 1, 1}), true},
        {FlucFrequency, Row(50, {25, 0, 1, 1, 1, 1}), true},
        {FlucFrequency, Row(50, {0, 2, 10, 1, 1, 1}), false},  // a change of 0 %
        {FlucFrequency, Row(50, {26, 2, 10, 1, 1, 1}), false},
        {FlucFrequency, Row(50, {10, -1, 10, 1, 1, 1}), false},
        {FlucFrequency, Row(50, {10, 2, 0, 1, 1, 1}), false},  // a hold of 0
        {FlucFrequency, Row(50, {10, 2, 10, 1, 0, 1}), false},
        {FlucFrequency, Row(50, {10, 2, 10, 1, 1, 0}), false},
    };
    int i = 0;
    for (const auto& c : cases) EXPECT_EQ(CheckRowParameters(c.test, c.p), c.ok) << "case " << i++;
}

TEST_F(FlucLogic, RegulationAndAcquisitionWait)
{
    EXPECT_NEAR(RegulationDeviation(253, 248.4f, 230), 2.0f, 1e-5);
    EXPECT_TRUE(RegulationPasses({0, 1.9f, 2.0f}));
    EXPECT_FALSE(RegulationPasses({0, 2.01f, 0}));
    EXPECT_FALSE(RegulationPasses({RegulationDeviation(253, 230, 230)}));
    // No reply in simulation: one period at the lowest frequency and 200 ms.
    EXPECT_FLOAT_EQ(AcquisitionWaitMs(0, 1, 45), 1000.0f / 45 + 200);
    EXPECT_NEAR(AcquisitionWaitMs(10.4f, 1, 50), 10.4f * 4096 * 3 / 1000 + 20 + 200, 1e-3);
    // The interval from the source's reply: an empty one (none in simulation) is 0; one that holds no
    // number gives none, named for the row it ends.
    struct Case {
        const char* reply;
        std::optional<float> interval;
        const char* why;
    };
    for (const Case& c : {Case{"", 0.0f, ""}, Case{" \r", 0.0f, ""}, Case{"25.6", 25.6f, ""}, Case{"0", 0.0f, ""},
                          Case{"x", std::nullopt, "Test aborted at row 3: the reply \"x\" to \"SENS:SWE:TINT?\", which is not a number."},
                          Case{"10,4", std::nullopt, "Test aborted at row 3: the reply \"10,4\" to \"SENS:SWE:TINT?\", which is not a number."}}) {
        QString why;
        EXPECT_EQ(AcquisitionInterval(ReplyOf(c.reply, QStringLiteral("SENS:SWE:TINT?")).Reading(), 3, &why), c.interval) << c.reply;
        EXPECT_EQ(why, QLatin1String(c.why));
    }
}

// A reading measured beyond 2 % fails the check whatever else is missing; a missing one leaves it
// unjudged only when nothing measured fails; the report names the readings behind any verdict but a pass.
TEST_F(FlucLogic, RegulationOfReadingsMeasuredInPart)
{
    const std::optional<float> none;
    struct Case {
        FlucTest test;
        std::array<std::optional<float>, 3> measured;   // at Unom, 1.1 x and 0.9 x (or the frequencies)
        RegulationOutcome outcome;
        const char* verdict;
        const char* line;   // after "Source voltage regulation check "
    };
    const Case cases[] = {
        {FlucVoltage, {230.0f, 253.0f, 207.0f}, RegulationOutcome::Passed, "PASS", "PASS"},
        {FlucVoltage, {230.0f, none, 150.0f}, RegulationOutcome::Failed, "FAIL",
         "FAIL: 150,0 V at 207,0 V set is beyond 2 %; Not measured at 253,0 V set"},
        {FlucVoltage, {none, none, 150.0f}, RegulationOutcome::Failed, "FAIL",
         "FAIL: 150,0 V at 207,0 V set is beyond 2 %; Not measured at 230,0 V set; Not measured at 253,0 V set"},
        {FlucVoltage, {230.0f, 253.0f, 212.0f}, RegulationOutcome::Failed, "FAIL", "FAIL: 212,0 V at 207,0 V set is beyond 2 %"},
        {FlucVoltage, {230.0f, none, 207.0f}, RegulationOutcome::NotMeasured, "Not measured",
         "Not measured at 253,0 V set; 230,0 V at 230,0 V set is within 2 %; 207,0 V at 207,0 V set is within 2 %"},
        {FlucVoltage, {none, none, none}, RegulationOutcome::NotMeasured, "Not measured", "Not measured"},
        {FlucFrequency, {230.0f, none, 226.0f}, RegulationOutcome::NotMeasured, "Not measured",
         "Not measured at 55,00 Hz set; 230,0 V at 50,00 Hz set is within 2 %; 226,0 V at 45,00 Hz set is within 2 %"},
        {FlucFrequency, {none, none, 229.0f}, RegulationOutcome::NotMeasured, "Not measured",
         "Not measured at 50,00 Hz set and 55,00 Hz set; 229,0 V at 45,00 Hz set is within 2 %"},
        {FlucFrequency, {none, 200.0f, 230.0f}, RegulationOutcome::Failed, "FAIL",
         "FAIL: 200,0 V at 55,00 Hz set is beyond 2 %; Not measured at 50,00 Hz set"},
    };
    for (const Case& c : cases) {
        QList<RegulationReading> readings;
        const std::array<float, 3> set = c.test == FlucVoltage ? std::array<float, 3>{230, 253, 207} : std::array<float, 3>{50, 55, 45};
        for (size_t k = 0; k < 3; ++k) {
            RegulationReading r{set[k], c.test == FlucVoltage ? set[k] : 230.0f};
            r.read = c.measured[k].has_value();
            r.measured = c.measured[k].value_or(0);
            readings << r;
        }
        EXPECT_EQ(JudgeRegulation(readings, 230), c.outcome) << c.line;
        EXPECT_EQ(RegulationCheckText(c.test, QString::fromUtf8(c.verdict), readings, 230),
                  QStringLiteral("Source voltage regulation check ") + QString::fromUtf8(c.line));
    }
    // Without readings (a check skipped, or ended by the nominal programming): the verdict alone.
    EXPECT_EQ(RegulationCheckText(FlucVoltage, QStringLiteral("SKIPPED"), {}, 230), QStringLiteral("Source voltage regulation check SKIPPED"));
}

TEST_F(FlucLogic, SetupFileNames)
{
    const FlucProfile& v = FlucProfileFor(FlucVoltage);
    const FlucProfile& f = FlucProfileFor(FlucFrequency);
    EXPECT_EQ(CompleteFlucName(QStringLiteral("/t/IEC_Test/flicker"), v), QStringLiteral("/t/IEC_Test/flicker.414_Fluc"));
    EXPECT_EQ(CompleteFlucName(QStringLiteral("/t/a.b/flicker"), v), QStringLiteral("/t/a.b/flicker.414_Fluc"));
    EXPECT_EQ(CompleteFlucName(QStringLiteral("/t/flicker.txt"), v), QStringLiteral("/t/flicker.txt"));
    EXPECT_TRUE(HasFlucExtension(QStringLiteral("/t/x.414_FLUC"), v));
    EXPECT_FALSE(HasFlucExtension(QStringLiteral("/t/x.428_Vars"), v));
    EXPECT_EQ(SaveAsFlucName(QStringLiteral("/t/run.414"), v), QStringLiteral("/t/run.414_Fluc"));
    EXPECT_EQ(SaveAsFlucName(QStringLiteral("/t/run.428"), f), QStringLiteral("/t/run.428_Vars"));
    EXPECT_EQ(SaveAsFlucName(QStringLiteral("/t/run"), f), QStringLiteral("/t/run.428_Vars"));
    // The user data file replaces the extension, whatever its length.
    EXPECT_EQ(FlucUserFileName(QStringLiteral("/t/run.414_Fluc"), v), QStringLiteral("/t/run.414_User"));
    EXPECT_EQ(FlucUserFileName(QStringLiteral("/t/run.428_Vars"), f), QStringLiteral("/t/run.428_User"));
    EXPECT_EQ(FlucUserFileName(QStringLiteral("/t.d/run.txt"), f), QStringLiteral("/t.d/run.428_User"));
    EXPECT_EQ(FlucUserFileName(QStringLiteral("/t.d/run"), v), QStringLiteral("/t.d/run.414_User"));
    EXPECT_EQ(FlucWrongTypeMessage(f), QStringLiteral("File type selected is not a valid for this test mode.\r\n"
                                                      "IEC 61000-4 file type must be .428_Vars."));
}

} // namespace
