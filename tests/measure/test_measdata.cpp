// The standard measurement pass against the fake source and in simulation.
#include "fakesource/fakelink.h"
#include "io/busmonitor.h"
#include "measure/frmMeas.h"
#include "measure/measfixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <memory>

namespace {

// Each test sets the globals first, then makes the fake link, then builds the window, because
// Window() fills gLogSettings[0] and frmMeas takes its choices from there when it is constructed.
// The pass is then run by a direct call of MeasData, and what reached each fake unit is compared
// with the expected queries in their exact order.
class MeasData : public MeasFixture {
protected:
    // Phases A, B, C and the readouts V, I and DC offset chosen; the window loads with them.
    std::unique_ptr<frmMeas> Window()
    {
        // A setting of -1 is a ticked box and 0 an unticked one. The readouts are emptied before
        // the wanted ones are set, so nothing left by another test can add queries to the pass.
        gLogSettings[0].Phase = {-1, -1, -1};
        gLogSettings[0].Readout = {};
        gLogSettings[0].Readout[ReadVoltage] = gLogSettings[0].Readout[ReadCurrent] = -1;
        // DC offset is ticked in every mode, while Expected() lists its query for AC+DC alone, so
        // the comparison also proves that the other modes ignore the ticked box.
        gLogSettings[0].Readout[ReadDcOffset] = -1;
        return std::make_unique<frmMeas>();
    }
};

// With multi each phase has a unit of its own on the GPIB link; without it one unit on the LAN
// link serves all phases. The split flag has a meaning only together with three phases.
struct Case {
    int phaseMode;
    bool split;
    int mode;
    bool multi;
};

// What one pass sends to unit u (0..2) for the case, phases A..C as the window allows them and the readouts
// V, I (and DC offset in AC+DC mode, the only mode that enables it).
QStringList Expected(const Case& c, int unit)
{
    QStringList out;
    // Only the first unit is asked for the frequency and sent the trigger query, whatever the
    // number of units. DC mode has no frequency query; the window then shows "DC" in its place.
    if (unit == 0) {
        if (c.mode != ModeDc) out << QStringLiteral("meas:freq?");
        out << (c.mode == ModeDc ? QStringLiteral("inst:nsel 1;:meas:volt:dc?") : QStringLiteral("inst:nsel 1;:meas:volt:ac?"));
    }
    QList<int> phases{0};
    // A split-phase source uses A and C, indexes 0 and 2, so with separate units the second one
    // must receive nothing at all.
    if (c.phaseMode == PhaseThree) phases = c.split ? QList<int>{0, 2} : QList<int>{0, 1, 2};
    // AC+DC mode reads voltage and current with the AC queries; its DC part comes from the extra
    // query at the end of each phase.
    const QString suffix = c.mode == ModeDc ? QStringLiteral("dc?") : QStringLiteral("ac?");
    for (int p : phases) {
        // With separate units the phase index is also the unit index; otherwise every phase
        // belongs to unit 0, and the lists for units 1 and 2 come out empty.
        if ((c.multi ? p : 0) != unit) continue;
        // Phases count from 1 in the command, so phase C (p = 2) gives "inst:nsel 3". The
        // selection must come before the phase's own queries, and is needed only where one unit
        // holds several phases.
        if (c.phaseMode == PhaseThree && !c.multi) out << QStringLiteral("inst:nsel %1").arg(p + 1);
        out << QStringLiteral("fetc:volt:") + suffix << QStringLiteral("fetc:curr:") + suffix;
        if (c.mode == ModeAcDc) out << QStringLiteral("fetc:volt:dc?");
    }
    return out;
}

} // namespace

TEST_F(MeasData, EachPassAsksExactlyItsQueriesAtItsOffsets)
{
    for (int phaseMode : {PhaseSingle, PhaseThree})
        for (bool split : {false, true})
            for (int mode : {ModeAc, ModeDc, ModeAcDc})
                for (bool multi : {false, true}) {
                    // Split phase without three phases is no case of its own. That leaves 6
                    // single-phase and 12 three-phase combinations.
                    if (phaseMode == PhaseSingle && split) continue;
                    const Case c{phaseMode, split, mode, multi};
                    const std::string name = "phases " + std::to_string(phaseMode) + " split " + std::to_string(split)
                                           + " mode " + std::to_string(mode) + " multi " + std::to_string(multi);
                    // The framework calls SetUp and TearDown once around the whole test, so the
                    // loop calls them itself to start every combination from the fixture's state
                    // instead of the globals of the one before.
                    SetUp();
                    gPhaseMode = phaseMode;
                    // The angle between the phases is what tells the two kinds apart: 180 degrees
                    // for split phase, 120 for a full three-phase source.
                    gModelPhaseAngle = split ? 180 : 120;
                    gOutputMode = mode;
                    gModelIndex = multi ? 17 : 5;
                    FakeLink link;
                    // Both units exist in every combination, but are attached only with multi.
                    // Left unattached they record no lines, which matches the empty list
                    // Expected() gives for them.
                    FakeSource unit2, unit3;
                    if (multi) {
                        link.UseNiGpib(1);
                        link.AttachUnit(2, &unit2);
                        link.AttachUnit(3, &unit3);
                    } else {
                        ASSERT_TRUE(link.UseLan()) << name;
                    }
                    auto w = Window();
                    w->MeasData(nullptr);
                    EXPECT_EQ(Traffic(link.Source().Lines()), Expected(c, 0)) << name;
                    EXPECT_EQ(Traffic(unit2.Lines()), Expected(c, 1)) << name;
                    EXPECT_EQ(Traffic(unit3.Lines()), Expected(c, 2)) << name;
                    // Split-phase models keep phase B's box disabled on the first three-phase pass.
                    EXPECT_EQ(w->chkPhase[1]->isEnabled(), phaseMode == PhaseThree && !split) << name;
                    EXPECT_EQ(w->Frequency(), mode == ModeDc ? QStringLiteral("DC") : QStringLiteral("60.00")) << name;
                    EXPECT_EQ(w->amp(0)->text(), mode == ModeDc ? QStringLiteral("0.00") : QStringLiteral("120.00"));
                    TearDown();
                }
}

