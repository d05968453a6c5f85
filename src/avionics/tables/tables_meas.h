#pragma once
// The measurement of the equipment under test: the measurement panel's texts and verdict shades, the
// harmonic tables, the limits and verdicts as plain functions, the test-frequency list, and MeasEngine,
// which runs one measurement pass (AcquireMeasData), the acquisition run over the test frequencies and
// the measurement buttons over the exchange, and keeps the pass record that the data file, the graphs
// and the report read.
#include "avionics/tables/profiles.h"
#include "avionics/tables/tables_measprofile.h"
#include "link/reading.h"
#include "link/runerrors.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <vector>

inline constexpr int kCaptureSamples = 4096;   // samples of one capture buffer (16 blocks of 256)
inline constexpr int kWaveGraphValues = 8192;  // a phase's waveform data: voltage, then current samples
inline constexpr int kHarmonicValues = 51;     // elements 0..50 of a phase's harmonic array

// ---- The panel -------------------------------------------------------------------------------------------

// The back colour of a judged box or cell.
enum class Shade {
    ButtonFace,   // a passed power-factor or THD verdict (the system's button face)
    Judged,       // the unbalance box passed or not judged (&HC0FFFF)
    Failed,       // a failed box (&H8080FF)
    CellPass,     // a passed or blank harmonic-table verdict (&HFFFFFF)
    CellFail,     // a failed harmonic-table verdict (&HFF)
};
QColor ShadeColor(Shade shade);

// The texts of the measurement panel: the display and the store of the scalar results (the verdicts,
// the data file and the report read them back). Index p is the phase (0 = A).
struct MeasPanel {
    QString freqMeas;                        // txtFreqMeas
    std::array<QString, 3> voltRms;          // txtVoltRMS
    std::array<QString, 3> currRms;          // txtCurrRMS
    std::array<QString, 4> powerLev;         // txtPowerLev: phase powers, then the unbalance (index 3)
    std::array<QString, 3> inrush;           // txtInrush
    std::array<QString, 3> powerFactor;      // txtPowerFactor
    std::array<QString, 3> currDistortion;   // txtCurrDistortion
    std::array<QString, 3> voltDistortion;   // txtVoltDistortion
    QString vaTotal;                         // txtVATotal
    QString pfLeadLimit, pfLagLimit, pfResult;
    QString cDistLimit, cDistResult;
    Shade unbalanceShade = Shade::Judged;
    Shade pfShade = Shade::ButtonFace;
    Shade cDistShade = Shade::ButtonFace;
};

// ---- Harmonic tables ---------------------------------------------------------------------------------------

// One phase's harmonic table: row r (1..rows) belongs to order r; cells[r - 1][c - 1] is column c.
// Columns: 1 "Freq (Hz)", 2 "Curr (A)", 3 "% Fund", 4 "Limit", 5 "P/F" (five columns); with seven
// columns 4 is the limit B, 5 "% V Fund" (C), 6 the revised limit D = B + 1.25 x C, 7 "P/F".
struct SpectrumTable {
    QStringList headers;
    std::vector<QStringList> cells;
    std::vector<Shade> verdictShade;   // per row, of the verdict column
    int Rows() const { return int(cells.size()); }
    int Columns() const { return int(headers.size()); }
    int VerdictColumn() const { return Columns(); }
};
// An empty table of the profile's shape with its headers.
SpectrumTable InitSpectrumGrid(const MeasProfile& m);
// The highest evaluated order: R(16000 / f) (three phases) or 3 x that (one phase) with the new syntax,
// R(6500 / f) or R(19500 / f) with the old; nullopt for a frequency of 0 or below.
std::optional<int> HighestEvaluatedOrder(float freq, bool newSyntax, bool threePhase);
// Fills columns 1, 2, 3 (and 5, 6 with seven columns) and the verdicts from `harm` (element k = order k)
// up to order `highest`; "BWL" above it. `voltHarm` is the voltage harmonics (seven columns only).
// `noData`: the phase's harmonics did not arrive, so every verdict is left blank.
void DisplaySpectrumGrid(SpectrumTable& table, std::span<const float> harm, float freq, int highest,
                         std::span<const float> voltHarm = {}, bool noData = false);

