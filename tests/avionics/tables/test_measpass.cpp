// Whole measurement passes against the fake source (and in simulation): the queries per phase, the panel's
// texts and verdicts, the harmonic replies, DC, multi-unit systems, the data file left behind; the
// test-frequency choice, the acquisition run over the variable-frequency group, "clr", and the controls
// held while a run or an acquisition runs.
#include "fakesource/sentat.h"
#include "avionics/tables/tables_datafile.h"
#include "avionics/tables/tables_report.h"
#include "avionics/tables/tables_run.h"
#include "fakesource/sampleblock.h"
#include "link/predicates.h"
#include "platform/events/clock.h"
#include "measrig.h"
#include "platform/events/msgbox.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>

namespace {

class MeasPass : public MeasPassFixture {};

// The readings of three phases: powers 1.000, 1.100 and 0.900 kW.
void ThreePhaseReadings(FakeSource& s)
{
    s.SetValue(QStringLiteral("powApp1"), QStringLiteral("1.000"));
    s.SetValue(QStringLiteral("powApp2"), QStringLiteral("1.100"));
    s.SetValue(QStringLiteral("powApp3"), QStringLiteral("0.900"));
    s.SetValue(QStringLiteral("pfac"), QStringLiteral("0.98"));
    s.SetValue(QStringLiteral("pfac2"), QStringLiteral("0.96"));
    s.SetValue(QStringLiteral("ipk"), QStringLiteral("12.5"));
    s.SetValue(QStringLiteral("fetcFreq"), QStringLiteral("400.02"));
}

// The source reports `code`,"`text`" to the line that holds `at`: refusing that command, or (`after`) once
// it has taken it.
FakeFaults MeasPassSourceError(const char* at, int code, const char* text, bool after = false)
{
    FakeFaults f;
    (after ? f.errorAfter : f.refuseAt) = QLatin1String(at);
    f.errorCode = code;
    f.errorText = QLatin1String(text);
    return f;
}

} // namespace

TEST_F(MeasPass, ThreePhasesQueriedJudgedAndWritten)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    ThreePhaseReadings(link.Source());
    gOption[OptAdv] = 0;
    ASSERT_TRUE(engine->AcquireMeasData(1));
    const QStringList lines = Lines(link);
    const QStringList phaseB = {"inst:coup none;:inst:nsel 2", "meas:volt:ac?", "fetc:curr:ac?", "fetc:pow:ac:app?",
                                "meas:curr:ampl:max?", "fetc:pow:ac:pfac?"};
    QStringList expected = {"freq?", "fetc:freq?"};
    for (int p = 1; p <= 3; ++p) {
        QStringList phase = phaseB;
        phase[0] = QStringLiteral("inst:coup none;:inst:nsel %1").arg(p);
        expected << phase;
    }
    expected << "inst:nsel 1;:fetc:curr:harm:phas? 1" << "inst:coup all";
    EXPECT_EQ(lines, expected);
    const MeasPanel& p = engine->Record().panel;
    EXPECT_EQ(p.freqMeas, QStringLiteral("400.0"));
    EXPECT_EQ(p.powerLev[1], QStringLiteral("1100.0"));
    EXPECT_EQ(p.vaTotal, QStringLiteral("3000.0"));
    EXPECT_EQ(p.powerLev[3], QStringLiteral("6.67 %"));
    EXPECT_EQ(p.unbalanceShade, Shade::Judged);
    EXPECT_EQ(p.inrush[2], QStringLiteral("12.50"));
    EXPECT_EQ(p.pfResult, QStringLiteral("Pass"));   // worst 0.96 at lag (angle 0), limit 0.75
    // Without the waveform option no distortion is read: its verdict is "Not measured", and the pass
    // captured neither waveforms nor harmonic currents.
    EXPECT_EQ(p.currDistortion[0], QString());
    EXPECT_EQ(p.cDistResult, QStringLiteral("Not measured"));
    EXPECT_EQ(p.cDistShade, Shade::ButtonFace);
    ASSERT_TRUE(engine->CaptureAt(2).has_value());
    EXPECT_EQ(engine->CaptureAt(2)->waveform, (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(engine->CaptureAt(2)->spectrum, (std::array<bool, 3>{false, false, false}));
    EXPECT_FALSE(engine->CaptureAt(1).has_value());
    EXPECT_TRUE(engine->MeasDataAcquired(2));
    EXPECT_FALSE(engine->MeasDataAcquired(1));
    const QByteArray file = ReadBytes(DataFile(2));
    EXPECT_EQ(file.count("\r\n"), 20);
    EXPECT_TRUE(file.startsWith("\"Frequency\",\"Total VA\",\"Unbalance %\",\"Dist Limit %\",\"Pass/Fail\"\r\n"
                                "\"400.0\",\"3000.0\",\"6.67 %\","));
    EXPECT_TRUE(file.contains(",\"Not measured\"\r\n"));
    EXPECT_EQ(view.busy, 0);
}

// A reading whose reply is no number (garbled, a comma for the point, beyond the single range) is no
// reading: its box and the later ones show "n/a", nothing that needs them is judged, nothing is written,
// the status names the query and the reply, and nothing more is asked but the coupling back. What the
// pass read is kept for the report.
TEST_F(MeasPass, AReplyThatIsNoNumberFailsThePass)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gOption[OptAdv] = 0;
    for (const char* garbled : {"1.1OO", "1,100", "9e99", "OVER"}) {
        ThreePhaseReadings(link.Source());
        link.Source().SetValue(QStringLiteral("powApp2"), QLatin1String(garbled));
        link.Source().ClearLog();
        QFile::remove(DataFile(2));
        engine->ClearMeasDataAcquired();
        view.status.clear();
        EXPECT_FALSE(engine->AcquireMeasData(1)) << garbled;
        const MeasPanel& p = engine->Record().panel;
        EXPECT_EQ(p.powerLev[0], QStringLiteral("1000.0")) << garbled;
        EXPECT_EQ(p.powerLev[1], QStringLiteral("n/a")) << garbled;
        EXPECT_EQ(p.powerLev[2], QStringLiteral("n/a")) << garbled;
        EXPECT_EQ(p.vaTotal, QStringLiteral("n/a")) << garbled;
        // The limits follow the total, which is not known: every total from the 1000 VA read up gives a lead
        // limit of 0.95 (revision A), and phase A's 0.98 fails neither limit.
        EXPECT_EQ(p.pfLeadLimit, QStringLiteral("0.95")) << garbled;
        EXPECT_EQ(p.pfResult, QStringLiteral("Not measured")) << garbled;
        EXPECT_FALSE(QFile::exists(DataFile(2))) << garbled;
        EXPECT_FALSE(engine->MeasDataAcquired(2)) << garbled;
        ASSERT_NE(engine->PartialPassAt(2), nullptr) << garbled;
        EXPECT_EQ(engine->PartialPassAt(2)->record.panel.powerLev[0], QStringLiteral("1000.0")) << garbled;
        // A number beyond a single's range is said as what it is; any other text is no number.
        const QString why = QLatin1String(garbled) == QLatin1String("9e99")
                                ? QStringLiteral("the source sent 9e99, beyond the range of a reading")
                                : QStringLiteral("\"%1\" is not a number").arg(QLatin1String(garbled));
        EXPECT_EQ(engine->PartialPassAt(2)->why,
                  QStringLiteral("the reply to \"fetc:pow:ac:app?\" is no reading (%1); the rest was not read.").arg(why))
            << garbled;
        ASSERT_FALSE(view.status.isEmpty());
        const QString named = QStringLiteral("the reply to \"fetc:pow:ac:app?\" is no reading (%1)").arg(why);
        EXPECT_TRUE(view.status.join(QLatin1Char('|')).contains(named)) << qPrintable(view.status.join(QLatin1Char('|')));
        // The coupling is logged once it has come through the socket, which under load may be just after.
        WaitUntil([&] { return Lines(link).endsWith(QStringLiteral("inst:coup all")); }, 3000 * Clock::Speed());
        const QStringList lines = Lines(link);
        EXPECT_EQ(lines.mid(lines.lastIndexOf(QStringLiteral("fetc:pow:ac:app?")) + 1), QStringList{"inst:coup all"}) << garbled;
    }
}

