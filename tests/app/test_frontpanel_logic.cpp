// The front panel's rules without a window: bounds, limits, command forms, slider ranges, layout.
#include "app/frontpanel_logic.h"
#include "core/conversions.h"
#include "app/layout.h"
#include "core/types.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace fp;

namespace {
// Builds the hardware limits that the tests below share. Low, high and optional AC ranges end at
// 150, 300 and 400 V, DC ranges at 200 and 400 V, and imax is 10 A. The expected currents and
// slider ends further down are derived from these figures, so a change here shifts many
// expectations.
ModelLimits Model()
{
    ModelLimits m;
    m.vacLow = 150;
    m.vacHigh = 300;
    m.vacOpt = 400;
    m.vdcLow = 200;
    m.vdcHigh = 400;
    m.vdcNegLow = 200;
    m.vdcNegHigh = 400;
    m.imax = 10;
    return m;
}
// The entries are positional. The frequency bounds come first with the upper one leading (819,
// then 16), and index 8 caps the AC optional range, which is the entry the amplitude slider test
// lowers to 350.
const UserLimits kDefaults{819, 16, 300, 150, 400, 200, -400, -200, 400};
} // namespace

TEST(FrontPanelLogic, MasksPutAPointInCommandsAndTheLocaleSeparatorOnScreen)
{
    // Rounding goes half up in magnitude: 0.25 lies exactly halfway and must give 0.3, where
    // rounding half to even would give 0.2.
    EXPECT_EQ(FormatNumber(120, "##0.0"), "120.0");
    EXPECT_EQ(FormatNumber(0.25, "#0.0"), "0.3");
    EXPECT_EQ(FormatNumber(-2.5, "#0.0"), "-2.5");
    EXPECT_EQ(FormatNumber(12.345f, "##0.00"), "12.35");
    EXPECT_EQ(RangeCaption(150), "150 V");
    // The default locale is shared by the whole process. Switching to a decimal comma shows that
    // command text keeps its point while screen text follows the locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatNumber(120.5f, "##0.0"), "120.5");
    EXPECT_EQ(FormatDisplay(120.5f, "##0.0"), "120,5");
    float v = 0;
    // Typed text may carry spaces around the number and uses the locale's separator; the parsed
    // value comes back through the reference argument.
    EXPECT_TRUE(TryParseSingle(" 120,5 ", v));
    EXPECT_FLOAT_EQ(v, 120.5f);
    EXPECT_EQ(GeneralNumber(45.5), "45,5");
    // Puts the C locale back, because later tests pass and expect text with a point, such as
    // "150.1". A failed EXPECT does not leave the test, so this line is still reached.
    QLocale::setDefault(QLocale::c());
}

TEST(FrontPanelLogic, FrequencyAndOffsetMasks)
{
    // The mask depends on the value: 81.89 still has two decimals, 81.9 has one, and so has 400.
    EXPECT_EQ(FormatNumber(81.89f, FreqMask(81.89f)), "81.89");
    EXPECT_EQ(FormatNumber(81.9f, FreqMask(81.9f)), "81.9");
    EXPECT_EQ(FormatNumber(50, FreqMask(50)), "50.00");
    EXPECT_EQ(FormatNumber(400, FreqMask(400)), "400.0");
    // Offsets below 0.5 get two decimals and from 0.5 on one. The signed value is compared, not
    // its magnitude, so -3 is written as -3.00.
    EXPECT_EQ(FormatNumber(0.49f, OffsetMask(0.49f)), "0.49");
    EXPECT_EQ(FormatNumber(-3, OffsetMask(-3)), "-3.00");
    EXPECT_EQ(FormatNumber(0.5f, OffsetMask(0.5f)), "0.5");
    EXPECT_EQ(FormatNumber(12, OffsetMask(12)), "12.0");
}

