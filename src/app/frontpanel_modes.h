#pragma once
// Front panel: the rules of the mode, range, phase-mode, waveform and model-feature controls as plain
// functions (commands, what a model offers, which impedance controls are live).
#include "io/queryanswer.h"

#include <QString>

namespace fp {

// ---- Output mode and range ----------------------------------------------------------------------------------

QString ModeCommand(int outputMode);        // "sour:mode ac" / "dc" / "acdc"
QString CouplingCommand(int outputMode);    // "sens:coup ac" / "dc"
// The coupling command goes only to new-syntax sources below firmware 4.1.
bool SendsCoupling(bool newSyntax, float firmwareRevNum);

// The range command of a mode change on a single-unit source, and whether the relay is cycled around it.
struct ModeRangeStep {
    QString command;
    bool openRelayFirst = true;     // "outp?" asked, "OUTP OFF" when the relay is closed
    bool waitAndRestore = false;    // completion wait, then "OUTP ON" when it was closed
};
ModeRangeStep ModeRangeCommand(int newMode, int voltRange, float vacLow, float vacHigh, float vdcLow, float vdcHigh);

// The range command of a range change by the source's present mode ("source:mode?"); empty when none applies
// (as when no mode came).
QString RangeCommand(int voltRange, const StateReply& mode, float lowLimit, float highLimit, float vacOpt);

// ---- Phase mode ---------------------------------------------------------------------------------------------

QString PhaseCountCommand(int phaseMode);   // "syst:conf:nout onep" / "syst:conf:nout thr"
// The source's phase count cannot be changed ("FIX" in its "syst:conf:nout?" reply, any case).
bool PhaseCountFixed(const StateReply& reply);
// The model name marks a two- or three-phase variant ("-2", "-3").
bool SwitchablePhaseCount(const QString& idnModel);

// ---- Waveforms ----------------------------------------------------------------------------------------------

// "inst:coup none;:inst:nsel n;:func <wave>" for list entry `entry` (0 sine, 1 square, 2 clipped sine, else
// the register name).
QString WaveCommand(int phaseIndex, int entry, const QString& entryText);
// Whether the amplitude is applied again after the waveform command (clipped sine and register waveforms).
bool ReappliesAmplitude(int entry);
// Clipped-sine level: bare in single-phase mode, decoupled in three-phase mode.
QString ClipCommand(bool threePhase, int phaseIndex, int level);
// The waveform protection zeroes the amplitude first.
bool ProtectionZeroes(bool protection, int outputMode, int entry, float amplitude, int voltRange, float vacLow,
                      float vacHigh);

// ---- ALC boxes ---------------------------------------------------------------------------------------------

struct AlcBoxes {
    bool known = false;     // a state this display knows
    bool alc = false;
    bool trip = false;
    bool tripEnabled = false;
};
AlcBoxes AlcDisplay(int alcState, bool newSyntax);

// ---- Model features ----------------------------------------------------------------------------------------

struct ModelFeatures {
    bool waveforms = false;   // waveform menu, tool-bar buttons 13 and 14, waveform frame
    bool analysis = false;    // analysis menus, tool-bar buttons 17 to 19
    bool senseAndDc = false;  // sense frame, DC and AC+DC output
    bool accessory = false;   // flicker-impedance accessory frame
};
ModelFeatures FeaturesFor(int modelIndex, const QString& series, bool advancedOption, bool znetOption);

struct ImpedanceControls {
    bool visible = false;
    bool touchControls = false;   // the entry controls below apply
    bool resistive = false;       // resistive box and its spin buttons enabled
    bool inductive = false;       // inductive box and its spin buttons enabled
};
ImpedanceControls ImpedanceFor(const QString& modelName, const QString& firmwareRev, bool advancedOption,
                               bool impedanceTicked);

} // namespace fp
