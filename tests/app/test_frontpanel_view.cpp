// Range controls, mode frames, layout and redraw of the main window.
#include "panelrig.h"

#include "app/layout.h"
#include "core/globals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>

using layout::TwipsToPixels;

TEST(FrontPanelView, RangeControlsFollowTheModelModeAndRange)
{
    PanelRig rig(InterfaceSimulation);
    // Each seeded value lies outside its limits, to show that SetRangeControls pulls it back to
    // the nearest one: 10 rises to 16, 320 falls to 300, and the angle 400 stops at 360 rather
    // than wrapping to 40.
    gFreq = 10;
    gPhase[0].Voltage = 320;
    gPhase[0].PhaseAngle = 400;
    gVoltRange = RangeHigh;
    rig.w->SetRangeControls();
    EXPECT_EQ(rig.w->hscFreq->minimum(), 1600);
    EXPECT_EQ(rig.w->hscFreq->maximum(), 90500);
    // The frequency slider counts hundredths, so 16 to 905 becomes 1600 to 90500, and a tick is a
    // tenth of that span: 88900 / 10 = 8890.
    EXPECT_EQ(rig.w->hscFreq->tickInterval(), 8890);
    EXPECT_EQ(rig.w->lblFmin->text(), "16");
    EXPECT_EQ(rig.w->lblFMax->text(), "905");
    EXPECT_FLOAT_EQ(gFreq, 16);
    // The amplitude slider counts tenths of a volt: 300 V is 3000.
    EXPECT_EQ(rig.w->hscAmp->maximum(), 3000);
    EXPECT_EQ(rig.w->hscOffset->minimum(), -2500);
    EXPECT_FLOAT_EQ(gPhase[0].Voltage, 300);
    EXPECT_FLOAT_EQ(gPhase[0].PhaseAngle, 360);
    EXPECT_EQ(rig.w->hscPhase->minimum(), -3600);
    EXPECT_EQ(rig.w->hscPhase->tickInterval(), 600);
    EXPECT_EQ(rig.w->optRange[0]->text(), "150 V");
    EXPECT_EQ(rig.w->optRange[1]->text(), "300 V");
    EXPECT_TRUE(rig.w->optRange[1]->isChecked());
    EXPECT_TRUE(rig.w->optRange[2]->isHidden());   // no optional range on this model

    // DC: the buttons read 200 V and 400 V, the optional one is hidden, the amplitude is symmetric.
    gOutputMode = ModeDc;
    gVoltRange = RangeLow;
    rig.w->optMode[1]->setChecked(true);
    rig.w->SetRangeControls();
    EXPECT_EQ(rig.w->optRange[0]->text(), "200 V");
    EXPECT_EQ(rig.w->optRange[1]->text(), "400 V");
    EXPECT_EQ(rig.w->hscAmp->minimum(), -2000);
    // The span runs from -2000 to 2000, and a tenth of 4000 is 400.
    EXPECT_EQ(rig.w->hscAmp->tickInterval(), 400);
}

TEST(FrontPanelView, AMissingRangeFallsBackToOneThatExists)
{
    PanelRig rig(InterfaceSimulation);
    // A maximum of zero stands for a missing low range: its button hides and a selected low range
    // moves to the high one.
    gVacLowMax = 0;
    gVoltRange = RangeLow;
    rig.w->SetRangeControls();
    EXPECT_TRUE(rig.w->optRange[0]->isHidden());
    EXPECT_EQ(gVoltRange, RangeHigh);
    gVoltRange = RangeOptional;
    rig.w->SetRangeControls();
    EXPECT_EQ(gVoltRange, RangeLow);   // no low range maximum: the optional range falls to the low range
}