// SCPI's "not a number" (9.91E37) and infinities (+/-9.9E37), and a value beyond the single range, are no
// reading: the box shows "n/a", the pass keeps no data file and names the reply; the report marks the box.
// The smallest double is a reading (of 0 as a single). A power whose VA (1000 times the kVA reply) does not
// fit a single is no reading either, and a total of readings beyond the single range is no total.
TEST_F(MeasPass, ScpiNotANumberAndInfinitiesAreNoReadings)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gOption[OptAdv] = 0;
    const struct {
        const char* key;
        const char* reply;
        const char* why;   // empty: a reading
    } cases[] = {
        {"currAc", "9.91E37", "the source sent 9.91E37, not a number"},
        {"currAc", "9.9E37", "the source sent 9.9E37, infinity"},
        {"currAc", "-9.9E37", "the source sent -9.9E37, minus infinity"},
        {"currAc", "1e39", "the source sent 1e39, beyond the range of a reading"},
        {"currAc", "1e-308", ""},
        {"powApp", "4e35", "\"4e35\" is beyond the range of the reading"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        FakeSource& s = link.Source();
        ThreePhaseReadings(s);
        s.SetValue(QStringLiteral("currAc"), QStringLiteral("1.000"));
        s.SetValue(QLatin1String(c.key) + QLatin1Char('1'), QLatin1String(c.reply));
        QFile::remove(DataFile(2));
        engine->ClearMeasDataAcquired();
        const bool reading = !*c.why;
        EXPECT_EQ(engine->AcquireMeasData(1), reading);
        const MeasPanel& p = engine->Record().panel;
        const QString& box = QLatin1String(c.key) == QLatin1String("currAc") ? p.currRms[0] : p.powerLev[0];
        EXPECT_EQ(box, reading ? QStringLiteral("0.000") : QStringLiteral("n/a"));
        EXPECT_EQ(QFile::exists(DataFile(2)), reading);
        if (reading) continue;
        EXPECT_EQ(p.vaTotal, QStringLiteral("n/a"));
        ASSERT_NE(engine->PartialPassAt(2), nullptr);
        EXPECT_TRUE(engine->PartialPassAt(2)->why.contains(QLatin1String(c.why))) << qPrintable(engine->PartialPassAt(2)->why);
        // The report marks the box and names the reply once under the block.
        ReportSnapshot snapshot;
        snapshot.powerGroup = 1;
        snapshot.phaseMode = PhaseThree;
        TakeReportMeasurements(snapshot, Ms704Profile(), *engine, 2);
        ASSERT_TRUE(snapshot.partialBlocks.contains(2));
        EXPECT_TRUE(snapshot.partialBlocks[2].contains(QLatin1String(c.why)));
        s.SetValue(QLatin1String(c.key) + QLatin1Char('1'), QString());
    }

    // Three powers that each fit, whose total does not: no total and no unbalance.
    for (int phase = 1; phase <= 3; ++phase)
        link.Source().SetValue(QStringLiteral("powApp%1").arg(phase), QStringLiteral("3e35"));
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_EQ(engine->Record().panel.vaTotal, QStringLiteral("n/a"));
    EXPECT_EQ(engine->Record().panel.powerLev[3], QStringLiteral("n/a"));
}