// Bounds are picked by mode and range from the user limits. Each limit is tried exactly on its
// value and then just beyond it, which catches a comparison that has become strict. Unparsable and
// empty text must fail as well, not count as 0, since 0 is a valid AC amplitude.
TEST(FrontPanelLogic, EntryBoundsAreInclusiveAndTextIsRefusedLikeAnOutOfRangeNumber)
{
    const auto ac = AmplitudeBounds(ModeAc, RangeLow, kDefaults);
    EXPECT_TRUE(CheckEntry("150", ac));
    EXPECT_FALSE(CheckEntry("150.1", ac));
    EXPECT_FALSE(CheckEntry("abc", ac));
    EXPECT_FALSE(CheckEntry("", ac));
    EXPECT_TRUE(CheckEntry("0", ac));
    const auto dc = AmplitudeBounds(ModeDc, RangeHigh, kDefaults);
    EXPECT_TRUE(CheckEntry("-400", dc));
    EXPECT_FALSE(CheckEntry("-400.1", dc));
    const auto off = OffsetBounds(RangeLow, kDefaults);
    EXPECT_TRUE(CheckEntry("-200", off));
    EXPECT_TRUE(CheckEntry("200", off));
    EXPECT_FALSE(CheckEntry("200.5", off));
    EXPECT_FALSE(CheckEntry("-200.1", off));
    const auto f = FrequencyBounds(kDefaults);
    EXPECT_TRUE(CheckEntry("16", f));
    EXPECT_TRUE(CheckEntry("819", f));
    EXPECT_FALSE(CheckEntry("15.99", f));
    EXPECT_FALSE(CheckEntry("819.01", f));
}

// A refused panel action is told whole, the reason first: the run that owns the source whether or not its
// query waits, else the step in progress as far as it is known (never the program's own check); panel 1 gets
// the short form.
TEST(FrontPanelLogic, APanelRefusalNamesTheReasonFirstAndWhatWasNotDone)
{
    // `setting` picks the ending, "was not set" or "was not carried out". A non-empty `run`
    // decides the reason alone, so the first two rows differ in `inUse` and `query` yet expect the
    // same text. Without a run, a query is quoted as in the "volt?" row, while "*esr?", the
    // "*ESE?" chain and an empty query leave the plain sentence.
    const struct {
        const char* what;
        bool setting;
        const char* run;
        bool inUse;
        const char* query;
        const char* whole;
        // The short form drops the reason, so the action now opens the sentence and its first
        // letter becomes a capital: "ticking" turns into "Ticking".
        const char* brief;
    } cases[] = {
        {"the frequency 420", true, "Mil-Std 704 Test Tables", true, "trig:stat?",
         "The run in \"Mil-Std 704 Test Tables\" is under way: the frequency 420 was not set.", "The frequency 420 was not set."},
        {"the frequency 420", true, "Mil-Std 704 Test Tables", false, "",
         "The run in \"Mil-Std 704 Test Tables\" is under way: the frequency 420 was not set.", "The frequency 420 was not set."},
        {"\"CV\"", false, "Sequencer", true, "",
         "The run in \"Sequencer\" is under way: \"CV\" was not carried out.", "\"CV\" was not carried out."},
        {"ticking \"ALC\"", false, "", true, "volt?",
         "The exchange with the source is in use (\"volt?\" waits for its reply): ticking \"ALC\" was not carried out.",
         "Ticking \"ALC\" was not carried out."},
        {"\"Recall\"", false, "", true, "*esr?",
         "The exchange with the source is in use: \"Recall\" was not carried out.", "\"Recall\" was not carried out."},
        {"\"Recall\"", false, "", true, "*ESE?;*ESE 4;*ESE?;*ESE 8;*ESE?;*ESE 16;*ESE?",
         "The exchange with the source is in use: \"Recall\" was not carried out.", "\"Recall\" was not carried out."},
        {"\"Recall\"", false, "", true, "", "The exchange with the source is in use: \"Recall\" was not carried out.",
         "\"Recall\" was not carried out."},
    };
    for (const auto& c : cases) {
        // Adds the expected sentence to a failure message, since the loop's checks share the same
        // source lines.
        SCOPED_TRACE(c.whole);
        const PanelRefusalText text = PanelRefusal(QString::fromUtf8(c.what), c.setting, QString::fromUtf8(c.run), c.inUse,
                                                   QString::fromUtf8(c.query));
        EXPECT_EQ(text.whole, QString::fromUtf8(c.whole));
        EXPECT_EQ(text.brief, QString::fromUtf8(c.brief));
    }
}