// ---- Limits and verdicts -------------------------------------------------------------------------------------

// The allowed difference between the largest and the smallest phase power, VA.
float UnbalanceLimit(float va);
// The test-frequency index of a frequency: 0 in DC output, the first AC entry below 360 Hz, the last
// above 800 Hz, else the entry of R(f / 40) - 8 (MIL-STD-704 and A350).
int Ms704MatchFrequencyIndex(const MeasProfile& m, float freq, bool dcOutput);
// The MIL-STD-704 power-factor limits by revision (0 = A .. 5 = F), EUT category and power group.
float Ms704PowerFactorLeadLimit(const PfLimitInput& in);
float Ms704PowerFactorLagLimit(const PfLimitInput& in);

// The distortion limits of one set: the THD limit text as read and the limit text of each order
// (formatted "##0.00") for orders 1..count.
struct DistortionLimits {
    QString thd;
    QStringList orders;
};
// The limits file's path for the profile: in the program folder, or in the library folder ("/<item>/", as
// TableEngine keeps it) below it.
QString DistortionLimitsPath(const MeasProfile& m, const QString& programFolder, const QString& libraryFolder);
// Reads set `phaseCode` (0 DC, 1 single-phase, 3 three-phase; the profile's sections of a set where it
// names them); a missing file or key gives "12.0" and "0.00". The THD limit is shown with the locale's
// decimal character.
DistortionLimits LoadDistortionLimits(const MeasProfile& m, const QString& path, int phaseCode);
// The same from the given sections: the THD limit from `thdSection`, the order limits from `tableSection`.
DistortionLimits LoadDistortionLimitsFrom(const MeasProfile& m, const QString& path, const QString& thdSection,
                                          const QString& tableSection);
// Writes the order limits into the limit column of a table.
void ApplyOrderLimits(SpectrumTable& table, const DistortionLimits& limits);
// The set digit of the present output and phase mode: 0 DC, 1 single-phase AC, 3 three-phase AC.
int DistortionPhaseCode(int outputMode, int phaseMode);

// The verdict of values that were not measured: never "Pass" or "Fail" beside an empty value.
inline constexpr const char* kVerdictNotMeasured = "Not measured";
// The verdict where the limit that applies is 0 (or none): there is nothing to pass. A value beyond it
// still fails.
inline constexpr const char* kVerdictNoLimit = "No limit";
// The text of a box whose reading did not come (and of a limit that needs one): the link layer's.
inline constexpr const char* kNoReadingText = kReadingNotTaken;
// Whether a box holds a measured value: not blank, and not "n/a" (a reading that did not come).
bool IsMeasuredText(const QString& text);

// The current-THD verdict into the panel: a phase above the limit fails, whatever else is missing. A
// limit of 0 (or not a number) judges nothing: "No limit"; a limit "n/a" (the limits of the load could not
// be chosen) and, without a failing phase, a phase whose distortion was not measured (without the
// waveform option the pass reads none) make it "Not measured".
void EvaluateDistortion(MeasPanel& panel, bool threePhase);
// The unbalance of three phase powers: total, unbalance text and shade (by the profile's rule).
void JudgeUnbalance(MeasPanel& panel, const MeasProfile& m, std::span<const float, 3> powers);
// The power-factor limits and verdict. `angle` is phase A's fundamental current angle (0 or more: lag;
// none: not read, so the limit that applies is not known). The worst of the measured phases is judged: it
// fails below the limit that applies, whatever else is missing; without a failure, a phase not measured
// makes the verdict "Not measured", and a limit of 0 "No limit". Where the angle was not read, the verdict
// is the one the lead and the lag side both give, "Not measured" where they differ.
// `totalKnown` false: `in.va` is only the part of the total that was read, and the phases whose power was
// not read could add any power from 0 up. The verdict then holds for every such total: Fail below the
// lowest limit any of them gives, Pass (all else read) at or above the highest, "Not measured" between;
// a limit is shown where every such total gives the same one, else "n/a".
void JudgePowerFactor(MeasPanel& panel, const MeasProfile& m, bool dcOutput, bool threePhase,
                      const PfLimitInput& in, std::optional<float> angle, bool totalKnown = true);
