// The list builder: the worked example, the shorter rows and the edge cases, each value a single and
// every number written with a point whatever the locale.
#include "avionics/switching/switching_logic.h"
#include "common/localesweep.h"

#include <gtest/gtest.h>

namespace {

TransientRowInput Row(int figure, int t1, int t2, int t3, float unom = 115.0f, float delay = 1.0f)
{
    TransientRowInput in;
    in.figure = figure;
    in.t1 = t1;
    in.t2 = t2;
    in.t3 = t3;
    in.unom = unom;
    in.f1Text = QStringLiteral("400.0");
    in.f2Text = QStringLiteral("360.0");
    in.delay = delay;
    return in;
}

QStringList Entries(const QString& list) { return list.section(QLatin1Char(' '), 1).split(QLatin1Char(',')); }

} // namespace

TEST(SwitchingBuilder, WorkedExampleUnderGermanLocale)
{
    GermanLocale german;
    TransientRowInput in = Row(Table2, 50, 10, 20);
    in.f1Text = Typed("400.0");   // as the boxes show them here
    in.f2Text = Typed("360.0");
    const TransientRow r = BuildRowTransient(in);
    EXPECT_EQ(r.points, 14);
    EXPECT_EQ(r.voltList, "list:volt 115.0,61.5,34.8,21.4,14.7,11.4,0.0,53.5,80.2,93.6,100.3,103.6,115.0,115.0");
    EXPECT_EQ(r.slewList, "list:volt:slew max,53474.992,26737.496,13368.748,6684.374,3342.187,292.107,13468.749,"
                          "6784.375,3442.187,1771.094,935.547,3797.399,max");
    EXPECT_EQ(r.dwellList, "list:dwell 0.01,0.002,0.002,0.002,0.002,0.002,0.040,0.004,0.004,0.004,0.004,0.004,0.004,1.000");
    EXPECT_EQ(r.freqList, "list:freq 400.0,400.0,400.0,400.0,400.0,400.0,360.0,360.0,360.0,360.0,360.0,360.0,360.0,360.0");
    // The preview: 20 lead-in values, two per fall step, 41 of the ramp, four per rise step, Unom.
    ASSERT_EQ(r.preview.size(), size_t(5201));
    EXPECT_FLOAT_EQ(r.preview[19], 115.0f);
    EXPECT_FLOAT_EQ(r.preview[20], 115.0f);
    EXPECT_NEAR(r.preview[21], 88.26f, 0.005f);
    EXPECT_FLOAT_EQ(r.preview[30], 0.0f);
    EXPECT_FLOAT_EQ(r.preview[70], 0.0f);
    EXPECT_FLOAT_EQ(r.preview[71], 0.0f);
    EXPECT_NEAR(r.preview[72], 13.37f, 0.005f);
    EXPECT_NEAR(r.preview[73], 26.74f, 0.005f);
    EXPECT_NEAR(r.preview[74], 40.11f, 0.005f);
    EXPECT_FLOAT_EQ(r.preview[91], 115.0f);
    EXPECT_FLOAT_EQ(r.preview[5200], 115.0f);
}

