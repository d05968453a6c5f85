#include "app/frmMain.h"
#include "core/globals.h"

#include <QLabel>
#include <gtest/gtest.h>

TEST(frmMain, PlaceholderShowsStatusAndSimulationLabel)
{
    frmMain w;
    w.EndProgramOnClose = false;   // its close must not end the event loops of the tests after it
    w.show();
    w.SetStatusText(1, QStringLiteral("Ready"));
    EXPECT_EQ(host().StatusText(1), QStringLiteral("Ready"));
    EXPECT_FALSE(w.lblDemoMode->isHidden());
    w.close();
}
