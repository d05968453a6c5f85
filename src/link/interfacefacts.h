#pragma once
// What the windows need to know of the interface in use beside the wire: one row per kind of interface. The
// exchange's own facts (how replies end, how a line is written and paced) stay with the transport's kind
// (io/transporttraits.h); these are the windows' alone.
struct InterfaceWindowFacts {
    bool modalMeasurementWindow = false;     // with an old-syntax source the measurement window runs modal
    int waveformDeleteSettleMs = 1200;       // the source's time to delete a stored waveform
    bool sharesBusWithInstruments = false;   // other instruments (an oscilloscope) share this bus
};

// The row of interface kind `interfaceCode` (InterfaceRs232, ...); the defaults for any other.
InterfaceWindowFacts WindowFactsOf(int interfaceCode);
// The row of the interface to the source in use; the defaults in simulation.
InterfaceWindowFacts SourceWindowFacts();