// A pass cut short judges what it read: a value read beyond its limit fails whatever else is missing,
// a verdict that needs a reading which did not come is "Not measured". The pass is kept as read until a
// whole pass at that frequency replaces it.
TEST_F(MeasPass, APassCutShortJudgesWhatItRead)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    engine->LoadDistortionLimits();   // no limits file: the THD limit 12.0
    struct Case {
        int adv;
        QList<std::pair<const char*, const char*>> values;
        const char* total;
        const char* pf;
        const char* thd;
        int revision = 0, group = 1;
        const char* limits = nullptr;   // lead and lag as shown, "/" between
    };
    // Revision A, category A, 3000 VA: lead 0.95, lag 0.75; the THD limit 12.0 (no limits file).
    const Case cases[] = {
        {0, {{"pfac1", "0.50"}, {"pfac3", "x"}}, "3000.0", "Fail", "Not measured"},            // below both limits
        {0, {{"pfac1", "0.80"}, {"pfac3", "x"}}, "3000.0", "Not measured", "Not measured"},    // the angle chooses
        // No total, but every total from phase A's 1000 VA up gives lead 0.95 and lag 0.75: 0.50 fails both.
        {0, {{"pfac1", "0.50"}, {"powApp2", "x"}}, "n/a", "Fail", "Not measured"},
        {0, {{"pfac1", "0.80"}, {"powApp2", "x"}}, "n/a", "Not measured", "Not measured"},
        // Revision F, TAC: every total from 1000 VA up gives lead 1.00 and lag 0.85.
        {0, {{"pfac1", "0.500"}, {"powApp2", "x"}}, "n/a", "Fail", "Not measured", 5, 1, "1.00/0.85"},
        {0, {{"pfac1", "0.900"}, {"powApp2", "x"}}, "n/a", "Not measured", "Not measured", 5, 1, "1.00/0.85"},
        {1, {{"currThd1", "15.0"}, {"currThd2", "x"}}, "n/a", "Not measured", "Fail"},
        // Only the angle not read: 0.96 at least passes both limits.
        {1, {{"currThd1", "5.0"}, {"harmPhase1", "x"}}, "3000.0", "Pass", "Pass"},
        // 50, 100 and 100 VA give lead 0.87 and lag 0.55: 0.900 passes on either side, 0.500 fails both, and
        // 0.700 passes the lag limit only.
        {0, {{"powApp1", "0.050"}, {"powApp2", "0.100"}, {"powApp3", "0.100"}, {"pfac1", "0.900"}, {"pfac2", "0.900"},
             {"pfac3", "0.900"}, {"harmPhase1", "x"}}, "250.0", "Pass", "Not measured", 0, 1, "0.87/0.55"},
        {0, {{"powApp1", "0.050"}, {"powApp2", "0.100"}, {"powApp3", "0.100"}, {"pfac1", "0.500"}, {"pfac2", "0.900"},
             {"pfac3", "0.900"}, {"harmPhase1", "x"}}, "250.0", "Fail", "Not measured", 0, 1, "0.87/0.55"},
        {0, {{"powApp1", "0.050"}, {"powApp2", "0.100"}, {"powApp3", "0.100"}, {"pfac1", "0.700"}, {"pfac2", "0.900"},
             {"pfac3", "0.900"}, {"harmPhase1", "x"}}, "250.0", "Not measured", "Not measured", 0, 1, "0.87/0.55"},
    };
    for (const Case& c : cases) {
        FakeSource& s = link.Source();
        ThreePhaseReadings(s);
        s.SetValue(QStringLiteral("powApp3"), QStringLiteral("1.000"));
        s.SetValue(QStringLiteral("powApp2"), QStringLiteral("1.000"));
        s.SetValue(QStringLiteral("pfac3"), QStringLiteral("0.98"));
        for (const auto& [key, value] : c.values) s.SetValue(QLatin1String(key), QLatin1String(value));
        gOption[OptAdv] = c.adv;
        view.revision = c.revision;
        view.group = c.group;
        const QString what = QLatin1String(c.values.first().second) + QLatin1Char(' ') + QLatin1String(c.values.last().first)
                             + QStringLiteral(" rev %1").arg(c.revision);
        EXPECT_FALSE(engine->AcquireMeasData(1)) << qPrintable(what);
        const MeasPanel& p = engine->Record().panel;
        EXPECT_EQ(p.vaTotal, QLatin1String(c.total)) << qPrintable(what);
        EXPECT_EQ(p.pfResult, QLatin1String(c.pf)) << qPrintable(what);
        EXPECT_EQ(p.pfShade, p.pfResult == QLatin1String("Fail") ? Shade::Failed : Shade::ButtonFace) << qPrintable(what);
        if (c.limits) {
            EXPECT_EQ(p.pfLeadLimit + QLatin1Char('/') + p.pfLagLimit, QLatin1String(c.limits)) << qPrintable(what);
        }
        EXPECT_EQ(p.cDistResult, QLatin1String(c.thd)) << qPrintable(what);
        ASSERT_NE(engine->PartialPassAt(2), nullptr);
        EXPECT_EQ(engine->PartialPassAt(2)->record.panel.pfResult, p.pfResult);
        for (const auto& [key, value] : c.values) s.SetValue(QLatin1String(key), QString());
    }
    // A whole pass there replaces it.
    gOption[OptAdv] = 0;
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_EQ(engine->PartialPassAt(2), nullptr);
    EXPECT_TRUE(engine->MeasDataAcquired(2));
    // A pass in which the source refused a command before it was cut short: what it read may not be of the
    // frequency, so the report gets nothing of it.
    gOption[OptAdv] = 1;
    link.Source().SetFaults(MeasPassSourceError("freq?", -221, "Settings conflict", true));
    link.Source().SetValue(QStringLiteral("powApp2"), QStringLiteral("x"));
    EXPECT_FALSE(engine->AcquireMeasData(1));
    EXPECT_EQ(engine->PartialPassAt(2), nullptr);
    EXPECT_FALSE(engine->MeasDataAcquired(2));
    // ... and names the refusal.
    ASSERT_TRUE(engine->RefusedPassAt(2).has_value());
    EXPECT_TRUE(engine->RefusedPassAt(2)->contains(QStringLiteral("-221,\"Settings conflict\""))) << qPrintable(*engine->RefusedPassAt(2));
}

