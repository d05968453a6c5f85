/*
 * Puts the folder's global variables back to their defaults and discards the set-up windows'
 * models.
 */
#include "setup/state.h"

#include "setup/setupforms.h"

void ResetSetupState()
{
    using namespace SetupDefaults;
    gRegUnderVolt = SetupDefaults::RegUnderVolt; gRegOverVolt = SetupDefaults::RegOverVolt; gRegDFreq = SetupDefaults::RegDFreq; gRegDelayF = SetupDefaults::RegDelayF;
    gRegDelayR = SetupDefaults::RegDelayR; gRegCurr = SetupDefaults::RegCurr;
    gRegenOutputRFlag = RegenOutputRFlag; gRegenModeFlag = RegenModeFlag;
    gGraphColor = GraphColor; gGraphYScale = GraphYScale; gGraphYMax = GraphYMax;
    gGraphGrid = GraphGrid; gGraphPrintMode = GraphPrintMode;
    gPonClockMode = kPonClockModeDefault;
    // Unloads the models instead of reloading them, so their load steps run only at the next
    // access.
    Forms::ResetSetupForms();
    gWattHour = WattHourState{};
    gDisplayLcd = DisplayLcdState{};
}