// An angle above 180 degrees has 360 subtracted once.
float NormalizeAngle(float angle);

// A value of the pass record (waveform samples, harmonic values) that was not taken: shown "n/a" or drawn
// as nothing, written as an empty item of the data file.
inline constexpr float kValueNotTaken = std::numeric_limits<float>::quiet_NaN();

// Whether a value the source gave is a reading: the value check of the one rule (IsReadingValue,
// core/conversions.h), finite and below SCPI's codes (9.91E37 "not a number", +/-9.9E37 the infinities).
bool IsMeasuredValue(float value);

// The harmonic values of a reply, element k from the k-th field; elements the reply does not carry are
// not taken (kValueNotTaken). False for an empty reply (no element is then taken) and for one with a field
// that is no number or no reading (IsMeasuredValue; that element not taken, the reply not whole: its table
// shows "n/a" and no verdict).
bool SplitHarmonicReply(const ReplyFields& reply, std::span<float> harm);

// ---- Test frequencies ------------------------------------------------------------------------------------------

// The suffix of list index `index` ("DC", "400_Hz"); "" out of range.
QString FrequencySuffix(const MeasProfile& m, int index);
QStringList TestFrequencyItems(const MeasProfile& m);
int MatchFrequencyIndex(const MeasProfile& m, float freq, bool dcOutput);
// Groups 2 and 3 (the variable-frequency groups SVF and TVF of MIL-STD-704 and AMD24) measure at every
// AC entry (1 .. entryCount - 1); the others once.
QList<int> VariableGroupSweepEntries(int group, int entryCount);
// The list indexes an acquisition run measures for a group; empty: once, at the selected entry.
QList<int> SweepEntries(const MeasProfile& m, int group);

// Blocks of a capture at the present settings: 1 in DC output (the profile's count when `dcBlocks`
// is given), else R(3906.25 / (interval x freq)) + 1. Wide: a low frequency gives more than 16.
qint64 CaptureBlocks(bool dcOutput, float interval, float freq, int dcBlocks = 1);

// The measurement data file of a list index: gReportFolder (or the program folder's "Reports") and
// prefix + suffix + ".txt".
QString MeasDataFileName(const TableProfile& profile, int index);
QString MeasDataFilePath(const TableProfile& profile, int index);

// The measurement profile of a table profile (the MIL-STD-704 one where the profile names none).
const MeasProfile& MeasProfileOf(const TableProfile& profile);

// ---- The pass record ------------------------------------------------------------------------------------------

// Everything one measurement pass leaves (or a data file brought back): the panel's texts, the waveform
// data and the harmonic arrays of the three phases, and the harmonic tables. The data file, the graphs
// and the report read it.
// A value the pass did not take is kValueNotTaken.
struct MeasRecord {
    MeasPanel panel;
    std::array<std::vector<float>, 3> wave;       // fWaveGraphA..C, kWaveGraphValues each
    std::array<std::vector<float>, 3> harm;       // fCurrHarmA..C, kHarmonicValues each
    std::array<std::vector<float>, 3> voltHarm;   // voltage harmonics (profiles that measure them)
    std::array<SpectrumTable, 3> tables;          // grdSpectrum(0..2)
    int samples = 256;                            // samples per quantity of the last capture shown (N)
    MeasRecord();
};

// Marks every waveform sample and harmonic value of the record not taken (a pass begins so).
void ForgetReadings(MeasRecord& record);

// The power-factor limits and verdict a pass judged at a test frequency ("n/a" where none apply). The
// measurement data file does not hold them; the report takes them from the engine.
struct PowerFactorVerdict {
    QString lead, lag, result;
};

// What a pass captured, by phase: the waveforms and the harmonic currents (the spectrum graph and the
// harmonic table). A pass without the waveform option captures neither, a DC pass no harmonics, and a
// phase whose harmonic reply brought nothing has no harmonic currents.
struct PassCapture {
    std::array<bool, 3> waveform{};
    std::array<bool, 3> spectrum{};
};

// A pass the source cut short (a reading it did not give, or a failure after the readings): what it read
// and captured, kept for the report as the window shows it, and why it ended ("the source did not answer
// "fetc:pow:ac:app?" (...); the rest was not read."). Its data file is not written.
struct PartialPass {
    MeasRecord record;
    PassCapture captured;
    QString why;
};

