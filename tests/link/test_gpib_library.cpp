// The GPIB libraries loaded at run time: a stand-in library, found by the path the test sets, forwards
// the NI-488.2 and SICL calls to the fake source; without a library the program keeps "no board".
#include "fakesource/fakelink.h"
#include "fakesource/fakesource.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "core/globals.h"
#include "link/identify.h"
#include "link/idn.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"
#include "platform/gpib/systemlibrary.h"
#include "platform/events/msgbox.h"
#include "standinlink.h"

#include <gtest/gtest.h>

namespace {

class GpibLibrary : public ::testing::Test {
protected:
    FakeProfile Profile()
    {
        FakeProfile p;
        p.identity = QStringLiteral("KORVANTH,KQ45-3Ze,123,REV 4.40");
        return p;
    }
    void SetUp() override
    {
        ClearMsgBoxLog();
        SetMsgBoxResponder([](const MsgBoxRequest&) { return MsgBoxAnswer{}; });
        Clock::SetSpeed(5);
    }
    void TearDown() override { UnloadGpibStandIn(); }
    void LoadStandIn(FakeLink& link, int address) { LoadGpibStandIn(link, address); }
};

} // namespace

TEST_F(GpibLibrary, TheNiCallsOfALoadedLibraryIdentifyAndQueryTheSource)
{
    FakeLink link(Profile());
    LoadStandIn(link, 5);
    gGpibBoard = 0;
    QString message;
    EXPECT_EQ(OpenAndIdentify(InterfaceNiGpib, 5, 0, message), 5);
    EXPECT_EQ(gIdnModel, QStringLiteral("KQ45-3Ze"));
    gInterfaceType = InterfaceNiGpib;
    gSourceAddress = 5;
    link.Source().SetValue(QStringLiteral("FREQ"), QStringLiteral("50"));
    EXPECT_FALSE(QueryCommand(0, QStringLiteral("freq?"), 2).isEmpty());
    const QStringList calls = link.Gpib().CallNames();
    EXPECT_TRUE(calls.contains(QStringLiteral("Send")));
    EXPECT_TRUE(calls.contains(QStringLiteral("Receive")));
    EXPECT_TRUE(link.Source().Lines().contains(QStringLiteral("freq?"), Qt::CaseInsensitive));
}

TEST_F(GpibLibrary, TheSiclCallsOfALoadedLibraryIdentifyTheSource)
{
    FakeLink link(Profile());
    LoadStandIn(link, 4);
    gSiclInterface = QStringLiteral("gpib0");
    QString message;
    EXPECT_EQ(OpenAndIdentify(InterfaceSiclGpib, 4, 0, message), 5);
    EXPECT_EQ(gSiclAddress, QStringLiteral("gpib0,4"));
    EXPECT_TRUE(link.Gpib().CallNames().contains(QStringLiteral("iread")));
}

TEST_F(GpibLibrary, WithoutALibraryTheProgramFallsBackWithTheMessageItAlwaysGave)
{
    // What the program says with no GPIB library at all.
    QString expected;
    const int16_t expectedCode = OpenAndIdentify(InterfaceNiGpib, 5, 0, expected);
    const auto expectedBoxes = MsgBoxLog().size();
    ClearMsgBoxLog();

    qputenv("KQZT_GPIB_LIBRARY", "/nonexistent/libgpib.so.0");
    qputenv("KQZT_SICL_LIBRARY", "/nonexistent/libsicl.so");
    EXPECT_FALSE(InstallSystemGpibBackend());
    QString message;
    EXPECT_EQ(OpenAndIdentify(InterfaceNiGpib, 5, 0, message), expectedCode);
    EXPECT_EQ(expectedCode, ModelUnknown);
    EXPECT_EQ(message, expected);
    EXPECT_EQ(MsgBoxLog().size(), expectedBoxes);
    EXPECT_THROW(iopen(QStringLiteral("gpib0,4")), SiclError);
}