// The first call is the one passing combination; each later call changes a single argument, so a
// failure points at the condition that was lost.
TEST(FrontPanelLogic, AllPhasesSelectedOnlyWithCouplingOnAThreePhaseSingleUnitModel)
{
    EXPECT_TRUE(AllPhasesSelected(true, false, false, {true, true, true}));
    EXPECT_FALSE(AllPhasesSelected(false, false, false, {true, true, true}));
    EXPECT_FALSE(AllPhasesSelected(true, true, false, {true, true, true}));
    EXPECT_FALSE(AllPhasesSelected(true, false, true, {true, true, true}));
    EXPECT_FALSE(AllPhasesSelected(true, false, false, {true, false, true}));
}

TEST(FrontPanelLogic, PhaseVoltageLimits)
{
    bool limited = false;
    // In AC the phase's own maximum caps the request: 290 against 280 gives 280.
    EXPECT_FLOAT_EQ(LimitPhaseVoltage(ModeAc, 290, 280, 0, limited), 280);
    EXPECT_TRUE(limited);
    // In AC+DC the offset's magnitude uses up part of the maximum: 300 less 20 leaves 280,
    // although the offset is negative.
    EXPECT_FLOAT_EQ(LimitPhaseVoltage(ModeAcDc, 290, 300, -20, limited), 280);
    EXPECT_TRUE(limited);
    // In DC the phase maximum of 100 does not apply. `limited` is still true from the call before,
    // so this also shows that the function clears the flag when nothing is cut.
    EXPECT_FLOAT_EQ(LimitPhaseVoltage(ModeDc, 390, 100, 0, limited), 390);
    EXPECT_FALSE(limited);
    // A phase whose maximum was never reported is not pulled to 0.
    EXPECT_FLOAT_EQ(LimitPhaseVoltage(ModeAc, 120, 0, 0, limited), 120);
    EXPECT_FALSE(limited);
}

// AC+DC shares the AC limits, hence 300 in the high range. The model has no optional DC figure,
// and DC in that range gives 400.
TEST(FrontPanelLogic, MaxVoltageByModeAndRange)
{
    EXPECT_FLOAT_EQ(MaxVoltageFor(ModeAc, RangeLow, Model()), 150);
    EXPECT_FLOAT_EQ(MaxVoltageFor(ModeAcDc, RangeHigh, Model()), 300);
    EXPECT_FLOAT_EQ(MaxVoltageFor(ModeAc, RangeOptional, Model()), 400);
    EXPECT_FLOAT_EQ(MaxVoltageFor(ModeDc, RangeLow, Model()), 200);
    EXPECT_FLOAT_EQ(MaxVoltageFor(ModeDc, RangeOptional, Model()), 400);
}

