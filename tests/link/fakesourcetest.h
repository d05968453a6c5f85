#pragma once
// Shared set-up of the tests that talk to the fake source: quick exchanges, a sped-up clock, and the
// identification over LAN that the start-up makes.
#include "platform/events/msgbox.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

class FakeLink;
class FakeSource;

class FakeSourceTest : public ::testing::Test {
protected:
    // Program state reset; 1 ms command and receive delays; the clock `clockSpeed` times faster.
    void SetUp() override;
    // Closes the interface objects, removes the GPIB test backend and the message-box responder.
    void TearDown() override;

    double clockSpeed = 20;
};

// Identifies the source of `link` over LAN (listening on an ephemeral port) and runs the model table,
// as the start-up does; then empties the source's log. Returns the model code.
int IdentifyOverLanAndSetModel(FakeLink& link);

// The lines the source received, without the error-queue reads of the exchange ("*esr?", "SYST:ERR?").
QStringList Traffic(const FakeSource& source);

// Traffic() once it holds at least `count` lines, or as it is after a bounded wait (2 s of real time): an
// operation that ends in a plain send returns before that line has reached the source.
QStringList SettledTraffic(const FakeSource& source, qsizetype count);

// A message-box answer with the given button.
MsgBoxAnswer Answered(int button);