TEST_F(MeasData, OverTheSerialLinkTheReadoutsComeFromTheFirstUnit)
{
    gPhaseMode = PhaseThree;
    FakeLink link;
    ASSERT_TRUE(link.UseSerial(1));
    // Only phase C gets a value of its own, so 119.50 in the third box shows that its query was
    // answered after phase C had been selected on the one unit.
    link.Source().SetValue(QStringLiteral("voltAc3"), QStringLiteral("119.5"));
    auto w = Window();
    w->MeasData(nullptr);
    EXPECT_EQ(Traffic(link.Source().Lines()), Expected({PhaseThree, false, ModeAc, false}, 0));
    EXPECT_EQ(w->amp(2)->text(), QStringLiteral("119.50"));
}

TEST_F(MeasData, AnEmptyFirstReplyIsAskedOnceMoreOnASingleUnitOnly)
{
    for (bool multi : {false, true}) {
        SetUp();
        gModelIndex = multi ? 17 : 5;
        FakeLink link;
        if (multi) link.UseNiGpib(1);
        else ASSERT_TRUE(link.UseLan());
        int asked = 0;
        // The handler leaves the first query with an empty reply and answers 121.5 from the second
        // on. The single unit therefore ends with a reading after two queries, while the separate
        // unit is asked once and its reading stays missing.
        link.Source().Register(QStringLiteral("FETCh:VOLTage:AC?"), [&asked](FakeSource& src, const ScpiCommand&) {
            src.Reply(++asked == 1 ? QString() : QStringLiteral("121.5"));
        });
        auto w = Window();
        w->MeasData(nullptr);
        EXPECT_EQ(asked, multi ? 1 : 2);
        // The unit's empty reply is a reading not taken, never 0.
        EXPECT_EQ(w->amp(0)->text(), multi ? QStringLiteral("n/a") : QStringLiteral("121.50"));
        EXPECT_EQ(w->lblNote->text(), multi ? QStringLiteral("Not read: Vrms A.") : QString());
        TearDown();
    }
}

// A reply too long to be a reading (more than a reply line holds before its line feed) is named so in the
// note, and its query is not asked again; the readings after it are read right.
TEST_F(MeasData, AReplyTooLongToBeAReadingIsNamedAndNotAskedAgain)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    int asked = 0;
    link.Source().Register(QStringLiteral("FETCh:CURRent:AC?"), [&asked](FakeSource& src, const ScpiCommand&) {
        ++asked;
        // The reply is 204800 digits, more than three times the 65536 bytes the note names as the
        // limit. The count of queries must stay at 1, unlike an empty reply from a single unit,
        // which is asked for again.
        src.Reply(QString(200 * 1024, QLatin1Char('7')));
    });
    link.Source().SetValue(QStringLiteral("voltAc"), QStringLiteral("121.5"));
    auto w = Window();
    w->MeasData(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w->amp(0)->text(), QStringLiteral("121.50"));
    EXPECT_EQ(w->lblNote->text(),
              QStringLiteral("Not read: Irms A (the source sent more than 65536 bytes without a line feed, too long to be a reading)."));
    // The next pass reads every reading, the link back in step by itself.
    link.Source().Register(QStringLiteral("FETCh:CURRent:AC?"), [](FakeSource& src, const ScpiCommand&) { src.Reply(QStringLiteral("5.5")); });
    // The same window and link are used again, so this also proves that the note of the pass
    // before is taken away once everything is read.
    w->MeasData(nullptr);
    EXPECT_EQ(w->lblNote->text(), QString());
    EXPECT_EQ(w->amp(0)->text(), QStringLiteral("121.50"));
}

