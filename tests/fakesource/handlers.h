#pragma once
#include <QString>
// The command handlers of the fake source, one registration function per topic file. To add a topic:
// declare its function here and call it from RegisterAllHandlers (handlers.cpp).
class FakeSource;

void RegisterAllHandlers(FakeSource& source);

// handlers_common.cpp: common commands (*IDN?, *OPT?, *CLS, *ESR?, *WAI, *OPC?, *RST), SYST:ERR?,
// INST:NSEL/INST:COUP, the profile's limit queries.
void RegisterCommonHandlers(FakeSource& source);

// handlers_readback.cpp: the queries of the identification and the read-backs (limits, configuration,
// power-on setup, present settings per phase, waveform catalogue, trigger state).
void RegisterReadbackHandlers(FakeSource& source);

// handlers_waveform.cpp: user waveform registers (TRAC:DEF, TRAC:DATA, TRAC:DEL, TRAC:DEL:ALL) with a register
// limit (-254), and the waveform protection (TRAC:LIM).
void RegisterWaveformHandlers(FakeSource& source);

// handlers_menus.cpp: the output count, the IEC 61000-4-11 mode and the trigger-synchronisation source
// (setup files and the Applications menu).
void RegisterMenuHandlers(FakeSource& source);

// handlers_frontpanel.cpp: the main window's front panel (output values, relay, phase count, mode and
// range, completion, waveform catalogue, remote/local, setup registers).
void RegisterFrontPanelHandlers(FakeSource& source);

// handlers_setup.cpp: the configuration and power-on windows (clock, THD and remote-inhibit modes, the
// power-on register, clock mode, ALC, output count and phase angle).
void RegisterSetupHandlers(FakeSource& source);

// handlers_measure.cpp: the standard readouts per phase (MEAS:/FETC:), the peak-current reset and the
// watt-hour meter (WHM:STAT, WHM:ETIM?, WHM:WHO? per phase and coupled).
void RegisterMeasureHandlers(FakeSource& source);

// handlers_lists.cpp: the list system (list points per list and phase, ":POINts?", the list count).
void RegisterListHandlers(FakeSource& source);
// handlers_lists.cpp: a list run's trigger state ("TRIG:STAT?", "ABORT"); registered after the topics whose
// trigger state it extends.
void RegisterListRunHandlers(FakeSource& source);
// The reply to "TRIG:STAT?" of a list run ("RUNNING" while it goes on, then the stored state).
void ReplyListRunState(FakeSource& source);

// handlers_services.cpp: the test-window services (list and fixed mode, acquisition arm, synchronisation
// phase, AC voltage measurement).
void RegisterServicesHandlers(FakeSource& source);

// handlers_capture.cpp: the waveform capture (sampling interval, trigger offset, the sample arrays as
// binary or ASCII blocks) and the distortion readouts of the waveform window.
void RegisterCaptureHandlers(FakeSource& source);
// handlers_iec411.cpp: the IEC 61000-4-11 test mode's step parameters per phase or line-to-line pair,
// and its run commands with their length on the shared clock.
void RegisterIec411Handlers(FakeSource& source);
// handlers_calibration.cpp: the calibration lock ("cal:pass", "cal:lim:pass"), the output calibration
// coefficients per phase and their non-volatile set ("cal:save").
void RegisterCalibrationHandlers(FakeSource& source);
// handlers_calmeas.cpp: measurement calibration points ("cal:meas:..."), the internal temperature, the
// operation event register, the old syntax's stepping output coefficients, "*RST" relocking calibration.
void RegisterCalMeasHandlers(FakeSource& source);
// handlers_display.cpp: the front-panel display (window state, mode, text lines) and the regenerative
// settings per phase, the regenerate state and the immediate output relay.
void RegisterDisplayHandlers(FakeSource& source);

// handlers_harmonics.cpp: the harmonic spectrum arrays (amplitudes per phase, the phase angles of that
// measurement, old firmware's ";"-prefixed current angles) and the THD readouts of a phase.
void RegisterHarmonicsHandlers(FakeSource& source);
// handlers_fluctuation.cpp: the list run of the fluctuation and frequency-variation tests (":init" in
// list mode busy for the list's length when "listTiming" is set).
void RegisterFluctuationHandlers(FakeSource& source);
// The initiate of a list run as the fluctuation topic models it.
void InitiateListRun(FakeSource& source);
// handlers_modulation.cpp: the interharmonic generator (IHAR:STAT, :COUP, :FREQ, :REF, :VOLT) and the fixed
// voltage slew rate (VOLT:SLEW) of the modulation runs.
void RegisterModulationHandlers(FakeSource& source);

// handlers_calcheck.cpp: the output check's and the high-frequency correction's commands ("VOLT:TRIG" in
// step mode) and the scripted voltage readings that "MEAS:VOLT:AC?" and "MEAS:VOLT:DC?" answer first.
void RegisterCalCheckHandlers(FakeSource& source);
// Answers with the next of the comma-separated readings kept in value `key` (taking it off the list);
// false, with nothing sent, when the list is empty.
bool ReplyNextScripted(FakeSource& source, const QString& key);
// handlers_sequencer.cpp: a current limit the source refuses above a scripted value (the sequencer's
// setting errors).
void RegisterSequencerHandlers(FakeSource& source);
// handlers_harmlimits.cpp: the harmonic spectra of one phase ("FETC:ARR:VOLT:HARM?", "FETC:ARR:CURR:HARM?"),
// scriptable per phase (short, long, empty, silent).
void RegisterHarmLimitsHandlers(FakeSource& source);
// handlers_iec413.cpp: the IEC 61000-4-13 test mode ("IEC413[:STATe]", ":CLASs"), the parameters of its five
// groups with their limits ("? min", "? max"), the range steps, and a scriptable wrong read-back.
void RegisterIec413Handlers(FakeSource& source);
// The IEC 61000-4-13 test mode at run time: groups, run state, pause, sweep and resonance lists.
void RegisterIec413RunHandlers(FakeSource& source);
// handlers_firmware.cpp: the avionics tests in the source's firmware (DO-160 standard, group and DC
// category, MIL-STD-704 revision, the test commands with their length on the shared clock).
void RegisterFirmwareHandlers(FakeSource& source);
// handlers_tables.cpp: the test-table windows' list runs (range and length of the lists checked at the
// initiate, a trigger state that stops answering) and their frequency slew; registered last.
void RegisterTablesHandlers(FakeSource& source);
// handlers_tablemeas.cpp: the test-table windows' measurement readings per phase (apparent power, measured
// frequency, fundamental current angle, THD).
void RegisterTableMeasHandlers(FakeSource& source);
// handlers_unbalance.cpp: the voltage and slew modes per phase as well as for the whole source (the IEC
// 61000-4-27 unbalance runs).
void RegisterUnbalanceHandlers(FakeSource& source);
// handlers_iec417.cpp: the DC reading that follows the DC ripple test's waveforms ("MEAS:VOLT:DC?").
void RegisterIec417Handlers(FakeSource& source);