TEST_F(MeasPass, TotalsAtTheThresholdAndTheAngleRule)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeSource& s = link.Source();
    struct Case { const char* b; const char* angle; const char* unbalance; const char* result; };
    // Revision A, category A: 500 VA gives lead 0.95 and lag 0.6699; power factors 0.80 on every phase.
    const Case cases[] = {{"0.150", "0", "10.00 %", "Pass"}, {"0.1499", "0", "-- %", "Pass"},
                          {"0.150", "180.5", "10.00 %", "Fail"}, {"0.150", "-0.1", "10.00 %", "Fail"}};
    for (const Case& c : cases) {
        s.SetValue(QStringLiteral("powApp1"), QStringLiteral("0.200"));
        s.SetValue(QStringLiteral("powApp2"), QLatin1String(c.b));
        s.SetValue(QStringLiteral("powApp3"), QStringLiteral("0.150"));
        s.SetValue(QStringLiteral("pfac"), QStringLiteral("0.80"));
        s.SetValue(QStringLiteral("harmPhase1"), QLatin1String(c.angle));
        ASSERT_TRUE(engine->AcquireMeasData(1));
        EXPECT_EQ(engine->Record().panel.powerLev[3], QLatin1String(c.unbalance)) << c.b;
        EXPECT_EQ(engine->Record().panel.pfResult, QLatin1String(c.result)) << c.angle;
    }
}

TEST_F(MeasPass, HarmonicRepliesShortEmptyOrNotANumberAndTheirTables)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeSource& s = link.Source();
    gOption[OptAdv] = 1;
    QStringList values;
    for (int k = 0; k < 41; ++k) values << QStringLiteral("0.5");
    s.SetValue(QStringLiteral("harmCurr1"), values.join(u','));
    s.SetValue(QStringLiteral("harmCurr2"), QStringLiteral("<none>"));
    std::fill(engine->Record().harm[1].begin(), engine->Record().harm[1].end(), 9.0f);   // a previous pass
    ASSERT_TRUE(engine->AcquireMeasData(1));
    const MeasRecord& r = engine->Record();
    EXPECT_EQ(r.harm[0][40], 0.5f);
    EXPECT_TRUE(std::isnan(r.harm[0][41]));   // not in the reply: not taken
    // Phase B: nothing taken, nothing of the previous pass either.
    EXPECT_TRUE(std::all_of(r.harm[1].begin(), r.harm[1].end(), [](float v) { return std::isnan(v); }));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("Error in Measure_Harm_Data\r\nNo harmonic data received."));
    // Phase B's table shows no value for one that did not come, and judges none.
    for (int row = 0; row < 40; ++row) {
        EXPECT_EQ(r.tables[1].cells[size_t(row)][1], QStringLiteral("n/a")) << row;
        EXPECT_EQ(r.tables[1].cells[size_t(row)][4], QStringLiteral(" ")) << row;
    }
    EXPECT_EQ(r.tables[2].cells[2][1], QStringLiteral("0.033"));   // phase C: the source's default spectrum
    // Order 41: not in the reply, so no value and no verdict.
    EXPECT_EQ(r.tables[0].cells[40][1], QStringLiteral("n/a"));
    EXPECT_EQ(r.tables[0].cells[40][4], QStringLiteral(" "));
    EXPECT_EQ(view.spectrumShows, (QList<int>{0, 1, 2}));
    EXPECT_EQ(view.tableShows, (QList<int>{0, 1, 2}));
    // The pass keeps by frequency what it captured: phase B has no harmonic currents. A new run forgets
    // it with the measured frequencies.
    ASSERT_TRUE(engine->CaptureAt(2).has_value());
    EXPECT_EQ(engine->CaptureAt(2)->waveform, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(engine->CaptureAt(2)->spectrum, (std::array<bool, 3>{true, false, true}));
    engine->ClearMeasDataAcquired();
    EXPECT_FALSE(engine->CaptureAt(2).has_value());

    // A field that is SCPI's "not a number" or an infinity is no value either: the phase is not whole.
    for (const char* code : {"9.91E37", "-9.9E37"}) {
        values[3] = QLatin1String(code);
        s.SetValue(QStringLiteral("harmCurr2"), values.join(u','));
        ASSERT_TRUE(engine->AcquireMeasData(1));
        // Nothing of a reply that did not come whole is taken, its numbers neither.
        EXPECT_TRUE(std::isnan(r.harm[1][3])) << code;
        EXPECT_TRUE(std::isnan(r.harm[1][2])) << code;
        EXPECT_EQ(engine->CaptureAt(2)->spectrum, (std::array<bool, 3>{true, false, true})) << code;
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(r.tables[1].cells[size_t(row)][2], QStringLiteral("n/a")) << code << row;
            EXPECT_EQ(r.tables[1].cells[size_t(row)][4], QStringLiteral(" ")) << code << row;
        }
        EXPECT_EQ(r.tables[0].cells[2][1], QStringLiteral("0.500")) << code;
    }
}

