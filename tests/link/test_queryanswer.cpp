// A query's answer: refused and lost told apart from a reply and from a blank one, a number only as a reading,
// comma-separated numbers as fields of readings, and each status form by its own rule; against the fake source,
// the answer of a reply, of a silent source, of a query refused inside another step and of a run that has lost
// its source.
#include "fakesource/fakelink.h"
#include "common/timescale.h"
#include "core/globals.h"
#include "core/host.h"
#include "io/exchange.h"
#include "io/programreset.h"
#include "io/queryanswer.h"
#include "io/transports.h"
#include "link/reading.h"
#include "link/runerrors.h"
#include "platform/events/clock.h"
#include "io/rawreply.h"

#include <gtest/gtest.h>

namespace {

using Kind = LinkLoss::Kind;
using State = SourceReading::State;

const QString kQuery = QStringLiteral("meas:volt?");

LinkLoss LossOf(Kind kind)
{
    switch (kind) {
    case Kind::None: return {};
    case Kind::Silent: return LinkLoss::Silent(kQuery);
    case Kind::Closed: return LinkLoss::Closed(kQuery);
    case Kind::OutOfStep: return LinkLoss::OutOfStep(kQuery, QStringLiteral("freq?"));
    case Kind::InUse: return LinkLoss::InUse(kQuery);
    case Kind::Unreadable: return LinkLoss::Unreadable(kQuery, QStringLiteral("longer than 65536 bytes"));
    }
    return {};
}

// What became of the query, and the reading it gives: a refused or lost query is never an empty reply, and
// a text that came with a loss is no reply.
TEST(QueryAnswer, RefusedLostBlankAndAReplyAreFourOutcomes)
{
    const struct {
        Kind kind;
        const char* reply;
        bool came, refused, lost, blank;
        State reading;
    } cases[] = {
        {Kind::None, "230.1", true, false, false, false, State::Taken},
        {Kind::None, "", true, false, false, true, State::Empty},
        {Kind::None, " \r", true, false, false, true, State::Empty},
        {Kind::None, "x", true, false, false, false, State::NotNumber},
        {Kind::None, "9.91E37", true, false, false, false, State::NotNumber},
        {Kind::InUse, "", false, true, false, false, State::NoReply},
        {Kind::Silent, "", false, false, true, false, State::NoReply},
        {Kind::Closed, "", false, false, true, false, State::NoReply},
        {Kind::OutOfStep, "", false, false, true, false, State::NoReply},
        // The start of a reply past its bound: no reading of it, named as too long to be one.
        {Kind::Unreadable, "230.1", false, false, true, false, State::TooLong},
        {Kind::Silent, "230.1", false, false, true, false, State::NoReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " \"" << c.reply << "\"");
        const QueryAnswer a = QueryAnswer::Of(kQuery, QString::fromLatin1(c.reply), LossOf(c.kind));
        EXPECT_EQ(a.Came(), c.came);
        EXPECT_EQ(a.Refused(), c.refused);
        EXPECT_EQ(a.Lost(), c.lost);
        EXPECT_EQ(a.Blank(), c.blank);
        EXPECT_EQ(a.NothingCame(), !c.came || c.blank);
        EXPECT_EQ(a.Query(), kQuery);
        EXPECT_EQ(a.Loss().kind, c.kind);
        EXPECT_EQ(a.Cause().isEmpty(), c.came);
        const SourceReading r = a.Reading();
        EXPECT_EQ(r.state(), c.reading);
        EXPECT_EQ(r.Refused(), c.refused);
        EXPECT_EQ(r.Loss().kind, c.kind);
        EXPECT_EQ(r.Query(), kQuery);
        // Only a reply that came is shown as it came.
        EXPECT_EQ(a.AsItCame(), c.came ? QString::fromLatin1(c.reply) : QString());
    }
    // Made without a query: blank, as simulation's reply.
    EXPECT_TRUE(QueryAnswer().Came());
    EXPECT_TRUE(QueryAnswer().Blank());
    // A loss that names none is still no reply.
    EXPECT_TRUE(QueryAnswer::NotAnswered(LinkLoss{}).Lost());
}

// A reading gives its value, a whole number, its quote and the number as written; never a reply's text
// for what is no reading.
TEST(QueryAnswer, AReadingGivesItsValueAndTheNumberAsWrittenOnly)
{
    const SourceReading r = ReplyAnswer(kQuery, QStringLiteral(" 2.5E+01 ")).Reading();
    EXPECT_EQ(r.Value(), 25.0f);
    EXPECT_EQ(r.Exact(), 25.0);
    EXPECT_EQ(r.Whole(), 25);
    EXPECT_EQ(r.AsWritten(), QStringLiteral("2.5E+01"));
    EXPECT_EQ(r.Quoted(), QStringLiteral("2.5E+01"));
    // Whole numbers round half to even; one beyond an int is none.
    EXPECT_EQ(ReplyAnswer(kQuery, QStringLiteral("2.5")).Reading().Whole(), 2);
    EXPECT_EQ(ReplyAnswer(kQuery, QStringLiteral("3e10")).Reading().Whole(), std::nullopt);
    // Double precision is kept where a single would lose it.
    EXPECT_EQ(ReplyAnswer(kQuery, QStringLiteral("16777217")).Reading().Exact(), 16777217.0);

    const SourceReading code = ReplyAnswer(kQuery, QStringLiteral("9.9E37")).Reading();
    EXPECT_EQ(code.AsWritten(), QString());
    EXPECT_EQ(code.NoReadingMeaning(), QStringLiteral("infinity"));
    EXPECT_EQ(code.Quoted(), QStringLiteral("9.9E37"));
    const SourceReading text = ReplyAnswer(kQuery, QStringLiteral("abcdefghij")).Reading();
    EXPECT_EQ(text.AsWritten(), QString());
    EXPECT_EQ(text.NoReadingMeaning(), QString());
    EXPECT_EQ(text.Quoted(4), QStringLiteral("abcd"));
    EXPECT_EQ(QueryAnswer::NotAnswered(LinkLoss::Silent(kQuery)).Reading().Quoted(), QString());
    // The reply's length as it came, for a rule that takes a short reply for none; none came: 0.
    EXPECT_EQ(ReplyAnswer(kQuery, QStringLiteral(" 60 ")).Reading().ReplyLength(), 4);
    EXPECT_EQ(QueryAnswer::NotAnswered(LinkLoss::Silent(kQuery)).Reading().ReplyLength(), 0);
}

// Comma-separated numbers: each field a reading by the one rule, none for a blank or lost reply.
TEST(QueryAnswer, CommaSeparatedRepliesAreFieldsOfReadings)
{
    const struct {
        const char* reply;
        Kind kind;
        std::vector<State> fields;
        bool all;
        const char* written;
    } cases[] = {
        {"16,1000", Kind::None, {State::Taken, State::Taken}, true, "16,1000"},
        {" 1.5, -2E1 ", Kind::None, {State::Taken, State::Taken}, true, "1.5, -2E1"},
        {"1,,x", Kind::None, {State::Taken, State::Empty, State::NotNumber}, false, ""},
        {"1,9.91E37", Kind::None, {State::Taken, State::NotNumber}, false, ""},
        {"1,2,", Kind::None, {State::Taken, State::Taken, State::Empty}, false, ""},
        {"1 2", Kind::None, {State::NotNumber}, false, ""},
        {"", Kind::None, {}, false, ""},
        {"16,1000", Kind::Silent, {}, false, ""},
        {"", Kind::InUse, {}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const ReplyFields f = QueryAnswer::Of(kQuery, QString::fromLatin1(c.reply), LossOf(c.kind)).Fields();
        ASSERT_EQ(f.Count(), qsizetype(c.fields.size()));
        const QList<SourceReading> readings = f.Readings();
        ASSERT_EQ(readings.size(), f.Count());
        for (qsizetype k = 0; k < f.Count(); ++k) {
            EXPECT_EQ(f.Field(k).state(), c.fields[size_t(k)]) << k;
            EXPECT_EQ(readings[k].state(), c.fields[size_t(k)]) << k;
        }
        // Beyond the last field there is no reply, and a lost reply keeps its loss there.
        EXPECT_EQ(f.Field(f.Count()).state(), State::NoReply);
        EXPECT_EQ(f.Field(-1).state(), State::NoReply);
        if (c.kind != Kind::None) {
            EXPECT_EQ(f.Field(0).Loss().kind, c.kind);
        }
        EXPECT_EQ(f.AllReadings(), c.all);
        EXPECT_EQ(f.AsWritten(), QString::fromLatin1(c.written));
    }
    EXPECT_EQ(ReplyAnswer(kQuery, QStringLiteral("16,1000")).Fields().Field(1).Value(), 1000.0f);
}

// A reading followed by fields of its own is read up to its first comma; a comma that stands first leaves the
// reply whole (no reading), and an answer that got no reply keeps its loss.
TEST(QueryAnswer, TheLeadingFieldIsReadUpToTheFirstComma)
{
    const struct {
        const char* reply;
        Kind kind;
        State reading;
        float value;
        const char* quoted;
    } cases[] = {
        {"0.85,1", Kind::None, State::Taken, 0.85f, "0.85"},
        {"0.85", Kind::None, State::Taken, 0.85f, "0.85"},
        {",0.85", Kind::None, State::NotNumber, 0, ",0.85"},
        {"x,0.85", Kind::None, State::NotNumber, 0, "x"},
        {"", Kind::None, State::Empty, 0, ""},
        {"0.85,1", Kind::Silent, State::NoReply, 0, ""},
        {"", Kind::InUse, State::NoReply, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const SourceReading r = QueryAnswer::Of(kQuery, QString::fromLatin1(c.reply), LossOf(c.kind)).LeadingField().Reading();
        EXPECT_EQ(r.state(), c.reading);
        EXPECT_EQ(r.ValueOr(0), c.value);
        EXPECT_EQ(r.Quoted(), QString::fromLatin1(c.quoted));
        EXPECT_EQ(r.Loss().kind, c.kind);
        EXPECT_EQ(r.Query(), kQuery);
    }
}

// Each status form read by its own rule; a reply that did not come satisfies none of them.
TEST(QueryAnswer, StatusFormsReadByTheirOwnRules)
{
    const auto answer = [](const char* reply, Kind kind = Kind::None) {
        return QueryAnswer::Of(kQuery, QString::fromLatin1(reply), LossOf(kind));
    };
    // "outp?"
    EXPECT_TRUE(answer("1").Relay().Closed());
    EXPECT_TRUE(answer(" 1 ").Relay().Closed());
    EXPECT_FALSE(answer("1").Relay().Open());
    EXPECT_TRUE(answer("0").Relay().Open());
    for (const char* neither : {"", "ON", "10", "x"}) {
        EXPECT_FALSE(answer(neither).Relay().Closed()) << neither;
        EXPECT_FALSE(answer(neither).Relay().Open()) << neither;
    }
    EXPECT_FALSE(answer("1", Kind::Silent).Relay().Closed());
    EXPECT_FALSE(answer("0", Kind::InUse).Relay().Open());
    EXPECT_TRUE(answer("", Kind::InUse).Relay().Refused());
    // "*opc?"
    EXPECT_TRUE(answer("1").Opc().Complete());
    EXPECT_TRUE(answer("1 ").Opc().Complete());
    EXPECT_FALSE(answer("0").Opc().Complete());
    EXPECT_FALSE(answer("").Opc().Complete());
    EXPECT_FALSE(answer("1", Kind::Closed).Opc().Complete());
    // A state word.
    const StateReply idle = answer(" IDLE ").State();
    EXPECT_TRUE(idle.Is(QStringLiteral("IDLE")));
    EXPECT_FALSE(idle.Is(QStringLiteral("idle")));
    EXPECT_TRUE(idle.Is(QStringLiteral("idle"), Qt::CaseInsensitive));
    EXPECT_TRUE(answer("IDLE,0").State().StartsWith(QStringLiteral("IDLE")));
    EXPECT_TRUE(answer("SENSe").State().Contains(QStringLiteral("SENS")));
    EXPECT_FALSE(answer("IDLE", Kind::Silent).State().Is(QStringLiteral("IDLE")));
    EXPECT_FALSE(answer("").State().Contains(QString()));
    // "*esr?": its error bits; a reply that is no register value counts as an error, none has none.
    EXPECT_EQ(answer("32").Esr().ErrorBits(), 32);
    EXPECT_EQ(answer("1").Esr().ErrorBits(), 0);
    EXPECT_EQ(answer("x").Esr().ErrorBits(), 0x3C);
    EXPECT_EQ(answer("").Esr().ErrorBits(), 0);
    EXPECT_FALSE(answer("32", Kind::Silent).Esr().Flagged());
    // "SYST:ERR?"
    const ErrorEntryReply entry = answer("-221,\"Settings conflict\"").Entry();
    EXPECT_EQ(entry.Code(), -221);
    EXPECT_FALSE(entry.IsEnd());
    EXPECT_FALSE(entry.Unnamed());
    EXPECT_EQ(entry.Text(), QStringLiteral("-221,\"Settings conflict\""));
    EXPECT_TRUE(answer("0,\"No error\"").Entry().IsEnd());
    EXPECT_TRUE(answer("x").Entry().Unnamed());
    EXPECT_FALSE(answer("").Entry().Unnamed());
    // "*opt?", by names or by flags.
    const OptionsReply names = answer("SNKDC,NOUT").Options();
    EXPECT_TRUE(names.Has(QStringLiteral("SNK")));
    EXPECT_FALSE(names.Has(QStringLiteral("MBCount")));
    const OptionsReply flags = answer("0, 1 ,0").Options();
    EXPECT_EQ(flags.Fields(), (QStringList{"0", "1", "0"}));
    EXPECT_FALSE(flags.FlagSet(0));
    EXPECT_TRUE(flags.FlagSet(1));
    EXPECT_FALSE(flags.FlagSet(3));
    EXPECT_TRUE(answer("").Options().Fields().isEmpty());
    EXPECT_FALSE(answer("SNK", Kind::Silent).Options().Has(QStringLiteral("SNK")));
    // "*idn?"
    const IdentityReply idn = answer("Maker, KQ-3000 ,1234,4.4").Identity();
    EXPECT_EQ(idn.Field(1), QStringLiteral("KQ-3000"));
    EXPECT_EQ(idn.Field(4), QString());
    EXPECT_EQ(idn.Text(), QStringLiteral("Maker, KQ-3000 ,1234,4.4"));
    // The catalogue: its quotes off, one name a field, in capitals.
    const CatalogueReply cat = answer("\"sine, Square,CLIP\"").Catalogue();
    EXPECT_EQ(cat.Names(), (QStringList{"SINE", "SQUARE", "CLIP"}));
    EXPECT_EQ(cat.Length(), 19);
    EXPECT_TRUE(answer("").Catalogue().Names().isEmpty());
    EXPECT_TRUE(answer("\"SINE\"", Kind::Closed).Catalogue().Names().isEmpty());
}

class QueryAnswerLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 0;
        gFirmwareRevNum = 4.4f;
        host().SetStatusText(1, QString());
    }
    void TearDown() override
    {
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }
    FakeLink link;
};

TEST_F(QueryAnswerLinkTest, TheExchangesAnswerOfAReplyASilentSourceAndARefusal)
{
    ASSERT_TRUE(link.UseLan());
    const QueryAnswer opc = AskSource(0, QStringLiteral("*opc?"), 2);
    EXPECT_TRUE(opc.Came());
    EXPECT_TRUE(opc.Opc().Complete());

    // Inside another step nothing is written: refused, never an empty reply.
    {
        const ExchangeHold step;
        const QueryAnswer refused = AskSource(0, QStringLiteral("outp?"), 2);
        EXPECT_TRUE(refused.Refused());
        EXPECT_FALSE(refused.Relay().Open());
        EXPECT_FALSE(refused.Relay().Closed());
    }
    EXPECT_EQ(link.Source().Lines(), QStringList{"*opc?"});

    FakeFaults f;
    f.silent = true;
    link.Source().SetFaults(f);
    Clock::SetSpeed(4);
    const QueryAnswer silent = AskSource(0, QStringLiteral("meas:volt?"), 1);
    EXPECT_TRUE(silent.Lost());
    EXPECT_EQ(silent.Loss().kind, Kind::Silent);
    EXPECT_EQ(silent.Reading().state(), State::NoReply);
}

TEST_F(QueryAnswerLinkTest, InSimulationEveryReplyIsBlank)
{
    gInterfaceType = InterfaceSimulation;
    const QueryAnswer a = AskSource(0, QStringLiteral("meas:volt?"), 2);
    EXPECT_TRUE(a.Came());
    EXPECT_TRUE(a.Blank());
    EXPECT_EQ(a.Reading().state(), State::Empty);
}

// A run that has lost its source asks it nothing more: its answer is lost with the run's loss.
TEST_F(QueryAnswerLinkTest, ARunThatLostItsSourceAsksNothingAndAnswersLost)
{
    ASSERT_TRUE(link.UseLan());
    RunOutcome run;
    const RunOutcome::Scope scope = run.Begin();
    const QueryAnswer first = run.Ask(0, QStringLiteral("*opc?"), 2);
    EXPECT_TRUE(first.Opc().Complete());
    run.LoseLink(LinkLoss::Closed(QStringLiteral("freq?")));
    link.Source().ClearLog();
    const QueryAnswer after = run.Ask(0, QStringLiteral("meas:volt?"), 2);
    EXPECT_TRUE(after.Lost());
    EXPECT_EQ(after.Loss().kind, Kind::Closed);
    EXPECT_EQ(AskFor(&run, 0, QStringLiteral("meas:volt?"), 2).Reading().state(), State::NoReply);
    EXPECT_TRUE(link.Source().Lines().isEmpty());
}

} // namespace
