#pragma once
// Program-wide state that the folders share: the interface and connection, the exchange's flags, the
// identified source and its limits, the present output and power-on state, the waveform catalogue and the
// arbitrary-waveform buffer, the user limits, the log and report settings, the program's identity and
// locale, cross-window flags, the program's data files, and the settings store's keys that its groups keep
// together (among them a few preferences of single test windows). Each group says who writes it; every
// window may read it. A variable one window folder alone owns lives in that folder's state.h, with its
// reset and settings row. ResetGlobalState() restores the defaults (the program's reset, which tests call
// between cases).
#include "core/types.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// The line break of messages and of the text files the program writes.
inline const QString kCrLf = QStringLiteral("\r\n");

// ---- Interface and connection: written by the settings store at start-up and by the interface window.
inline int gInterfaceType = InterfaceSimulation;
inline int gCommPort = 1;
inline int gCommBaudIndex = 0;
inline int gCommHandshake = 0;
inline int gGpibBoard = 0;
inline QString gSiclInterface = QStringLiteral("gpib0");
inline int gSiclSession = 0;        // handle returned by iopen at identification
inline QString gSiclInterfaceCopy;  // interface name of the session opened at identification
inline QString gSiclAddress;        // its address text: interface name, "," and the source address
inline bool gLanConnected = false;  // the socket was connected by the identification
inline int gSourceAddress = 1;
inline int gScopeAddress = 7;
inline QString gIpAddress;
inline int gSocketPort = 5025;
inline int gCmdDelay = 50;           // ms waited after each write
inline int gLanRecDelay = 20;        // ms waited before a LAN reply is read
inline int gArbDownloadDelay = 0;
inline int32_t gLanTimeout = 0;      // ms; 0 = not set yet (becomes 10000 at the first receive)
// The read-backs' queries whose replies did not come since the source's settings were last read (link/ writes
// it, link/readbackhelpers.h): while it holds any, no command is built from the settings.
inline QStringList gSettingsNotRead;

// ---- Exchange flags (whether a step of the exchange is in progress is the exchange's own: ExchangeInUse).
inline bool gRetryOnce = false;      // program-wide retry flag of the error handlers
inline int16_t gWriteCount = 0;      // length of the last GPIB write including the line feed
// Bus monitor switches.
inline bool gLogCommands = false;
inline bool gLogResponses = false;

// ---- The identified source: written by identification and the model table.
inline int gModelIndex = -1;
inline QString gModelName;
inline QString gModelBaseName;
inline QString gSerialNumber;
inline QString gFirmwareRev;         // "4.40" when empty
inline float gFirmwareRevNum = 0;      // single precision, as the firmware comparisons expect
inline QString gFirmwareBuild;       // field 3 of the identification reply as received
inline QString gIdnModel;            // field 1 of the identification reply as received
inline QString gSeries;              // "HVT", "ZT" or "KQ"
inline bool IsHvt() { return gSeries == QLatin1String("HVT"); }
// Model limits.
inline float gFreqMin = 0, gFreqMax = 0;
inline float gVacLowMax = 0, gVacHighMax = 0, gVacOptMax = 0;
inline float gVdcLowMax = 0, gVdcHighMax = 0, gVdcNegLowMax = 0, gVdcNegHighMax = 0;
inline float gImax = 0;
inline double gVaRating = 0;
inline float gModelPhaseAngle = 120;
inline float gImpRealMax = 0, gImpRealMin = 0, gImpReacMax = 0, gImpReacMin = 0;
inline int gNvmMaxRegister = 0;
// Remote-inhibit level (0 low, 1 high) and mode (0 live, 1 latched, 2 off): configuration read-back.
inline int gRiLevel = 0;
inline int gRiMode = 0;
// The model's voltage ranges (volts; 0: not fitted), as "lim:volt?" read them: the configuration read-back.
inline double gRangeLow = 0, gRangeHigh = 0, gRangeOpt = 0;
// Installed options (1 = installed), from "*OPT?".
inline std::array<int, OptionCount> gOption{};
inline bool gAcRegenAvail = false, gDcRegenAvail = false;

// ---- Present output state: written by the read-backs and by the front panel.
inline float gFreq = 60;
inline int gVoltRange = RangeLow;
inline int gOutputMode = ModeAc;
inline int gPhaseMode = PhaseSingle;
inline int gAlcState = AlcOn;
inline int gCurrProt = 0;
inline int gOutputOn = 0;
inline float gCurrProtDelay = 0;
inline int gSenseExt = 0;
inline int gZnetEngaged = 0;
inline int gMeasCoupling = 0;
inline std::array<PhaseSetting, 3> gPhase{};
inline std::array<float, 3> gMaxAcVolt{};   // per phase: highest AC voltage in the present range and mode