// A selection the source refuses leaves that phase's boxes as they were: the pass keeps no data file, its
// frequency is not measured (also when an earlier pass measured it), and the message names the error.
TEST_F(MeasPass, SelectionErrorLeavesThatPhasesBoxesAndDcHasNoPowerFactor)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeSource& s = link.Source();
    ASSERT_TRUE(engine->AcquireMeasData(1));
    ASSERT_TRUE(engine->MeasDataAcquired(2));
    ASSERT_TRUE(QFile::remove(DataFile(2)));
    FakeFaults f;
    f.errorAfter = QStringLiteral("inst:coup none;:inst:nsel 2");
    s.SetFaults(f);
    s.ClearLog();
    MeasPanel& p = engine->Record().panel;
    p.voltRms[1] = QStringLiteral("old");
    s.SetValue(QStringLiteral("measOffset"), QStringLiteral("115"));
    ClearMsgBoxLog();
    EXPECT_FALSE(engine->AcquireMeasData(1));
    EXPECT_TRUE(engine->LastPassRefused());
    EXPECT_EQ(p.voltRms[1], QStringLiteral("old"));
    EXPECT_EQ(p.voltRms[2], p.voltRms[0]);
    EXPECT_NE(p.voltRms[2], QStringLiteral("old"));
    EXPECT_EQ(Lines(link).count(QStringLiteral("fetc:curr:ac?")), 2);
    EXPECT_EQ(Lines(link).last(), QStringLiteral("inst:coup all"));
    EXPECT_FALSE(QFile::exists(DataFile(2)));
    EXPECT_FALSE(engine->MeasDataAcquired(2));
    EXPECT_FALSE(engine->PowerFactorAt(2).has_value());
    const QString refused = QStringLiteral("Measurement at 400_Hz: the source reported -222,\"Data out of range\"; no data kept for this frequency.");
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().first().prompt, refused);
    EXPECT_EQ(view.status.last(), refused);
    EXPECT_EQ(view.busy, 0);

    s.SetFaults({});
    s.ClearLog();
    gOutputMode = ModeDc;
    gOption[OptAdv] = 1;
    view.index = 0;
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_EQ(p.freqMeas, QStringLiteral("DC"));
    EXPECT_EQ(p.pfLeadLimit + p.pfLagLimit + p.pfResult, QStringLiteral("n/an/an/a"));
    const QString all = Lines(link).join(u'|');
    EXPECT_FALSE(all.contains(QStringLiteral("harm?"))) << qPrintable(all);
    EXPECT_FALSE(all.contains(QStringLiteral("trig:sync"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("fetc:pow:dc?")));
    EXPECT_TRUE(QFile::exists(DataFile(0)));
}

// The source refuses a phase's selection, then leaves a later reading out: the refusal came first and is
// the pass's end (its box and status name the source's text); the lost source still ends an acquisition.
TEST_F(MeasPass, ARefusalBeforeALostReadingIsThePassesEnd)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeFaults f = MeasPassSourceError("inst:coup none;:inst:nsel 1", -221, "Settings conflict", true);
    f.silentAt = QStringLiteral("fetc:pow:ac:app?");
    link.Source().SetFaults(f);
    gOption[OptAdv] = 0;
    ClearMsgBoxLog();
    Clock::SetSpeed(20);
    EXPECT_FALSE(engine->AcquireMeasData(1));
    Clock::SetSpeed(1);
    EXPECT_FALSE(engine->LastPassRefused());
    EXPECT_TRUE(engine->RefusedPassAt(2).has_value());
    EXPECT_FALSE(QFile::exists(DataFile(2)));
    const QString refused = QStringLiteral("Measurement at 400_Hz: the source reported -221,\"Settings conflict\"; no data kept for this frequency.");
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().first().prompt, refused);
    EXPECT_EQ(view.status.last(), refused);
    EXPECT_EQ(view.busy, 0);
}

TEST_F(MeasPass, MultiUnitSystemsAddressEachUnit)
{
    FakeLink link;
    FakeSource unitB, unitC;
    link.UseNiGpib(1);
    link.AttachUnit(2, &unitB);
    link.AttachUnit(3, &unitC);
    gModelIndex = 17;
    unitB.SetValue(QStringLiteral("powApp"), QStringLiteral("0.700"));
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_TRUE(Traffic(unitB.Lines()).contains(QStringLiteral("inst:coup none;:inst:nsel 1")));
    EXPECT_TRUE(Traffic(unitC.Lines()).contains(QStringLiteral("fetc:pow:ac:app?")));
    EXPECT_EQ(engine->Record().panel.powerLev[1], QStringLiteral("700.0"));
    // The angle and "inst:coup all" go to the first unit.
    EXPECT_TRUE(Lines(link).contains(QStringLiteral("inst:nsel 1;:fetc:curr:harm:phas? 1")));
    EXPECT_FALSE(Traffic(unitB.Lines()).contains(QStringLiteral("inst:coup all")));
}

TEST_F(MeasPass, SimulationUnbalanceAngleAndSinglePhaseTotal)
{
    gOutputOn = 1;
    for (auto& ph : gPhase) {
        ph.Voltage = 115;
        ph.CurrLimit = 10;
    }
    gOption[OptAdv] = 1;
    ASSERT_TRUE(engine->AcquireMeasData(1));
    const MeasPanel& p = engine->Record().panel;
    EXPECT_EQ(p.powerLev[0], QStringLiteral("805.00"));
    EXPECT_EQ(p.vaTotal, QStringLiteral("2445.0"));
    EXPECT_EQ(p.powerLev[3], QStringLiteral("0.82 %"));   // 20 VA of 2445
    EXPECT_EQ(p.pfResult, QStringLiteral("Fail"));        // 0.7 against the lag limit 0.75 (angle 30)
    EXPECT_EQ(engine->Record().harm[0][1], 8.0f);

    // One phase: the limits use phase A's power, the totals stay.
    gPhaseMode = 0;
    gPhase[0].Voltage = 5;
    gPhase[0].CurrLimit = 1;   // 3.5 VA: below 40 VA, lag limit 0.1
    ASSERT_TRUE(engine->AcquireMeasData(0));
    EXPECT_EQ(p.vaTotal, QStringLiteral("2445.0"));
    EXPECT_EQ(p.pfLagLimit, QStringLiteral("0.10"));
    EXPECT_EQ(p.pfResult, QStringLiteral("Pass"));
}

