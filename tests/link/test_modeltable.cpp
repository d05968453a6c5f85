// The model table.
#include "core/globals.h"
#include "core/host.h"
#include "link/modeltable.h"
#include "io/programreset.h"

#include <gtest/gtest.h>

namespace {

void RunSimulated(int code)
{
    gInterfaceType = InterfaceSimulation;
    gModelIndex = code;
    SetModelParameters(gModelIndex);
}

} // namespace

// Each case starts from the program's defaults (the table's rows read what an earlier identification left).
class ModelTable : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
};

TEST_F(ModelTable, SimulationCode5)
{
    gAppTitle = QStringLiteral("KQ GUI");
    gManufacturer = QStringLiteral("Korvanth");
    RunSimulated(5);
    for (int i = 0; i < OptionCount; ++i) {
        const bool off = i == OptClk || i == OptLf || i == Opt704F || i == OptMb || i == OptSpare16 || i == OptLan;
        EXPECT_EQ(gOption[i], off ? 0 : 1) << i;
    }
    EXPECT_EQ(gModelName, QStringLiteral("KQ45-3Ze"));
    EXPECT_EQ(gModelBaseName, QStringLiteral("KQ45"));
    EXPECT_EQ(gIdnModel, QStringLiteral("KQ45-3Ze"));
    EXPECT_EQ(gSeries, QStringLiteral("KQ"));
    EXPECT_EQ(gFreqMax, 905.0f);
    EXPECT_EQ(gFreqMin, 16.0f);
    EXPECT_DOUBLE_EQ(gVaRating, 45000.0);
    EXPECT_EQ(gImax, 375.0f);
    EXPECT_EQ(gPhaseMode, PhaseThree);
    EXPECT_EQ(gModelPhaseAngle, 120.0f);
    EXPECT_TRUE(host().ModeButtonVisible(ModeAcDc));
    EXPECT_TRUE(host().RangeButtonVisible(RangeOptional));
    // Defaults of the power-on setup, output state, phases and logs.
    EXPECT_EQ(gFirmwareRevNum, 4.4f);
    EXPECT_EQ(gNvmMaxRegister, 7); // computed before the firmware default is put in
    EXPECT_EQ(gPonAngle[1], 240.0f);
    EXPECT_EQ(gPhase[2].PhaseAngle, 120.0f);
    EXPECT_EQ(gPhase[1].CurrLimit, 125.0f);
    EXPECT_EQ(gPhase[0].ImpReac, 10.0f);
    EXPECT_EQ(gCurrProtDelay, 0.1f);
    EXPECT_EQ(gLogSettings[0].Readout[7], 1);
    EXPECT_EQ(gLogSettings[0].Readout[8], 0);
    EXPECT_EQ(gLogSettings[1].Readout[0], 0);
    EXPECT_EQ(gLogSettings[1].Phase[0], 1);
    EXPECT_EQ(gLogSettings[1].Comment, QStringLiteral("Korvanth Corporation. KQ GUI"));
}

TEST_F(ModelTable, RowsHideButtonsAndClearOptions)
{
    RunSimulated(2);
    EXPECT_EQ(gOption[OptAdv], 0);
    EXPECT_FALSE(host().ModeButtonVisible(ModeAcDc));
    EXPECT_FALSE(host().RangeButtonVisible(RangeOptional));

    RunSimulated(31);
    EXPECT_EQ(gSeries, QStringLiteral("HVT"));
    EXPECT_EQ(gFreqMax, 819.0f);
    EXPECT_EQ(gVacOptMax, 0.0f);
    EXPECT_EQ(gModelPhaseAngle, 0.0f);
    EXPECT_EQ(gPhaseMode, PhaseSingle);
    // No row makes the optional range visible again.
    EXPECT_FALSE(host().RangeButtonVisible(RangeOptional));

    RunSimulated(23);
    EXPECT_EQ(gOption[Opt411], 0);
    EXPECT_EQ(gOption[Opt413], 0);
    EXPECT_EQ(gNvmMaxRegister, 15);
    EXPECT_EQ(host().ReGenMenuCalls(), 0);

    RunSimulated(12);
    EXPECT_EQ(host().ReGenMenuCalls(), 1);
    EXPECT_TRUE(host().LastReGenMenuFlag());
}

