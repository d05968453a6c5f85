#pragma once
// Front panel of the main window: the rules its handlers share, as plain functions a test calls without
// a window. Entry bounds, phase addressing of commands, value limits, the maximum current limit, the
// slider ranges, number masks.
#include <QString>
#include <QtCore/qnamespace.h>
#include <array>
#include <optional>
#include <vector>

namespace fp {

// ---- Numbers -------------------------------------------------------------------------------------------

// Numbers for commands and for the operator: FormatNumber, FormatDisplay, TryParseSingle, ToSingle
// (core/conversions.h); whole numbers: RoundHalfEven (core/roundhalfeven.h).

// Frequencies: two decimals below 81.9 Hz, one from there up.
QString FreqMask(float f);
// DC offsets shown to the operator: "##0.00" below 0.5 (all negatives included), else "##0.0".
QString OffsetMask(float v);

// ---- Entry checking --------------------------------------------------------------------------------------

struct Bounds {
    float lo = 0;
    float hi = 0;
    bool Contains(float v) const { return v >= lo && v <= hi; }
};
// The parsed entry when it is a number within the bounds (both inclusive).
std::optional<float> CheckEntry(const QString& text, Bounds b);

// User limits: 0 FreqMax, 1 FreqMin, 2 VACHigh, 3 VACLow, 4 PosVDCHigh, 5 PosVDCLow, 6 NegVDCHigh,
// 7 NegVDCLow, 8 VACOpt.
using UserLimits = std::array<float, 9>;

Bounds AmplitudeBounds(int outputMode, int voltRange, const UserLimits& u);
Bounds FrequencyBounds(const UserLimits& u);
Bounds OffsetBounds(int voltRange, const UserLimits& u);
Bounds CurrentBounds(float imax);

// The two lines of the refused-entry message.
QString OutOfRangeMessage();

// A panel action refused, as the operator reads it: the whole text for a box, the reason first ("The run in
// "Mil-Std 704 Test Tables" is under way: the frequency 420 was not set."), and the short form for status-bar
// panel 1 ("The frequency 420 was not set.").
struct PanelRefusalText {
    QString whole;
    QString brief;
};
// `what` is the action as the operator took it ("the frequency 420", "\"CV\"", "ticking \"ALC\""); `setting`
// says it sets a value ("... was not set"), else it acts ("... was not carried out"). The reason: the run that
// owns the source (`run`, its caption), whether or not its query waits at that moment; else the exchange in
// use (`inUse`), naming the query that waits for its reply (`query`; never the program's own check).
PanelRefusalText PanelRefusal(const QString& what, bool setting, const QString& run, bool inUse, const QString& query);

// ---- Phase addressing --------------------------------------------------------------------------------------

// One line for the wire and the unit (address offset) it goes to.
struct WireCommand {
    int addr = 0;
    QString text;
    bool operator==(const WireCommand&) const = default;
};

// All phases take one coupled command.
bool AllPhasesSelected(bool phaseCoupling, bool multiUnit, bool splitPhase, const std::array<bool, 3>& selected);

// Head of a per-phase value command in the first-and-next form (three-phase) or bare (single-phase):
// "inst:coup none;:inst:nsel n;:<cmd>", "inst:nsel n;:<cmd>" or "<cmd>".
QString PhaseHead(bool threePhase, bool first, int phaseIndex, const QString& cmd);
// The single-phase decoupled form "inst:coup none;:inst:nsel n;:<x>".
QString DecoupledForm(int phaseIndex, const QString& x);

// ---- Voltage -----------------------------------------------------------------------------------------------

struct ModelLimits {
    float vacLow = 0, vacHigh = 0, vacOpt = 0;
    float vdcLow = 0, vdcHigh = 0, vdcNegLow = 0, vdcNegHigh = 0;
    float imax = 0;
};

// The voltage maximum of the mode and range.
float MaxVoltageFor(int outputMode, int voltRange, const ModelLimits& m);

// A phase's amplitude limited to what it can deliver: AC to its maximum, AC+DC to its maximum less the
// magnitude of its offset, DC not at all.
float LimitPhaseVoltage(int outputMode, float value, float maxAc, float dcOffset, bool& limited);

// The slider handler's range and the limit of its value (sending slider of the amplitude).
struct AmpSliderRule {
    int min = 0;
    int max = 0;
};
AmpSliderRule AmpSliderRange(int outputMode, int voltRange, const UserLimits& u, const ModelLimits& m);
float LimitAmpSliderValue(int outputMode, int voltRange, float v, const UserLimits& u, const ModelLimits& m,
                          bool& limited);

// Amplitude + offset kept within the range before an offset entry is read.
struct ClampOffsetResult {
    bool crossed = false;
    float amplitude = 0;      // new amplitude box value when crossed
    bool zeroOffset = false;  // the offset box becomes "0.0"
};
ClampOffsetResult ClampOffsetSum(float amplitude, float offset, int outputMode, int voltRange,
                                 const ModelLimits& m);

// ---- Current limit ---------------------------------------------------------------------------------------

struct CurrentInputs {
    int outputMode = 0;
    int voltRange = 0;
    int phaseMode = 0;
    bool modeOption = false;   // gOption(OptMode) installed
    bool splitPhase = false;
    float phaseAVoltage = 0;
    ModelLimits m;
};
float MaxCurrentLimitFor(const CurrentInputs& in);

// Current-limit slider: 0 to the model's maximum current, 100 steps per ampere.
int CurrentSliderMax(float imax);

// Overload delay clamped to 0.1 .. 5 s.
float ClampProtDelay(float v);

// ---- DC offset -------------------------------------------------------------------------------------------

// Offset in AC+DC mode limited so that offset and AC voltage stay within the phase's maximum.
float LimitAcDcOffset(float offset, float acVoltage, float maxAc, bool& limited);
// The number of an offset command (old firmware takes offsets of 0.1 V and less in tenths).
QString OffsetNumber(float offset, double firmwareRevNum);

// ---- Phase angle -----------------------------------------------------------------------------------------

WireCommand PhaseAngleCommand(bool multiUnit, bool threePhase, int phaseIndex, float angle);

// ---- Range controls --------------------------------------------------------------------------------------

struct SliderLimits {
    int min = 0;
    int max = 0;
    int tick = 1;
};
SliderLimits FreqSliderLimits(float freqMin, float freqMax);
// The amplitude and DC-offset sliders for the range and mode; nullopt = leave that slider unchanged.
struct AmpOffsetLimits {
    std::optional<int> ampMax;
    std::optional<int> offsetMax;
};
AmpOffsetLimits AmpOffsetMaxima(int voltRange, int outputMode, const UserLimits& u, const ModelLimits& m);
SliderLimits SymmetricOrZero(int max, bool symmetric);
SliderLimits PhaseSliderLimits();
// The general number format of the frequency labels (up to seven significant digits, locale separator).
QString GeneralNumber(double v);
// "### V" caption of a range button.
QString RangeCaption(float volts);
// Models whose output count (one or three phases) can be switched.
bool SwitchableOutputCount(int modelIndex);

// Whether leaving the amplitude or current-limit box acts as Enter: only when the operator edited it and
// the focus moves to another control of the window (Tab, a click, a shortcut); not when a menu opens, the
// window is deactivated (another window or the box's own message takes the focus) or is closing.
bool LeavingBoxActsAsEnter(Qt::FocusReason reason, bool focusStaysInWindow, bool edited, bool closing);

} // namespace fp