TEST_F(MeasData, ApparentPowerWithoutVoltageAndCurrentAsksForBoth)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue(QStringLiteral("powAc"), QStringLiteral("0.300"));   // above V x I = 0.12 kVA
    gLogSettings[0].Phase = {-1, 0, 0};
    gLogSettings[0].Readout = {};
    gLogSettings[0].Readout[ReadPower] = gLogSettings[0].Readout[ReadApparent] = -1;
    frmMeas w;
    w.MeasData(nullptr);
    EXPECT_EQ(Traffic(link.Source().Lines()),
              (QStringList{"meas:freq?", "inst:nsel 1;:meas:volt:ac?", "fetc:pow:ac?", "fetc:volt:ac?", "fetc:curr:ac?"}));
    EXPECT_EQ(w.Readout(0, ReadApparent), QStringLiteral("0.300"));
}

TEST_F(MeasData, WhileTheWattHourMeterReadsThePassWaits)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    auto w = Window();
    gWattHourBusy = true;
    // The flag is set beforehand so that finding it false afterwards proves that the waiting pass
    // cleared it.
    gMeasBusy = true;
    w->MeasData(nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Waiting for WHM Meas"));
    EXPECT_FALSE(gMeasBusy);
    EXPECT_TRUE(Traffic(link.Source().Lines()).isEmpty());
    gWattHourBusy = false;
    w->MeasData(nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("AC Source Measurements"));
    EXPECT_FALSE(gMeasBusy);
}

TEST_F(MeasData, SimulationTracesTheExchangesInTheBusMonitor)
{
    // No link is made in this test, so the pass simulates its readings. The monitor is one
    // instance shared by all tests, hence the reset here and again at the end.
    BusMonitor::Instance().Reset();
    gLogCommands = gLogResponses = true;
    gPhase[0].Voltage = 120;
    gPhase[0].CurrLimit = 2;
    gPhase[0].PhaseAngle = 0;
    // Phase B is copied from A before its angle is set, so the two differ in the angle alone and
    // 240.0 can only be B's reading.
    gPhase[1] = gPhase[0];
    gPhase[1].PhaseAngle = 240;
    gPhaseMode = PhaseThree;
    gLogSettings[0].Phase = {-1, -1, 0};
    gLogSettings[0].Readout = {};
    gLogSettings[0].Readout[ReadPhase] = gLogSettings[0].Readout[ReadPeakCurrent] = -1;
    frmMeas w;
    w.MeasData(nullptr);
    const QStringList lines = BusMonitor::Instance().Lines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"MEAS:FREQ?", "<-- 60.00", "inst:nsel 1;:meas:volt:ac?"}));
    EXPECT_TRUE(lines.contains(QStringLiteral("FETC:PHAS?")));
    EXPECT_TRUE(lines.contains(QStringLiteral("<-- 240.0")));
    EXPECT_EQ(w.Readout(1, ReadPhase), QStringLiteral("240.0"));
    // The held peak only rises between clears.
    const float first = gMeasPass.PeakCurrentHold[0];
    // The bound is 2 A x 0.9 x 2.6 = 4.68 A, with 2 A being the current limit set above.
    EXPECT_GT(first, 2 * 0.9f * 2.6f);
    for (int i = 0; i < 3; ++i) {
        w.MeasData(nullptr);
        EXPECT_GE(gMeasPass.PeakCurrentHold[0], first);
    }
    w.cmdPeakzero_Click();
    EXPECT_EQ(gMeasPass.PeakCurrentHold[0], 0.0f);
    // Cleared, not read: no value until the next pass reads one.
    EXPECT_EQ(w.pkc(0)->text(), QStringLiteral("n/a"));
    // On a single unit the clear has to select its phase. B is the last ticked phase, so its
    // command, with selection 2, is the last line traced.
    EXPECT_EQ(BusMonitor::Instance().Lines().last(), QStringLiteral("INST:COUP NONE;:INST:NSEL 2;:MEAS:CURR:AMPL:RESET"));
    w.MeasData(nullptr);
    EXPECT_NE(w.pkc(0)->text(), QStringLiteral("n/a"));
    BusMonitor::Instance().Reset();
}

TEST_F(MeasData, PeakClearGoesToEachTickedPhase)
{
    gModelIndex = 17;
    gPhaseMode = PhaseThree;
    FakeLink link;
    FakeSource unit2, unit3;
    link.UseNiGpib(1);
    link.AttachUnit(2, &unit2);
    link.AttachUnit(3, &unit3);
    // A and C are ticked and B is not, so the second unit must stay without a single line. No pass
    // is run, which leaves the clear as the only traffic, and no phase is selected because each
    // unit holds one phase.
    gLogSettings[0].Phase = {-1, 0, -1};
    gLogSettings[0].Readout = {};
    gLogSettings[0].Readout[ReadPeakCurrent] = -1;
    frmMeas w;
    w.cmdPeakzero_Click();
    EXPECT_EQ(Traffic(link.Source().Lines()), QStringList{"MEAS:CURR:AMPL:RESET"});
    EXPECT_TRUE(unit2.Lines().isEmpty());
    EXPECT_EQ(Traffic(unit3.Lines()), QStringList{"MEAS:CURR:AMPL:RESET"});
}
