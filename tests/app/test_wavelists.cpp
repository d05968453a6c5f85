// The main window's waveform lists refilled for the waveform windows.
#include "app/panelrig.h"
#include "core/globals.h"
#include "core/host.h"

#include <QComboBox>
#include <gtest/gtest.h>

TEST(MainWaveLists, RefillKeepsEachPhaseOnItsWaveformAndSendsNothing)
{
    PanelRig rig;
    gOption[OptAdv] = 1;
    gSeries = "KQ";
    gWaveCount = 8;
    const char* names[] = {"SINEWAVE", "SQUARE", "CLIPSINE", "", "USER1", "", "USER2", "USER3"};
    for (int i = 0; i < 8; ++i) gWaveNames[size_t(i)] = QLatin1String(names[i]);
    rig.w->mEventsEnabled = false;
    host().RefillMainWaveLists();
    ASSERT_EQ(rig.w->cmbWave[0]->count(), 6);
    rig.w->cmbWave[0]->setCurrentIndex(4);   // USER2
    rig.w->cmbWave[1]->setCurrentIndex(5);   // USER3
    rig.w->cmbWave[2]->setCurrentIndex(1);   // SQUARE
    rig.w->mEventsEnabled = true;
    rig.Clear();

    // USER1 deleted: USER2 moves up one place and phase A follows it; USER3 deleted too: phase B takes the
    // last entry.
    gWaveNames[4].clear();
    gWaveNames[7].clear();
    host().RefillMainWaveLists();
    EXPECT_EQ(rig.w->cmbWave[0]->count(), 4);
    EXPECT_EQ(rig.w->cmbWave[0]->currentText(), "USER2");
    EXPECT_EQ(gPhase[0].Waveform, 3);
    EXPECT_EQ(gPhase[1].Waveform, 3);
    EXPECT_EQ(rig.w->cmbWave[1]->currentIndex(), 3);
    EXPECT_EQ(rig.w->cmbWave[2]->currentText(), "SQUARE");
    EXPECT_EQ(gPhase[2].Waveform, 1);
    EXPECT_TRUE(rig.w->mEventsEnabled);
    EXPECT_TRUE(rig.Commands().isEmpty()) << qPrintable(rig.Commands().join('|'));
}