// The status after measurement data files were written: "Measurement data written to " and the file, or
// the folder and the files' names; empty for none.
QString DataFilesWrittenText(const QStringList& paths);

// A pass in which the source reported errors (its frequency command refused, a selection refused): what
// it read may not be of the frequency its file would name, so it keeps no data. The text names the
// frequency and the source's errors (as GetSourceErrors gives them; entries joined by "; ").
QString PassRefusedText(const QString& suffix, const QString& errors);
// The end of an acquisition run in which passes were refused: each refused frequency's suffix with the
// errors its pass read. "Data acquisition incomplete: the source refused the measurement at 440_Hz
// and 480_Hz (no data kept): -222,"Data out of range"." (each distinct error once).
struct RefusedFrequency {
    QString suffix;
    QString errors;
};
QString RefusedFrequenciesText(const QList<RefusedFrequency>& refused);
// The report's line for frequencies whose pass the source refused, named as `suffix` gives them: "Not
// measured at 600 Hz: the source refused the measurement (-222,"Data out of range")." (each distinct
// error once).
QString RefusedSectionsText(const QList<RefusedFrequency>& refused);

// How a measurement pass that wrote no data file ends, from its run's end: the failure an acquisition keeps
// (empty when none), the status shown while the pass still shows busy, the status after, and the box (empty:
// none) with its style. The operator's stop says "Measurement aborted."; a refusal names the frequency's
// suffix and `passErrors` (what the source reported during the pass); a lost source or a failure is named
// in a box that says where it came from.
struct MeasPassEndTexts {
    QString failure;
    QString busyStatus;
    QString status;
    QString box;
    int boxStyle = 0;
};
MeasPassEndTexts MeasPassEndTextsFor(const RunEnd& end, const QString& suffix, const QString& passErrors);

// ---- The engine ------------------------------------------------------------------------------------------------

// What the measurement asks of and shows on its window.
class MeasView {
public:
    virtual ~MeasView() = default;
    virtual void SetStatusText(const QString& text) = 0;
    virtual void SetBusy(bool busy) = 0;
    // Lets pending window events run once.
    virtual void ProcessEvents() = 0;
    // The test-frequency list: the selected index, and selecting one from code (which runs
    // MeasEngine::TestFrequencyClick like the operator's choice).
    virtual int TestFrequencyIndex() const = 0;
    virtual void SelectTestFrequencyIndex(int index) = 0;
    // The window's choices the limits depend on.
    virtual int TestRevision() const = 0;
    virtual int PowerGroup() const = 0;
    virtual int EutCategory() const = 0;
    // The record changed: redraw the panel, the waveform and spectrum graph of a phase, its table.
    virtual void ShowPanel() = 0;
    virtual void ShowWaveform(int phase) = 0;
    virtual void ShowSpectrum(int phase) = 0;
    virtual void ShowSpectrumTable(int phase) = 0;
    // The measurement controls changed state (MeasEngine::Controls()).
    virtual void ControlsChanged() = 0;
    // The chosen revision or library folder ("/<item>/", below the program folder), where a profile keeps
    // its limits file there.
    virtual QString LibraryFolder() const { return {}; }
};

// Which measurement controls are enabled.
struct MeasControls {
    bool updateMeas = true;      // "Update Meas."
    bool autoAcquire = true;     // "Acquire data at all frequencies"
    bool abortMeas = false;      // "Abort Meas."
    bool resetPeak = true;       // "clr"
    bool fileRead = true;        // "Read Meas. Data from File"
    bool frequencyList = true;   // the test-frequency list (when the group lets the operator choose)
    bool start = true;           // the run's Start
    bool print = true;           // File > Print
};

class MeasEngine {
public:
    MeasEngine(const TableProfile& profile, MeasView& view, const QString& programFolder);

    const TableProfile& Profile() const { return mProfile; }
    const MeasProfile& Meas() const { return MeasProfileOf(mProfile); }
    MeasRecord& Record() { return mRecord; }
    const MeasRecord& Record() const { return mRecord; }

