#pragma once
// Set-up of the measurement tests: the set-up tests' fixture, the measurement state reset, a repeatable
// random sequence and the standard log's comment; the ways a source fails to give a reading.
#include "measure/state.h"
#include "platform/system/rnd.h"
#include "setup/setupfixture.h"

#include <optional>

class MeasFixture : public SetupFixture {
protected:
    void SetUp() override
    {
        SetupFixture::SetUp();
        ResetMeasureState();
        gFreq = 60;
        gLogSettings[0].AsciiStamp = 1;
        gLogSettings[0].Comment = QStringLiteral("Korvanth Corporation. KQ GUI");
        SeedRnd(1);
    }
};

// How a query the source does not give a reading for is answered: an empty line, a text that is no
// number, or not at all.
struct FailedAnswer {
    const char* name;
    std::optional<QString> reply;   // nothing: no reply
};
inline const FailedAnswer kFailedAnswers[] = {
    {"empty", QString()}, {"not a number", QStringLiteral("x")}, {"no reply", std::nullopt}};

// The source answers `pattern` so (a handler registered later wins over the source's own).
inline void AnswerWith(FakeSource& src, const QString& pattern, const std::optional<QString>& reply)
{
    src.Register(pattern, [reply](FakeSource& s, const ScpiCommand&) {
        if (reply) s.Reply(*reply);
    });
}
