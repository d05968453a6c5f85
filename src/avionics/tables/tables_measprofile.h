#pragma once
// What the measurement of the equipment under test differs in from one standard to the next: the test
// frequencies, which of them a power group sweeps, the harmonic kinds and table shape, the unbalance and
// power-factor rules, the distortion-limits file, the capture's bus details and the data file. A
// standard's TableProfile points at one of these (its `measurement` field); null hooks mean the rule
// written beside them.
#include <QList>
#include <QString>
#include <span>

// One entry of the test-frequency list: the suffix shown and used in file names ("400_Hz"), and the
// frequency it programs (0 for "DC").
struct TestFrequency {
    const char* suffix;
    float freq;
};

// Which harmonics a phase is measured in.
enum class HarmonicKinds { Current, CurrentAndVoltage };
// When the unbalance of the phase powers is judged.
enum class UnbalanceRule { FromThreshold, AtAnyTotal, Never };
// When the distortion-limits file is read.
enum class DistortionLimitsRead { AtActivation, AfterEachPass };
// Where the distortion-limits file lies.
enum class DistortionLimitsFolder { Program, Library };

// What the power-factor limits depend on.
struct PfLimitInput {
    int revision = 0;     // revision index (a user library counts as the highest)
    int category = 0;     // EUT category 0..2 (A..C)
    int group = 0;        // power group index
    float va = 0;         // total power, VA
    float freq = 0;       // test frequency, Hz
};

struct MeasProfile {
    // ---- Test frequencies.
    std::span<const TestFrequency> frequencies;
    // The list index that stands for a frequency; null: the index of the nearest entry, the first AC
    // entry below the list and the last above it (0 in DC output).
    int (*matchFrequencyIndex)(const MeasProfile& m, float freq, bool dcOutput) = nullptr;
    // The list indexes an acquisition run measures for a power group; an empty list measures once at
    // the selected entry without a frequency change.
    QList<int> (*sweepEntries)(int group, int entryCount) = nullptr;

    // ---- Harmonics and their tables.
    HarmonicKinds harmonicKinds = HarmonicKinds::Current;
    int harmonicOrders = 50;          // orders read and shown (element 0 is the reply's first value)
    int tableColumns = 5;             // 5, or 7 with the revised limit D = B + 1.25 x C
    int tableRows = 50;
    int spectrumBars = 25;            // bar positions of a spectrum graph

    // ---- Verdicts.
    UnbalanceRule unbalanceRule = UnbalanceRule::FromThreshold;
    float unbalanceThreshold = 500;   // VA from which the unbalance is judged
    float (*unbalanceLimit)(float va) = nullptr;
    // The lowest allowed leading and lagging power factor; null: no power-factor verdict.
    float (*pfLeadLimit)(const PfLimitInput& in) = nullptr;
    float (*pfLagLimit)(const PfLimitInput& in) = nullptr;
    // The totals (VA) at which either limit changes its rule. Between two of them, and beyond the last,
    // each limit runs one way only, so over a range of totals its lowest and highest values lie at the
    // range's start and at these totals. Empty: the limits do not follow the total.
    std::span<const float> pfLimitSteps;

    // ---- Distortion limits file.
    const char* distortionFile = nullptr;      // file name; null: no file
    DistortionLimitsFolder distortionFolder = DistortionLimitsFolder::Program;
    const char* thdKey = "Ithd";
    const char* thdSectionPrefix = "PHASES_";   // section of the THD limit: prefix and set digit
    const char* tableSectionPrefix = "TABLE_";  // section of the order limits
    const char* orderKeyPrefix = "IHarmLimit_";
    int orderKeyCount = 50;
    DistortionLimitsRead distortionRead = DistortionLimitsRead::AtActivation;

    // ---- The pass.
    bool readErrorsAtEnd = true;      // the source's error queue is read at a pass's end

    // ---- Waveform capture.
    bool siclTimeoutBeforeFetch = false;   // the SICL time-out is set before the fetch
    bool lanDelayAfterReply = false;       // a gCmdDelay wait after a LAN reply
    int dcWaveformBlocks = 1;              // blocks of a DC record when reading a file and in "Settings"

    // ---- Measurement data file.
    const char* dataFilePrefix = "MeasData_";   // file name: prefix + frequency suffix + ".txt"

    // ---- Boeing 787.
    // The limit set a pass loads (AfterEachPass) from the output, the phases and the measured total (VA);
    // null: the set of the activation. The tables are then judged with it.
    int (*passLimitSet)(bool dcOutput, bool threePhase, float total) = nullptr;
    // The simulated peak current (relay closed or open; `current` the simulated current); null: twice the
    // current limit closed, 0.15 open.
    float (*simulatedPeak)(bool relayClosed, bool dcOutput, float current, float currentLimit) = nullptr;
    // "Settings" on the waveform view refuses a record longer than the buffers (and keeps the graphs).
    bool settingsRefuseLongRecord = false;

    // ---- RTCA DO-160.
    const char* thdDefault = "12.0";   // the THD limit of a missing limits file, section or key
    // The message of a data file whose spectrum section is damaged, before the error (null: the
    // engine's "could not be read" message).
    const char* spectrumReadError = nullptr;
    // ---- Airbus A350.
    float simulatedPowerFactor = 0.7f;         // the power factor a simulated pass shows with the output on
    bool pfLimitMagnitude = false;             // the power factor is judged against the limit's magnitude
    // A second three-phase limit set the window offers beside limitSetThree as two options (-1: none),
    // with the tool tip of their frame; the operator's choice holds while the mode stays three-phase AC.
    int limitSetThreeAlt = -1;
    const char* limitChoiceTip = "";
    bool captureSyncPhase = true;              // arming a capture in AC sets the sync source and phase first
    bool waveGraphsOnBlack = false;            // the waveform graphs: white text, axes and grid on black
    // ---- ABD0100.1.8 (and simulatedPowerFactor, pfLimitMagnitude above)
    // The one section of the THD and order limits of a limit set (null: the thdSectionPrefix and
    // tableSectionPrefix sections of the set's digit).
    QString (*distortionSection)(int set) = nullptr;
    // The end of a waveform fetch with the old command syntax (null: ";*wai").
    const char* oldSyntaxFetchEnd = nullptr;
    // ---- Airbus AMD24 (and thdDefault, simulatedPowerFactor, pfLimitMagnitude above)
    bool dcScalarStopsAfterPeak = false;   // in DC a phase's readings end after the peak current
    bool fileFillsDcFactors = false;       // a data file read in DC fills the power-factor and THD boxes
    // On LAN the capture fetches the trace buffer (gTraceBufSize blocks from gTraceBufOffset), never
    // with ";*wai", and reads 0.5 s after the query (the Airbus form).
    bool lanFetchFromTraceBuffer = false;
};

// The MIL-STD-704 measurement profile.
const MeasProfile& Ms704MeasProfile();