    // cmbTestFrequency.Click: programs the chosen entry's frequency (nothing in DC output). "DC" chosen in
    // AC output moves to the first AC entry: the result is the index used (the caller selects it).
    int TestFrequencyClick(int index);

    // One measurement pass at the selected entry. True when it ran to its end and wrote the data file. A
    // reading the source left out fails the pass: its box shows "n/a", the verdicts are not judged, no
    // data file is written, and one message names the query. A pass whose error checks found errors the
    // source queued (LastPassRefused) writes no data file, and its frequency counts as not measured.
    bool AcquireMeasData(int threePhase);
    // The last pass kept no data because the source reported errors during it.
    bool LastPassRefused() const { return mLastPassRefused; }
    // The acquisition run over the group's test frequencies (GetTestDataFromPowerSupply). It stops at a
    // failed pass (the status names the failure); false then, and when a stop request ended it. A refused
    // pass does not stop it: the run goes on with the next frequency, and its end names the refused
    // frequencies (false; the data-acquired flag is still set, the refused frequencies are not measured).
    bool GetTestDataFromPowerSupply();
    // The buttons.
    void UpdateMeasClick();
    void AutoAcquireClick();
    void MeasAbortClick() { mAbortMeas = true; }
    // A pass, an acquisition run or a command of the page (a frequency change, "clr") is in progress: its
    // waits yield to the window.
    bool Busy() const { return mSweeping || mPassing || mSending; }
    // The window closes: the pass or run in progress stops as "Abort Meas." stops it, and at once: no
    // further reading and no further frequency is asked for, and no data file is written.
    void RequestStop();
    bool StopRequested() const { return mStopRequested; }
    void ResetPeakClick();
    bool LoadMeasDataFile(int index);
    void FileReadClick() { LoadMeasDataFile(mView.TestFrequencyIndex()); }
    // Reads the distortion limits of the present mode into the panel and the tables.
    // Set `limitSet` of the limits file (-1: the set of the output and phase mode).
    void LoadDistortionLimits(const QString& libraryFolder = {}, int limitSet = -1);

    // Empties the waveform and spectrum data (InitWaveformGraphs, InitSpectrumGraphs) and sets up the
    // tables; the window's set-up runs it.
    void InitMeasurement();

    // A test run began or ended: the measurement controls wait while it runs.
    void SetRunActive(bool running);
    bool SweepActive() const { return mSweeping; }
    bool PassActive() const { return mPassing; }
    const MeasControls& Controls() const { return mControls; }

    // Window-level flags.
    bool AbortMeas() const { return mAbortMeas; }
    bool EutDataAcquired() const { return mEutDataAcquired; }
    // The last acquisition run was ended by "Abort Meas." before its last frequency: what it measured counts,
    // and it is told as aborted, never as completed.
    bool SweepCutShort() const { return mSweepCutShort; }
    void ClearEutDataAcquired() { mEutDataAcquired = false; }
    bool MeasDataAcquired(int index) const;
    void ClearMeasDataAcquired();
    // The power-factor limits and verdict of the last pass at a list index since the measured-frequency
    // flags were cleared; none where no pass ran.
    std::optional<PowerFactorVerdict> PowerFactorAt(int index) const;
    // What the last pass at a list index captured since the measured-frequency flags were cleared; none
    // where no pass ran.
    std::optional<PassCapture> CaptureAt(int index) const;
    // The last pass at a list index, where the source cut it short after it began to read (its data are
    // then not acquired); null where the last pass there ran to its end, or none ran since the flags were
    // cleared.
    const PartialPass* PartialPassAt(int index) const;
    // The errors the source reported during the last pass at a list index, where they refused that pass
    // (it kept no data); none where the last pass there was not refused, or none ran since the flags were
    // cleared.
    std::optional<QString> RefusedPassAt(int index) const;
    // Shows that pass again: its panel, graphs and tables. False where there is none.
    bool ShowPartialPass(int index);
    // The status naming the data files the last measurement or acquisition run wrote (empty: none).
    QString WrittenDataFilesText() const { return DataFilesWrittenText(mWrittenDataFiles); }

