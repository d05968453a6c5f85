#pragma once
// A source, or a multi-unit system of three units on the GPIB test bus, for the calibration tests:
// quick exchanges, a sped-up clock, scripted message boxes, and the lines each unit received.
#include "calibration/state.h"
#include "io/programreset.h"
#include "fakesource/fakelink.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"
#include "platform/events/msgbox.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class CalRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        ResetCalibrationState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        gAppTitle = QStringLiteral("KQ GUI");
        Clock::SetSpeed(20);
        ClearMsgBoxLog();
        SetMsgBoxResponder([this](const MsgBoxRequest&) {
            MsgBoxAnswer a;
            a.button = answer;
            return a;
        });
    }
    void TearDown() override
    {
        SetMsgBoxResponder(nullptr);
        ResetInterfaceObjects();
        SetGpibBackend(nullptr);
        Clock::SetSpeed(1);
    }

    // Units on the NI GPIB bus at addresses 5, 6, 7: `units` 1 is an ordinary source (model code 0),
    // 3 a multi-unit system (model code 17). New command syntax.
    void UseGpib(int units, int phaseMode = PhaseThree, bool splitPhase = false)
    {
        link.UseNiGpib(5);
        for (int i = 1; i < units; ++i) {
            extra.push_back(std::make_unique<FakeSource>());
            link.AttachUnit(5 + i, extra.back().get());
        }
        gModelIndex = units > 1 ? 17 : 0;
        gModelPhaseAngle = splitPhase ? 180 : 120;
        gPhaseMode = phaseMode;
        gFirmwareRevNum = 4.4f;
        ClearLogs();
    }
    // The identity and limits of the source the calibration reports and files describe: a three-phase
    // KQ45-3Ze, 45 to 905 Hz, 135 / 270 V, 16.5 A, 4500 VA, with impedance (model code 0).
    void UseReportSource()
    {
        gManufacturer = QStringLiteral("Korvanth, Inc.");
        gModelName = QStringLiteral("KQ45-3Ze");
        gSerialNumber = QStringLiteral("SN1234");
        gFirmwareRev = QStringLiteral("4.40");
        gFirmwareRevNum = 4.4f;
        gFreqMin = 45;
        gFreqMax = 905;
        gVacLowMax = 135;
        gVacHighMax = 270;
        gImax = 16.5f;
        gVaRating = 4500;
        gAppVersion = QStringLiteral("1.0.0");
        gPhaseMode = PhaseThree;
        gModelIndex = 0;
    }
    FakeSource& Unit(int offset) { return offset == 0 ? link.Source() : *extra[size_t(offset - 1)]; }
    void ClearLogs()
    {
        link.Source().ClearLog();
        for (auto& u : extra) u->ClearLog();
    }
    // The lines a unit received, without the error-queue reads.
    QStringList Lines(int offset = 0)
    {
        return WithoutErrorQueueReads(Unit(offset).Lines(), true);
    }

    FakeLink link;
    std::vector<std::unique_ptr<FakeSource>> extra;
    int answer = vbYes;
};