// Above 80 % of the range voltage the current falls so that power stays constant. AC low range: 10
// A holds up to 120 V, which is 1200 VA, so 150 V allows 8 A. Higher ranges scale the current by
// 150 over their own limit: 10 * 150 / 300 = 5 A up to 240 V, then 4 A at 300 V.
TEST(FrontPanelLogic, MaxCurrentLimitTable)
{
    struct Row {
        int mode, range, phaseMode;
        bool option, split;
        float volts, amps;
    };
    // DC and AC+DC start from half the current, 5 A in the low range. DC at 160 V gives 800 W, so
    // 200 V allows 4 A, and -200 V gives the same because the magnitude counts. In the last rows
    // phase mode 1 at 100 V keeps 10 A without the option, a third of it with the option, and half
    // when split as well.
    const Row rows[] = {
        {ModeAc, RangeLow, 0, false, false, 120, 10},     {ModeAc, RangeLow, 0, false, false, 150, 8},
        {ModeAc, RangeHigh, 0, false, false, 240, 5},     {ModeAc, RangeHigh, 0, false, false, 300, 4},
        {ModeAc, RangeOptional, 0, false, false, 320, 3.75f}, {ModeAc, RangeOptional, 0, false, false, 400, 3},
        {ModeDc, RangeLow, 0, false, false, 160, 5},      {ModeDc, RangeLow, 0, false, false, -200, 4},
        {ModeDc, RangeHigh, 0, false, false, 320, 2.5f},  {ModeDc, RangeHigh, 0, false, false, 400, 2},
        {ModeAcDc, RangeLow, 0, false, false, 100, 5},    {ModeAc, RangeLow, 1, false, false, 100, 10},
        {ModeAc, RangeLow, 1, true, false, 100, 10.0f / 3}, {ModeAc, RangeLow, 1, true, true, 100, 5},
    };
    for (const Row& r : rows) {
        CurrentInputs in;
        in.outputMode = r.mode;
        in.voltRange = r.range;
        in.phaseMode = r.phaseMode;
        in.modeOption = r.option;
        in.splitPhase = r.split;
        in.phaseAVoltage = r.volts;
        in.m = Model();
        // The tolerance absorbs float rounding in values such as 10 / 3.
        EXPECT_NEAR(MaxCurrentLimitFor(in), r.amps, 1e-4) << r.mode << "/" << r.range << " at " << r.volts;
    }
}

TEST(FrontPanelLogic, MaxCurrentLimitOfAMissingOptionalRangeFallsBackToTheHighRange)
{
    CurrentInputs in;
    in.outputMode = ModeAc;
    in.voltRange = RangeOptional;
    in.phaseAVoltage = 240;
    in.m = Model();
    // A zero limit means that the model lacks the range. The expected 5 A is the AC high-range
    // figure at 240 V from the table above.
    in.m.vacOpt = 0;
    EXPECT_FLOAT_EQ(MaxCurrentLimitFor(in), 5);
}

TEST(FrontPanelLogic, CurrentSliderSpansTheModelsCurrentAndDelayIsClamped)
{
    // The slider counts hundredths of an ampere, so 62.5 A becomes 6250. A model current of 0
    // gives 3000 instead of a slider without travel.
    EXPECT_EQ(CurrentSliderMax(10), 1000);
    EXPECT_EQ(CurrentSliderMax(62.5f), 6250);
    EXPECT_EQ(CurrentSliderMax(0), 3000);
    // The delay is held between 0.1 and 5.
    EXPECT_FLOAT_EQ(ClampProtDelay(0), 0.1f);
    EXPECT_FLOAT_EQ(ClampProtDelay(5.01f), 5);
    EXPECT_FLOAT_EQ(ClampProtDelay(2.5f), 2.5f);
}

TEST(FrontPanelLogic, OffsetLimitsAndNumbers)
{
    bool limited = false;
    // The offset may use what the amplitude leaves: 150 less 100 allows 50, so 80 is cut.
    EXPECT_FLOAT_EQ(LimitAcDcOffset(80, 100, 150, limited), 50);
    EXPECT_TRUE(limited);
    // A second cap of 250 applies in both directions even where the range leaves room for 300.
    EXPECT_FLOAT_EQ(LimitAcDcOffset(-300, 0, 300, limited), -250);
    EXPECT_FLOAT_EQ(LimitAcDcOffset(260, 0, 300, limited), 250);
    EXPECT_FLOAT_EQ(LimitAcDcOffset(20, 100, 300, limited), 20);
    EXPECT_FALSE(limited);
    // With 1.10 as second argument, values up to 0.1 are sent as a tenth with three decimals: 0.05
    // becomes 0.005. The comparison is signed, so -20 becomes -2.000, while 0.2 stays unscaled
    // with two decimals.
    EXPECT_EQ(OffsetNumber(0.05f, 1.10), "0.005");
    EXPECT_EQ(OffsetNumber(0.1f, 1.10), "0.010");
    EXPECT_EQ(OffsetNumber(-20, 1.10), "-2.000");
    EXPECT_EQ(OffsetNumber(0.2f, 1.10), "0.20");
    EXPECT_EQ(OffsetNumber(12.5f, 4.0), "12.50");
}

