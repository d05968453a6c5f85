#pragma once
// The main window's relay Open as it reaches a window's run, without the main window: the relay's command as
// the operator's power cut, the runs ended as stopped with the output opened, and each run under way asked to
// stop once the step the cut interrupted has returned.
#include "core/globals.h"
#include "io/exchange.h"
#include "io/wirestep.h"
#include "link/runerrors.h"
#include "shell/runregistry.h"

#include <QString>

inline void OpenRelayAsTheMainWindowDoes()
{
    CutPowerWhenStepEnds([] {
        RunOutcome::EndRunsForOutputOpened();
        {
            const OperatorPowerCut cut;
            SendCommandNoCheck(0, QStringLiteral("abort;:outp off"));
        }
        gOutputOn = 0;
        RunWhenStepEnds([] { RunRegistry::StopForOutputOpened(nullptr); });
    });
}
