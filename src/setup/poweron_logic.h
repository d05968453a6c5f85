#pragma once
// The power-on windows' decisions without a window: range-button layouts, entry checks, the close
// check and the "pons:" command list (one unit or three), and the register and clock-mode choice.
#include "link/reading.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// ---- frmInit ---------------------------------------------------------------------------------------------

struct PonRangeButton {
    QString caption;
    bool visible = false;
    float volts = 0;   // the range the caption shows, as the model's number (none without a caption)
};
// The range buttons' captions and visibility for output mode `mode` (0 AC, 1 DC, 2 AC+DC).
std::array<PonRangeButton, 3> PonRangeLayout(int mode);

// Whether "DC" and "AC + DC" are shown for range `range` (0 low, 1 high, 2 optional).
struct PonModeButtons {
    bool dc = false, acdc = false;
};
PonModeButtons PonModeButtonsForRange(int range);

// The current maximum for the selected range and mode, with "Three" selected or not.
float PonCurrentMax(int range, int mode, bool threeSelected);
// The voltage bounds for the selected mode and range.
struct PonBounds {
    float upper = 0, lower = 0;
};
PonBounds PonVoltageBounds(int mode, int range);
// An entry kept inside [lower, upper]: the text itself, or the bound it passed (shown "##0.0").
QString PonCorrectedEntry(const QString& text, float lower, float upper);

// What the window holds when Close is pressed.
struct PonEntry {
    QString freq;
    int range = 0;
    int phaseMode = -1;                 // -1: no phase-mode button selected
    bool relayClosed = false, cv = false, externalSense = false;
    int waveGroup = 0;
    std::array<QString, 3> volt, curr, angle;
    int voltMode = 0;
    int alc = 1;
};
// The range reference of Close: the reply to "volt:rang?" when it is a reading (as the source wrote it);
// otherwise (no reply, an empty one, one that is no reading: a code, "1 50") the text before the first blank
// of the main window's selected range caption ("300" from "300 V"), its number read as the window shows it.
struct PonReference {
    QString text;                  // as the refusal names it
    std::optional<float> value;    // nothing: no number, and not compared
};
PonReference PonRangeReference(const SourceReading& reply, const QString& rangeCaption);
// The range refusal of column i, or an empty text when every column fits the reference. A reference
// that is no number is not compared.
QString PonRangeRefusal(const PonEntry& entry, const PonReference& reference);
// Stores the entries into the power-on globals.
void StorePowerOnEntry(const PonEntry& entry);

// One command of SendPowerOnSettings: address offset, command, and the text its error message starts
// with (the error text follows).
struct PonCommand {
    int offset = 0;
    QString command;
    QString messagePrefix;
};
// The commands for the power-on globals, in order; `rangeVolts` are the ranges of the window's range
// buttons as their captions show them (PonRangeButton::volts; the selected one's goes out).
QList<PonCommand> PowerOnCommands(int modelCode, const std::array<float, 3>& rangeVolts);
// Sends them (SendCommand), each error in a message box; the later commands still go out.
void SendPowerOnSettings(int modelCode, const std::array<float, 3>& rangeVolts);

// ---- frmKQ15Init ------------------------------------------------------------------------------------------

// optPon index for the "outp:pon?" reply: 0 for exactly "RST", else 1; nothing when no reply came (the
// choice shown stays).
std::optional<int> PonRegisterFromReply(const StateReply& reply);
// gPonClockMode for the "pons:cloc?" reply; nothing when no reply came (the mode stays).
std::optional<int> PonClockModeFromReply(const StateReply& reply);
// Which of "Standard", "Master", "Auxiliary" can be chosen.
std::array<bool, 3> PonClockButtonsEnabled(int scpiOption);
// The commands of SendPowerOnChoice.
QStringList PowerOnChoiceCommands(int ponIndex, int clockSelected, const std::array<bool, 3>& clockEnabled);