TEST(FrontPanelLogic, ClampOffsetSumKeepsAmplitudePlusOffsetInTheRange)
{
    // The sum of 350 passes the 300 V limit, so the amplitude is set to the limit and the caller
    // is told to zero the offset.
    auto r = ClampOffsetSum(250, 100, ModeAcDc, RangeHigh, Model());
    EXPECT_TRUE(r.crossed);
    EXPECT_FLOAT_EQ(r.amplitude, 300);
    EXPECT_TRUE(r.zeroOffset);
    // In DC the sum of 210 is cut to 200 too, but the offset is not to be zeroed.
    r = ClampOffsetSum(150, 60, ModeDc, RangeLow, Model());
    EXPECT_TRUE(r.crossed);
    EXPECT_FLOAT_EQ(r.amplitude, 200);
    EXPECT_FALSE(r.zeroOffset);
    // The lower bound in AC is 0, so a sum of -50 counts as crossed; in DC it is the negative
    // range limit.
    r = ClampOffsetSum(100, -150, ModeAc, RangeLow, Model());
    EXPECT_TRUE(r.crossed);
    EXPECT_FLOAT_EQ(r.amplitude, 0);
    r = ClampOffsetSum(-100, -100, ModeDc, RangeLow, Model());   // exactly on the bound
    EXPECT_FALSE(r.crossed);
}

TEST(FrontPanelLogic, PhaseAngleCommandForms)
{
    // With the first argument false, the phase is selected inside the command text, numbered from
    // 1, so index 1 becomes "nsel 2". Coupling is switched off first so that the angle reaches
    // that phase alone. With it true, the index goes into the WireCommand instead and the text
    // needs no selection.
    EXPECT_EQ(PhaseAngleCommand(false, true, 1, 120), (WireCommand{0, "inst:coup none;:inst:nsel 2;:phas 120.0"}));
    EXPECT_EQ(PhaseAngleCommand(false, false, 0, 0), (WireCommand{0, "PHAS 0.0"}));
    EXPECT_EQ(PhaseAngleCommand(true, true, 2, 240), (WireCommand{2, "phas 240.0"}));
    EXPECT_EQ(PhaseAngleCommand(false, true, 2, -90), (WireCommand{0, "inst:coup none;:inst:nsel 3;:phas -90.0"}));
}

