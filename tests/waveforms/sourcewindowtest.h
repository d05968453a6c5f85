#pragma once
// The fixture of the window tests that talk to the fake source: quick exchanges, a clock 20 times
// faster, message boxes answered with `answer`, and the commands the source received.
#include "fakesource/fakelink.h"
#include "io/programreset.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "transients/sourcelog.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

class SourceWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        gAppTitle = "KQ GUI";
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
        SetMsgBoxResponder({});
        SetFileDialogResponder({});
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }
    // What the source received (without the error-queue reads), once its log has settled.
    QStringList Commands() { return SettledSourceCommands(link.Source()); }
    // Types `text` into `box` and presses Enter.
    static void Enter(QLineEdit* box, const QString& text)
    {
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    int answer = vbOK;
    FakeLink link;
};
