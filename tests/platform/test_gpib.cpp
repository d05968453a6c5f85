// The GPIB layer without a board: NI calls fail with ENEB, SICL calls raise.
#include "platform/gpib/gpib.h"

#include <gtest/gtest.h>

TEST(GpibLayer, WithoutABoardNiCallsReportENEB)
{
    SetGpibBackend(nullptr);
    SendIFC(0);
    EXPECT_TRUE(ibsta & Gpib::ERR);
    EXPECT_EQ(iberr, Gpib::ENEB);
    ibsta = 0;
    Send(0, 1, "*IDN?", Gpib::NLend);
    EXPECT_TRUE(ibsta & Gpib::ERR);
    QByteArray buffer(255, ' ');
    Receive(0, 1, buffer, Gpib::STOPend);
    EXPECT_TRUE(ibsta & Gpib::ERR);
    EXPECT_EQ(buffer, QByteArray(255, ' '));
}

TEST(GpibLayer, WithoutABoardSiclCallsRaiseTheLibraryError)
{
    SetGpibBackend(nullptr);
    try {
        iopen(QStringLiteral("gpib0,1"));
        FAIL() << "no error raised";
    } catch (const SiclError& e) {
        EXPECT_EQ(e.Number(), I_ERR_NOINTF);
        EXPECT_FALSE(e.Description().isEmpty());
    }
    EXPECT_THROW(iwrite(1, "x\n", 2, 1), SiclError);
}

TEST(GpibLayer, TimeoutCodes)
{
    EXPECT_EQ(Gpib::TimeoutMs(Gpib::T300ms), 300);
    EXPECT_EQ(Gpib::TimeoutMs(Gpib::T1s), 1000);
    EXPECT_EQ(Gpib::TimeoutMs(Gpib::T3s), 3000);
    EXPECT_EQ(Gpib::TimeoutMs(Gpib::T10s), 10000);
    EXPECT_EQ(Gpib::TimeoutMs(Gpib::T30s), 30000);
}
