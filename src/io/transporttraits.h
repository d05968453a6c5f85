#pragma once
// What sets each kind of interface apart, apart from its bytes: one row per kind. The exchange reads how
// replies end and how the link comes back in step; the windows read the device's facts (pacing, modality,
// addresses, waveform handling). A transport carries its kind's row (Transport::Traits()).
#include "core/types.h"

struct TransportTraits {
    int code = 0;   // InterfaceRs232, ... (the column of the pacing table)

    // ---- How the exchange talks over it ---------------------------------------------------------------
    bool repliesEndAtCarriageReturn = false;   // a reply line ends at its first carriage return
    // A reply owed on a connection that has closed can still come once it is open again (a serial line: the
    // source keeps what it owes). A socket's reply goes to the connection that asked.
    bool repliesOutliveTheConnection = true;
    bool queriesFurtherUnits = true;           // a query may go to a unit at address offset 1 or 2
    bool needsRemoteBeforeTraffic = false;     // the front-panel-lock box is ticked before each step's traffic
    bool transferTicksFrontPanelLock = true;   // a chunked download ticks the front-panel lock first
    bool fetchNamesBlocks = true;              // a block query names its blocks (a socket's source sends all)
    bool clearsStatusAfterBlock = false;       // "*cls", twice, after each block read
    // A bus: the device clear ends what is owed, after a read of the rest. A byte stream is brought back by a
    // marker query.
    bool clearsByDevice = false;

    // ---- The device's facts, as the windows need them ------------------------------------------------
    // A byte stream (serial line, socket): slow enough that a dragged slider does not send, and a waveform
    // definition goes through the plain send.
    bool byteStream = false;
    bool carriesBinaryArrays = true;           // measurement arrays come in binary form (the socket takes text)
    bool needsRemoteCommands = false;          // "SYST:REM" at start-up and "syst:rwl" after the read-back
    bool pacesValueCommands = false;           // old-syntax sources need a breath after each value command
    bool needsModalMeasurementWindow = false;  // with an old-syntax source the measurement window runs modal
    bool addressesUnits = false;               // further units of a multi-unit system sit at addresses of their own
    bool waitsForArmedCapture = false;         // a capture armed with a list run is read after its acquisition time
    bool downloadsWaveformInOneCommand = false;   // the library sends long writes whole, even to old syntax
    int waveformDeleteSettleMs = 1200;         // the source's time to delete a stored waveform
    bool sharesBusWithInstruments = false;     // other instruments (an oscilloscope) share this bus
};

inline constexpr TransportTraits kSerialTraits{
    .code = InterfaceRs232,
    .repliesEndAtCarriageReturn = true,
    .queriesFurtherUnits = false,   // one line reaches one source: replies of further units cannot be told apart
    .transferTicksFrontPanelLock = false,
    .clearsStatusAfterBlock = true,
    .byteStream = true,
    .needsRemoteCommands = true,
    .pacesValueCommands = true,
    .needsModalMeasurementWindow = true,
    .waveformDeleteSettleMs = 1500,
};

inline constexpr TransportTraits kLanTraits{
    .code = InterfaceLan,
    .repliesOutliveTheConnection = false,
    .fetchNamesBlocks = false,
    .byteStream = true,
    .carriesBinaryArrays = false,
};

inline constexpr TransportTraits kNiGpibTraits{
    .code = InterfaceNiGpib,
    .needsRemoteBeforeTraffic = true,
    .clearsByDevice = true,
    .addressesUnits = true,
    .waitsForArmedCapture = true,
    .sharesBusWithInstruments = true,
};

inline constexpr TransportTraits kSiclTraits{
    .code = InterfaceSiclGpib,
    .needsRemoteBeforeTraffic = true,
    .clearsByDevice = true,
    .downloadsWaveformInOneCommand = true,
};