TEST_F(ModelTable, Editions)
{
    gManufacturer = QStringLiteral("Pellix  ");
    RunSimulated(0);
    EXPECT_EQ(gModelName, QStringLiteral("KLD5590-30-3Ze"));
    EXPECT_EQ(gModelBaseName, QStringLiteral("KLD5590-30"));
    EXPECT_EQ(gSeries, QStringLiteral("Kel3361"));

    gManufacturer = QStringLiteral("Haldor");
    RunSimulated(19); // no partner name in this row
    EXPECT_EQ(gModelName, QStringLiteral("ZT90-3Ze"));
    EXPECT_EQ(gSeries, QStringLiteral("ZT"));

    gManufacturer = QStringLiteral("Quenta");
    RunSimulated(0);
    EXPECT_EQ(gModelName, QStringLiteral("YP30M"));
    EXPECT_EQ(gModelBaseName, QStringLiteral("KQ30"));
    EXPECT_EQ(gSeries, QStringLiteral("KQ"));
    RunSimulated(8);
    EXPECT_EQ(gModelName, QStringLiteral("KQ180-3Ze"));

    for (const char* other : {"Quenta ", "QUENTA", " Pellix"}) {
        gManufacturer = QLatin1String(other);
        RunSimulated(0);
        EXPECT_EQ(gModelName, QStringLiteral("KQ30-3Ze")) << other;
    }
}

TEST_F(ModelTable, CodesWithoutRowKeepTheRowValues)
{
    for (int code : {18, 39, 77}) {
        RunSimulated(15);
        EXPECT_EQ(gVacOptMax, 0.0f);
        RunSimulated(code);
        EXPECT_EQ(gImax, 255.0f) << code;
        EXPECT_EQ(gModelName, QStringLiteral("KQ30-1")) << code;
        EXPECT_EQ(gVacOptMax, 400.0f) << code;
        EXPECT_EQ(gModelPhaseAngle, 120.0f) << code;
    }
}

TEST_F(ModelTable, GenericSourceTakesTheIdentifiedName)
{
    gInterfaceType = InterfaceLan;
    RunSimulated(40); // a known row first
    gInterfaceType = InterfaceLan;
    gIdnModel = QStringLiteral("KQ99-9x");
    gSeries = QStringLiteral("KQ");
    gOption.fill(0);
    gOption[OptMode] = 1;
    gVoltRange = RangeHigh;
    gModelIndex = 100;
    SetModelParameters(gModelIndex);
    EXPECT_EQ(gModelName, QStringLiteral("KQ99-9x"));
    EXPECT_EQ(gModelBaseName, QStringLiteral("KQ30"));
    EXPECT_EQ(gImax, 375.0f);
    EXPECT_EQ(gIdnModel, QStringLiteral("KQ99-9x")); // a source keeps the identified model
    // With a source the flags are not all set, and the range stays.
    EXPECT_EQ(gOption[OptScpi], 0);
    EXPECT_EQ(gOption[OptMode], 1);
    EXPECT_EQ(gOption[OptWhm], 1);
    EXPECT_EQ(gVoltRange, RangeHigh);
}

TEST_F(ModelTable, Code41KeepsOptMode)
{
    RunSimulated(41);
    EXPECT_EQ(gOption[OptMode], 1);
    gInterfaceType = InterfaceRs232;
    gOption[OptMode] = 0;
    SetModelParameters(41);
    EXPECT_EQ(gOption[OptMode], 0);
}

TEST_F(ModelTable, EveryRowIsUsable)
{
    // Every code the identification can yield has a row; the multi-unit code 17 too.
    for (int code = 0; code <= 54; ++code) {
        const ModelRow* row = FindModelRow(code);
        if (code == 18 || code == 39) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr) << code;
        EXPECT_GT(row->imax, 0.0f);
        RunSimulated(code);
        EXPECT_EQ(gModelName, QLatin1String(row->name));
        EXPECT_DOUBLE_EQ(gVaRating, 120.0 * static_cast<double>(row->imax));
    }
}
