#pragma once
// Steady-state setup files (".stp"): the programmed output state (steady-state settings and the three
// phase records) as five lines of comma-separated numbers, always with "." as decimal separator.
//
//   line 1  model code
//   line 2  freq, range, mode, alc, phase mode, curr prot, output on, prot delay, sense ext, znet engaged
//   3 to 5  phase A, B, C: voltage, current limit, phase angle, waveform index, clip index
//
// A file is parsed whole into a SetupFileData and checked before anything of the program-wide state
// changes, so a short or damaged file changes nothing.
#include "io/queryanswer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

struct SetupPhaseData {
    float Voltage = 0;
    float CurrLimit = 0;
    float PhaseAngle = 0;
    int16_t Waveform = 0;
    int16_t ClipIndex = 0;
};

struct SetupFileData {
    int16_t ModelIndex = 0;
    float Freq = 0;
    int16_t VoltRange = 0;
    int16_t OutputMode = 0;
    int16_t AlcState = 0;
    int16_t PhaseMode = 0;
    int16_t CurrProt = 0;
    int16_t OutputOn = 0;
    float CurrProtDelay = 0;
    int16_t SenseExt = 0;
    int16_t ZnetEngaged = 0;
    std::array<SetupPhaseData, 3> Phase{};
};

constexpr int kSetupFileFields = 26;

// The file text (CR LF line ends).
QByteArray FormatSetupFile(const SetupFileData& data);

// Parses and checks a file's text. On failure returns false and says why in `error`; `out` is then
// unchanged. The model code is checked by the caller (SetupFileModelAccepted).
bool ParseSetupFile(const QByteArray& text, SetupFileData* out, QString* error);

// Reads only the first field (the model code); false when the file does not start with one.
bool ParseSetupFileModel(const QByteArray& text, int* model, QString* error);

// Whether a file made for `fileModel` may be loaded on the present model: the same code, or a file of
// code 4 on a source of code 5 or 40.
bool SetupFileModelAccepted(int fileModel, int presentModel);

// The present program-wide state as a file record, and the record committed into the state.
// In DC mode the programmed DC voltage is kept in the phase's DcOffset, so that is what the file's
// voltage field carries then, and what a loaded DC file gives back to both fields.
SetupFileData CaptureSetup();
void CommitSetup(const SetupFileData& data);

// Writes the present state to `path` atomically; false with `error` set on failure.
bool WriteSetupFile(const QString& path, QString* error);

// Reads, checks and commits `path`. Results: Loaded; WrongModel (nothing changed, the operator gets
// the model message); Failed (nothing changed, `error` says why).
enum class SetupLoadResult { Loaded, WrongModel, Failed };
SetupLoadResult ReadSetupFileIntoState(const QString& path, QString* error);

// What ApplySetup needs of the instrument link.
class SetupExchange {
public:
    virtual ~SetupExchange() = default;
    virtual void SendNoCheck(int offset, const QString& command) = 0;
    virtual QueryAnswer Query(int offset, const QString& query, double timeoutSeconds) = 0;
    virtual QString SourceErrors() = 0;
    virtual bool OperationComplete() = 0;                 // "*OPC?" answered "1"
    virtual void WaitSeconds(double seconds) = 0;         // yields to the event queue
    virtual void SetBusyPointer(bool busy) { (void)busy; }
    virtual void ShowSourceErrors(const QString& text) { (void)text; }   // warning box
    virtual void ReportError(const QString& text) { (void)text; }        // status panel 1
};

// The longest wait for the source to finish a range change (the front panel's and a setup's alike), and
// what the status bar says when it did not finish in time.
constexpr double kApplySetupOpcTimeoutSeconds = 60;
inline constexpr char kOpcTimedOutText[] = "The AC source did not report the operation complete in time.";

// Sends the whole present state to a connected source in the fixed order of a setup. Does nothing in
// simulation. A failing step is reported and the next one runs.
void ApplySetupState(SetupExchange& link);