TEST_F(MeasPass, AFailedPassKeepsThePreviousFile)
{
    ASSERT_TRUE(WriteBytes(DataFile(2), "previous"));
    gOption[OptAdv] = 1;
    gFreq = 16;   // 25 blocks: longer than the buffers
    EXPECT_FALSE(engine->AcquireMeasData(1));
    EXPECT_EQ(ReadBytes(DataFile(2)), QByteArray("previous"));
    EXPECT_FALSE(engine->MeasDataAcquired(2));
    ASSERT_FALSE(MsgBoxLog().isEmpty());
    EXPECT_TRUE(MsgBoxLog().last().prompt.endsWith(QStringLiteral("\r\nError occurred in module AcquireMeasData.")));
    gReportFolder = program.file(QStringLiteral("gone"));
    gFreq = 400;
    EXPECT_FALSE(engine->AcquireMeasData(1));
}

TEST_F(MeasPass, FrequencyChoiceBySyntaxAndMode)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    EXPECT_EQ(engine->TestFrequencyClick(0), 1);   // "DC" in AC output: 360 Hz
    EXPECT_EQ(gFreq, 360.0f);
    link.Source().WaitForLines(2, 1000);
    const QList<FakeLogEntry> log = link.Source().Log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].text(), QStringLiteral("freq:slew 440;:freq 360.0"));
    EXPECT_EQ(log[1].text(), QStringLiteral("abort;:freq:slew max"));
    EXPECT_GE(log[1].timeMs - log[0].timeMs, 900);
    link.Source().ClearLog();
    gFirmwareRevNum = 3.0f;
    EXPECT_EQ(engine->TestFrequencyClick(5), 5);
    link.Source().WaitForLines(1, 1000);
    EXPECT_EQ(link.Source().Lines(), QStringList{"freq 520.0"});
    link.Source().ClearLog();
    gOutputMode = ModeDc;
    gFreq = 50;
    engine->TestFrequencyClick(3);
    EXPECT_EQ(gFreq, 50.0f);
    EXPECT_TRUE(link.Source().Lines().isEmpty());
}

TEST_F(MeasPass, SweepOverTheVariableFrequencyGroupAndItsAbort)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    view.group = 2;
    view.index = 2;
    const SentAt sent;   // the waits as the program made them, whenever the lines came in
    engine->AutoAcquireClick();
    QStringList freqs;
    for (const FakeLogEntry& e : link.Source().Log())
        if (e.text().startsWith(QLatin1String("freq:slew 440;:freq "))) freqs << e.text().mid(20);
    const QList<qint64> changed = sent.All(QStringLiteral("freq:slew 440;:freq "));
    const QList<qint64> measured = sent.All(QStringLiteral("freq?"));
    EXPECT_EQ(link.Source().Lines().count(QStringLiteral("freq?")), measured.size());
    EXPECT_EQ(freqs, (QStringList{"360.0", "400.0", "440.0", "480.0", "520.0", "560.0", "600.0", "640.0", "680.0",
                                  "720.0", "760.0", "800.0", "400.0"}));
    ASSERT_EQ(measured.size(), 12);
    for (int i = 0; i < 12; ++i) EXPECT_GE(measured[i] - changed[i], 2950) << i;   // slew 1 s, settling 2 s
    EXPECT_EQ(view.index, 2);
    EXPECT_TRUE(engine->EutDataAcquired());
    EXPECT_TRUE(view.status.last().startsWith(QStringLiteral("Data acquisition completed. Measurement data written to ")));
    for (int i = 1; i <= 12; ++i) EXPECT_TRUE(engine->MeasDataAcquired(i)) << i;

    // "Abort Meas." while 480 Hz settles: 480 Hz is measured, nothing after it.
    link.Source().ClearLog();
    engine->ClearMeasDataAcquired();
    view.onEvents = [this] {
        if (view.index == 4) engine->MeasAbortClick();
    };
    engine->AutoAcquireClick();
    EXPECT_TRUE(engine->MeasDataAcquired(4));
    EXPECT_FALSE(engine->MeasDataAcquired(5));
    EXPECT_EQ(view.index, 2);
    EXPECT_FALSE(engine->AbortMeas());

    // A constant-frequency group measures once, without a frequency change.
    link.Source().ClearLog();
    view.group = 1;
    view.onEvents = nullptr;
    engine->GetTestDataFromPowerSupply();
    EXPECT_EQ(Lines(link).count(QStringLiteral("freq?")), 1);
    EXPECT_EQ(Lines(link).filter(QStringLiteral("freq:slew 440")).size(), 1);   // the selection restored
    EXPECT_TRUE(view.status.contains(QStringLiteral("Acquiring EUT Data at 400_Hz, please wait...")));
}

