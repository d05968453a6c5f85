#pragma once
// The stand-in GPIB library (gpibstandin/) loaded as the system's NI-488.2 and SICL libraries, its calls
// forwarded to a fake link's GPIB bus: the program's GPIB calls go through the loaded library exactly as
// they go through an installed one.
#include "fakesource/fakelink.h"
#include "platform/gpib/gpib.h"
#include "platform/gpib/systemlibrary.h"

#include <QLibrary>
#include <gtest/gtest.h>

// Loads the stand-in and puts `link`'s source at bus `address`. Undo with UnloadGpibStandIn.
inline void LoadGpibStandIn(FakeLink& link, int address)
{
    qputenv("KQZT_GPIB_LIBRARY", KQZT_GPIB_STANDIN);
    qputenv("KQZT_SICL_LIBRARY", KQZT_GPIB_STANDIN);
    ASSERT_TRUE(InstallSystemGpibBackend());
    QLibrary standIn(QStringLiteral(KQZT_GPIB_STANDIN));
    // Called through the stand-in's own type, void kqzt_standin_attach(void*): the backend goes as the
    // GpibBackend* the stand-in takes it back as.
    auto attach = reinterpret_cast<void (*)(void*)>(standIn.resolve("kqzt_standin_attach"));
    ASSERT_NE(attach, nullptr);
    link.Gpib().Attach(address, &link.Source());
    attach(static_cast<void*>(static_cast<GpibBackend*>(&link.Gpib())));
    // The calls reach the stand-in through the loaded library, not the fake backend directly.
    ASSERT_NE(&CurrentGpibBackend(), static_cast<GpibBackend*>(&link.Gpib()));
}

inline void UnloadGpibStandIn()
{
    SetGpibBackend(nullptr);
    qunsetenv("KQZT_GPIB_LIBRARY");
    qunsetenv("KQZT_SICL_LIBRARY");
}