TEST(FrontPanelLogic, SliderRangesOfTheRangeControls)
{
    // Frequency sliders count hundredths, and the tick is a tenth of the span: (90500 - 1600) / 10
    // = 8890.
    auto f = FreqSliderLimits(16, 905);
    EXPECT_EQ(f.min, 1600);
    EXPECT_EQ(f.max, 90500);
    EXPECT_EQ(f.tick, 8890);
    // Equal limits would leave no span and a tick of 0, so the range is widened by 10 steps on
    // both sides.
    f = FreqSliderLimits(400, 400);
    EXPECT_EQ(f.min, 39990);
    EXPECT_EQ(f.max, 40010);
    EXPECT_EQ(f.tick, 2);
    auto ao = AmpOffsetMaxima(RangeLow, ModeAc, kDefaults, Model());
    // Voltage sliders count tenths of a volt. The flag chooses between a range from 0 and one
    // symmetric about 0, which doubles the span and so the tick, from 150 to 300.
    auto amp = SymmetricOrZero(*ao.ampMax, false);
    auto off = SymmetricOrZero(*ao.offsetMax, true);
    EXPECT_EQ(amp.min, 0);
    EXPECT_EQ(amp.max, 1500);
    EXPECT_EQ(amp.tick, 150);
    EXPECT_EQ(off.min, -1500);
    EXPECT_EQ(off.tick, 300);
    ao = AmpOffsetMaxima(RangeHigh, ModeAc, kDefaults, Model());
    EXPECT_EQ(*ao.ampMax, 3000);
    // The offset stops at 250 V although the amplitude reaches 300 V, matching the cap in
    // LimitAcDcOffset.
    EXPECT_EQ(*ao.offsetMax, 2500);
    ao = AmpOffsetMaxima(RangeLow, ModeDc, kDefaults, Model());
    amp = SymmetricOrZero(*ao.ampMax, true);
    EXPECT_EQ(amp.min, -2000);
    EXPECT_EQ(amp.max, 2000);
    EXPECT_EQ(amp.tick, 400);
    ao = AmpOffsetMaxima(RangeOptional, ModeAcDc, kDefaults, Model());
    // Both maxima can be empty, as here for AC+DC in the optional range, so callers must test them
    // before dereferencing.
    EXPECT_FALSE(ao.ampMax);
    EXPECT_FALSE(ao.offsetMax);
    const auto ph = PhaseSliderLimits();
    EXPECT_EQ(ph.min, -3600);
    EXPECT_EQ(ph.max, 3600);
    // Phase ticks are 60 degrees apart in tenths of a degree, not a tenth of the span, which would
    // be 720.
    EXPECT_EQ(ph.tick, 600);
}

TEST(FrontPanelLogic, AmplitudeSliderRangeAndLimit)
{
    const auto r = AmpSliderRange(ModeDc, RangeLow, kDefaults, Model());
    EXPECT_EQ(r.min, -2000);
    EXPECT_EQ(r.max, 2000);
    bool limited = false;
    EXPECT_FLOAT_EQ(LimitAmpSliderValue(ModeAc, RangeHigh, 310, kDefaults, Model(), limited), 300);
    EXPECT_TRUE(limited);
    // Works on a copy with a user limit below the model's 400 V, to show that the user's 350 V
    // then decides.
    UserLimits u = kDefaults;
    u[8] = 350;
    EXPECT_FLOAT_EQ(LimitAmpSliderValue(ModeAc, RangeOptional, 380, u, Model(), limited), 350);
    EXPECT_FLOAT_EQ(LimitAmpSliderValue(ModeDc, RangeLow, -250, kDefaults, Model(), limited), -200);
}

TEST(PanelLayout, DesignStackingAndFixedRightColumn)
{
    using namespace layout;
    // Positions are in twips. SetControlLocations takes a geometry and returns the arranged one,
    // so its result must be assigned.
    PanelGeometry g = DesignGeometry();
    g = SetControlLocations(g);
    // A hidden impedance frame keeps its place: 600 + 975 + 100 + 600 + 100.
    EXPECT_EQ(g.fraOutput.top, 2375);
    // The waveform frame follows the output frame: its top, its design height of 2565 and a gap of
    // 100.
    EXPECT_EQ(g.fraWave.top, 2375 + 2565 + 100);
    EXPECT_EQ(g.RefreshScreen.top, g.fraWave.bottom() + 100);
    EXPECT_EQ(g.lblDemoMode.top, g.RefreshScreen.top);
    // The range frame touches the relay frame instead of overlapping it by 20.
    EXPECT_EQ(g.fraRange.top, 600 + 615);
    EXPECT_EQ(g.fraPhase.top, g.fraRange.bottom());
    // The ALC boxes stand one under the other inside the phase-mode frame.
    EXPECT_EQ(g.chkALC.top, g.fraPhase.top + 120);
    EXPECT_EQ(g.chkALCTrip.top, g.chkALC.bottom());
    EXPECT_LE(g.chkALCTrip.bottom(), g.fraPhase.bottom());
    EXPECT_GE(g.chkALC.left, g.fraPhase.left);
    EXPECT_LE(g.chkALC.right(), g.fraPhase.right());
    // Repeated runs leave every frame where it is.
    PanelGeometry again = g;
    // Positions must be computed afresh from the geometry, not added to the previous ones, or the
    // frames would creep at each run.
    for (int i = 0; i < 5; ++i) again = SetControlLocations(again);
    EXPECT_EQ(again.fraClip.top, g.fraClip.top);
    EXPECT_EQ(again.fraZnet.top, g.fraZnet.top);
    EXPECT_EQ(again.fraVoltRef.top, g.fraVoltRef.top);
    // Sense, clipped sine, accessory, input reference in that order.
    g.fraClip.visible = g.fraZnet.visible = g.fraVoltRef.visible = true;
    g = SetControlLocations(g);
    EXPECT_EQ(g.fraClip.top, g.fraSense.bottom() + 100);
    EXPECT_EQ(g.fraZnet.top, g.fraClip.bottom() + 100);
    EXPECT_EQ(g.fraVoltRef.top, g.fraZnet.bottom() + 100);
    // Unlike the impedance frame, these hidden frames give up their place, so the input reference
    // moves up to the sense frame.
    g.fraClip.visible = g.fraZnet.visible = false;
    g = SetControlLocations(g);
    EXPECT_EQ(g.fraVoltRef.top, g.fraSense.bottom() + 100);
}