// With the waveform option the pass reads waveform blocks, which "Abort Meas." also ends. A click in the
// wait still measures that frequency (its read is not cut short by that click), and the acquisition ends
// there, told as aborted; a click in a pass's read ends the acquisition as aborted: no success text, no
// acquisition for Print to rely on.
TEST_F(MeasPass, AbortMeasWithTheWaveformOption)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gOption[OptAdv] = 1;
    view.group = 2;
    view.index = 2;
    view.onEvents = [this] {
        if (view.index == 4) engine->MeasAbortClick();
    };
    engine->AutoAcquireClick();
    EXPECT_TRUE(engine->MeasDataAcquired(4)) << qPrintable(view.status.join(QLatin1Char('|')));
    EXPECT_FALSE(engine->MeasDataAcquired(5));
    EXPECT_TRUE(engine->EutDataAcquired());
    // Cut short, told as aborted: what was measured counts and its files stay.
    EXPECT_TRUE(view.status.last().startsWith(QStringLiteral("Measurement aborted. Measurement data written to ")))
        << qPrintable(view.status.last());
    EXPECT_TRUE(engine->SweepCutShort());
    EXPECT_FALSE(engine->AbortMeas());

    // The click comes while the 440 Hz pass waits for its voltage block, which the source never sends.
    engine->ClearMeasDataAcquired();
    engine->ClearEutDataAcquired();
    view.status.clear();
    view.onEvents = nullptr;
    link.Source().Register(QStringLiteral("FETCh:ARRay:VOLTage?"), [this](FakeSource& src, const ScpiCommand& c) {
        if (view.index == 3) {
            engine->MeasAbortClick();
            return;
        }
        const bool ascii = src.Value(QStringLiteral("ARRAY")).trimmed().toUpper().startsWith(QLatin1String("ASC"));
        const std::vector<float> samples(size_t(c.args.size() >= 2 ? c.Arg(1).toInt() : 16) * 256, 100.0f);
        src.Reply(EncodeSampleBlock(samples, ascii));
    });
    engine->AutoAcquireClick();
    EXPECT_TRUE(engine->MeasDataAcquired(1));
    EXPECT_FALSE(engine->MeasDataAcquired(3));
    EXPECT_FALSE(engine->MeasDataAcquired(4));
    EXPECT_FALSE(engine->EutDataAcquired());
    for (const QString& text : view.status) EXPECT_FALSE(text.startsWith(QLatin1String("Data acquisition completed."))) << qPrintable(text);
    EXPECT_EQ(view.status.last(), QStringLiteral("Measurement aborted."));
    EXPECT_EQ(view.index, 2);
    EXPECT_FALSE(engine->AbortMeas());
}

// A frequency command the source refuses leaves the source where it was: that frequency's pass keeps no
// data and no mark, whichever check reads the error (the capture's first one with the waveform option,
// the phase selection without it); the sweep goes on, its end names the frequency, and the acquisition
// counts as done for Print.
TEST_F(MeasPass, AFrequencyTheSourceRefusesIsNotMeasuredAndTheSweepGoesOn)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    for (const int option : {0, 1}) {
        SCOPED_TRACE(option);
        gOption[OptAdv] = option;
        engine->ClearMeasDataAcquired();
        engine->ClearEutDataAcquired();
        view.status.clear();
        QDir(gReportFolder).removeRecursively();
        QDir().mkpath(gReportFolder);
        link.Source().SetFaults(MeasPassSourceError(";:freq 440.0", -221, "Settings conflict"));
        view.group = 2;
        view.index = 2;
        ClearMsgBoxLog();
        engine->AutoAcquireClick();
        for (int i = 1; i <= 12; ++i) {
            EXPECT_EQ(engine->MeasDataAcquired(i), i != 3) << i;
            EXPECT_EQ(QFile::exists(DataFile(i)), i != 3) << i;
            EXPECT_EQ(engine->RefusedPassAt(i).has_value(), i == 3) << i;
        }
        EXPECT_TRUE(engine->EutDataAcquired());
        EXPECT_EQ(view.index, 2);
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog().first().prompt,
                  QStringLiteral("Measurement at 440_Hz: the source reported -221,\"Settings conflict\"; no data kept for this frequency."));
        EXPECT_TRUE(view.status.last().startsWith(QStringLiteral(
            "Data acquisition incomplete: the source refused the measurement at 440_Hz (no data kept): -221,\"Settings conflict\". "
            "Measurement data written to ")))
            << qPrintable(view.status.last());
        for (const QString& text : view.status) EXPECT_FALSE(text.contains(QStringLiteral("completed"))) << qPrintable(text);
    }
}

// A pass of its own empties the queue before its first command: what the front panel left there is not the
// pass's (it writes its data); a source that leaves that read unanswered fails the pass before anything is
// asked, naming the read.
TEST_F(MeasPass, APassOfItsOwnEmptiesTheQueueFirst)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    ThreePhaseReadings(link.Source());
    gOption[OptAdv] = 0;
    link.Source().PushError(-221, QStringLiteral("Settings conflict"));
    ClearMsgBoxLog();
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_TRUE(QFile::exists(DataFile(view.index)));
    QStringList lines = link.Source().Lines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(0, 4), (QStringList{"*esr?", "SYST:ERR?", "SYST:ERR?", "freq?"}));

    link.Source().ClearLog();
    FakeFaults silent;
    silent.silentAt = QStringLiteral("*esr?");
    link.Source().SetFaults(silent);
    Clock::SetSpeed(20);
    EXPECT_FALSE(engine->AcquireMeasData(1));
    Clock::SetSpeed(1);
    EXPECT_EQ(link.Source().Lines(), QStringList{"*esr?"});
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog().first().prompt.startsWith(
        QStringLiteral("Measurement at 400_Hz: ERROR: the source did not answer the program's check")))
        << qPrintable(MsgBoxLog().first().prompt);
    EXPECT_TRUE(view.status.last().startsWith(QStringLiteral("Measurement at 400_Hz: ERROR: the source did not answer the program's check")))
        << qPrintable(view.status.last());
}

