/*
 * Checks how calibration coefficients travel between a power source and the cells of a
 * CalCoefficientSet. On the way in, ReadCalCoefficients sends the queries and StoreCalReply turns
 * a reply into cell text; on the way out, CalWriteCommands turns cells into a timed command list
 * and WriteCalCoefficients unlocks the source and sends it. The tests steer both ways through
 * globals such as gOption, gModelIndex and gFirmwareRevNum, so these must be set before rows or
 * commands are built. Results are judged by the cells, the lines logged per unit and the message
 * boxes shown.
 */
#include "calrig.h"

#include "calibration/calcoefficients.h"
#include "calibration/calreading.h"
#include "common/replyof.h"
#include "io/queryanswer.h"
#include "io/readpass.h"

#include <limits>

namespace {

class CalCoefTest : public CalRig {
protected:
    // Reduces a command list to its texts in sending order, so that a sequence can be compared as
    // one QStringList. A negative unit keeps the commands of all units; wait times are dropped and
    // have to be checked on the CalCommand itself.
    QStringList Commands(const QList<CalCommand>& list, int unit = -1)
    {
        QStringList out;
        for (const CalCommand& c : list)
            if (unit < 0 || c.unit == unit) out << c.command;
        return out;
    }
};

} // namespace

// SCPI's codes (9.91E37 "not a number", 9.9E37 and -9.9E37 the infinities) and what is not finite are no
// number a calibration may use; a tiny value is one. A reading so is named with its reply and query.
TEST(CalReadingRule, CodesAndValuesThatAreNotFiniteAreNoNumber)
{
    // 1e38 is an ordinary finite double and is still refused, so a test for finiteness alone would
    // not do. The accepted -9.89e37 below lies just inside the code -9.9e37, which pins how close
    // to the codes a value may come.
    for (const double v : {9.91e37, 9.9e37, -9.9e37, 1e38, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(CalNumberUsable(v)) << v;
    for (const double v : {0.0, 1e-308, -9.89e37, 28000.0}) EXPECT_TRUE(CalNumberUsable(v)) << v;
    const SourceReading code = SourceReading::FromReply(QStringLiteral("9.91E37"), false, QStringLiteral("meas:volt:ac?"));
    EXPECT_EQ(CalReadingValue(code), std::nullopt);
    EXPECT_EQ(CalReadingCause(code), QStringLiteral("the reply \"9.91E37\" to \"meas:volt:ac?\", which is not a number"));
    const SourceReading tiny = SourceReading::FromReply(QStringLiteral("1e-30"), false, QStringLiteral("meas:volt:ac?"));
    ASSERT_TRUE(CalReadingValue(tiny).has_value());
    EXPECT_EQ(CalReadingCause(tiny), QString());
}

// Why a coefficient was not read says what became of its query, once: answered with more than one line, no
// reply, or not asked because the read had lost the source before it.
TEST(CalNotRead, TheReasonSaysWhatBecameOfTheQuery)
{
    const QString query = QStringLiteral("cal:volt:ac:lran:zero?");
    EXPECT_EQ(CalNotReadReason(QueryAnswer::NotAnswered(LinkLoss::Unreadable(query, QStringLiteral("the source sent more than one reply")))),
              QStringLiteral("answered twice"));
    EXPECT_EQ(CalNotReadReason(QueryAnswer::NotAnswered(LinkLoss::Silent(query))), QStringLiteral("no reply"));
    // The same default QueryAnswer is judged twice. Here no pass is open and it counts as an empty
    // reply; once a ReadPass is open and has noted a loss, it counts as not asked. The reason
    // therefore depends on the pass as well as the answer, and this check must stay above the
    // pass.
    EXPECT_EQ(CalNotReadReason(QueryAnswer()), QStringLiteral("an empty reply"));
    ReadPass pass(QStringLiteral("Reading the calibration coefficients"));
    ReadPass::NoteLoss(LinkLoss::Silent(query));
    EXPECT_EQ(CalNotReadReason(QueryAnswer()), QStringLiteral("not asked"));
}

TEST_F(CalCoefTest, RepliesBecomeCells)
{
    CalCoefficientSet set(CalDialect::New);
    gOption[Opt413] = 1;
    gFirmwareRevNum = 4.4f;
    const QList<CalRow> rows = CalReadRows(CalDialect::New, 0);
    // Finds a row by its query text, so the test does not depend on row positions. A query that is
    // not in the list adds a failure and yields an empty row; gtest's ASSERT macros cannot be used
    // here because the lambda returns a value.
    auto row = [&](const QString& query) {
        for (const CalRow& r : rows)
            if (r.query == query) return r;
        ADD_FAILURE() << query.toStdString();
        return CalRow{};
    };
    StoreCalReply(set, row("cal:ihar?"), ReplyOf(QStringLiteral("850")));
    EXPECT_EQ(set.Cell("IHarmCal(0)"), QStringLiteral("850"));
    // A reply with one field still fills both cells: the frequency falls back to 1500. With
    // "850,2400" the part after the comma replaces that default.
    EXPECT_EQ(set.Cell("IHarmFCal(0)"), QStringLiteral("1500"));
    StoreCalReply(set, row("cal:ihar?"), ReplyOf(QStringLiteral("850,2400")));
    EXPECT_EQ(set.Cell("IHarmFCal(0)"), QStringLiteral("2400"));
    // No reply is no coefficient, in every row kind: an empty cell, never a 0 or a default.
    StoreCalReply(set, row("cal:volt:lran:zero?"), ReplyOf(QStringLiteral("12")));
    // The 12 stored just before matters: the cell must go from a real value to empty, which shows
    // that a missing reply clears an old coefficient instead of leaving it in place.
    StoreCalReply(set, row("cal:volt:lran:zero?"), ReplyOf(QString()));
    EXPECT_EQ(set.Cell("OutCoef(0)"), QString());
    StoreCalReply(set, row("cal:ihar?"), ReplyOf(QString()));
    EXPECT_EQ(set.Cell("IHarmCal(0)"), QString());
    EXPECT_EQ(set.Cell("IHarmFCal(0)"), QString());
    StoreCalReply(set, row("cal:volt:hran?"), ReplyOf(QString()));
    EXPECT_EQ(set.Cell("OutCoef(2)"), QString());
    StoreCalReply(set, row("cal:phase?"), ReplyOf(QStringLiteral("-1.27")));
    // The phase cell is rounded to one decimal when stored, so -1.27 is held as -1.3.
    EXPECT_EQ(set.Cell("PhaseCal(0)"), QStringLiteral("-1.3"));
    // SCPI's "not a number" and infinities are no coefficient either: an empty cell, in every row kind.
    for (const char* code : {"9.91E37", "9.9E37", "-9.9E37", "850,9.91E37"}) {
        SCOPED_TRACE(code);
        StoreCalReply(set, row("cal:volt:lran:zero?"), ReplyOf(QStringLiteral("12")));
        StoreCalReply(set, row("cal:volt:lran:zero?"), ReplyOf(QLatin1String(code)));
        EXPECT_EQ(set.Cell("OutCoef(0)"), QString());
        StoreCalReply(set, row("cal:ihar?"), ReplyOf(QLatin1String(code)));
        // For "850,9.91E37" the coefficient is lost too, although 850 is a good number: a code in
        // either field empties both cells. Malformed text after the comma, tested further down,
        // costs the frequency cell alone.
        EXPECT_EQ(set.Cell("IHarmCal(0)"), QString());
        EXPECT_EQ(set.Cell("IHarmFCal(0)"), QString());
        StoreCalReply(set, row("cal:phase?"), ReplyOf(QLatin1String(code)));
        EXPECT_EQ(set.Cell("PhaseCal(0)"), QString());
    }
    // Nor is a reply that is no reading by the one rule ("12abc", "1.#INF", "5 5"), field by field: a
    // coefficient before the first comma, the frequency after it.
    for (const char* text : {"12abc", "1.#INF", "5 5", "0x1A"}) {
        SCOPED_TRACE(text);
        StoreCalReply(set, row("cal:volt:lran:zero?"), ReplyOf(QStringLiteral("12")));
        StoreCalReply(set, row("cal:volt:lran:zero?"), ReplyOf(QLatin1String(text)));
        EXPECT_EQ(set.Cell("OutCoef(0)"), QString());
        StoreCalReply(set, row("cal:phase?"), ReplyOf(QLatin1String(text)));
        EXPECT_EQ(set.Cell("PhaseCal(0)"), QString());
        StoreCalReply(set, row("cal:ihar?"), ReplyOf(QStringLiteral("850,") + QLatin1String(text)));
        EXPECT_EQ(set.Cell("IHarmCal(0)"), QStringLiteral("850"));
        EXPECT_EQ(set.Cell("IHarmFCal(0)"), QString());
    }

    CalCoefficientSet old(CalDialect::Old);
    const QList<CalRow> oldRows = CalReadRows(CalDialect::Old, 1);
    // The row is taken by position, so the assertion that follows confirms the query before its
    // cells are relied on. It was built for phase index 1 and fills cells numbered 12, where the
    // first phase has 0: twelve measurement cells to a phase.
    const CalRow fsc = oldRows[12];
    ASSERT_EQ(fsc.query, QStringLiteral("CAL:MEAS:VOLT:FSC?"));
    StoreCalReply(old, fsc, ReplyOf(QStringLiteral("1234,23.5")));
    EXPECT_EQ(old.Cell("MeasCoef(12)"), QStringLiteral("1234"));
    EXPECT_EQ(old.Cell("Temp(12)"), QStringLiteral("23.5"));
    StoreCalReply(old, fsc, ReplyOf(QStringLiteral("999")));   // no comma: neither cell changes
    EXPECT_EQ(old.Cell("MeasCoef(12)"), QStringLiteral("1234"));
    // An empty reply is not treated like one without a comma: "999" left 1234 standing, while no
    // reply at all clears the coefficient and its temperature.
    StoreCalReply(old, fsc, ReplyOf(QString()));
    EXPECT_EQ(old.Cell("MeasCoef(12)"), QString());
    EXPECT_EQ(old.Cell("Temp(12)"), QString());
}

TEST_F(CalCoefTest, ReadOrderPerDialect)
{
    UseGpib(1, PhaseSingle);
    gModelIndex = 0;   // programmable impedance
    gOption[Opt413] = 1;
    CalCoefficientSet set(CalDialect::New);
    ReadCalCoefficients(set);
    // One line sets the coupling and selects the phase before the 15 queries, which then carry no
    // phase of their own. The four cal:imp queries belong to the model index chosen above.
    EXPECT_EQ(Lines(), QStringList({"inst:coup none;nsel 1", "cal:volt:lran:zero?", "cal:volt:hran:zero?",
                                    "cal:volt:hran?", "cal:volt:dc:hran:zero?", "cal:imp:real:zero?",
                                    "cal:imp:reac:zero?", "cal:imp:real:fsc?", "cal:imp:reac:fsc?",
                                    "cal:meas:volt:fsc?", "cal:meas:curr:fsc?", "cal:meas:volt:dc:fsc?",
                                    "cal:meas:curr:dc:fsc?", "cal:phase?", "cal:ihar?", "cal:volt:hfr?"}));
    EXPECT_EQ(set.Cell("OutCoef(2)"), QStringLiteral("28000"));
    EXPECT_EQ(set.Cell("Z(3)"), QStringLiteral("95.25"));
    // A reply without a frequency would have left 1500 here, so 2400 shows that the second field
    // came from the source.
    EXPECT_EQ(set.Cell("IHarmFCal(0)"), QStringLiteral("2400"));
    EXPECT_EQ(set.Cell("OutCoef(4)"), QStringLiteral("0"));   // phase B not visited
}

TEST_F(CalCoefTest, MultiUnitReadsEachUnitWithoutPrefix)
{
    UseGpib(3, PhaseThree, true);
    gPhaseMode = PhaseThree;
    CalCoefficientSet set(CalDialect::Old);
    ReadCalCoefficients(set);
    EXPECT_EQ(Lines(1), QStringList());
    EXPECT_EQ(Lines(0).size(), 25);
    EXPECT_EQ(Lines(2).size(), 25);
    EXPECT_FALSE(Lines(0).join(' ').contains(QStringLiteral("NSEL")));
    // With twelve Temp cells to a phase, cell 24 is the first one of phase index 2. Its value must
    // come from unit 2, as unit 1 was sent nothing.
    EXPECT_EQ(set.Cell("Temp(24)"), QStringLiteral("23.5"));
}

TEST_F(CalCoefTest, HighFrequencyFactorsReadAtFirmwareOneButNeverWritten)
{
    gModelName = QStringLiteral("KQ15-1Ze");
    gFirmwareRevNum = 1.0f;
    gOption[Opt413] = 1;
    // Reading and writing these factors have separate conditions: at firmware 1.0 this model is
    // read but not written. The model name counts as well, since the Zx variant is not even read
    // at the same firmware.
    EXPECT_TRUE(CalReadsHighFrequencyFactors());
    EXPECT_FALSE(CalWritesHighFrequencyFactors());
    gModelName = QStringLiteral("KQ15-1Zx");
    EXPECT_FALSE(CalReadsHighFrequencyFactors());
    gModelName = QStringLiteral("KQ15-1Ze");
    CalCoefficientSet set(CalDialect::New);
    QString error;
    const QStringList cmds = Commands(CalWriteCommands(set, &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(cmds.join(' ').contains(QStringLiteral("hfr")));
    // The harmonic current command must still be there. Otherwise the missing hfr command could
    // just mean that the whole optional block had been left out.
    EXPECT_TRUE(cmds.contains(QStringLiteral("cal:ihar 0")));
}

TEST_F(CalCoefTest, WriteBackSequencesAndWaits)
{
    gPhaseMode = PhaseSingle;
    gModelIndex = 3;
    CalCoefficientSet set(CalDialect::Old);
    set.SetCell("MeasCoef(0)", "1234");
    set.SetCell("Temp(0)", "23.5");
    set.SetCell("PhaseCal(0)", "-1.27");
    QString error;
    const QList<CalCommand> old = CalWriteCommands(set, &error);
    ASSERT_TRUE(error.isEmpty());
    const QStringList cmds = Commands(old);
    EXPECT_EQ(cmds.first(), QStringLiteral("inst:coup none;nsel 1"));
    EXPECT_EQ(cmds[1], QStringLiteral("source:mode dc"));
    EXPECT_EQ(old[1].waitMs, 500);
    EXPECT_EQ(old[2].waitMs, 150);
    // Number formats belong to the command, not the cell: the temperature entered as 23.5 goes out
    // with three decimals, and the phase -1.27 below with one.
    EXPECT_TRUE(cmds.contains(QStringLiteral("CAL:MEAS:VOLT:FSC 1234,23.500")));
    EXPECT_EQ(cmds[cmds.size() - 2], QStringLiteral("CAL:PHASE -1.3"));
    EXPECT_EQ(cmds.last(), QStringLiteral("CAL:SAVE"));
    EXPECT_EQ(old.last().waitMs, 1000);
    // The position is 22: one coupling line, one switch to dc, then groups of 12 and 8 commands.
    // Adding or dropping a command before the switch to ac changes this sum.
    EXPECT_EQ(cmds.indexOf(QStringLiteral("source:mode ac")), 1 + 1 + 12 + 8);

    gOption[Opt413] = 1;
    gFirmwareRevNum = 4.4f;
    CalCoefficientSet fresh(CalDialect::New);
    const QList<CalCommand> nw = CalWriteCommands(fresh, &error);
    const QStringList n = Commands(nw);
    // The new dialect opens in the reverse order of the old one, with the mode first and the
    // coupling line second.
    EXPECT_EQ(n.mid(0, 2), QStringList({"source:mode ac", "inst:coup none;nsel 1"}));
    const qsizetype ihar = n.indexOf(QStringLiteral("ihar:stat 1"));
    // The coefficient is sent between switching ihar:stat on and off again, and the 120 ms wait
    // sits on the coefficient, not on the switch. A fresh set sends 0 and seven factors of 1.0000,
    // so untouched cells are written too.
    EXPECT_EQ(n.mid(ihar, 4), QStringList({"ihar:stat 1", "cal:ihar 0", "ihar:stat 0",
                                           "cal:volt:hfr 1.0000,1.0000,1.0000,1.0000,1.0000,1.0000,1.0000"}));
    EXPECT_EQ(nw[ihar].waitMs, 0);
    EXPECT_EQ(nw[ihar + 1].waitMs, 120);
    EXPECT_EQ(n.last(), QStringLiteral("cal:save"));
    EXPECT_EQ(nw.last().waitMs, 1000);
}

TEST_F(CalCoefTest, ACellWithoutANumberStopsTheWholeWrite)
{
    UseGpib(1, PhaseSingle);
    CalCoefficientSet set(CalDialect::New);
    set.SetCell("OutCoef(2)", "");
    EXPECT_FALSE(WriteCalCoefficients(set));
    // Not even the unlock lines have gone out: the cells are checked before anything is sent, so a
    // bad cell cannot leave the source unlocked or half written.
    EXPECT_TRUE(Lines().isEmpty());
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QStringLiteral("Full Scale 60 Hz:")));
    // A coefficient file that holds SCPI's "not a number" is refused the same way: nothing is written.
    for (const char* code : {"9.91E37", "-9.9E37", "inf", "nan"}) {
        SCOPED_TRACE(code);
        set.SetCell("OutCoef(2)", QLatin1String(code));
        QString refused;
        EXPECT_TRUE(CalWriteCommands(set, &refused).isEmpty());
        EXPECT_TRUE(refused.contains(QStringLiteral("Full Scale 60 Hz:"))) << refused.toStdString();
    }
    // The full scale cell gets a number again so that the next refusal can come from the harmonic
    // cell alone. That cell holds two factors where the command carries seven.
    set.SetCell("OutCoef(2)", "28000");
    set.SetCell("HarmCal(0)", "1.0,1.0");
    gOption[Opt413] = 1;
    gFirmwareRevNum = 4.4f;
    QString error;
    EXPECT_TRUE(CalWriteCommands(set, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("Harm Cal A")));
}

TEST_F(CalCoefTest, RefusedUnlockWritesNoCoefficient)
{
    UseGpib(1, PhaseSingle);
    // Gives the source a code other than the one sent. Both unlock lines still go out, but no
    // coefficient or save command follows them.
    link.Source().SetValue(QStringLiteral("calCode"), QStringLiteral("\"1111\""));
    CalCoefficientSet set(CalDialect::Old);
    EXPECT_FALSE(WriteCalCoefficients(set));
    EXPECT_EQ(Lines(), QStringList({"CAL:LIM:PASS \"5174\"", "CAL:PASS \"5174\""}));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("Failed to unlock power source calibration. Operation aborted."));
}

TEST_F(CalCoefTest, ReadThenWriteBackReachesEveryUnit)
{
    UseGpib(3, PhaseThree);
    CalCoefficientSet set(CalDialect::New);
    ReadCalCoefficients(set);
    // New-dialect OutCoef cells run four to a phase, so 10 is 2 * 4 + 2.
    set.SetCell("OutCoef(10)", "27777");   // phase C, full scale
    ClearLogs();
    EXPECT_TRUE(WriteCalCoefficients(set));
    for (int u = 0; u < 3; ++u) {
        const QStringList lines = Lines(u);
        EXPECT_FALSE(lines.join(' ').contains(QStringLiteral("nsel"))) << u;
        EXPECT_EQ(lines.mid(0, 3), QStringList({"cal:lim:pass \"5174\"", "cal:pass \"5174\"", "source:mode ac"})) << u;
        EXPECT_EQ(lines.last(), QStringLiteral("cal:save")) << u;
        EXPECT_TRUE(Unit(u).ErrorQueue().isEmpty()) << u;
    }
    // Cell 10 of the shared set arrives in the last unit under index 1: the set numbers its cells
    // across all units, while each unit counts for itself.
    EXPECT_EQ(Unit(2).PhaseValue(QStringLiteral("nv:cal:gain"), 1), QStringLiteral("27777"));
}

TEST_F(CalCoefTest, SimulationFillsVisitedPhasesOnly)
{
    gInterfaceType = InterfaceSimulation;
    gPhaseMode = PhaseThree;
    gModelPhaseAngle = 180;
    CalCoefficientSet set(CalDialect::New);
    ReadCalCoefficients(set);
    EXPECT_EQ(set.Cell("OutCoef(2)"), QStringLiteral("21000"));
    EXPECT_EQ(set.Cell("OutCoef(10)"), QStringLiteral("21000"));
    // At a phase angle of 180 phases A and C are visited and B is skipped, so cell 6 (1 * 4 + 2)
    // keeps its initial 0.
    EXPECT_EQ(set.Cell("OutCoef(6)"), QStringLiteral("0"));
    const int dc = set.Cell("OutCoef(0)").toInt();
    EXPECT_GE(dc, -50);
    EXPECT_LT(dc, 50);
    // Simulation can fill a set but not take one back: the write reports failure.
    EXPECT_FALSE(WriteCalCoefficients(set));
}