// ---- Power-on setup read from and written to the source.
inline std::array<float, 3> gPonVolt{}, gPonCurr{}, gPonAngle{};
inline float gPonFreq = 60;
inline int gPonRange = 0, gPonPhaseMode = 0, gPonAlc = 0, gPonCurrProt = 0, gPonVoltMode = 0, gPonOutput = 0,
           gPonSense = 0, gPonWaveGroup = 0;

// ---- Waveform catalogue: written by ReadWaveformCatalog and ResetWaveformList.
inline std::array<QString, kWaveRegisters> gWaveNames{};
inline int gWaveCount = 0;
inline int gWaveListCount = 0;       // names in the main window's first waveform list (main window)
inline std::array<float, kArbPoints> gArbWave{};   // shared arbitrary-waveform buffer

// ---- User limits (settings store "UserLimits"): 0 FreqMax, 1 FreqMin, 2 VACHigh, 3 VACLow, 4 PosVDCHigh,
// 5 PosVDCLow, 6 NegVDCHigh, 7 NegVDCLow, 8 VACOpt.
inline std::array<float, 9> gUserLimits{};

// ---- Logs and reports: settings store and the measurement / test windows.
inline std::array<LogSettings, 2> gLogSettings{};   // 0 standard log, 1 harmonic log
inline int gReportFormat = ReportPrinter;
inline int gFileNamePrompt = NamePrompt;
inline std::array<QString, 2> gReportHeader{};
inline QString gReportFolder;

// ---- Program identity: start-up core.
inline QString gAppTitle;
inline QString gAppVersion;
inline QString gManufacturer;
inline int16_t gDecimalChar = 46;    // code of the locale's decimal character in formatted numbers (46 = ".")
inline QString gHelpFile;            // the program's help file (its pages are compiled in)

// ---- Program settings the link reads (settings store; the settings and program-settings windows).
inline bool gAsciiTransfers = false; // measurement arrays as ASCII ("meas:array:mode asc")
inline bool gZnetOption = false;     // flicker-impedance accessory installed

// ---- Cross-window flags.
inline int gDialogResult = 0;
inline bool gStopMeas = false;
inline bool gMeasBusy = false;
inline bool gWattHourBusy = false;
inline bool gCatalogBusy = false;
inline bool gSetupBusy = false;
inline bool gTransientStarted = false;
inline bool gMainShown = false;
// The main window's close has begun (set by the close): nothing starts from then on, and the close's own
// questions are asked whatever still goes on.
inline bool gProgramClosing = false;

// ---- Program data files: the summary configuration file reader (About window).
inline QString gTestLibraryId;       // "File_HashCode" of "TestConfigurationFiles.txt"
inline QString gTestLibraryDate;

// High-frequency output voltage correction factors by frequency step (500, 600, 700, 800 Hz) and phase.
inline std::array<std::array<float, 3>, 4> gHFVoltCorr{{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}};

// ---- Settings store: loaded at start-up and saved at exit by the main window; the windows named beside
// each group edit the variables in between.
// Interface (interface and program-settings windows).
inline bool gSiclOpen = false;       // a stored "Bus" of 3 sets it
inline bool gLanMode = false;
inline int gLanDelay = 1000;
inline int gMeterAddress = 0;
inline int gVSliderDelay = 30;       // ms
// The configured interface that start-up fell back from to simulation (0 = no fall-back). The store keeps
// the configured interface, so the next start tries the source again; the interface window clears it when
// the operator chooses an interface.
inline int gInterfaceFallBack = InterfaceSimulation;
// Protection.
inline bool gArbRestriction = false; // waveform protection switched off
inline bool gDisplayArbProt = false;
// Power source and scope (gZnetOption above).
inline int gScopeModel = 1;
// User limits: allowed output modes (AC, DC, AC+DC).
inline std::array<int, 3> gAllowMode{1, 0, 0};
// User preferences (program-settings window and the windows named in the store's table).
inline int gShowLineVoltage = 0;
inline std::array<int, 2> gClassDPowerLimits{75, 600};   // W
inline bool gDisplayEntryErrors = true, gAutoRefresh = true, gPhaseCoupling = true;
inline int gIec427GridRows = 9;
// Measurements.
inline int gIec413DistComp = 80;     // %

// ---- Locale: set once at start-up by the main window (with gDecimalChar).
inline int gLogSeparator = 9;        // tab

// Restores every variable above to its default, then runs the resets added with AddStateReset. The
// program's reset (ResetProgramState, io/programreset.h) calls it and the exchange's.
void ResetGlobalState();
// Adds the reset of state kept outside the link (the window folders'); the application adds one for all
// of them.
void AddStateReset(void (*reset)());
