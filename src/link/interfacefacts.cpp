// The windows' facts of each kind of interface (interfacefacts.h).
#include "link/interfacefacts.h"

#include "core/types.h"
#include "io/transports.h"

InterfaceWindowFacts WindowFactsOf(int interfaceCode)
{
    switch (interfaceCode) {
    case InterfaceRs232: return {.modalMeasurementWindow = true, .waveformDeleteSettleMs = 1500};
    case InterfaceNiGpib: return {.sharesBusWithInstruments = true};
    default: return {};
    }
}

InterfaceWindowFacts SourceWindowFacts()
{
    const InterfaceTraits link = SourceInterface();
    return link.present ? WindowFactsOf(link.code) : InterfaceWindowFacts{};
}
