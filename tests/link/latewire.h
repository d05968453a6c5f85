#pragma once
// The wires the tests of late replies and of the way back in step talk over: LAN, RS-232 and both GPIB
// libraries (the stand-in), and a pass of readings whose replies are each unlike the others.
#include "core/globals.h"
#include "fakesource/fakelink.h"
#include "io/busmonitor.h"
#include "io/interfaceobjects.h"
#include "io/programreset.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"
#include "standinlink.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

enum class LateWire { Lan, Serial, NiGpib, Sicl };

struct LateWireCase {
    const char* name;
    LateWire wire;
    int lateMs;     // a reply this late comes 1.5 s after its query gave up (SICL reads twice before it does)
    int beyondMs;   // a reply this late comes after the wait for it too
};

inline void PrintTo(const LateWireCase& c, std::ostream* os) { *os << c.name; }

inline const LateWireCase kLateWires[] = {{"Lan", LateWire::Lan, 4500, 0},
                                          {"Serial", LateWire::Serial, 4500, 0},
                                          {"NiGpib", LateWire::NiGpib, 4500, 9000},
                                          {"Sicl", LateWire::Sicl, 7700, 12500}};

inline std::string LateWireName(const ::testing::TestParamInfo<LateWireCase>& info) { return info.param.name; }

// One reading of a pass: its query and the source's own reply to it, each unlike the others.
struct LateAsked {
    const char* query;
    const char* key;     // the fake source's value behind it
    const char* reply;
};
inline const LateAsked kLatePass[] = {{"meas:freq?", "measFreq", "60.0"},   {"fetc:volt:ac?", "voltAc", "230.1"},
                                      {"fetc:curr:ac?", "currAc", "5.5"},   {"fetc:pow:ac?", "powAc", "1.1"},
                                      {"fetc:pow:ac:pfac?", "pfac", "0.91"}, {"fetc:curr:ampl:max?", "ipk", "14.5"}};

// The bus address of the source on the GPIB wires.
inline constexpr int kLateWireAddress = 4;

// The program's state for these tests, and `link`'s source reached over `wire`, its readings each their own.
inline void PrepareLateWire(FakeLink& link, LateWire wire)
{
    ResetProgramState();
    BusMonitor::Instance().Reset();
    gCmdDelay = 0;
    gLanRecDelay = 0;
    gFirmwareRevNum = 4.4f;
    gLogCommands = gLogResponses = true;
    Clock::SetSpeed(10);
    for (const LateAsked& a : kLatePass) link.Source().SetValue(QLatin1String(a.key), QLatin1String(a.reply));
    link.Source().SetLenient(true);
    switch (wire) {
    case LateWire::Lan:
        ASSERT_TRUE(link.UseLan());
        break;
    case LateWire::Serial:
        ASSERT_TRUE(link.UseSerial(1));
        break;
    case LateWire::NiGpib:
        LoadGpibStandIn(link, kLateWireAddress);
        gInterfaceType = InterfaceNiGpib;
        gGpibBoard = 0;
        gSourceAddress = kLateWireAddress;
        ibtmo(0, Gpib::T1s);   // as the identification leaves the board
        break;
    case LateWire::Sicl:
        LoadGpibStandIn(link, kLateWireAddress);
        gInterfaceType = InterfaceSiclGpib;
        gSourceAddress = kLateWireAddress;
        gSiclSession = iopen(QStringLiteral("gpib0,%1").arg(kLateWireAddress));
        itimeout(gSiclSession, 1000);
        break;
    }
}

// Undoes PrepareLateWire.
inline void EndLateWire()
{
    ResetInterfaceObjects();
    UnloadGpibStandIn();
    Clock::SetSpeed(1);
}