TEST(SwitchingBuilder, ShorterRowsAndEdgeCases)
{
    struct Case {
        const char* name;
        TransientRowInput in;
        const char* volt;
        const char* slew;   // "" when not checked
        const char* dwell;
        const char* freq;
    };
    const Case cases[] = {
        {"Figure A 10/2/2", Row(FigureA, 10, 2, 2), "115.0,0.0,0.0,115.0,115.0", "max,57499.996,max,57499.996,max",
         "0.01,0.002,0.010,0.002,1.000", "400.0,360.0"},
        {"Figure B 1/5/3, delay 0.5", Row(Table11, 1, 5, 3, 115.0f, 0.5f), "115.0,92.0,99.5,103.2,105.1,115.0,115.0",
         "max,max,max,max,max,max,max", "0.01,0.001,0.001,0.001,0.001,0.001,0.500",
         "400.0,400.0,360.0,360.0,360.0,360.0,360.0"},
        {"T2 = 5: steps of 1 ms at max", Row(Table11, 50, 5, 1), "115.0,61.5,34.8,21.4,14.7,11.4,0.0,53.5,115.0,115.0",
         "max,max,max,max,max,max,", "0.01,0.001,0.001,0.001,0.001,0.001,0.045,0.001,0.001,1.000", ""},
        {"20/50/10 at 28 V DC", Row(Table12, 20, 50, 10, 28.0f), "28.0,15.0,8.5,17.3,21.6,23.8,24.9,25.5,28.0,28.0", "",
         "0.01,0.010,0.010,0.002,0.002,0.002,0.002,0.002,0.002,1.000", ""},
        {"3/100: one step of 1 ms", Row(Table11, 3, 100, 1), "115.0,61.5,84.2,115.0,115.0", "max,max,max,max,max",
         "0.01,0.001,0.001,0.001,1.000", ""},
        {"2/6: 1 - 2/6 and 1 - 4/6", Row(Table11, 2, 6, 1), "115.0,76.7,38.3,72.6,115.0,115.0",
         "max,max,max,max,max,max", "0.01,0.001,0.001,0.001,0.001,1.000", ""},
        {"2/3 held at 0 V", Row(Table11, 2, 3, 1), "115.0,38.3,0.0,53.5,115.0,115.0", "", "", ""},
        {"2/2 held at 0 V", Row(Table11, 2, 2, 1), "115.0,0.0,0.0,53.5,115.0,115.0", "", "", ""},
        {"T3 below 5: 1-ms rise steps at max", Row(Table11, 10, 1, 2), "115.0,11.5,0.0,53.5,80.2,115.0,115.0",
         "max,103500.000,1437.500,max,max,max,max", "0.01,0.001,0.009,0.001,0.001,0.001,1.000", ""},
        {"Figure A 1 ms times", Row(FigureA, 1, 1, 1), "115.0,0.0,115.0", "max,max,max", "0.01,0.001,1.000", ""},
        {"delay 0 becomes 0.001", Row(FigureA, 1, 1, 1, 115.0f, 0.0f), "115.0,0.0,115.0", "", "0.01,0.001,0.001", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TransientRow r = BuildRowTransient(c.in);
        EXPECT_EQ(Entries(r.voltList).join(',').toStdString(), c.volt);
        if (*c.slew) {
            const QString expected = QLatin1String(c.slew);
            // A trailing "," checks only the leading entries.
            if (expected.endsWith(',')) {
                EXPECT_TRUE(Entries(r.slewList).join(',').startsWith(expected)) << r.slewList.toStdString();
            } else {
                EXPECT_EQ(Entries(r.slewList).join(','), expected);
            }
        }
        if (*c.dwell) {
            EXPECT_EQ(Entries(r.dwellList).join(','), QLatin1String(c.dwell));
        }
        if (*c.freq) {
            EXPECT_EQ(Entries(r.freqList).join(','), QLatin1String(c.freq));
        }
        EXPECT_EQ(r.preview.size(), size_t(5201));
    }
}

TEST(SwitchingBuilder, PreviewOfTheShortCases)
{
    // 3/100: one fall step drawn with 20 values.
    const TransientRow step = BuildRowTransient(Row(Table11, 3, 100, 1));
    EXPECT_NEAR(step.preview[39], 115.0f - 19 * 53.475f / 20, 0.01f);
    EXPECT_NE(step.preview[40], 0.0f);
    // Figure A fills lead-in, fall, hold and rise, then Unom.
    const TransientRow a = BuildRowTransient(Row(FigureA, 10, 2, 2));
    EXPECT_NEAR(a.preview[20], 57.5f, 1e-4);
    EXPECT_FLOAT_EQ(a.preview[21], 0.0f);
    EXPECT_FLOAT_EQ(a.preview[31], 0.0f);
    EXPECT_NEAR(a.preview[32], 57.5f, 1e-4);
    EXPECT_FLOAT_EQ(a.preview[33], 115.0f);
}

// The report's picture spans the event: its lead-in, the event and as long again after it, on whole tens.
TEST(SwitchingBuilder, ThePictureSpansTheEvent)
{
    // Figure A 10/2/2: the event ends at point 32 (Unom again at 33): 33 + 20 points, at least 100.
    EXPECT_EQ(PreviewEventPoints(BuildRowTransient(Row(FigureA, 10, 2, 2)).preview), 100);
    // An 80 ms hold: the event fills most of the picture, not a sliver of 5 seconds.
    const TransientRow hold = BuildRowTransient(Row(FigureA, 80, 10, 10));
    const int points = PreviewEventPoints(hold.preview);
    EXPECT_GE(points, 20 + 100 + 20);
    EXPECT_LE(points, 20 + 100 + 20 + 10);
    EXPECT_EQ(points % 10, 1);
    // An event that reaches the curve's end: the whole curve.
    EXPECT_EQ(PreviewEventPoints(BuildRowTransient(Row(FigureA, 6000, 2, 2)).preview), kPreviewLast + 1);
    EXPECT_EQ(PreviewEventPoints({}), 0);
}

TEST(SwitchingBuilder, AFigureARowLongerThanTheCurveKeepsItsLists)
{
    const TransientRow r = BuildRowTransient(Row(FigureA, 5000, 5000, 100));
    ASSERT_EQ(r.preview.size(), size_t(5201));
    EXPECT_FLOAT_EQ(r.preview[5200], 0.0f);   // still inside the hold: the rest is dropped
    EXPECT_EQ(Entries(r.dwellList).join(','), "0.01,5.000,5.000,0.100,1.000");
}

TEST(SwitchingBuilder, CellsAndFrequencyTexts)
{
    EXPECT_EQ(CellTime(0.0), 1);
    EXPECT_EQ(CellTime(QString()), 1);
    EXPECT_EQ(CellTime(QStringLiteral("abc")), 1);
    EXPECT_EQ(CellTime(2.5), 2);
    EXPECT_EQ(CellTime(3.5), 4);
    EXPECT_EQ(CellTime(-4.0), 1);
    EXPECT_EQ(FrequencyEntry(QStringLiteral("400")), "400.0");
    EXPECT_EQ(FrequencyEntry(QStringLiteral("abc")), "abc");
    // A text that is no number reaches the frequency list unchanged.
    TransientRowInput in = Row(Table2, 10, 1, 1);
    in.f1Text = QStringLiteral("x");
    EXPECT_TRUE(BuildRowTransient(in).freqList.startsWith("list:freq x,x,"));
}

TEST(SwitchingBuilder, RowCommandsBySeriesAndTable)
{
    const TransientRow r = BuildRowTransient(Row(Table2, 50, 10, 20));
    const QStringList table2 = RowSendCommands(r, true, false);
    EXPECT_EQ(table2, (QStringList{"inst:coup all;:list:rep 0;:list:ttlt 1", r.voltList, r.slewList, r.dwellList,
                                   "freq:mode list", "list:freq:slew max", r.freqList}));
    const QStringList hvt = RowSendCommands(r, false, true);
    EXPECT_EQ(hvt, (QStringList{"inst:coup all;:list:rep 0", r.voltList, r.slewList, r.dwellList, "freq:mode fix"}));
}
