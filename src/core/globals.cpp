/*
 * Puts the program-wide variables back to their defaults and keeps a list of further reset
 * functions added from elsewhere. AddStateReset fills the list; ResetGlobalState assigns the
 * variables group by group, resets the default host, then runs the list in the order of adding.
 * The list itself is not emptied, so one registration serves later resets too.
 */
#include "core/globals.h"

#include "core/host.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<void (*)()>& StateResets()
{
    // Built at the first call, so a reset can be added even while another source file's globals
    // are still being initialised.
    static std::vector<void (*)()> resets;
    return resets;
}
} // namespace

// The values repeat the initialisers in globals.h, which run only once per process. Change both
// together, and give a new variable a line here, or its old value survives the reset.
void ResetGlobalState()
{
    gInterfaceType = InterfaceSimulation;
    gCommPort = 1; gCommBaudIndex = 0; gCommHandshake = 0; gGpibBoard = 0;
    gSiclInterface = QStringLiteral("gpib0"); gSiclSession = 0; gSourceAddress = 1; gScopeAddress = 7;
    gSiclInterfaceCopy.clear(); gSiclAddress.clear(); gLanConnected = false;
    gIpAddress.clear(); gSocketPort = 5025; gCmdDelay = 50; gLanRecDelay = 20; gArbDownloadDelay = 0;
    gLanTimeout = 0;
    gSettingsNotRead.clear();

    gRetryOnce = false; gWriteCount = 0;
    gLogCommands = false; gLogResponses = false;

    // With the index at -1 and the series empty, a following default ResetWaveformList sets
    // gWaveCount to 59.
    gModelIndex = -1; gModelName.clear(); gModelBaseName.clear(); gSerialNumber.clear(); gFirmwareRev.clear();
    gFirmwareRevNum = 0; gFirmwareBuild.clear(); gIdnModel.clear(); gSeries.clear();
    gFreqMin = gFreqMax = 0; gVacLowMax = gVacHighMax = gVacOptMax = 0;
    gVdcLowMax = gVdcHighMax = gVdcNegLowMax = gVdcNegHighMax = 0;
    gImax = 0; gVaRating = 0; gModelPhaseAngle = 120;
    gImpRealMax = gImpRealMin = gImpReacMax = gImpReacMin = 0; gNvmMaxRegister = 0;
    gRiLevel = 0; gRiMode = 0;
    gRangeLow = gRangeHigh = gRangeOpt = 0;
    gOption = {}; gAcRegenAvail = gDcRegenAvail = false;

    gFreq = 60; gVoltRange = RangeLow; gOutputMode = ModeAc; gPhaseMode = PhaseSingle; gAlcState = AlcOn;
    gCurrProt = 0; gOutputOn = 0; gCurrProtDelay = 0; gSenseExt = 0; gZnetEngaged = 0; gMeasCoupling = 0;
    gPhase = {}; gMaxAcVolt = {};

    gPonVolt = {}; gPonCurr = {}; gPonAngle = {}; gPonFreq = 60;
    gPonRange = gPonPhaseMode = gPonAlc = gPonCurrProt = gPonVoltMode = gPonOutput = gPonSense = gPonWaveGroup = 0;

    gWaveNames = {}; gWaveCount = 0; gWaveListCount = 0; gArbWave = {};
    gUserLimits = {};
    gLogSettings = {}; gReportFormat = ReportPrinter; gFileNamePrompt = NamePrompt; gReportHeader = {};
    gReportFolder.clear();
    gAppTitle.clear(); gAppVersion.clear(); gManufacturer.clear();
    gDecimalChar = 46; gHelpFile.clear();

    gAsciiTransfers = false; gZnetOption = false;
    gDialogResult = 0; gStopMeas = false; gMeasBusy = false; gWattHourBusy = false; gCatalogBusy = false;
    gSetupBusy = false; gTransientStarted = false; gMainShown = false; gProgramClosing = false;
    gTestLibraryId.clear(); gTestLibraryDate.clear();
    gHFVoltCorr = {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}};

    gSiclOpen = false; gLanMode = false; gLanDelay = 1000; gMeterAddress = 0; gVSliderDelay = 30;
    gInterfaceFallBack = InterfaceSimulation;
    gArbRestriction = false; gDisplayArbProt = false; gScopeModel = 1;
    gAllowMode = {1, 0, 0};
    gShowLineVoltage = 0; gClassDPowerLimits = {75, 600};
    gDisplayEntryErrors = true; gAutoRefresh = true; gPhaseCoupling = true;
    gIec427GridRows = 9;
    gIec413DistComp = 80;
    gLogSeparator = 9;
    ResetDefaultHost();
    // The globals and the default host already hold their defaults here, so a reset may read them.
    // It must not add a new reset, because push_back could invalidate this loop's iterators.
    for (void (*reset)() : StateResets()) reset();
}

void AddStateReset(void (*reset)())
{
    // A null pointer is dropped and a function already listed is not added again, so it runs once
    // per reset.
    if (reset && std::find(StateResets().begin(), StateResets().end(), reset) == StateResets().end())
        StateResets().push_back(reset);
}