// A frequency of the report the source refused: its section names the refusal with the source's text, the
// frequencies measured keep their blocks.
TEST_F(MeasPass, TheReportNamesAFrequencyTheSourceRefused)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gOption[OptAdv] = 0;
    link.Source().SetFaults(MeasPassSourceError(";:freq 600.0", -222, "Data out of range"));
    view.group = 3;   // TVF: 800, 600, 400 and 360 Hz in the report
    engine->AutoAcquireClick();
    ASSERT_TRUE(engine->RefusedPassAt(7).has_value());
    EXPECT_FALSE(engine->MeasDataAcquired(7));
    ReportSnapshot snapshot;
    snapshot.powerGroup = 3;
    snapshot.phaseMode = PhaseThree;
    TakeReportMeasurements(snapshot, Ms704Profile(), *engine, 2);
    EXPECT_EQ(snapshot.refusedBlocks.keys(), QList<int>{7});
    EXPECT_EQ(snapshot.blocks.keys(), (QList<int>{1, 2, 12}));
    const QString refused = QStringLiteral("Not measured at 600 Hz: the source refused the measurement (-222,\"Data out of range\").");
    QStringList lines;
    for (const ReportItem& i : BuildTableReport(Ms704Profile(), snapshot))
        if (i.kind == ReportItem::Kind::Table && i.table->wholePart) lines << i.table->replaceWith;
    EXPECT_EQ(lines.count(refused), 1) << qPrintable(lines.join(u'|'));
    EXPECT_FALSE(lines.contains(QStringLiteral("Not measured at 600 Hz."))) << qPrintable(lines.join(u'|'));
}

TEST_F(MeasPass, SimulatedSweepSettlesFiveSeconds)
{
    Clock::SetSpeed(100);
    view.group = 3;
    view.index = 12;
    qint64 start = Clock::NowMs();
    engine->GetTestDataFromPowerSupply();
    EXPECT_GE(Clock::NowMs() - start, 12 * 5000 + 12 * 1000);
    EXPECT_EQ(view.index, 12);
    EXPECT_EQ(view.selected.first(), 1);
}

TEST_F(MeasPass, ResetPeakBySplitPhaseAndSinglePhase)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    MeasPanel& p = engine->Record().panel;
    p.inrush = {QStringLiteral("9"), QStringLiteral("9"), QStringLiteral("9")};
    gModelPhaseAngle = 180;
    engine->ResetPeakClick();
    link.Source().WaitForLines(2, 1000);
    EXPECT_EQ(link.Source().Lines(), (QStringList{"inst:nsel 1;:meas:curr:ampl:res", "inst:nsel 3;:meas:curr:ampl:res"}));
    // Cleared, not read: no peak of 0 is shown or reported.
    EXPECT_EQ(p.inrush, (std::array<QString, 3>{"n/a", "9", "n/a"}));
    link.Source().ClearLog();
    gPhaseMode = 0;
    engine->ResetPeakClick();
    link.Source().WaitForLines(1, 1000);
    EXPECT_EQ(link.Source().Lines(), QStringList{"meas:curr:ampl:reset"});
}

TEST_F(MeasPass, ControlsHeldDuringARunAndASweep)
{
    engine->SetRunActive(true);
    const MeasControls& c = engine->Controls();
    EXPECT_FALSE(c.updateMeas || c.autoAcquire || c.resetPeak || c.fileRead || c.frequencyList || c.print);
    engine->SetRunActive(false);
    EXPECT_TRUE(c.updateMeas && c.autoAcquire && c.resetPeak && c.fileRead && c.frequencyList && c.print && c.start);
    EXPECT_FALSE(c.abortMeas);

    view.group = 1;
    bool sawHeld = false;
    view.controls.clear();
    engine->AutoAcquireClick();
    for (const MeasControls& during : view.controls)
        if (!during.start && !during.updateMeas && !during.print && during.abortMeas) sawHeld = true;
    EXPECT_TRUE(sawHeld);
    EXPECT_TRUE(c.start && c.print && !c.abortMeas);
}

// A captured block with a sample that is no number: the box the operator answers names that sample under
// the transfer's own line, as the status does; the pass keeps no data; the acquisition's status is one
// line.
TEST_F(MeasPass, ABlockWithASampleThatIsNoNumberIsNamedInTheBox)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gOption[OptAdv] = 1;
    gAsciiTransfers = true;
    link.Source().SetValue(QStringLiteral("ARRAY"), QStringLiteral("ASC"));
    link.Source().Register(QStringLiteral("FETCh:ARRay:VOLTage?"), [](FakeSource& src, const ScpiCommand& cmd) {
        std::vector<float> samples(size_t(cmd.Arg(1).toInt()) * 256, 1.0f);   // the blocks asked for
        QByteArray block = EncodeSampleBlock(samples, true);
        block.replace(2 + (block[1] - '0') + 5 * 8, 8, "ZZZZZZZZ");   // sample 6, after the block's header
        src.Reply(block);
    });
    QFile::remove(DataFile(2));
    ClearMsgBoxLog();
    EXPECT_FALSE(engine->GetTestDataFromPowerSupply());
    const QString cause = QStringLiteral("The waveform data could not be read: sample 6 of %1 is no number (\"ZZZZZZZZ\").")
                              .arg(engine->PresentBlocks() * 256);   // the blocks of the frequency the pass read
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt,
              QStringLiteral("Error transfering waveform data!\r\n") + cause + QStringLiteral("\r\nError occurred in module AcquireMeasData."));
    EXPECT_TRUE(view.status.contains(cause)) << qPrintable(view.status.join(u'|'));
    EXPECT_EQ(view.status.last(), QStringLiteral("Error in acquiring EUT Data: Error transfering waveform data! ") + cause);
    EXPECT_FALSE(QFile::exists(DataFile(2)));
    EXPECT_FALSE(engine->MeasDataAcquired(2));
}
