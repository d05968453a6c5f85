#include "setup/state.h"

#include "setup/setupforms.h"

void ResetSetupState()
{
    using namespace SetupDefaults;
    gRegUnderVolt = RegUnderVolt; gRegOverVolt = RegOverVolt; gRegDFreq = RegDFreq; gRegDelayF = RegDelayF;
    gRegDelayR = RegDelayR; gRegCurr = RegCurr;
    gRegenOutputRFlag = RegenOutputRFlag; gRegenModeFlag = RegenModeFlag;
    gGraphColor = GraphColor; gGraphYScale = GraphYScale; gGraphYMax = GraphYMax;
    gGraphGrid = GraphGrid; gGraphPrintMode = GraphPrintMode;
    gPonClockMode = kPonClockModeDefault;
    Forms::ResetSetupForms();
    gWattHour = WattHourState{};
    gDisplayLcd = DisplayLcdState{};
}