TEST(PanelLayout, AWiderWindowMovesTheLogoAndTheRegisterButtons)
{
    using namespace layout;
    PanelGeometry g = DesignGeometry();
    // The logo hangs on the right edge and above the second tool bar, and the register buttons are
    // chained from the logo's left edge, so a wider window shifts the whole row.
    g.windowWidth = 15000;
    g = SetControlLocations(g);
    EXPECT_EQ(g.imgLogo.right(), 15000 - 200);
    EXPECT_EQ(g.imgLogo.top, g.toolbar2Top - g.imgLogo.height - 200);
    EXPECT_EQ(g.cmdSave.left, g.imgLogo.left);
    EXPECT_EQ(g.cmdRecall.left, g.cmdSave.right() + 150);
    EXPECT_EQ(g.cmbNvm.left, g.cmdRecall.right() + 150);
    // The AC+DC height of the phase frame pushes the waveform frame down.
    g.fraOutput.height = 2300;
    g = SetControlLocations(g);
    EXPECT_EQ(g.fraWave.top, 2375 + 2300 + 100);
    // One pixel is 15 twips.
    EXPECT_EQ(TwipsToPixels(1500), 100);
}

TEST(PanelLayout, TheWindowOpensWholeOnTheScreen)
{
    using layout::FitOnScreen;
    // A QRect's right() is left + width - 1, so with a frame edge of 10 the last usable column is
    // 1280 - 10 - 1 = 1269. In the first case the left edge becomes 1280 - 1046 = 234, and the
    // height grows from 571 to the least height of 640.
    const QRect screen(0, 0, 1280, 1024);
    // The designed place with a tool bar 1013 px wide would end at 1295: moved left to end on the screen.
    EXPECT_EQ(FitOnScreen(QRect(282, 98, 1046, 571), QSize(800, 640), screen), QRect(234, 98, 1046, 640));
    // The frame's own edges count.
    EXPECT_EQ(FitOnScreen(QRect(282, 98, 1046, 571), QSize(800, 640), screen, QSize(10, 30)).right(), 1269);
    // Larger than the screen: as large as the screen, at its corner, but never smaller than the least.
    EXPECT_EQ(FitOnScreen(QRect(100, 100, 2000, 2000), QSize(800, 600), screen), screen);
    EXPECT_EQ(FitOnScreen(QRect(100, 100, 500, 500), QSize(800, 600), QRect(0, 0, 640, 480)), QRect(0, 0, 800, 600));
    // A second screen to the right keeps its offset.
    EXPECT_EQ(FitOnScreen(QRect(2500, 50, 400, 300), QSize(0, 0), QRect(1280, 0, 1280, 1024)), QRect(2160, 50, 400, 300));
}