    // The blocks of the present capture and the samples they hold (MeasRecord::samples of a new pass).
    qint64 PresentBlocks() const;

private:
    // One pass at the selected test frequency: its readings (AcquirePass), their judgement (JudgePass) and
    // its record (RecordPass: the panel kept for the report, the data file written). False when the pass
    // wrote no data file; its end is said then.
    bool RunPass(int threePhase);
    // What one pass read, as read: a quantity the source left out is none (or not asked).
    struct PassReadings {
        std::array<bool, 3> whole{true, true, true};   // a phase's harmonics came whole
        PassCapture captured;
        std::array<bool, 3> harmonicsAsked{};   // the phases whose harmonics the pass asked for and got an answer to
        bool tablesDue = false;                 // the tables wait for the limits of the load measured
        float total = 0;
        std::optional<float> angle = 0.0f;
        std::array<float, 3> powers{};
        std::array<std::optional<float>, 3> phasePower;
        QString lost;   // the reading the source left out, which ended the source's part of the pass
    };
    // The pass's readings: the frequency, the waveforms and harmonics, the powers and the fundamental's
    // angle. `selecting` is set once the per-phase selection may stand.
    PassReadings AcquirePass(bool three, bool dc, const QString& suffix, bool& selecting);
    // Judges what was read, also when the source cut the pass short: a verdict that needs a reading which
    // did not come reads "Not measured", and a value read beyond its limit fails whatever else is missing.
    void JudgePass(const PassReadings& r, bool three, bool dc);
    // Ends the pass: a pass cut short keeps its panel for the report and throws; otherwise the phases are
    // coupled again, the error queue read, and the data file written.
    void RecordPass(const PassReadings& r, int index, const QString& suffix, const QString& path, bool& selecting);
    // Ends the pass quietly when a stop was requested.
    void CheckStop() const;
    // The end of a pass that wrote no data file, as its outcome (mPass) decides it: the status, the box, the
    // failure kept for the acquisition (mLastFailure) and whether the pass was refused or stopped.
    void SayPassEnd(const QString& suffix);
    // Reads (or simulates) the phase's scalar readings into the panel; returns its apparent power in VA
    // as read, none where it was not read (the panel shows "n/a" or keeps its boxes).
    std::optional<float> MeasureScalarData(int phase);
    // None: the angle was not read (the pass lost its source).
    std::optional<float> ReadFundamentalCurrentPhase(int phase);
    bool MeasureHarmData(int phase);
    std::optional<float> SimulateScalarData(int phase);
    void SimulateHarmData(int phase);
    void ShowTable(int phase, bool noData);
    // The limits of the load measured are not known: the THD limit "n/a" and the order limits blank.
    void ForgetDistortionLimits();
    void UpdateControls();
    PfLimitInput LimitInput(float va) const;

    const TableProfile& mProfile;
    MeasView& mView;
    QString mProgramFolder;
    MeasRecord mRecord;
    std::vector<bool> mMeasDataAcquired;
    QMap<int, PowerFactorVerdict> mPowerFactorAt;
    QMap<int, PassCapture> mCaptureAt;
    QMap<int, PartialPass> mPartialAt;
    QMap<int, QString> mRefusedAt;
    QStringList mWrittenDataFiles;
    bool mAbortMeas = false;
    bool mEutDataAcquired = false;
    bool mSweepCutShort = false;   // the last sweep was ended by "Abort Meas." before its last frequency
    bool mSweeping = false;
    bool mPassing = false;
    bool mRunActive = false;
    bool mSending = false;
    bool mStopRequested = false;
    QString mLastFailure;   // why the last pass failed (empty when it did not)
    bool mLastPassStopped = false;   // the last pass was ended by "Abort Meas." or a stop request
    bool mLastPassRefused = false;   // the last pass met errors the source queued
    RunOutcome mPass;                // the pass's outcome: what the source refused of it, the units it commanded
    QString mPassErrors;             // the errors the source reported during the pass in progress
    MeasControls mControls;
};

// The status of a pass or an acquisition run that a stop request ended.
inline constexpr const char* kStatusMeasurementAborted = "Measurement aborted.";

// The failure box of a harmonic reply that brought nothing.
inline constexpr const char* kMsgNoHarmonicData = "No harmonic data received.";
