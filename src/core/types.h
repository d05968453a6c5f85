#pragma once
// Types shared by every window: interfaces, ranges, modes, one phase's setting, log settings.
#include <QString>
#include <array>

enum InterfaceType : int {
    InterfaceSimulation = 0, // no source; every exchange is skipped
    InterfaceRs232 = 1,
    InterfaceNiGpib = 2,
    InterfaceSiclGpib = 3,
    InterfaceLan = 4,
};

enum VoltRange : int { RangeLow = 0, RangeHigh = 1, RangeOptional = 2 };
enum OutputMode : int { ModeAc = 0, ModeDc = 1, ModeAcDc = 2 };
enum PhaseMode : int { PhaseSingle = 0, PhaseThree = 1 };
enum AlcState : int { AlcOff = 0, AlcOn = 1, AlcRegulate = 2 };
enum ReportFormat : int { ReportPrinter = 0, ReportText = 1, ReportWord = 2 };
enum ReportNaming : int { NamePrompt = 0, NameAutomatic = 1 };

// Index into gOption: the flags of the comma-separated "*OPT?" reply, in order.
enum InstalledOption : int {
    OptScpi = 0, OptMode, OptAdv, Opt160, Opt704, Opt411, Opt413, OptClk, OptWhm, OptAbd, OptLf, Opt704F, OptMb,
    OptB787, OptAmd, OptA350, OptSpare16, OptLan, OptSnk, OptFc, OptSnkDc, OptMbCount,
    OptionCount // 22
};

// One phase's output setting.
struct PhaseSetting {
    float Voltage = 0;
    float CurrLimit = 0;
    float PhaseAngle = 0;
    int Waveform = 0;       // index into the waveform catalogue
    int ClipIndex = 0;      // clipped-sine index
    float DcOffset = 0;     // in DC mode the programmed DC voltage
    float ImpReal = 0;      // programmable output impedance, resistive part
    float ImpReac = 0;      // inductive part
    int ImpOn = 0;          // 1 on, 0 off
};

// What a data log records.
struct LogSettings {
    std::array<int, 9> Readout{};
    std::array<int, 3> Phase{};
    int Extra = 0;
    int AppendMode = 0;
    int AsciiStamp = 0;
    float Interval = 1;     // seconds
    QString FileName;
    QString Comment;
};

constexpr int kWaveRegisters = 65;   // waveform catalogue: registers 0..64
constexpr int kArbPoints = 1024;     // points of one arbitrary waveform
