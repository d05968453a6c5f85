// The GPIB libraries loaded at run time: a stand-in library, found by the path the test sets, forwards
// the NI-488.2 and SICL calls to the fake source; without a library the program keeps "no board".
#include "fakesource/fakelink.h"
#include "fakesource/fakesource.h"
#include "link/exchange.h"
#include "link/globals.h"
#include "link/identify.h"
#include "link/idn.h"
#include "platform/clock.h"
#include "platform/gpib/gpib.h"
#include "platform/gpib/systemlibrary.h"
#include "platform/msgbox.h"

#include <QLibrary>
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
    void TearDown() override
    {
        SetGpibBackend(nullptr);
        qunsetenv("KQZT_GPIB_LIBRARY");
        qunsetenv("KQZT_SICL_LIBRARY");
    }
    // Loads the stand-in as the system's libraries and points it at `link`'s bus.
    void LoadStandIn(FakeLink& link, int address)
    {
        qputenv("KQZT_GPIB_LIBRARY", KQZT_GPIB_STANDIN);
        qputenv("KQZT_SICL_LIBRARY", KQZT_GPIB_STANDIN);
        ASSERT_TRUE(InstallSystemGpibBackend());
        QLibrary standIn(QStringLiteral(KQZT_GPIB_STANDIN));
        auto attach = reinterpret_cast<void (*)(GpibBackend*)>(standIn.resolve("kqzt_standin_attach"));
        ASSERT_NE(attach, nullptr);
        link.Gpib().Attach(address, &link.Source());
        attach(&link.Gpib());
        // The calls reach the stand-in through the loaded library, not the fake backend directly.
        ASSERT_NE(&CurrentGpibBackend(), static_cast<GpibBackend*>(&link.Gpib()));
    }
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