TEST(FrontPanelView, ModeFramesAndLayout)
{
    PanelRig rig(InterfaceSimulation);
    // The option stays set for the whole test, so the wave frame's later hiding comes from the
    // mode or the series.
    gOption[OptAdv] = 1;
    rig.w->ShowModeFrames(ModeAc);
    // isHidden() tells the widget's own state; isVisible() would also depend on its parents being
    // shown.
    EXPECT_FALSE(rig.w->fraFreq->isHidden());
    EXPECT_EQ(rig.w->fraOutput->height(), TwipsToPixels(1850));
    EXPECT_FALSE(rig.w->txtOffset->isEnabled());
    EXPECT_FALSE(rig.w->fraWave->isHidden());
    // The phase frame starts 100 below where the hidden impedance frame ends.
    EXPECT_EQ(rig.w->fraOutput->y(), TwipsToPixels(2375 - layout::kToolbarHeight));
    // The twips are summed before the single conversion, since converting each part by itself
    // could round to another pixel.
    EXPECT_EQ(rig.w->fraWave->y(), TwipsToPixels(2375 + 1850 + 100 - layout::kToolbarHeight));

    rig.w->ShowModeFrames(ModeAcDc);
    EXPECT_EQ(rig.w->fraOutput->height(), TwipsToPixels(2300));
    EXPECT_TRUE(rig.w->txtOffset->isEnabled());
    EXPECT_TRUE(rig.w->hscOffset->isEnabled());

    rig.w->ShowModeFrames(ModeDc);
    EXPECT_TRUE(rig.w->fraFreq->isHidden());
    EXPECT_TRUE(rig.w->fraWave->isHidden());
    EXPECT_TRUE(rig.w->hscPhase->isHidden());
    EXPECT_TRUE(rig.w->shpPhaseBox->isHidden());
    // The 2300 is left from the ModeAcDc call just before, so the order of these calls matters.
    EXPECT_EQ(rig.w->fraOutput->height(), TwipsToPixels(2300));   // kept

    // The same AC mode that showed the wave frame above now hides it, because of the series alone.
    gSeries = "HVT";
    rig.w->ShowModeFrames(ModeAc);
    EXPECT_TRUE(rig.w->fraWave->isHidden());
    EXPECT_TRUE(rig.w->optMode[1]->isHidden());
    EXPECT_TRUE(rig.w->optMode[2]->isHidden());
}

TEST(FrontPanelView, RedrawRestoresThePhaseColumnsOfThePhaseMode)
{
    PanelRig rig(InterfaceSimulation);
    rig.w->optPhase[0]->setChecked(true);
    rig.w->ReDrawMainGUI();
    EXPECT_TRUE(rig.w->chkPh[1]->isHidden());
    EXPECT_TRUE(rig.w->chkPh[2]->isHidden());
    EXPECT_FALSE(rig.w->cmbWave[0]->isHidden());
    EXPECT_TRUE(rig.w->cmbWave[1]->isHidden());
    EXPECT_EQ(rig.w->cmbWave[0]->width(), TwipsToPixels(1575));
    // Under this caption the second phase uses the column at index 2, so index 1 is disabled; the
    // single phase above hides the unused columns instead.
    rig.w->optPhase[1]->setText("2Phs");
    rig.w->optPhase[1]->setChecked(true);
    rig.w->ReDrawMainGUI();
    EXPECT_FALSE(rig.w->chkPh[1]->isEnabled());
    EXPECT_TRUE(rig.w->chkPh[2]->isEnabled());
    EXPECT_FALSE(rig.w->cmbWave[1]->isEnabled());
    EXPECT_TRUE(rig.w->cmbWave[2]->isEnabled());
    // The series is unknown: the mode buttons are left alone.
    EXPECT_FALSE(rig.w->optMode[1]->isHidden());
}

TEST(FrontPanelView, ResizingKeepsTheRightColumnInPlace)
{
    PanelRig rig(InterfaceSimulation);
    rig.w->fraClip->setHidden(false);
    rig.w->SetControlLocations();
    const int clip = rig.w->fraClip->y();
    const int znet = rig.w->fraZnet->y();
    // Four steps ask for 160 more in width and 80 in height, so an offset that crept in with each
    // resize would add up.
    for (int i = 0; i < 4; ++i) rig.w->resize(rig.w->width() + 40, rig.w->height() + 20);
    rig.w->SetControlLocations();
    EXPECT_EQ(rig.w->fraClip->y(), clip);
    EXPECT_EQ(rig.w->fraZnet->y(), znet);
    // QRect's bottom() is y + height - 1, so the 1 added gives the first pixel below the frame: y
    // 10 and height 50 give 59, then 60. The tolerance of 1 allows for rounding.
    EXPECT_NEAR(rig.w->fraClip->y(), rig.w->fraSense->geometry().bottom() + 1 + TwipsToPixels(100), 1);
}
