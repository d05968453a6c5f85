#pragma once
// Source set-ups for the identification and read-back tests: what the fake source says about itself and
// the state it starts in. Values are keyed as the read-back handlers (handlers_readback.cpp) keep them.
#include "fakesource/fakesource.h"

#include <QMap>
#include <QString>
#include <array>

struct ReadbackSetup {
    FakeProfile profile;                         // "*IDN?", "*OPT?", firmware, old syntax
    QMap<QString, QString> values;               // source-wide values
    std::array<QMap<QString, QString>, 3> phases; // per phase (A, B, C)
};

// A three-phase source of the new syntax (model code 5) in AC mode, 230 V on the high range.
ReadbackSetup ThreePhaseSetup();
// A split-phase source ("lim:phase?" 180, model code 40): phases A and C, 180 degrees apart.
ReadbackSetup SplitPhaseSetup();
// A three-phase source with firmware below 4.0 (old syntax): refuses the queries only new firmware knows.
ReadbackSetup OldSyntaxSetup();
// One unit of a multi-unit system (units at consecutive GPIB addresses; `unit` 0, 1, 2).
ReadbackSetup MultiUnitSetup(int unit);

// Puts the set-up's profile, values and per-phase values into the source.
void ApplySetup(FakeSource& source, const ReadbackSetup& setup);
